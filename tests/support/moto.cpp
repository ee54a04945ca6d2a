/*
 * Starts moto_server as a child process for tests and holds loopback ports that refuse
 * connections. The constructor forks the server with its output going to a log file, reads the
 * chosen port from that log, then polls over HTTP until it answers. The destructor ends the
 * process group and removes the log, so the log can be read only while the object lives.
 */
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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/process.h"
#include "support/run.h"

namespace plix::test {
namespace {

// A true result also reaps the child, after which its pid may be reused: the caller must not
// signal or wait for it again.
bool exited(int pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

// Port 0 lets the kernel choose, and getsockname reads the choice back. As listen is never called,
// the kernel refuses connections while the bind keeps the port taken.
RefusingPort::RefusingPort() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
  EXPECT_GT(port_, 0) << "no loopback port to hold: " << std::strerror(errno);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) close(fd_);
}

// Only the exact value "true" counts; CI=1 does not.
bool InCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

MotoServer::MotoServer() {
  auto program = LookPath("moto_server");
  if (!program) {
    ADD_FAILURE() << "moto_server is not on the PATH";
    return;
  }
  static std::atomic<int> started = 0;
  // The pid separates test processes running in parallel, and the counter separates servers within
  // one process.
  log_ = (std::filesystem::temp_directory_path() /
          ("moto-" + std::to_string(getpid()) + "-" + std::to_string(started++) + ".log"))
             .string();
  // Port 0: the server binds a free port and reports it in its log, unbuffered.
  std::vector<std::string> environment = ChildEnvironment({.Env = {{"PYTHONUNBUFFERED", "1"}}});
  // These pointers refer into environment, which must stay unchanged until execve. They are built
  // before the fork so that the child need not allocate memory.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Parent and child both set the group, so it exists whichever runs first and the destructor
    // can signal it as a whole.
    setpgid(0, 0);
    int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const char* argv[] = {"moto_server", "-H", "127.0.0.1", "-p", "0", nullptr};
    execve(program->c_str(), const_cast<char* const*>(argv), envp.data());
    // _exit skips the exit handlers and buffered output copied from the test process.
    _exit(127);
  }
  setpgid(pid_, pid_);

  // Python takes a few seconds to load moto, more on a busy machine.
  const std::regex reported(R"(Running on http://127\.0\.0\.1:([0-9]+))");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // The port is parsed once; later turns only repeat the HTTP check, since the log line can
    // appear before requests are answered.
    if (port_ == 0) {
      std::smatch match;
      std::string log = Log();
      if (std::regex_search(log, match, reported)) port_ = std::stoi(match[1]);
    }
    if (port_ > 0) {
      httplib::Client client("127.0.0.1", port_);
      client.set_connection_timeout(1);
      if (auto answer = client.Get("/moto-api/"); answer && answer->status == 200) {
        ready_ = true;
        return;
      }
    }
    if (exited(pid_)) {
      // The child is already reaped, so this keeps the destructor from signalling a stale pid.
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "moto_server did not start within 60 s (port " << port_ << "):\n" << Log();
}

// Allows about 5 s (50 waits of 100 ms) after SIGTERM, then kills the group and reaps the server.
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

// /dev/null reads as an empty file, so AWS clients find no settings there.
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

// Opens the file anew on each call, so it returns what has been written so far, or an empty string
// if there is no file.
std::string MotoServer::Log() const {
  std::ifstream file(log_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace plix::test
