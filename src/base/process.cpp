#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

extern char** environ;

namespace plix {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A descriptor for one end of the child's stream: the stream's own when it
// has one, else a pipe that this process pumps.
struct Wire {
  int childFd = -1;
  int parentFd = -1;
};

Result<Wire> wireOut(const std::shared_ptr<OutStream>& stream) {
  if (!stream) return Wire{-1, -1};
  if (stream->Fd() >= 0) {
    stream->Flush();
    return Wire{stream->Fd(), -1};
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  return Wire{fds[1], fds[0]};
}

}  // namespace

Result<std::string> LookPath(const std::string& name) {
  auto notFound = [&] { return Fail("exec: " + Quote(name) + ": executable file not found in $PATH"); };
  if (name.empty()) return notFound();
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return Fail("exec: " + Quote(name) + ": " + std::strerror(errno ? errno : ENOENT));
  }
  const char* path = std::getenv("PATH");
  for (const std::string& dir : Split(path ? path : "", ":")) {
    // An empty PATH entry means the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return notFound();
}

std::vector<std::string> Environ() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

ExecCommand NewExecCommand(const IOStreams& streams, const std::string& name, const std::string& dir,
                           const std::vector<std::string>& args) {
  return ExecCommand{name, args, streams, dir == "." ? std::string() : dir, {}};
}

Status RunExecCommand(const IOStreams& streams, const std::string& name, const std::string& dir,
                      const std::vector<std::string>& args) {
  return NewExecCommand(streams, name, dir, args).Run();
}

Status ExecCommand::Run() const {
  auto path = LookPath(Name);
  if (!path) return Fail(path.error());

  Wire in{-1, -1};
  std::string input;
  if (Streams.In && Streams.In->Fd() >= 0) {
    in.childFd = Streams.In->Fd();
  } else if (Streams.In) {
    input = Streams.In->ReadAll();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
    in = Wire{fds[0], fds[1]};
  }
  auto out = wireOut(Streams.Out);
  if (!out) return Fail(out.error());
  auto err = wireOut(Streams.ErrOut);
  if (!err) return Fail(err.error());

  std::vector<std::string> argv{Name};
  argv.insert(argv.end(), Args.begin(), Args.end());
  std::vector<char*> cargv;
  for (auto& arg : argv) cargv.push_back(arg.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env = Environ();
  env.insert(env.end(), Env.begin(), Env.end());
  std::vector<char*> cenv;
  for (auto& entry : env) cenv.push_back(entry.data());
  cenv.push_back(nullptr);

  // A pipe that closes on exec tells the parent whether exec itself failed.
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = fork();
  if (pid < 0) return Fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    auto attach = [](int fd, int target) {
      if (fd < 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, target);
      } else if (fd != target) {
        dup2(fd, target);
      } else {
        fcntl(fd, F_SETFD, 0);
      }
    };
    attach(in.childFd, 0);
    attach(out->childFd, 1);
    attach(err->childFd, 2);
    // The parent learns which step failed (0 chdir, 1 exec) and why.
    if (!Dir.empty() && chdir(Dir.c_str()) != 0) {
      int failure[2] = {0, errno};
      (void)!write(status[1], failure, sizeof failure);
      _exit(127);
    }
    execve(path->c_str(), cargv.data(), cenv.data());
    int failure[2] = {1, errno};
    (void)!write(status[1], failure, sizeof failure);
    _exit(127);
  }
  close(status[1]);
  for (const Wire* wire : {&in, &*out, &*err}) {
    if (wire->parentFd >= 0) close(wire->childFd);
  }
  int failure[2] = {0, 0};
  bool startFailed = read(status[0], failure, sizeof failure) == sizeof failure;
  close(status[0]);

  // Pump the pipes until the child closes them.
  if (in.parentFd >= 0) {
    // Input is small (prepared text); a closed reader is not an error.
    signal(SIGPIPE, SIG_IGN);
    (void)!write(in.parentFd, input.data(), input.size());
    close(in.parentFd);
  }
  std::vector<pollfd> fds;
  for (const auto& [wire, stream] : {std::pair{&*out, Streams.Out}, std::pair{&*err, Streams.ErrOut}}) {
    if (wire->parentFd >= 0) fds.push_back({wire->parentFd, POLLIN, 0});
  }
  while (!fds.empty()) {
    if (poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) continue;
    for (size_t i = 0; i < fds.size();) {
      char buffer[8192];
      ssize_t n = fds[i].revents ? read(fds[i].fd, buffer, sizeof buffer) : 1;
      if (fds[i].revents && n > 0) {
        auto& stream = fds[i].fd == out->parentFd ? Streams.Out : Streams.ErrOut;
        stream->Write(std::string_view(buffer, n));
      }
      if (n <= 0 && !(n < 0 && errno == EINTR)) {
        close(fds[i].fd);
        fds.erase(fds.begin() + i);
      } else {
        ++i;
      }
    }
  }

  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  if (startFailed) {
    if (failure[0] == 0) return Fail("chdir " + Dir + ": " + std::strerror(failure[1]));
    return Fail("fork/exec " + *path + ": " + std::strerror(failure[1]));
  }
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0) {
    return Fail("exit status " + std::to_string(WEXITSTATUS(waitStatus)));
  }
  if (WIFSIGNALED(waitStatus)) return Fail(std::string("signal: ") + strsignal(WTERMSIG(waitStatus)));
  return {};
}

}  // namespace plix
