/*
 * Exercises saving, loading and removing AWS profiles on real files in temporary folders. Settings
 * and credentials go in through the save functions, and the outcome is checked as exact file text,
 * as file modes, or as what the installed aws program reads back. The file text follows the rules
 * of the INI reader and writer: keys stay in place, names are padded per section, and a blank line
 * ends a section. Umask, environment and file size limits belong to the whole process, so tests
 * change them through scoped objects or inside forked children. Refused saves are checked twice,
 * once for the error text and once for the file being unchanged.
 */
#include "awsfiles/awsfiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "base/filelock.h"
#include "base/process.h"
#include "support/env.h"
#include "support/moto.h"
#include "support/run.h"

namespace plix::awsfiles {
namespace {

namespace fs = std::filesystem;
using test::RunOptions;
using test::ScopedEnv;
using test::TempDir;

// Fixes the process umask for one scope, so that the modes a test expects do not depend on the
// shell that started it. The umask is shared by all threads of the process and inherited by
// children forked meanwhile.
class ScopedUmask {
 public:
  // umask() has no read-only form: setting the new mask returns the previous one, which the
  // destructor puts back.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

// Masking with 07777 drops the file type bits from st_mode and keeps the permissions with the
// setuid, setgid and sticky bits. If stat fails, the test is marked failed and the zeroed struct
// gives 0.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

/// Where and what one login saves.
struct SavedLogin {
  std::string Profile;
  std::string ConfigFile;
  std::string CredentialsFile;
  ProfileSettings Settings;
};

// Unpacks the login for the three-argument function of the same name, so a test can redirect one
// path or profile by changing a field.
Status saveConfigFile(const SavedLogin& login) {
  return saveConfigFile(login.ConfigFile, login.Profile, login.Settings);
}

Status saveCredentialsFile(const SavedLogin& login, const Credentials& credentials) {
  return saveCredentialsFile(login.CredentialsFile, login.Profile, credentials);
}

// Both paths lie below home/.aws, which a fresh temporary folder does not contain, so a save has
// to create the folders too unless the test made them first. Tests that need other paths overwrite
// the fields.
SavedLogin devOptions(const TempDir& dir) {
  return {.Profile = "dev",
          .ConfigFile = (dir / "home/.aws/config").string(),
          .CredentialsFile = (dir / "home/.aws/credentials").string(),
          .Settings = {.TenantID = "tenant-1",
                       .ApplicationID = "app-1",
                       .ApplicationName = "My App",
                       .RoleArn = "arn:aws:iam::123456789012:role/Dev-Admin",
                       .Region = "eu-west-1",
                       .Output = "json",
                       .Duration = "3600"}};
}

/// The login's own keys of devOptions as written, aligned for a section whose
/// longest key is azure_application_name, and the end of the section.
const std::string kLoginKeys =
    "azure_tenant_id        = tenant-1\n"
    "azure_application_id   = app-1\n"
    "azure_application_name = My App\n"
    "aws_role_arn           = arn:aws:iam::123456789012:role/Dev-Admin\n"
    "aws_duration           = 3600\n"
    "\n";

const Credentials kCredentials{"ASIAEXAMPLE", "secret/key+1", "token=abc", {}};

/// What the real AWS command-line tool reads from the files.
std::string awsConfigureGet(const SavedLogin& options, const std::string& key, const std::string& profile) {
  RunOptions run;
  run.Env = {{"AWS_CONFIG_FILE", options.ConfigFile},
             {"AWS_SHARED_CREDENTIALS_FILE", options.CredentialsFile},
             {"AWS_PROFILE", std::nullopt}};
  auto result = test::Run("aws", {"configure", "get", key, "--profile", profile}, run);
  EXPECT_EQ(result.Status, 0) << result.Err;
  // Strips the line feeds that end the program's output. For "json\n" the last other character is
  // at index 3, so four characters are kept. Empty output gives npos, and npos + 1 wraps to 0,
  // which yields an empty string.
  return std::string(result.Out.substr(0, result.Out.find_last_not_of('\n') + 1));
}

TEST(AwsFiles, NewFilesInAMissingFolderHoldOneSection) {
  TempDir dir;
  // Under this mask a requested 0666 becomes 0644 and 0777 becomes 0755, while 0600 loses no bits.
  // The three modes checked at the end rely on it.
  ScopedUmask mask(022);
  auto options = devOptions(dir);
  ASSERT_TRUE(saveConfigFile(options));
  ASSERT_TRUE(saveCredentialsFile(options, kCredentials));

  // The name column is as wide as the section's longest name, here azure_application_name with 22
  // characters, so region gets 16 spaces of padding before the " = ".
  EXPECT_EQ(dir.Read("home/.aws/config"),
            "[profile dev]\n"
            "region                 = eu-west-1\n"
            "output                 = json\n" +
                kLoginKeys);
  // The width is worked out per section: here aws_secret_access_key sets it to 21. The token keeps
  // its own equals sign because a line is split at its first delimiter.
  EXPECT_EQ(dir.Read("home/.aws/credentials"),
            "[dev]\n"
            "aws_access_key_id     = ASIAEXAMPLE\n"
            "aws_secret_access_key = secret/key+1\n"
            "aws_session_token     = token=abc\n"
            "\n");
  EXPECT_EQ(modeOf(dir / "home/.aws"), 0755u);
  EXPECT_EQ(modeOf(options.ConfigFile), 0644u);
  EXPECT_EQ(modeOf(options.CredentialsFile), 0600u);
}

TEST(AwsFiles, NewFileModesFollowTheUmask) {
  TempDir dir;
  // 0666 without the bits of 077 is 0600, so a user with a strict umask gets a private config file
  // as well.
  ScopedUmask mask(077);
  auto options = devOptions(dir);
  ASSERT_TRUE(saveConfigFile(options));
  EXPECT_EQ(modeOf(options.ConfigFile), 0600u);
}

TEST(AwsFiles, TheAwsToolsReadWhatIsWritten) {
  PLIX_REQUIRE_PROGRAM("aws");
  TempDir dir;
  auto options = devOptions(dir);
  // The seed mixes forms that a rewrite could damage: a semicolon after a value, a comment between
  // keys, an empty value, quotes and a semicolon inside a command, a "#" in a URL, and an indented
  // setting nested under s3.
  dir.Write("home/.aws/config",
            "# shared with the aws tools\n[default]\nregion = us-east-1\n\n"
            "[profile dev]\nregion=us-west-2 ; old\n# keep me\noutput = text\ncli_pager =\n"
            "credential_process = sh -c \"a; b\"\nsso_start_url = https://e.example/start#/\n"
            "s3 =\n    addressing_style = path\n");
  // Keys plix does not own read back as the AWS tools read them before.
  const char* untouched[] = {"credential_process", "sso_start_url", "s3.addressing_style"};
  std::vector<std::string> before;
  // The values are read before the save to serve as the baseline. The literal comparison that
  // follows makes sure the baseline holds real values and not a set of equal but empty answers.
  for (const auto* key : untouched) before.push_back(awsConfigureGet(options, key, "dev"));
  EXPECT_EQ(before, (std::vector<std::string>{"sh -c \"a; b\"", "https://e.example/start#/", "path"}));
  ASSERT_TRUE(saveConfigFile(options));
  ASSERT_TRUE(saveCredentialsFile(options, kCredentials));
  // A second save into the same credentials file adds [default] next to [dev]. The config file is
  // not saved again, so its default region must still be us-east-1 below.
  options.Profile = "default";
  ASSERT_TRUE(saveCredentialsFile(options, Credentials{"AKIADEFAULT", "s", "t", {}}));

  EXPECT_EQ(awsConfigureGet(options, "region", "dev"), "eu-west-1");
  EXPECT_EQ(awsConfigureGet(options, "azure_application_name", "dev"), "My App");
  EXPECT_EQ(awsConfigureGet(options, "region", "default"), "us-east-1");
  EXPECT_EQ(awsConfigureGet(options, "aws_secret_access_key", "dev"), "secret/key+1");
  EXPECT_EQ(awsConfigureGet(options, "aws_access_key_id", "default"), "AKIADEFAULT");
  for (size_t i = 0; i < std::size(untouched); ++i) EXPECT_EQ(awsConfigureGet(options, untouched[i], "dev"), before[i]);
  // Existing keys change in place and keep the comment above them, while new keys go to the end of
  // the section. The old region value, "us-west-2 ; old", is replaced whole because the reader
  // does not split off comments after a value. Nested lines keep their own indentation and take no
  // part in the alignment, and [default] stays unpadded because widths are per section.
  EXPECT_EQ(dir.Read("home/.aws/config"),
            "# shared with the aws tools\n[default]\nregion = us-east-1\n\n"
            "[profile dev]\n"
            "region                 = eu-west-1\n"
            "# keep me\n"
            "output                 = json\n"
            "cli_pager              = \n"
            "credential_process     = sh -c \"a; b\"\n"
            "sso_start_url          = https://e.example/start#/\n"
            "s3                     = \n"
            "    addressing_style = path\n" +
                kLoginKeys);
}

TEST(AwsFiles, AValueThatWouldReadBackChangedIsNotSaved) {
  TempDir dir;
  // Quoted names and values read from the file stay as they stood.
  const std::string file = "[dev]\n`a=b` = `x # y`\n";
  dir.Write("config", file);
  // The line feed at the end of "json\n" would end the line early, so the value could not be read
  // back. One bad key refuses the whole save: region is fine, yet the file must not gain it.
  auto status =
      saveConfigSection((dir / "config").string(), "dev", {{"region", "eu-west-1"}, {"output", "json\n"}}, 0600);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "cannot save key \"output\": its value would not read back as it is");
  EXPECT_EQ(dir.Read("config"), file);
  ASSERT_TRUE(saveConfigSection((dir / "config").string(), "dev", {{"region", "eu-west-1"}}, 0600));
  // The padding counts the name as written, with its backticks: `a=b` takes 5 characters and
  // region 6, so one space is added. The equals sign inside the backticks is part of the name and
  // not the delimiter.
  EXPECT_EQ(dir.Read("config"), "[dev]\n`a=b`  = `x # y`\nregion = eu-west-1\n\n");
}

TEST(AwsFiles, AnExistingFileKeepsItsMode) {
  TempDir dir;
  dir.Write("credentials", "[other]\nk = v\n", fs::perms(0640));
  // The last argument is the mode for a file that has to be created. This file exists with 0640,
  // so the 0600 passed here must not be applied.
  ASSERT_TRUE(saveConfigSection((dir / "credentials").string(), "dev", {{"k", "w"}}, 0600));
  EXPECT_EQ(modeOf(dir / "credentials"), 0640u);
  EXPECT_EQ(dir.Read("credentials"), "[other]\nk = v\n\n[dev]\nk = w\n\n");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(AwsFiles, SymbolicLinksAreFollowedAndKept) {
  TempDir dir;
  dir.Write("dotfiles/aws-config", "[a]\nk = 1\n", fs::perms(0600));
  fs::create_directories(dir / "home/.aws");
  // A relative target counts from the link's own folder, so from home/.aws two steps up lead to
  // dotfiles. With second-link pointing at this link, the save has to follow two links, one
  // absolute and one relative.
  fs::create_symlink("../../dotfiles/aws-config", dir / "home/.aws/config");
  fs::create_symlink(dir / "home/.aws/config", dir / "second-link");

  ASSERT_TRUE(saveConfigSection((dir / "second-link").string(), "a", {{"k", "2"}}, 0666));
  EXPECT_TRUE(fs::is_symlink(dir / "second-link"));
  EXPECT_TRUE(fs::is_symlink(dir / "home/.aws/config"));
  // Reading the file at the end of the chain proves that the new content arrived there. The links
  // still being links shows that neither was replaced by a regular file.
  EXPECT_EQ(dir.Read("dotfiles/aws-config"), "[a]\nk = 2\n\n");
  EXPECT_EQ(modeOf(dir / "dotfiles/aws-config"), 0600u);

  // A link to a file that does not exist yet creates that file.
  fs::create_symlink("target", dir / "dangling");
  ASSERT_TRUE(saveConfigSection((dir / "dangling").string(), "a", {{"k", "3"}}, 0600));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  // The relative target "target" is created beside the link, not in the working directory of the
  // process.
  EXPECT_EQ(dir.Read("target"), "[a]\nk = 3\n\n");
}

TEST(AwsFiles, AnUnparsableFileIsLeftAsItWas) {
  TempDir dir;
  // The third line opens a section without a closing bracket. The two lines before it parse well,
  // which shows that a partly read file is not written back either.
  const std::string broken = "[default]\nregion = us-east-1\n[profile dev\n";
  dir.Write("config", broken, fs::perms(0644));
  auto options = devOptions(dir);
  options.ConfigFile = (dir / "config").string();
  auto status = saveConfigFile(options);
  ASSERT_FALSE(status);
  // The parser moves its line index on before it looks at the line, so the index already equals
  // the line number counted from 1: the third line is reported as 3.
  EXPECT_EQ(status.error().Text(), "unclosed section: line 3");
  EXPECT_EQ(dir.Read("config"), broken);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(AwsFiles, ParseErrorsInTheCredentialsFileShowNoSecrets) {
  TempDir dir;
  // A session token wrapped onto its own line by an editor.
  const std::string broken = "[dev]\naws_session_token =\nFQoGZXIvYXdzEXAMPLESECRET\n";
  dir.Write("credentials", broken, fs::perms(0600));
  auto options = devOptions(dir);
  options.CredentialsFile = (dir / "credentials").string();
  auto status = saveCredentialsFile(options, Credentials{"AKIAEXAMPLE", "secret", "token", {}});
  ASSERT_FALSE(status);
  // The message gives the line's number in place of its text, which here would be the token. Error
  // texts can end up in terminals and logs, so new parse errors have to keep to this.
  EXPECT_EQ(status.error().Text(), "key-value delimiter not found: line 3");
  EXPECT_EQ(dir.Read("credentials"), broken);
}

TEST(AwsFiles, AReadOnlyFileIsRefusedAndKept) {
  TempDir dir;
  // Renaming a new file over an old one needs write permission on the folder but not on the old
  // file. The read-only mode therefore has to be respected on purpose, or a replacement would
  // override it.
  dir.Write("credentials", "[dev]\nk = v\n", fs::perms(0444));
  auto path = (dir / "credentials").string();
  auto status = saveConfigSection(path, "dev", {{"k", "w"}}, 0600);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "open " + path + ": Permission denied");
  EXPECT_EQ(dir.Read("credentials"), "[dev]\nk = v\n");
  EXPECT_EQ(modeOf(path), 0444u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

/// Runs body in a child process; its wait status.
template <typename Body>
int inChild(Body body) {
  pid_t pid = fork();
  // _exit ends the child without running exit handlers, flushing copied output buffers or
  // unwinding into the rest of the test. The body's return value becomes the exit status.
  if (pid == 0) _exit(body());
  int status = 0;
  // The status is returned undecoded, so that a caller can tell a normal exit (WIFEXITED) from
  // death by a signal (WIFSIGNALED).
  waitpid(pid, &status, 0);
  return status;
}

// Saving is a read, change and write of the whole file. If two processes read the same old text,
// the later write would drop the section the other one had just added, and the count at the end
// would fall short.
TEST(AwsFiles, LoginsAtOnceLoseNoProfile) {
  TempDir dir;
  auto path = (dir / "credentials").string();
  // The 6 children save 5 profiles each under distinct names, from p0-0 to p5-4, so 30 sections
  // must be found.
  constexpr int kLogins = 6, kRounds = 5;
  std::vector<pid_t> children;
  for (int login = 0; login < kLogins; ++login) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int round = 0; round < kRounds; ++round) {
        auto profile = "p" + std::to_string(login) + "-" + std::to_string(round);
        if (!saveConfigSection(path, profile, {{"aws_access_key_id", profile}}, 0600)) _exit(1);
      }
      // Without this exit the child would return to the outer loop, fork children of its own and
      // later remove the shared folder through its copy of dir.
      _exit(0);
    }
    children.push_back(pid);
  }
  // Waiting begins after the last fork, so that the children overlap. Reading the file before they
  // have all ended would count too few sections.
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto ini = IniFile::Parse(dir.Read("credentials"));
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->SectionNames().size(), size_t{kLogins * kRounds});
  // Neither lock file nor temporary files are left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(AwsFiles, TheLockIsWaitedForWithADeadline) {
  TempDir dir;
  auto path = (dir / "config").string();
  {
    // The lock lasts as long as this object, so the inner block decides when it is released. The
    // file at path itself does not have to exist.
    auto held = FileLock::Acquire(path, std::chrono::seconds(1));
    ASSERT_TRUE(held) << held.error().Text();
    // The second attempt comes from the same process and must still be refused, so the lock has to
    // work between two holders in one process as well as between processes.
    auto second = FileLock::Acquire(path, std::chrono::milliseconds(100));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().Text(),
              "timed out after 100 ms waiting for the lock file " + path + ".lock (another login is writing the file)");
  }
  // Leaving the block released the lock and removed its file, and the next line shows that the
  // path can be locked again.
  EXPECT_FALSE(fs::exists(path + ".lock"));
  EXPECT_TRUE(FileLock::Acquire(path, std::chrono::milliseconds(100)));
}

