/*
 * Runs child processes for tests and collects their output, alongside helpers that build temporary
 * files to run them on. Run forks, and its child enters ExecChild with the entries
 * ChildEnvironment merged beforehand; the parent feeds standard input, then gathers both outputs
 * until they close or the deadline passes. On a timeout KillSession empties the session the child
 * opened, and Run then reaps the leader. Sh and the TempDir destructor go through Run as well.
 */
#include "support/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

extern char** environ;

namespace plix::test {
namespace fs = std::filesystem;

std::string PlixBinary() { return PLIX_BINARY; }

// Three layers, later ones winning: the inherited environment, then defaults, then options.Env. A
// variable inherited as "a" with default "b" ends as "b", or is absent if options.Env maps it to
// nullopt. The map leaves one entry per name.
std::vector<std::string> ChildEnvironment(const RunOptions& options,
                                          const std::map<std::string, std::string>& defaults) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    auto eq = text.find('=');
    // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives name A and value
    // "b=c".
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : defaults) env[name] = value;
  for (const auto& [name, value] : options.Env) {
    if (value)
      env[name] = *value;
    else
      env.erase(name);
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

// The environment is taken by value because envp points into its strings, which must live until
// the exec. Failures leave through _exit, so the parent's exit handlers and buffered output don't
// run a second time in the child: 126 when Dir can't be entered, 127 when the program can't be
// started.
void ExecChild(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
               std::vector<std::string> environment) {
  if (!options.Dir.empty() && chdir(options.Dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // execvp searches the PATH found in environ, so this has to come first for the child's own PATH
  // to count.
  environ = envp.data();
  execvp(program.c_str(), argv.data());
  _exit(127);
}

RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> envEntries = ChildEnvironment(options);

  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // The child becomes leader of a new session whose id is its pid, which is what lets
    // KillSession(pid) find its descendants.
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must not keep in[1] open, or its standard input would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    ExecChild(program, args, options, std::move(envEntries));
  }
  // The read loop sees end of file only when every write end is closed, including the parent's
  // copies.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that exits without reading its input then makes write fail instead of killing the test
  // process. The setting is process-wide and stays after Run returns.
  signal(SIGPIPE, SIG_IGN);
  if (!options.Stdin.empty()) (void)!write(in[1], options.Stdin.data(), options.Stdin.size());
  close(in[1]);

  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + options.Timeout;
  std::vector<pollfd> fds{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  bool timedOut = false;
  // The loop follows the pipes, not the child: a background process that inherited them keeps it
  // going until the deadline. Closed pipes get fd -1, which poll skips.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      KillSession(pid);
      break;
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      // Any event counts, since a closed pipe may report only POLLHUP; read then returns 0 and the
      // pipe is retired.
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.Out : result.Err).append(buffer, n);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // The timeout is tested first, otherwise the SIGKILL from KillSession would show up as 128 + 9 =
  // 137 instead of -1.
  if (timedOut)
    result.Status = -1;
  else if (WIFEXITED(status))
    result.Status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.Status = 128 + WTERMSIG(status);
  return result;
}

namespace {

// Processes whose session is sid, from /proc/<pid>/stat.
std::vector<pid_t> sessionMembers(pid_t sid) {
  std::vector<pid_t> members;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may vanish after being listed; its file then reads as empty and the missing ')'
    // skips it.
    std::ifstream file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // After the command name in parentheses: state, parent, group, session.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // The command name may itself hold spaces and parentheses, hence the last ')': "12 (a) b) S 1
    // 12 12 0" leaves "S 1 12 12 0", so session is 12.
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    // Zombies are left out because the killed leader stays one until the caller reaps it, and
    // counting it would keep KillSession looping to its deadline.
    if (fields >> state >> parent >> group >> session && session == sid && state != "Z") {
      members.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return members;
}

}  // namespace

void KillSession(int leader) {
  // Processes may fork while being killed: go over the session until only
  // zombies are left.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    auto members = sessionMembers(leader);
    if (members.empty()) return;
    for (pid_t member : members) kill(member, SIGKILL);
    struct timespec pause {
      0, 10 * 1000 * 1000
    };
    nanosleep(&pause, nullptr);
  }
  ADD_FAILURE() << "processes of session " << leader << " outlived SIGKILL for 10 s";
}

RunResult RunPlix(const std::vector<std::string>& args, const RunOptions& options) {
  return Run(PlixBinary(), args, options);
}

std::string Sh(const std::string& script, const RunOptions& options) {
  // The flags stop the script at the first failing command, unset variable or failing pipeline
  // stage. The check below is non-fatal, so the output is returned even after a failure.
  RunResult result = Run("bash", {"-euo", "pipefail", "-c", script}, options);
  EXPECT_EQ(result.Status, 0) << "script failed: " << script << "\n" << result.Err;
  return result.Out;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "plix-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in pattern itself.
  char* made = mkdtemp(pattern.data());
  path_ = made ? fs::path(made) : fs::path();
  // Resolve symbolic links (macOS /tmp) so paths compare as the program sees them.
  if (!path_.empty()) path_ = fs::canonical(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Make everything writable first so read-only fixtures can go too.
  Run("chmod", {"-R", "u+rwX", path_.string()});
  fs::remove_all(path_, ignored);
}

// The mode is applied after the content is written, so a read-only fixture can be created too.
void TempDir::Write(const std::string& name, const std::string& content, fs::perms mode) const {
  fs::path file = path_ / name;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  fs::permissions(file, mode);
}

// A file that can't be opened reads as an empty string, with no test failure.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteScript(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before anyone runs it.
  std::ofstream(path) << body;
  fs::permissions(path, fs::perms(0755));
}

// Fixed names and dates make commit hashes repeatable. The nullopt entries remove branch variables
// a CI machine may have set.
std::map<std::string, std::optional<std::string>> GitEnv(const std::string& date) {
  return {
      {"GIT_AUTHOR_NAME", "Ada Tester"},
      {"GIT_AUTHOR_EMAIL", "ada@example.com"},
      {"GIT_COMMITTER_NAME", "Ada Tester"},
      {"GIT_COMMITTER_EMAIL", "ada@example.com"},
      {"GIT_AUTHOR_DATE", date},
      {"GIT_COMMITTER_DATE", date},
      {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"CI_COMMIT_BRANCH", std::nullopt},
      {"BUILD_SOURCEBRANCHNAME", std::nullopt},
      {"GIT_BRANCH", std::nullopt},
  };
}

}  // namespace plix::test
