/*
 * Brings up a private D-Bus bus and a keyring daemon on it, and queries them through command-line
 * clients. The constructor writes the bus configuration, starts the bus, waits for its socket, and
 * only then starts the keyring, which connects through the address Env gives. It then polls
 * ready() until the default collection answers. The socket lives in runtime_, which is removed
 * after the destructor body has stopped both daemons.
 */
#include "support/secret_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/process.h"

namespace plix::test {
namespace {

/// Only what a session bus needs: the test's own socket, anyone on it may
/// talk and own names, and no service files (nothing starts by activation).
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@BUS@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

/// gnome-keyring-daemon creates no login collection for an empty password:
/// the tests use a password nobody needs to know.
constexpr const char* kPassword = "plix-test-keyring";

// One budget for both waits in the constructor: if the bus socket takes 2 s to appear, the keyring
// has 28 s left.
constexpr auto kStartDeadline = std::chrono::seconds(30);

// WNOHANG makes waitpid return 0 while the child runs. A true answer also reaps the child, so it
// is given only once per pid.
bool exited(int pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Signals the whole process group that start() set up, hence the negative pid. The daemon gets 50
// rounds of 100 ms, about 5 s, to end on SIGTERM before SIGKILL. A pid of -1 from a failed start
// is skipped.
void stop(int pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (exited(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

SecretService::SecretService(const std::filesystem::path& home) : home_(home) {
  std::string config = kBusConfig;
  // 5 is the length of "@BUS@". The path must match the one in Env(), or clients would look for
  // another socket.
  config.replace(config.find("@BUS@"), 5, (runtime_.Path() / "bus").string());
  runtime_.Write("bus.conf", config);
  // With --nofork the daemon stays our direct child, so the pid from start() can be waited for and
  // signalled.
  bus_ = start("dbus-daemon", {"--nofork", "--config-file=" + (runtime_.Path() / "bus.conf").string()}, "");
  auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (!std::filesystem::exists(runtime_.Path() / "bus") && std::chrono::steady_clock::now() < deadline &&
         !exited(bus_)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // --unlock takes the password from standard input up to end of file, so it is sent without a
  // trailing newline.
  keyring_ = start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"}, kPassword);
  while (std::chrono::steady_clock::now() < deadline) {
    // The result is kept for Running(). On a timeout the constructor still returns, with a
    // recorded failure and ready_ false, so tests should check Running().
    if ((ready_ = ready())) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the Secret Service did not start within " << kStartDeadline.count() << " s";
}

SecretService::~SecretService() {
  // The keyring goes first because it is a client of the bus.
  stop(keyring_);
  stop(bus_);
}

std::map<std::string, std::optional<std::string>> SecretService::Env() const {
  return {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_.Path() / "bus").string()}};
}

int SecretService::start(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  // Looking the program up before forking turns a missing one into a clear test failure rather
  // than a child exiting with 127.
  auto path = LookPath(program);
  if (!path) {
    ADD_FAILURE() << program << " is not on the PATH";
    return -1;
  }
  RunOptions options;
  options.Env = Env();
  options.Env["HOME"] = home_.string();
  options.Env["XDG_RUNTIME_DIR"] = runtime_.Path().string();
  // With this unset, the data directory falls back to .local/share under HOME, so keyrings land in
  // home_.
  options.Env["XDG_DATA_HOME"] = std::nullopt;
  options.Env["DISPLAY"] = std::nullopt;
  std::vector<std::string> environment = ChildEnvironment(options);
  int in[2];
  if (pipe(in) != 0) return -1;
  int pid = fork();
  if (pid == 0) {
    // Both parent and child set the group, so it exists whichever runs first; the later call
    // changes nothing.
    setpgid(0, 0);
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (auto& arg : argv) argp.push_back(arg.data());
    argp.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(path->c_str(), argp.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  close(in[0]);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  // Closing the write end gives the daemon its end of file, at once when input is empty.
  close(in[1]);
  return pid;
}

bool SecretService::ready() const {
  // The daemon answers for the default collection once it has made and unlocked it.
  RunOptions options;
  options.Env = Env();
  // Bounds a single probe well below the default of 120 s, so one stuck call can't hold up the
  // constructor for that long.
  options.Timeout = std::chrono::seconds(10);
  auto alias = Run("dbus-send",
                   {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                    "org.freedesktop.Secret.Service.ReadAlias", "string:default"},
                   options);
  // A successful call isn't enough: the service answers "/" while the alias points to no
  // collection.
  return alias.Status == 0 && alias.Out.find("/collection/login") != std::string::npos;
}

// Locks the collection by its path, the same login collection ready() waited for behind the
// default alias.
void SecretService::LockDefaultCollection() const {
  RunOptions options;
  options.Env = Env();
  auto locked = Run("dbus-send",
                    {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                     "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login"},
                    options);
  EXPECT_EQ(locked.Status, 0) << locked.Err;
}

// The result is returned unchecked, so tests can also expect failures. HOME matches what the
// daemons were given, and input reaches the tool's standard input, where its store command reads
// the secret.
RunResult SecretService::SecretTool(const std::vector<std::string>& args, const std::string& input) const {
  RunOptions options;
  options.Env = Env();
  options.Env["HOME"] = home_.string();
  options.Stdin = input;
  options.Timeout = std::chrono::seconds(30);
  return Run("secret-tool", args, options);
}

}  // namespace plix::test