TEST(AwsFiles, NoTemporaryFileOutlivesAFailedOrInterruptedWrite) {
  // Both cases use the file size limit to stop a write halfway. Going past the limit raises
  // SIGXFSZ: when it is ignored, write fails with "File too large"; when the handler raises
  // SIGINT, the process is interrupted in the middle of the write.
  struct Case {
    const char* name;
    void (*onFileTooLarge)(int);  // what SIGXFSZ does when the write passes the size limit
    bool interrupted;
  };
  const Case cases[] = {
      {"a failed write", SIG_IGN, false},
      {"an interrupt while writing", [](int) { raise(SIGINT); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string original = "[big]\n";
    // The 200 keys make the original 2896 bytes long, well above the limit of 1024, so rewriting
    // the file with one more section is bound to exceed it.
    for (int i = 0; i < 200; ++i) original += "key" + std::to_string(i) + " = value\n";
    dir.Write("config", original, fs::perms(0644));
    auto path = (dir / "config").string();
    int status = inChild([&] {
      // The limit is set in the child because lowering the hard limit cannot be undone by an
      // unprivileged process, and the parent still has files to write.
      rlimit limit{1024, 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, c.onFileTooLarge);
      auto saved = saveConfigSection(path, "dev", {{"k", "v"}}, 0666);
      // Exit status 3 stands for exactly the expected error. It differs from 0, which covers a
      // save that succeeded or failed with another text.
      return !saved && saved.error().Text() == "write " + path + ": File too large" ? 3 : 0;
    });
    if (c.interrupted) {
      // The child has to die of SIGINT itself and not exit with a code, so that a parent such as a
      // shell sees the interrupt.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    }
    EXPECT_EQ(dir.Read("config"), original);
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      // The check covers names with a leading dot, so a lock file named config.lock would not fail
      // it.
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

TEST(AwsFiles, FileSystemFailuresAreReported) {
  TempDir dir;
  dir.Write("plain-file", "x");
  fs::create_directories(dir / "folder");
  // The first path uses a regular file as a folder, and the second names a folder where a file is
  // expected. Both failures come from the kind of file and not from permissions, so they occur for
  // root too.
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "plain-file/config").string(), "Not a directory"},
      {(dir / "folder").string(), "Is a directory"},
  };
  for (const auto& [path, message] : cases) {
    auto status = saveConfigSection(path, "a", {{"k", "v"}}, 0666);
    ASSERT_FALSE(status) << path;
    // The text has to contain the path and end with the system's reason. The operation named
    // before the path is left open.
    EXPECT_NE(status.error().Text().find(" " + path), std::string::npos) << status.error().Text();
    EXPECT_TRUE(status.error().Text().ends_with(": " + message)) << status.error().Text();
  }
  dir.Write("locked/config", "[a]\n");
  // Mode 0555 forbids creating entries in the folder. The config file inside stays writable, so
  // the refusal comes from the folder alone.
  fs::permissions(dir / "locked", fs::perms(0555));
  // Root writes into read-only folders, so the save runs in a child that
  // first becomes an unprivileged user owning the files.
  constexpr uid_t kNobody = 65534;
  if (geteuid() == 0) {
    // The enclosing folder is handed over too, so that the unprivileged user can reach the locked
    // one whatever the mode of the temporary folder is.
    for (const fs::path& path : {dir.Path(), dir / "locked", dir / "locked/config"})
      ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
  // EXPECT_EXIT runs the block in a child, so the parent keeps its user. The group is changed
  // before the user because setgid is no longer permitted once root is given up. Exit status 2
  // means that the switch failed and 1 that the save succeeded; 0 together with the expected text
  // on stderr is the pass.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) std::exit(2);
        auto status = saveConfigSection((dir / "locked/config").string(), "a", {{"k", "v"}}, 0666);
        if (status) std::exit(1);
        std::fputs(status.error().Text().c_str(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "Permission denied");
  // Entries cannot be deleted from a 0555 folder by an ordinary user, so write permission returns
  // before the temporary folder is cleaned up.
  fs::permissions(dir / "locked", fs::perms(0755));
  EXPECT_EQ(dir.Read("locked/config"), "[a]\n");
}

TEST(AwsFiles, DefaultLocationsFollowTheAwsTools) {
  {
    // One variable is unset and the other is empty, and both must lead to the default path below
    // HOME. The block ends this environment before the next one is set.
    ScopedEnv env({{"HOME", "/home/u"}, {"AWS_CONFIG_FILE", std::nullopt}, {"AWS_SHARED_CREDENTIALS_FILE", ""}});
    EXPECT_EQ(DefaultConfigFile(), "/home/u/.aws/config");
    EXPECT_EQ(DefaultCredentialsFile(), "/home/u/.aws/credentials");
  }
  // An absolute path is taken as it is, while a leading "~/" is replaced by HOME, giving
  // /home/u/creds.
  ScopedEnv env(
      {{"HOME", "/home/u"}, {"AWS_CONFIG_FILE", "/etc/aws/config"}, {"AWS_SHARED_CREDENTIALS_FILE", "~/creds"}});
  EXPECT_EQ(DefaultConfigFile(), "/etc/aws/config");
  EXPECT_EQ(DefaultCredentialsFile(), "/home/u/creds");
}

TEST(AwsFiles, LoadReadsTheSavedProfileFromTheDefaultConfigFile) {
  TempDir dir;
  dir.Write("config",
            "[default]\nregion = us-east-1\n\n"
            "[profile dev]\nregion = eu-west-2\noutput = table\nazure_tenant_id = t\nazure_application_id = a\n"
            "azure_application_name = App\naws_role_arn = arn:aws:iam::1:role/R\naws_duration = 7200\n");
  // loadConfigFile takes a profile name but no path, so the variable is what points it at the
  // test's file.
  ScopedEnv env({{"AWS_CONFIG_FILE", (dir / "config").string()}});

  auto loaded = loadConfigFile("dev");
  ASSERT_TRUE(loaded) << loaded.error().Text();
  EXPECT_EQ(loaded->Region, "eu-west-2");
  EXPECT_EQ(loaded->Output, "table");
  EXPECT_EQ(loaded->TenantID, "t");
  EXPECT_EQ(loaded->ApplicationID, "a");
  EXPECT_EQ(loaded->ApplicationName, "App");
  EXPECT_EQ(loaded->RoleArn, "arn:aws:iam::1:role/R");
  EXPECT_EQ(loaded->Duration, "7200");

  // The default profile is read from [default], without the "profile " prefix that dev has. Keys
  // missing from the section load as empty strings.
  loaded = loadConfigFile("default");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Region, "us-east-1");
  EXPECT_EQ(loaded->TenantID, "");

  // An unknown profile is not an error but gives empty settings, so a caller cannot tell it from a
  // profile without keys.
  loaded = loadConfigFile("unknown");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Region, "");
}

// A missing file is an error, unlike a missing profile in a file that exists, and loading must not
// create it.
TEST(AwsFiles, LoadFailsWithoutAConfigFile) {
  TempDir dir;
  auto missing = (dir / "missing").string();
  ScopedEnv env({{"AWS_CONFIG_FILE", missing}});
  auto loaded = loadConfigFile("default");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().Text(), "open " + missing + ": No such file or directory");
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace plix::awsfiles

namespace plix::awsfiles {
namespace {

TEST(AwsFiles, ProfileNamesThatCouldAddASectionAreRefused) {
  for (std::string good : {"dev", "123456789012-Admin", "a b", "default", "x.y_z@w"}) {
    EXPECT_TRUE(CheckProfileName(good)) << good;
  }
  // The writer puts a section name between brackets unchanged, so "dev]\n[evil" would come out as
  // two headers, [dev] and [evil]. Blanks are refused at the ends of a name but allowed inside, as
  // "a b" above shows.
  for (std::string bad : {"", "dev]\n[evil", "a[b", "a]b", "a\nb", "a\rb", " dev", "dev ", "dev\t"}) {
    auto checked = CheckProfileName(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_THAT(checked.error().Text(), ::testing::StartsWith("invalid profile name "));
  }
}

// GoogleTest builds a new fixture for each test, so the tests start with an empty folder and share
// no files.
class SaveProfiles : public ::testing::Test {
 protected:
  // The keys are derived from the name, such as secret-2-Dev, so credentials saved under the wrong
  // profile would show up when read back.
  ProfileSave profile(const std::string& name, const std::string& role, const std::string& region = "eu-west-1") {
    return {name,
            {.TenantID = "t",
             .ApplicationID = "a",
             .ApplicationName = "App",
             .RoleArn = role,
             .Region = region,
             .Output = "",
             .Duration = "3600"},
            {"ASIA" + name, "secret-" + name, "token-" + name, {}}};
  }
  std::string config() const { return (dir_ / "config").string(); }
  std::string credentials() const { return (dir_ / "credentials").string(); }

  TempDir dir_;
};

TEST_F(SaveProfiles, WritesEveryProfileInBothFiles) {
  dir_.Write("config", "[profile mine]\nregion = us-east-1\n");
  ASSERT_TRUE(
      saveProfiles(config(), credentials(),
                   {profile("1-Admin", "arn:aws:iam::1:role/Admin"), profile("2-Dev", "arn:aws:iam::2:role/Dev")}));
  SavedLogin files{.ConfigFile = config(), .CredentialsFile = credentials()};
  EXPECT_EQ(awsConfigureGet(files, "aws_role_arn", "1-Admin"), "arn:aws:iam::1:role/Admin");
  EXPECT_EQ(awsConfigureGet(files, "region", "2-Dev"), "eu-west-1");
  EXPECT_EQ(awsConfigureGet(files, "aws_secret_access_key", "2-Dev"), "secret-2-Dev");
  EXPECT_EQ(awsConfigureGet(files, "region", "mine"), "us-east-1");
  // Checks that group and others have no access, without fixing the owner's bits: 0600 & 077 is 0.
  EXPECT_EQ(modeOf(credentials()) & 077, 0u);
}

TEST_F(SaveProfiles, AProfileOfAnotherOriginIsRefusedBeforeAnythingIsWritten) {
  const std::string config0 = "[profile 1-Admin]\nregion = us-east-1\n";
  const std::string credentials0 = "[2-Dev]\naws_access_key_id = AKIAMINE\n";
  // An existing profile may be overwritten only if its aws_role_arn matches the one being saved.
  // The cases break this in three ways: a config section without a role, a section found in the
  // credentials file alone, and a section with another role.
  struct Case {
    std::string what, config, credentials, refused;
  } cases[] = {
      {"a profile of the user's own", config0, "", "1-Admin"},
      {"credentials of the user's own", "", credentials0, "2-Dev"},
      {"a profile saved for another role", "[profile 1-Admin]\naws_role_arn = arn:aws:iam::1:role/Other\n", "",
       "1-Admin"},
  };
  for (const auto& c : cases) {
    dir_.Write("config", c.config);
    dir_.Write("credentials", c.credentials);
    // Two profiles are saved together, and in each case one of them is free. Its absence from the
    // files afterwards shows that a conflict stops the whole batch.
    std::vector<ProfileSave> saves = {profile("1-Admin", "arn:aws:iam::1:role/Admin"),
                                      profile("2-Dev", "arn:aws:iam::2:role/Dev")};
    // Both calls run, in this order, before the loop body starts. The advance check and the save
    // must therefore give the same refusal, and the files are compared after both.
    for (auto check :
         {CheckProfilesFree(config(), credentials(), saves), saveProfiles(config(), credentials(), saves)}) {
      ASSERT_FALSE(check) << c.what;
      EXPECT_THAT(check.error().Text(), ::testing::HasSubstr("profile \"" + c.refused + "\" exists")) << c.what;
    }
    EXPECT_EQ(dir_.Read("config"), c.config) << c.what;
    EXPECT_EQ(dir_.Read("credentials"), c.credentials) << c.what;
  }
}

TEST_F(SaveProfiles, AProfileSavedForTheSameRoleIsRenewedKeepingItsRegion) {
  ASSERT_TRUE(saveProfiles(config(), credentials(), {profile("1-Admin", "arn:aws:iam::1:role/Admin")}));
  // The role is the same as before, which is what allows the renewal. The empty region means that
  // none was chosen, so the eu-west-1 already in the file has to survive.
  auto again = profile("1-Admin", "arn:aws:iam::1:role/Admin", "");
  again.Credentials.AccessKeyId = "ASIANEW";
  ASSERT_TRUE(CheckProfilesFree(config(), credentials(), {again}));
  ASSERT_TRUE(saveProfiles(config(), credentials(), {again}));
  SavedLogin files{.ConfigFile = config(), .CredentialsFile = credentials()};
  EXPECT_EQ(awsConfigureGet(files, "aws_access_key_id", "1-Admin"), "ASIANEW");
  EXPECT_EQ(awsConfigureGet(files, "region", "1-Admin"), "eu-west-1");
}

TEST_F(SaveProfiles, ABadNameWritesNothing) {
  // The first name is valid and comes first, so the absence of both files shows that the names are
  // checked before any writing begins.
  auto saved = saveProfiles(config(), credentials(), {profile("ok", "arn:aws:iam::1:role/A"), profile("x]\n[y", "r")});
  ASSERT_FALSE(saved);
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_FALSE(fs::exists(credentials()));
}

TEST_F(SaveProfiles, AProfileInTheSecretStoreKeepsNoKeysInTheCredentialsFileUntilItGoesBack) {
  dir_.Write("config", "[profile dev]\nregion = us-east-1\n\n[profile own]\ncredential_process = /opt/own-tool\n");
  dir_.Write("credentials",
             "[dev]\naws_access_key_id = OLD\naws_secret_access_key = OLDSECRET\n\n[other]\nregion = eu-west-1\n"
             "# left at the end\n");
  auto save = profile("dev", "arn:aws:iam::1:role/Admin");
  save.Settings.Store = kStoreKeyring;
  save.Settings.CredentialProcess = CredentialProcessCommand("/opt/my tools/plix", "dev");
  // The existing dev section has no role, which saveProfiles refuses in the tests above; saving
  // this single profile takes the section over instead.
  ASSERT_TRUE(saveProfile(config(), credentials(), save));
  SavedLogin files{.ConfigFile = config(), .CredentialsFile = credentials()};
  EXPECT_EQ(awsConfigureGet(files, "plix_store", "dev"), "keyring");
  EXPECT_EQ(awsConfigureGet(files, "credential_process", "dev"),
            "/opt/my\\ tools/plix login aws --profile dev --credential-process");
  // Once its keys are removed, [dev] is empty and its header goes too. The comment at the end of
  // the file stays below [other].
  EXPECT_EQ(dir_.Read("credentials"), "[other]\nregion = eu-west-1\n# left at the end\n\n");
  auto loaded = getConfigSection(config(), "profile dev");
  ASSERT_TRUE(loaded);

  // Back to the file: plix's two keys go, the user's own credential_process elsewhere stays.
  auto back = save.Settings;
  // CredentialProcess still holds the command here. The empty Store alone must cause both keys to
  // be removed from the profile.
  back.Store = "";
  ASSERT_TRUE(saveConfigFile(config(), "dev", back));
  ASSERT_TRUE(saveCredentialsFile(credentials(), "dev", save.Credentials));
  // From here on config is the file's text and hides the fixture's method of the same name.
  auto config = dir_.Read("config");
  EXPECT_THAT(config, ::testing::Not(::testing::HasSubstr("plix_store")));
  EXPECT_THAT(config, ::testing::Not(::testing::HasSubstr("--credential-process")));
  EXPECT_THAT(config, ::testing::HasSubstr("credential_process = /opt/own-tool\n"));
  EXPECT_EQ(awsConfigureGet(files, "aws_secret_access_key", "dev"), "secret-dev");
}

TEST(AwsFiles, CredentialProcessCommandsSplitBackIntoTheirWords) {
  // The words hold blanks, a single quote, a dollar sign, a semicolon, backticks and a final
  // backslash, which a shell-like splitter would treat as special if they were not escaped.
  for (const auto& [path, profile] : std::vector<std::pair<std::string, std::string>>{
           {"/usr/bin/plix", "dev"}, {"/home/a b/bin/plix", "my dev"}, {"/opt/it's/plix", "x$y;`z`\\"}}) {
    auto command = CredentialProcessCommand(path, profile);
    // Split as the AWS tools split it (shlex in POSIX mode).
    auto words = test::Run("python3", {"-c", "import shlex,sys; print('\\n'.join(shlex.split(sys.argv[1])))", command});
    ASSERT_EQ(words.Status, 0) << words.Err;
    // Python prints one word per line, so a path or profile split at a blank would add a line and
    // fail the comparison.
    EXPECT_EQ(words.Out, path + "\nlogin\naws\n--profile\n" + profile + "\n--credential-process\n") << command;
  }
}

TEST(AwsFiles, RemovingFromAMissingFileCreatesNothing) {
  TempDir dir;
  std::string path = (dir / "credentials").string();
  // The result tells whether something was removed. A missing file counts as nothing to remove,
  // not as a failure.
  EXPECT_EQ(removeCredentials(path, "dev"), false);
  EXPECT_EQ(removeSections(path, {"login dev"}), false);
  EXPECT_FALSE(fs::exists(path));
  dir.Write("credentials", "[dev]\naws_access_key_id = A\nregion = x\n\n[login dev]\nexpiration = now\n");
  // The access key goes but region stays, so [dev] keeps its header. The same call again finds no
  // keys and returns false.
  EXPECT_EQ(removeCredentials(path, "dev"), true);
  EXPECT_EQ(removeCredentials(path, "dev"), false);
  // One of the two sections does not exist. Removing the other is enough for true.
  EXPECT_EQ(removeSections(path, {"login dev", "process dev"}), true);
  EXPECT_EQ(dir.Read("credentials"), "[dev]\nregion = x\n\n");
}

}  // namespace
}  // namespace plix::awsfiles
