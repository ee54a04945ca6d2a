#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/platform.h"
#include "base/signals.h"
#include "base/spawn.h"
#include "base/text.h"

namespace plix {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// While alive, a write to a pipe whose reader is gone fails with EPIPE in
// this thread instead of raising SIGPIPE; the process-wide disposition stays.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
  }
  ~SigpipeBlock() {
    // Swallow the SIGPIPE our own writes raised, so that unblocking does not deliver it.
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      DiscardPendingSignal(SIGPIPE);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t previous_{};
  bool wasPending_ = false;
};

// How a child's output stream is wired: straight to the stream's descriptor
// when it has one, else through a pipe this process pumps into the stream.
ChildStdio outputWiring(const std::shared_ptr<OutStream>& stream) {
  if (!stream) return ChildStdio::Null();
  if (stream->Fd() >= 0) {
    stream->Flush();
    return ChildStdio::Use(stream->Fd());
  }
  return ChildStdio::Pipe();
}

// Feeds input to the child and copies its piped output into the streams until
// the child closes them. A child that stops reading early is not an error.
void pump(Child& child, std::string_view input, const IOStreams& streams) {
  SigpipeBlock noSigpipe;
  if (child.In().Valid()) fcntl(child.In().Get(), F_SETFL, O_NONBLOCK);
  if (child.In().Valid() && input.empty()) child.In().Reset();
  for (;;) {
    std::vector<pollfd> fds;
    if (child.In().Valid()) fds.push_back({child.In().Get(), POLLOUT, 0});
    if (child.Out().Valid()) fds.push_back({child.Out().Get(), POLLIN, 0});
    if (child.Err().Valid()) fds.push_back({child.Err().Get(), POLLIN, 0});
    if (fds.empty()) return;
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (const pollfd& ready : fds) {
      if (ready.revents == 0) continue;
      if (ready.fd == child.In().Get()) {
        ssize_t n = write(ready.fd, input.data(), input.size());
        if (n > 0) input.remove_prefix(static_cast<size_t>(n));
        if (input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) child.In().Reset();
        continue;
      }
      bool isOut = ready.fd == child.Out().Get();
      char buffer[8192];
      ssize_t n = read(ready.fd, buffer, sizeof buffer);
      if (n > 0) {
        (isOut ? streams.Out : streams.ErrOut)->Write(std::string_view(buffer, static_cast<size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        (isOut ? child.Out() : child.Err()).Reset();
      }
    }
  }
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
    // Empty and relative entries would run whatever lies in the current
    // folder, which is not the user's choice of program; skip them.
    if (!dir.starts_with('/')) continue;
    std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return notFound();
}

std::vector<std::string> Environ() {
  std::vector<std::string> entries;
  for (char** entry = EnvironmentBlock(); entry && *entry; ++entry) entries.emplace_back(*entry);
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
  PLIX_TRY(path, LookPath(Name));

  SpawnOptions options;
  options.Path = path;
  options.Argv = {Name};
  options.Argv.insert(options.Argv.end(), Args.begin(), Args.end());
  options.Env = MergeEnvironment(Environ(), Env);
  options.Dir = Dir;
  std::string input;
  if (!Streams.In) {
    options.In = ChildStdio::Null();
  } else if (Streams.In->Fd() >= 0) {
    options.In = ChildStdio::Use(Streams.In->Fd());
  } else {
    input = Streams.In->ReadAll();
    options.In = ChildStdio::Pipe();
  }
  options.Out = outputWiring(Streams.Out);
  options.Err = outputWiring(Streams.ErrOut);

  PLIX_TRY(child, Spawn(options));
  SignalForward forward(child.Pid());
  pump(child, input, Streams);
  // The child runs as long as its work takes (git may wait for an editor or
  // a passphrase), so this wait has no deadline of its own.
  PLIX_TRY(status, child.Wait());
  if (status != 0) return Fail(WaitStatusText(status));
  return {};
}

}  // namespace plix
