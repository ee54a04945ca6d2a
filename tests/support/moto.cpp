#include "support/moto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/process.h"

namespace plix::test {
namespace {

bool exited(int pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool MotoServer::Available() { return LookPath("moto_server").has_value(); }

MotoServer::MotoServer() {
  auto program = LookPath("moto_server");
  if (!program) {
    ADD_FAILURE() << "moto_server is not on the PATH";
    return;
  }
  port_ = FreePort();
  log_ = (std::filesystem::temp_directory_path() / ("moto-" + std::to_string(port_) + ".log")).string();
  std::string port = std::to_string(port_);
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execl(program->c_str(), "moto_server", "-H", "127.0.0.1", "-p", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid_, pid_);

  // Python takes a few seconds to load moto, more on a busy machine.
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(1);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto answer = client.Get("/moto-api/"); answer && answer->status == 200) {
      ready_ = true;
      return;
    }
    if (exited(pid_)) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "moto_server did not start on port " << port_ << ":\n" << Log();
}

MotoServer::~MotoServer() {
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    bool gone = false;
    for (int i = 0; i < 50 && !(gone = exited(pid_)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!gone) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (!log_.empty()) std::filesystem::remove(log_);
}

std::string MotoServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::map<std::string, std::optional<std::string>> MotoServer::Env() const {
  return {
      {"AWS_ENDPOINT_URL", Url()},
      {"AWS_ACCESS_KEY_ID", "testing"},
      {"AWS_SECRET_ACCESS_KEY", "testing"},
      {"AWS_SESSION_TOKEN", std::nullopt},
      {"AWS_REGION", "us-east-1"},
      {"AWS_DEFAULT_REGION", "us-east-1"},
      {"AWS_PROFILE", std::nullopt},
      {"AWS_CONFIG_FILE", "/dev/null"},
      {"AWS_SHARED_CREDENTIALS_FILE", "/dev/null"},
  };
}

void MotoServer::Reset() const {
  httplib::Client client("127.0.0.1", port_);
  auto answer = client.Post("/moto-api/reset");
  EXPECT_TRUE(answer && answer->status == 200) << "moto reset failed";
}

std::string MotoServer::Log() const {
  std::ifstream file(log_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace plix::test
