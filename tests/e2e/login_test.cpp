// plix login aws, end to end: the built binary drives the real Chromium (headless
// through a wrapper first on the PATH) against a local fake of the Azure AD
// portal and the AWS sign-in endpoint, and talks to moto_server or a fake STS/SSM.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "support/fake_aws.h"
#include "support/fake_chrome.h"
#include "support/fake_idp.h"
#include "support/moto.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/secret_service.h"

namespace plix::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// The last part of the ARN, Dev-Admin, is the role name that plix prints in its summary.
const std::string kRoleArn = "arn:aws:iam::123456789012:role/Dev-Admin";
// This role has a path, "team/", before its name.
const std::string kReadOnlyArn = "arn:aws:iam::123456789012:role/team/ReadOnly";
const std::string kProviderArn = "arn:aws:iam::123456789012:saml-provider/AzureAD";
// The path the portal is asked for when a sign-in to one application starts. The tests match it in
// the portal's request log and in the addresses of open tabs.
const std::string kFederated = "/applications/redirecttofederatedapplication.aspx";

// A portal with one application that is not an AWS one and two that are, in different tenants, so
// a test can tell whether the tenant came from a flag or from the chosen application. Each role is
// a pair of role ARN and provider ARN, offered in the order given.
FakeIdentityProvider::Config portal(std::vector<std::pair<std::string, std::string>> roles) {
  FakeIdentityProvider::Config config;
  config.Apps = {{"Mail", "app-mail", "tenant-1", "office"},
                 {"AWS Dev", "app-dev", "tenant-1"},
                 {"AWS Prod", "app-prod", "tenant-2"}};
  config.Roles = std::move(roles);
  return config;
}

// Gives each test its own home folder, program folder and portal. The usual order is startPortal,
// then a run of plix with options(), then a look at the files in the home folder and the requests
// the portal saw, and last expectNoBrowserLeft.
class LoginTest : public ::testing::Test {
 protected:
  void startPortal(FakeIdentityProvider::Config config) {
    idp_ = std::make_unique<FakeIdentityProvider>(std::move(config));
    // The wrapper must be in bin_ before plix starts, since plix finds its browser through the
    // PATH.
    idp_->WriteChromiumWrapper(bin_.Path());
  }

  // The user's environment: a fresh home (AWS files and the browser profile
  // live there), the wrapper first on the PATH, AWS reached at endpoint.
  RunOptions options(const std::string& endpoint) const {
    // AWS variables of the machine running the tests are listed without a value, so that they
    // cannot redirect a test to real files or accounts. A test that needs one sets it on the
    // returned options.
    RunOptions run;
    run.Env = {
        {"HOME", home_.Path().string()},
        {"XDG_CACHE_HOME", std::nullopt},
        {"PATH", bin_.Path().string() + ":" + std::getenv("PATH")},
        {"AWS_ENDPOINT_URL", endpoint},
        {"AWS_CONFIG_FILE", std::nullopt},
        {"AWS_SHARED_CREDENTIALS_FILE", std::nullopt},
        {"AWS_PROFILE", std::nullopt},
        {"AWS_REGION", std::nullopt},
        {"AWS_DEFAULT_REGION", std::nullopt},
        {"AWS_ACCESS_KEY_ID", std::nullopt},
        {"AWS_SECRET_ACCESS_KEY", std::nullopt},
        {"AWS_SESSION_TOKEN", std::nullopt},
    };
    // Long enough for a browser start and a full sign-in on a slow machine.
    run.Timeout = std::chrono::seconds(120);
    return run;
  }

  // The path appears on the browser's command line, so it also serves to find the browser
  // processes that belong to this test.
  std::string profileDir() const { return (home_.Path() / ".cache/plix-cli/Chrome").string(); }

  // What the real AWS tool reads back from the files written.
  std::string awsGet(const std::string& key, const std::string& profile) const {
    // Needs no endpoint, because "configure get" reads local files only. It looks into both the
    // config and the credentials file under the home folder.
    RunOptions run;
    run.Env = {{"HOME", home_.Path().string()},
               {"AWS_CONFIG_FILE", std::nullopt},
               {"AWS_SHARED_CREDENTIALS_FILE", std::nullopt},
               {"AWS_PROFILE", std::nullopt}};
    auto result = test::Run("aws", {"configure", "get", key, "--profile", profile}, run);
    // The tool returns a non-zero status for a key that is not set, so asking for a missing key
    // fails the test here.
    EXPECT_EQ(result.Status, 0) << key << ": " << result.Err;
    // Cuts the trailing newline. For empty output find_last_not_of returns npos, and npos + 1
    // wraps to 0, which gives an empty string.
    return std::string(result.Out.substr(0, result.Out.find_last_not_of('\n') + 1));
  }

  size_t count(const std::string& pathPrefix) const {
    // Compares beginnings, so a path given without its query counts requests with any query.
    auto requests = idp_->Requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const std::string& target) { return target.starts_with(pathPrefix); });
  }

  // Waits until the browser shows a page whose address contains text.
  bool waitForTab(const std::string& text) const {
    // 600 rounds of 100 ms: gives up after about a minute.
    for (int i = 0; i < 600; ++i) {
      // The tabs are asked for afresh in each round, since the browser may not be running yet when
      // the wait begins.
      for (const auto& [id, url] : BrowserTabs(profileDir())) {
        if (url.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // plix with the sign-in page open in the browser, waiting for a user who never signs in.
  // With sigtermNote, a browser that ignores SIGTERM and notes it there.
  std::unique_ptr<PtySession> startWaitingForSignIn(
      const FakeAwsServer& aws, const std::optional<std::filesystem::path>& sigtermNote = std::nullopt) {
    // Leaves plix in the middle of a login: the browser is open and the portal does not go on.
    // Returns null after recording a failure, so callers must check the pointer before using it.
    auto config = portal({{kRoleArn, kProviderArn}});
    config.NeverSignIn = true;
    startPortal(config);
    // Replaces the wrapper that startPortal has just written, and so has to come after it.
    if (sigtermNote) idp_->WriteChromiumWrapper(bin_.Path(), sigtermNote);
    auto session = std::make_unique<PtySession>(
        PlixBinary(),
        std::vector<std::string>{"login", "aws", "--tenant-id", "tenant-1", "--application-id", "app-dev",
                                 "--application-name", "AWS Dev"},
        options(aws.Url()));
    if (!waitForTab(kFederated)) {
      // ADD_FAILURE and a return stand in for ASSERT, which can be used only in functions that
      // return nothing.
      ADD_FAILURE() << "the sign-in page did not open: " << session->Output();
      return nullptr;
    }
    return session;
  }

  void expectNoBrowserLeft() const {
    // Processes may need a moment to disappear after plix has ended, so this polls for up to 5
    // seconds before it checks.
    for (int i = 0; i < 50 && !ProcessesMentioning(profileDir()).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_THAT(ProcessesMentioning(profileDir()), ::testing::IsEmpty());
  }

  // Members are destroyed in reverse order: the portal goes first, then the folder with its
  // wrapper, and the home folder with the browser profile last.
  TempDir home_;
  TempDir bin_;
  std::unique_ptr<FakeIdentityProvider> idp_;
};

// Runs the same command twice, first without a config file and then with an empty one, and reads
// the results back with the real AWS tool.
TEST_F(LoginTest, EveryValueByFlagAsksNothingAndWritesBothFiles) {
  PLIX_REQUIRE_PROGRAM("moto_server");
  PLIX_REQUIRE_PROGRAM("aws");
  MotoServer moto;
  ASSERT_TRUE(moto.Running());
  startPortal(portal({{kRoleArn, kProviderArn}}));
  // clang-format off
  std::vector<std::string> args = {"login", "aws", "--tenant-id", "tenant-1", "--application-id", "app-dev",
                                   "--application-name", "AWS Dev", "--role-arn", kRoleArn,
                                   "--role-name", "Ignored", "--profile", "dev", "--region", "eu-west-1",
                                   "--output", "yaml", "--duration", "3600"};
  // clang-format on
  // A named profile is read from the config file first, which must exist.
  auto missing = RunPlix(args, options(moto.Url()));
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Err, "error: open " + (home_.Path() / ".aws/config").string() + ": No such file or directory\n");
  // The missing file is noticed before the browser starts, so the portal has seen no request.
  EXPECT_TRUE(idp_->Requests().empty());

  // An empty file is enough: the profile itself need not exist yet.
  home_.Write(".aws/config", "");
  auto result = RunPlix(args, options(moto.Url()));
  ASSERT_EQ(result.Status, 0) << result.Err;
  // The role shown is Dev-Admin, taken from --role-arn; the name "Ignored" given with --role-name
  // has no effect beside it.
  EXPECT_EQ(result.Out,
            "result: Credentials saved\nprofile: dev\napplication: AWS Dev\nrole: Dev-Admin\nregion: eu-west-1\n");
  // One browser start: the federated sign-in, no application list.
  EXPECT_EQ(count("/responsiveapplications/list"), 0u);
  // The whole query is matched, so the application and the tenant must be those of the flags.
  EXPECT_EQ(count(kFederated + "?Operation=SignIn&applicationId=app-dev&tenantId=tenant-1"), 1u);

  EXPECT_EQ(awsGet("region", "dev"), "eu-west-1");
  EXPECT_EQ(awsGet("output", "dev"), "yaml");
  EXPECT_EQ(awsGet("azure_application_name", "dev"), "AWS Dev");
  EXPECT_EQ(awsGet("aws_role_arn", "dev"), kRoleArn);
  EXPECT_EQ(awsGet("aws_duration", "dev"), "3600");
  EXPECT_THAT(awsGet("aws_access_key_id", "dev"), MatchesRegex("[A-Z0-9]{16,}"));
  EXPECT_FALSE(awsGet("aws_session_token", "dev").empty());
  struct stat info {};
  ASSERT_EQ(stat((home_.Path() / ".aws/credentials").c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds. 0600 lets
  // only the owner read the credentials.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  expectNoBrowserLeft();
}

TEST_F(LoginTest, WritesTheFilesTheAwsVariablesName) {
  FakeAwsServer aws;
  startPortal(portal({{kRoleArn, kProviderArn}}));
  TempDir files;
  // The config file has to exist for a named profile, here as well; the credentials file is left
  // for plix to create.
  files.Write("config", "");
  auto run = options(aws.Url());
  // Replaces the empty entries that options() sets for these two variables.
  run.Env["AWS_CONFIG_FILE"] = (files / "config").string();
  run.Env["AWS_SHARED_CREDENTIALS_FILE"] = (files / "credentials").string();
  auto result =
      RunPlix({"login", "aws", "--tenant-id", "tenant-1", "--application-id", "app-dev", "--role-arn", kRoleArn,
               "--profile", "dev", "--region", "eu-west-1", "--output", "json", "--duration", "3600"},
              run);
  ASSERT_EQ(result.Status, 0) << result.Err;
  // The two files name the same profile differently: "[profile dev]" in the config file, "[dev]"
  // in the credentials file.
  EXPECT_THAT(files.Read("config"), HasSubstr("[profile dev]\n"));
  EXPECT_THAT(files.Read("config"), HasSubstr("= eu-west-1\n"));
  EXPECT_THAT(files.Read("credentials"), HasSubstr("[dev]\n"));
  EXPECT_THAT(files.Read("credentials"), HasSubstr("aws_secret_access_key"));
  // Not even the default folder may be made when both files are named by variables.
  EXPECT_FALSE(std::filesystem::exists(home_.Path() / ".aws"));
  expectNoBrowserLeft();
}

TEST_F(LoginTest, SavedProfileCompletesTheOptions) {
  PLIX_REQUIRE_PROGRAM("moto_server");
  PLIX_REQUIRE_PROGRAM("aws");
  MotoServer moto;
  ASSERT_TRUE(moto.Running());
  startPortal(portal({{kRoleArn, kProviderArn}}));
  // Holds every value the login needs, so the command below has to give just the profile and the
  // one setting it changes.
  home_.Write(".aws/config",
              "[profile dev]\n"
              "region = us-west-2\noutput = text\nazure_tenant_id = tenant-1\nazure_application_id = app-dev\n"
              "azure_application_name = AWS Dev\naws_role_arn = " +
                  kRoleArn + "\naws_duration = 7200\n");
  auto result = RunPlix({"login", "aws", "--profile", "dev", "--region", "eu-west-2"}, options(moto.Url()));
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out,
            "result: Credentials saved\nprofile: dev\napplication: AWS Dev\nrole: Dev-Admin\nregion: eu-west-2\n");
  // The saved application id and tenant lead straight to the sign-in, with no look at the
  // application list.
  EXPECT_EQ(count("/responsiveapplications/list"), 0u);
  EXPECT_EQ(awsGet("region", "dev"), "eu-west-2");  // the flag wins over the saved value
  EXPECT_EQ(awsGet("output", "dev"), "text");
  EXPECT_EQ(awsGet("aws_duration", "dev"), "7200");
  EXPECT_FALSE(awsGet("aws_secret_access_key", "dev").empty());
}

// Answers each question by keyboard in a pseudo-terminal. Every step waits for its prompt before
// it sends keys, as keys sent too early could go to the wrong question.
TEST_F(LoginTest, AsksForEveryOpenChoiceOnTheTerminal) {
  PLIX_REQUIRE_PROGRAM("aws");
  FakeAwsServer aws;
  FakeAwsBehaviour behaviour;
  // The fake refuses sessions longer than this, which gives the probe for the longest duration
  // something to find. The regions are unsorted so that the sorting of the list shows.
  behaviour.MaxSessionDuration = 7200;
  behaviour.Regions = {"us-west-2", "eu-central-1", "ap-south-1"};
  aws.SetBehaviour(behaviour);
  startPortal(portal({{kReadOnlyArn, kProviderArn}, {kRoleArn, kProviderArn}}));

  // No application belongs to tenant-9, so a login that kept this tenant would be seen in the
  // request count below.
  PtySession session(PlixBinary(), {"login", "aws", "--tenant-id", "tenant-9"}, options(aws.Url()));
  ASSERT_TRUE(session.Expect("Application:", std::chrono::seconds(60))) << session.Output();
  ASSERT_TRUE(session.Expect("AWS Prod")) << session.Output();
  // Mail is in the portal's list but is not an AWS application, so it must not be offered.
  EXPECT_THAT(session.Output(), ::testing::Not(HasSubstr("Mail")));
  // The escape sequence is the down arrow: it moves from AWS Dev, the first entry, to AWS Prod.
  session.Send("\x1b[B");  // AWS Prod
  session.Send("\r");
  ASSERT_TRUE(session.Expect("Role:", std::chrono::seconds(60))) << session.Output();
  // The letter j moves down like the arrow. ReadOnly is first in the portal's list, so one step
  // reaches Dev-Admin.
  session.Send("j");  // Dev-Admin
  session.Send("\r");
  ASSERT_TRUE(session.Expect("Duration (seconds):")) << session.Output();
  ASSERT_TRUE(session.Expect("7200")) << session.Output();  // the probed longest duration
  session.Send("\r");
  ASSERT_TRUE(session.Expect("Profile:")) << session.Output();
  ASSERT_TRUE(session.Expect("*OTHER*")) << session.Output();
  EXPECT_THAT(session.Output(), HasSubstr("Dev-Admin"));
  EXPECT_THAT(session.Output(), HasSubstr("admin"));
  // Three steps down from the first entry reach *OTHER*, which leads to a question for a free
  // name.
  session.Send("\x1b[B\x1b[B\x1b[B");
  session.Send("\r");
  ASSERT_TRUE(session.Expect("OTHER Profile:")) << session.Output();
  session.Send("sandbox\r");
  ASSERT_TRUE(session.Expect("Region:")) << session.Output();
  ASSERT_TRUE(session.Expect("us-west-2")) << session.Output();
  session.Send("\r");  // no current region: the first of the sorted list
  ASSERT_TRUE(session.Expect("Output:")) << session.Output();
  // One step down from the first output format; the saved value below shows that it is "table".
  session.Send("\x1b[B\r");
  ASSERT_TRUE(session.Expect("result: Credentials saved")) << session.Output();
  ASSERT_EQ(session.Wait(), 0) << session.Output();
  // The output holds everything printed so far, so the summary can be searched after the program
  // has ended.
  EXPECT_THAT(session.Output(), HasSubstr("application: AWS Prod"));
  EXPECT_THAT(session.Output(), HasSubstr("region: ap-south-1"));

  // The tenant given was replaced by the chosen application's.
  EXPECT_EQ(count(kFederated + "?Operation=SignIn&applicationId=app-prod&tenantId=tenant-2"), 1u);
  // Saved from the chosen application as well, so that a later login with this profile starts in
  // the right tenant.
  EXPECT_EQ(awsGet("azure_tenant_id", "sandbox"), "tenant-2");
  EXPECT_EQ(awsGet("aws_role_arn", "sandbox"), kRoleArn);
  EXPECT_EQ(awsGet("aws_duration", "sandbox"), "7200");
  EXPECT_EQ(awsGet("region", "sandbox"), "ap-south-1");
  EXPECT_EQ(awsGet("output", "sandbox"), "table");
  EXPECT_THAT(home_.Read(".aws/config"), HasSubstr("[profile sandbox]\n"));
  EXPECT_THAT(home_.Read(".aws/credentials"), HasSubstr("[sandbox]\n"));

  // The probe went down from 12 hours to 2; then one request for the session.
  std::vector<std::string> durations;
  // Other operations, such as the request for the regions, are left out.
  for (const auto& request : aws.Requests()) {
    if (request.Operation == "AssumeRoleWithSAML") durations.push_back(request.Form.at("DurationSeconds"));
  }
  // The probe begins at 43200 seconds and goes down by 3600 until the fake accepts 7200, which
  // takes 11 requests. The twelfth, again 7200, fetches the credentials that are saved.
  EXPECT_EQ(durations, (std::vector<std::string>{"43200", "39600", "36000", "32400", "28800", "25200", "21600", "18000",
                                                 "14400", "10800", "7200", "7200"}));
  expectNoBrowserLeft();
}

// Each case stops at a different point: in the application list, at the sign-in, at the choice of
// role and at the reading of the duration.
TEST_F(LoginTest, StopsOnWhatCannotBeFound) {
  FakeAwsServer aws;
  startPortal(portal({{kRoleArn, kProviderArn}}));
  // Mail exists but is no AWS application, and team/ReadOnly is a role this portal does not offer.
  // The duration takes a bare number of seconds, so "1h" is refused here although --min-valid
  // accepts that form.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--application-name", "Mail"}, "error: application not found\n"},
      {{"--tenant-id", "tenant-1", "--application-id", "app-none"}, "error: application not found\n"},
      {{"--tenant-id", "tenant-1", "--application-id", "app-dev", "--application-name", "AWS Dev", "--role-name",
        "team/ReadOnly"},
       "error: role not found\n"},
      {{"--tenant-id", "tenant-1", "--application-id", "app-dev", "--application-name", "AWS Dev", "--role-arn",
        kRoleArn, "--duration", "1h"},
       "error: invalid duration \"1h\": not a whole number of seconds\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"login", "aws", "--profile", "dev"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Written anew for each case: the named profile needs the file, and the check below needs it
    // empty.
    home_.Write(".aws/config", "");
    auto result = RunPlix(args, options(aws.Url()));
    EXPECT_EQ(result.Status, 1) << c.err;
    EXPECT_EQ(result.Err, c.err);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(home_.Read(".aws/config"), "");  // nothing saved
  }
  // Checked once after all cases, since the fake keeps its requests for the whole test.
  EXPECT_THAT(aws.Requests(), ::testing::IsEmpty());  // STS never asked
  expectNoBrowserLeft();
}

// Neither a role flag nor a profile is given, so plix has to ask for the role, and the list is
// empty.
TEST_F(LoginTest, ARoleToChooseFromAnEmptyListIsAnError) {
  FakeAwsServer aws;
  startPortal(portal({}));
  PtySession session(
      PlixBinary(),
      {"login", "aws", "--tenant-id", "tenant-1", "--application-id", "app-dev", "--application-name", "AWS Dev"},
      options(aws.Url()));
  // An error ends the program by itself; no key is sent.
  ASSERT_EQ(session.Wait(std::chrono::seconds(90)), 1) << session.Output();
  EXPECT_THAT(session.Output(), HasSubstr("error: nothing to choose from for \"Role:\""));
  EXPECT_THAT(aws.Requests(), ::testing::IsEmpty());
}

TEST_F(LoginTest, EndsWithALogLineWhenNoChromeIsFound) {
  FakeAwsServer aws;
  auto run = options(aws.Url());
  // No portal was started in this test, so bin_ holds no wrapper and is the only folder searched.
  run.Env["PATH"] = bin_.Path().string();
  auto result = RunPlix({"login", "aws", "--tenant-id", "t", "--application-id", "a", "--application-name", "A"}, run);
  EXPECT_EQ(result.Status, 1);
  // This error is printed as a log line with date and time, so a pattern is needed instead of a
  // fixed text.
  EXPECT_THAT(result.Err, MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                       "exec: \"google-chrome\": executable file not found in \\$PATH\n"));
}

TEST_F(LoginTest, NeverStartsABrowserFromTheWorkingFolder) {
  FakeAwsServer aws;
  TempDir work;
  // If it were started, the script would leave a file named after itself with ".started" added.
  WriteScript(work / "chromium", "#!/bin/sh\ntouch \"$0.started\"\n");
  // An empty PATH entry and "." both stand for the working folder.
  for (const std::string& entry : {std::string(""), std::string(".")}) {
    auto run = options(aws.Url());
    run.Dir = work.Path();
    run.Env["PATH"] = bin_.Path().string() + ":" + entry;
    auto result =
        RunPlix({"login", "aws", "--tenant-id", "t", "--application-id", "a", "--application-name", "A"}, run);
    EXPECT_EQ(result.Status, 1);
    EXPECT_THAT(result.Err, HasSubstr("exec: \"google-chrome\": executable file not found in $PATH\n"));
    // The error text alone would not show that the script was left alone; the missing mark does.
    EXPECT_FALSE(std::filesystem::exists(work / "chromium.started")) << "PATH entry '" << entry << "'";
  }
}

TEST_F(LoginTest, ClosingTheWindowBeforeSignInEndsTheLogin) {
  FakeAwsServer aws;
  auto waiting = startWaitingForSignIn(aws);
  // The pointer is null when the page did not open, and the failure is then already recorded.
  ASSERT_TRUE(waiting);
  PtySession& session = *waiting;
  // Closes the pages from outside plix, as a user who shuts the window would.
  CloseBrowserTabs(profileDir());
  ASSERT_EQ(session.Wait(std::chrono::seconds(60)), 1) << session.Output();
  EXPECT_THAT(session.Output(), HasSubstr("error: the browser was closed before sign-in completed"));
  expectNoBrowserLeft();
}

TEST_F(LoginTest, InterruptEndsTheBrowser) {
  FakeAwsServer aws;
  auto waiting = startWaitingForSignIn(aws);
  ASSERT_TRUE(waiting);
  PtySession& session = *waiting;
  // Ctrl-C: the terminal turns the byte into SIGINT for the program in the foreground.
  session.Send("\x03");
  // A status of 128 plus the signal number, here 130, is the shell convention for a program ended
  // by a signal.
  EXPECT_EQ(session.Wait(std::chrono::seconds(60)), 128 + SIGINT) << session.Output();
  expectNoBrowserLeft();
}

// The grace plix gives a browser between SIGTERM and SIGKILL.
constexpr auto kGrace = std::chrono::seconds(5);

TEST_F(LoginTest, ASecondInterruptEndsABrowserThatIgnoresSigtermAtOnce) {
  FakeAwsServer aws;
  TempDir notes;
  // The wrapper gets a note file, so the browser ignores SIGTERM and records that it came.
  auto waiting = startWaitingForSignIn(aws, notes / "sigterm");
  ASSERT_TRUE(waiting);
  PtySession& session = *waiting;
  // The time is taken before the first Ctrl-C, so the whole shutdown is measured against the
  // grace.
  auto started = std::chrono::steady_clock::now();
  session.Send("\x03");
  // The first interrupt was handled once the browser got its SIGTERM.
  ASSERT_TRUE(WaitForFile(notes / "sigterm")) << session.Output();
  session.Send("\x03");
  EXPECT_EQ(session.Wait(std::chrono::seconds(60)), 128 + SIGINT) << session.Output();
  // Waiting for SIGKILL at the end of the grace would take at least 5 seconds; a shorter time
  // shows that the second Ctrl-C ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kGrace);
  expectNoBrowserLeft();
}

// The same with a fake browser: one interrupt waits out the grace, two cut it short.
TEST_F(LoginTest, InterruptsEndAFakeBrowserThatIgnoresSigterm) {
  FakeAwsServer aws;
  // Each round writes a new fake browser and starts a new session, with its marks in a folder of
  // its own.
  for (int interrupts : {1, 2}) {
    SCOPED_TRACE(interrupts);
    TempDir marker;
    // In this mode the fake notes its navigation in the given file and a received SIGTERM in the
    // same name with ".sigterm" added.
    WriteFakeChrome(bin_.Path(), "deaf", marker / "navigated");
    PtySession session(
        PlixBinary(),
        {"login", "aws", "--tenant-id", "tenant-1", "--application-id", "app-dev", "--application-name", "AWS Dev"},
        options(aws.Url()));
    // The interrupt must hit a login that is under way, so the test waits until the fake has been
    // sent to a page.
    ASSERT_TRUE(WaitForFile(marker / "navigated")) << session.Output();
    auto started = std::chrono::steady_clock::now();
    session.Send("\x03");
    // The first interrupt was handled once the browser got its SIGTERM.
    ASSERT_TRUE(WaitForFile(marker / "navigated.sigterm")) << session.Output();
    if (interrupts == 2) session.Send("\x03");
    EXPECT_EQ(session.Wait(std::chrono::seconds(60)), 128 + SIGINT) << session.Output();
    auto took = std::chrono::steady_clock::now() - started;
    // One interrupt has to last at least the 5 seconds of grace and two have to take less, so the
    // same setup shows both sides of the rule.
    if (interrupts == 1) {
      // The browser is killed only once the grace is over.
      EXPECT_GE(took, kGrace);
    } else {
      EXPECT_LT(took, kGrace);
    }
    // Also keeps a browser of the first round from being counted in the second.
    expectNoBrowserLeft();
  }
}

TEST_F(LoginTest, ABrowserThatFailsEndsTheLoginWithItsReason) {
  FakeAwsServer aws;
  struct Case {
    // The fake browser's way of failing and the part of the error that must name the reason.
    std::string mode, err;
  } cases[] = {
      {"exit", "chrome failed to start:\nfake chrome: starting\nfake chrome: no display\n"},
      {"loadfail",
       "error: failed to load https://account.activedirectory.windowsazure.com/responsiveapplications/list: "
       "net::ERR_CONNECTION_RESET\n"},
      {"malformed", "error: DevTools protocol error: params of Network.responseReceived is not an object\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir marker;
    // The fake takes the place of the browser in bin_, and no portal is needed because the login
    // fails before it would be reached.
    WriteFakeChrome(bin_.Path(), c.mode, marker / "navigated");
    home_.Write(".aws/config", "");
    auto result = RunPlix({"login", "aws", "--profile", "dev", "--application-name", "Mail"}, options(aws.Url()));
    EXPECT_EQ(result.Status, 1);
    // Only a part is compared, as other lines may stand around the reason.
    EXPECT_THAT(result.Err, HasSubstr(c.err));
    expectNoBrowserLeft();
  }
}

TEST(LoginCommand, ShowsItsHelpAndKeepsFlagsHidden) {
  // Without a subcommand the help text goes to standard error and the status is 1, unlike an
  // asked-for --help below.
  auto bare = RunPlix({"login"});
  EXPECT_EQ(bare.Status, 1);
  EXPECT_EQ(bare.Out, "");
  EXPECT_THAT(bare.Err, HasSubstr("Allow authentication and authorization to providers and services"));
  EXPECT_THAT(bare.Err, HasSubstr("aws"));

  // The message quotes all the words after "login" as one command, here "gcp x".
  auto unknown = RunPlix({"login", "gcp", "x"});
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_EQ(unknown.Err,
            "error: unknown command \"gcp x\"\nUse 'plix login --help' to get help and examples on the command\n");

  auto help = RunPlix({"login", "aws", "--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_THAT(help.Out, HasSubstr("--tenant-id string"));
  EXPECT_THAT(help.Out, HasSubstr("plix login aws --profile default"));
  // These flags exist for special uses and stay out of the help.
  EXPECT_THAT(help.Out, ::testing::Not(HasSubstr("user-data-dir")));
  EXPECT_THAT(help.Out, ::testing::Not(HasSubstr("config-file")));
}

// Reuse of credentials: the session record, --if-expired and --credential-process.
class ReuseTest : public LoginTest {
 protected:
  // Runs before each test. The macros skip the test when a program is not installed.
  void SetUp() override {
    PLIX_REQUIRE_PROGRAM("moto_server");
    PLIX_REQUIRE_PROGRAM("aws");
    moto_ = std::make_unique<MotoServer>();
    ASSERT_TRUE(moto_->Running());
    // The virtual call lets a derived fixture offer other roles without a SetUp of its own.
    startPortal(portal(offeredRoles()));
    // Count Chrome starts: one line per run of the wrapper.
    auto wrapper = bin_.Read("chromium");
    auto exec = wrapper.find("exec ");
    // The line goes in front of exec, because exec replaces the shell and nothing after it would
    // run. Appending to the file keeps the starts of several runs, also of two at the same time.
    wrapper.insert(exec, "echo started >> '" + (bin_ / "starts").string() + "'\n");
    WriteScript(bin_ / "chromium", wrapper);
  }

  virtual std::vector<std::pair<std::string, std::string>> offeredRoles() const { return {{kRoleArn, kProviderArn}}; }

  size_t chromeStarts() const {
    // The file first appears with the first start, so a missing one means zero.
    if (!std::filesystem::exists(bin_ / "starts")) return 0;
    auto log = bin_.Read("starts");
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }

  // A complete saved profile "dev" (15-minute sessions), and "dev-auto" for the AWS tools.
  void saveProfiles() const {
    // The 900 seconds are short on purpose, to bring the expiry close. The profile dev-auto holds
    // no login settings; it makes the AWS tools run plix for dev. It must stay the last section,
    // because one test adds a line to it by appending to the file.
    home_.Write(".aws/config",
                "[profile dev]\nregion = us-east-1\noutput = json\nazure_tenant_id = tenant-1\n"
                "azure_application_id = app-dev\nazure_application_name = AWS Dev\naws_role_arn = " +
                    kRoleArn +
                    "\naws_duration = 900\n\n"
                    "[profile dev-auto]\nregion = us-east-1\ncredential_process = " +
                    PlixBinary() + " login aws --profile dev --credential-process\n");
  }

  std::string sessionFile() const { return (home_.Path() / ".cache/plix-cli/sessions").string(); }

  // Moves every recorded expiry into the past, or to when.
  void expireRecords(std::optional<std::chrono::system_clock::time_point> when = std::nullopt) const {
    // Both this constant and the strftime format below give 20 characters, the length that is
    // overwritten in the file.
    std::string stamp = "2020-01-01T00:00:00Z";
    if (when) {
      std::time_t time = std::chrono::system_clock::to_time_t(*when);
      std::tm parts{};
      // The record is in UTC, as the final Z says, hence gmtime_r and not the local time.
      gmtime_r(&time, &parts);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
      stamp = text;
    }
    auto text = home_.Read(".cache/plix-cli/sessions");
    size_t at = 0;
    // Goes through all records. After each replacement the search goes on from the new value,
    // which does not contain the word again, so the loop moves forward until nothing is found.
    while ((at = text.find("expiration", at)) != std::string::npos) {
      at = text.find("= ", at) + 2;
      // Replaces exactly the old time stamp and leaves the rest of the record as plix wrote it.
      text.replace(at, 20, stamp);
    }
    // Written back with the owner-only mode that the file had before.
    home_.Write(".cache/plix-cli/sessions", text, std::filesystem::perms(0600));
  }

  std::unique_ptr<MotoServer> moto_;
};

TEST_F(ReuseTest, TheAwsToolsGetCredentialsThroughTheLoginAndReuseThemWhileValid) {
  saveProfiles();
  // Kept to show below that --credential-process leaves the user's config file unchanged.
  const auto config = home_.Read(".aws/config");
  auto run = options(moto_->Url());
  // The aws tool reads dev-auto, starts plix as its credential process and signs its request with
  // what plix prints. There is no terminal, so the login must get by without questions.
  auto identity = test::Run("aws", {"sts", "get-caller-identity", "--profile", "dev-auto"}, run);
  ASSERT_EQ(identity.Status, 0) << identity.Err;
  EXPECT_THAT(identity.Out, HasSubstr("Dev-Admin"));
  EXPECT_EQ(chromeStarts(), 1u);

  // Neither AWS file is written; the credentials are kept in the owner-only session file.
  EXPECT_EQ(home_.Read(".aws/config"), config);
  EXPECT_FALSE(std::filesystem::exists(home_.Path() / ".aws/credentials"));
  struct stat info {};
  ASSERT_EQ(stat(sessionFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Inside the validity window: the same credentials, no browser, only the JSON on standard output.
  auto again = RunPlix({"login", "aws", "--profile", "dev", "--credential-process"}, run);
  ASSERT_EQ(again.Status, 0) << again.Err;
  EXPECT_EQ(again.Err, "");
  auto json = nlohmann::json::parse(again.Out);
  // Version 1 is the format number the AWS tools expect from a credential process.
  EXPECT_EQ(json["Version"], 1);
  EXPECT_THAT(json["Expiration"].get<std::string>(),
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  EXPECT_THAT(home_.Read(".cache/plix-cli/sessions"), HasSubstr(json["SecretAccessKey"].get<std::string>()));
  // Five fields and no more: the version, the key id, the secret, the session token and the
  // expiry.
  EXPECT_EQ(json.size(), 5u);
  EXPECT_EQ(chromeStarts(), 1u);
  // The same through the aws tool, which also must not cause a second start.
  ASSERT_EQ(test::Run("aws", {"sts", "get-caller-identity", "--profile", "dev-auto"}, run).Status, 0);
  EXPECT_EQ(chromeStarts(), 1u);

  // Expired: the browser signs in again, without any input.
  expireRecords();
  auto renewed = RunPlix({"login", "aws", "--profile", "dev", "--credential-process"}, run);
  ASSERT_EQ(renewed.Status, 0) << renewed.Err;
  // A new key id shows that new credentials were requested and the old ones not just printed
  // again.
  EXPECT_NE(nlohmann::json::parse(renewed.Out)["AccessKeyId"], json["AccessKeyId"]);
  EXPECT_EQ(chromeStarts(), 2u);
  expectNoBrowserLeft();
}

TEST_F(ReuseTest, TheCredentialProcessSignsInAgainFiveMinutesBeforeTheExpiry) {
  saveProfiles();
  auto run = options(moto_->Url());
  // Each call is a separate plix process, so anything reused must come from the session file.
  auto ask = [&] { return RunPlix({"login", "aws", "--profile", "dev", "--credential-process"}, run); };
  auto first = ask();
  ASSERT_EQ(first.Status, 0) << first.Err;
  auto key = nlohmann::json::parse(first.Out)["AccessKeyId"];
  EXPECT_EQ(chromeStarts(), 1u);

  // Six minutes left is more than the five-minute margin, so the stored credentials still serve.
  expireRecords(std::chrono::system_clock::now() + std::chrono::minutes(6));
  auto reused = ask();
  ASSERT_EQ(reused.Status, 0) << reused.Err;
  EXPECT_EQ(nlohmann::json::parse(reused.Out)["AccessKeyId"], key);
  EXPECT_EQ(chromeStarts(), 1u);

  // Four minutes left is inside the margin: the credentials are still valid, but plix signs in
  // again, so that a caller does not get ones about to run out.
  expireRecords(std::chrono::system_clock::now() + std::chrono::minutes(4));
  auto renewed = ask();
  ASSERT_EQ(renewed.Status, 0) << renewed.Err;
  EXPECT_NE(nlohmann::json::parse(renewed.Out)["AccessKeyId"], key);
  EXPECT_EQ(chromeStarts(), 2u);
  expectNoBrowserLeft();
}

TEST_F(ReuseTest, CredentialProcessesAskingAtOnceSignInOnce) {
  saveProfiles();
  auto run = options(moto_->Url());
  auto ask = [&] { return RunPlix({"login", "aws", "--profile", "dev", "--credential-process"}, run); };
  // The launch policy forces a thread for each call. Without it the library could put off the
  // calls and run them one after the other, and nothing would happen at once.
  auto first = std::async(std::launch::async, ask);
  auto second = std::async(std::launch::async, ask);
  auto results = {first.get(), second.get()};
  std::set<std::string> keys;
  for (const auto& result : results) {
    ASSERT_EQ(result.Status, 0) << result.Err;
    keys.insert(nlohmann::json::parse(result.Out)["AccessKeyId"].get<std::string>());
  }
  // One key for both processes: the one that had to wait took the credentials the other had
  // stored.
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_EQ(chromeStarts(), 1u);
  expectNoBrowserLeft();
}

TEST_F(ReuseTest, TheCredentialProcessNeverAsksAndNamesWhatIsMissing) {
  // The application id is there but the tenant is not. The two work only as a pair, so the first
  // message lists them together.
  home_.Write(".aws/config", "[profile dev]\nregion = us-east-1\nazure_application_id = app-dev\n");
  // In the second case the flags give the tenant and the role, which together with the saved
  // application id leaves only the duration missing. In the third no profile is named, so there is
  // nothing to look into.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--profile", "dev"},
       "error: profile \"dev\" lacks azure_tenant_id and azure_application_id (or azure_application_name), "
       "aws_role_arn, aws_duration; save them with: plix login aws --profile dev\n"},
      {{"--profile", "dev", "--tenant-id", "tenant-1", "--role-name", "Dev-Admin"},
       "error: profile \"dev\" lacks aws_duration; save them with: plix login aws --profile dev\n"},
      {{},
       "error: --credential-process needs a saved profile: --profile NAME; save one with: plix login aws "
       "--profile NAME\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"login", "aws", "--credential-process"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = RunPlix(args, options(moto_->Url()));
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, c.err);
    // The caller reads standard output as JSON, so an error must leave it empty.
    EXPECT_EQ(result.Out, "");
  }
  // What is missing is found before the browser starts, in every case.
  EXPECT_EQ(chromeStarts(), 0u);
}

TEST_F(ReuseTest, IfExpiredLogsInOnlyWhenTheRecordDoesNotHold) {
  saveProfiles();
  auto run = options(moto_->Url());
  // A reused login prints the same summary as a new one, so a script sees no difference.
  const std::string summary =
      "result: Credentials saved\nprofile: dev\napplication: AWS Dev\nrole: Dev-Admin\nregion: us-east-1\n";
  // There is no record yet, so the first call logs in despite --if-expired.
  auto first = RunPlix({"login", "aws", "--profile", "dev", "--if-expired"}, run);
  ASSERT_EQ(first.Status, 0) << first.Err;
  EXPECT_EQ(first.Out, summary);
  EXPECT_EQ(chromeStarts(), 1u);
  // The record holds the expiry, not the secret, which lives in the credentials file.
  auto secret = awsGet("aws_secret_access_key", "dev");
  ASSERT_FALSE(secret.empty());
  EXPECT_EQ(home_.Read(".cache/plix-cli/sessions").find(secret), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(sessionFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // 15-minute credentials hold for 10 more minutes: nothing is done.
  const auto credentials = home_.Read(".aws/credentials");
  auto reused = RunPlix({"login", "aws", "--profile", "dev", "--if-expired"}, run);
  ASSERT_EQ(reused.Status, 0) << reused.Err;
  EXPECT_EQ(reused.Out, summary);
  EXPECT_EQ(chromeStarts(), 1u);
  // An unchanged file shows that nothing was written, not even the same values again.
  EXPECT_EQ(home_.Read(".aws/credentials"), credentials);

  // Not for an hour, and not for another duration: a new login each time.
  auto longer = RunPlix({"login", "aws", "--profile", "dev", "--if-expired", "--min-valid", "1h"}, run);
  ASSERT_EQ(longer.Status, 0) << longer.Err;
  EXPECT_EQ(chromeStarts(), 2u);
  EXPECT_NE(awsGet("aws_secret_access_key", "dev"), secret);
  // The record belongs to a session of 900 seconds; asking for 1800 does not match it, although
  // the credentials are still valid.
  auto other = RunPlix({"login", "aws", "--profile", "dev", "--if-expired", "--duration", "1800"}, run);
  ASSERT_EQ(other.Status, 0) << other.Err;
  EXPECT_EQ(chromeStarts(), 3u);
  EXPECT_EQ(awsGet("aws_duration", "dev"), "1800");

  // Fails on the value itself, before the record is looked at or a browser started; the count
  // stays at 3.
  auto bad = RunPlix({"login", "aws", "--profile", "dev", "--if-expired", "--min-valid", "soon"}, run);
  EXPECT_EQ(bad.Status, 1);
  EXPECT_EQ(bad.Err, "error: invalid duration \"soon\": expected a number with a unit (s, m, h)\n");
  EXPECT_EQ(chromeStarts(), 3u);
  expectNoBrowserLeft();
}

// One sign-in for several roles (--all-roles, --roles), and the commands that
// use a saved profile: console and exec.
const std::string kAdmin1 = "arn:aws:iam::111111111111:role/Admin";
// The role name Admin exists in both accounts but ReadOnly in just one, so tests can name ReadOnly
// without its account and have to use the ARN for an Admin.
const std::string kReadOnly1 = "arn:aws:iam::111111111111:role/ReadOnly";
const std::string kAdmin2 = "arn:aws:iam::222222222222:role/Admin";

// Builds on the reuse fixture for its count of browser starts, but talks to a fake STS that each
// test creates itself.
class RolesTest : public ReuseTest {
 protected:
  std::vector<std::pair<std::string, std::string>> offeredRoles() const override {
    // Each role is paired with the identity provider of its own account.
    return {{kAdmin1, "arn:aws:iam::111111111111:saml-provider/AzureAD"},
            {kReadOnly1, "arn:aws:iam::111111111111:saml-provider/AzureAD"},
            {kAdmin2, "arn:aws:iam::222222222222:saml-provider/AzureAD"}};
  }

  RunResult login(std::vector<std::string> extra, const RunOptions& run) const {
    std::vector<std::string> args = {
        "login",   "aws",      "--tenant-id", "tenant-1", "--application-id", "app-dev", "--application-name",
        "AWS Dev", "--region", "eu-west-1"};
    // The extra flags come last, so a test can give --region again and have its value win over
    // eu-west-1.
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPlix(args, run);
  }

  // The real AWS tool, with the user's files, at endpoint.
  RunResult callerIdentity(const std::string& profile, const std::string& endpoint) const {
    // Uses the same environment as plix, so the tool finds the files just written.
    auto run = options(endpoint);
    return test::Run("aws", {"sts", "get-caller-identity", "--profile", profile, "--output", "text"}, run);
  }
};

// moto reads only single-role SAML responses: the fake STS serves these tests,
// and answers GetCallerIdentity for the keys it issued.
TEST_F(RolesTest, AllRolesSavesAProfileForEveryRoleThatTheAwsToolsAccept) {
  FakeAwsServer aws;
  auto result = login({"--all-roles", "--duration", "3600"}, options(aws.Url()));
  ASSERT_EQ(result.Status, 0) << result.Err;
  // One sign-in serves all three roles: the portal's single answer names them all.
  EXPECT_EQ(chromeStarts(), 1u);
  EXPECT_EQ(count("/responsiveapplications/list"), 0u);
  // The expiry differs from run to run and may be quoted in the YAML output, so the pattern allows
  // both. The profile names are made from the account number and the role name.
  EXPECT_THAT(result.Out, MatchesRegex("result: Credentials saved\napplication: AWS Dev\nprofiles:\n"
                                       "- profile: 111111111111-Admin\n  role: arn:aws:iam::111111111111:role/Admin\n"
                                       "  expires: \"?20[0-9-]+T[0-9:]+Z\"?\n"
                                       "- profile: 111111111111-ReadOnly\n.*"
                                       "- profile: 222222222222-Admin\n  role: arn:aws:iam::222222222222:role/Admin\n"
                                       "  expires: .*"));
  // In text form the tool prints the account, a tab and the ARN. The two pairs that include the
  // account check that the equal role names did not get each other's credentials.
  for (const auto& [profile, arn] : std::vector<std::pair<std::string, std::string>>{
           {"111111111111-Admin", "111111111111\tarn:aws:sts::111111111111:assumed-role/Admin/"},
           {"111111111111-ReadOnly", "arn:aws:sts::111111111111:assumed-role/ReadOnly/"},
           {"222222222222-Admin", "222222222222\tarn:aws:sts::222222222222:assumed-role/Admin/"}}) {
    auto identity = callerIdentity(profile, aws.Url());
    EXPECT_EQ(identity.Status, 0) << profile << ": " << identity.Err;
    EXPECT_THAT(identity.Out, HasSubstr(arn)) << profile;
    EXPECT_EQ(awsGet("azure_application_id", profile), "app-dev");
    EXPECT_EQ(awsGet("region", profile), "eu-west-1");
  }
  expectNoBrowserLeft();
}

TEST_F(RolesTest, RolesTakesASubsetAndAClashIsRefusedBeforeAnyWrite) {
  FakeAwsServer aws;
  auto run = options(aws.Url());
  // One role is given by name and one by ARN. The template gives "ReadOnly@111111111111" for the
  // first.
  auto subset = login({"--roles", "ReadOnly", "--roles", kAdmin2, "--profile-template", "{role}@{account}"}, run);
  ASSERT_EQ(subset.Status, 0) << subset.Err;
  EXPECT_THAT(subset.Out, HasSubstr("profile: ReadOnly@111111111111\n"));
  EXPECT_THAT(subset.Out, HasSubstr("profile: Admin@222222222222\n"));
  // The Admin role of the first account was offered but not asked for.
  EXPECT_THAT(home_.Read(".aws/config"), ::testing::Not(HasSubstr("Admin@111111111111")));
  EXPECT_EQ(awsGet("aws_duration", "Admin@222222222222"), "43200");  // probed, as a single login does

  auto unknown = login({"--roles", "Nobody"}, run);
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_EQ(unknown.Err, "error: role not found: \"Nobody\"\n");

  // The user's own profile under a name the template makes: refused, nothing written, STS not asked.
  home_.Write(".aws/config", home_.Read(".aws/config") + "[profile Admin@111111111111]\nregion = us-west-2\n");
  // Taken after the user's own profile was added, so the comparison below covers that profile too.
  const auto config = home_.Read(".aws/config"), credentials = home_.Read(".aws/credentials");
  auto asked = aws.Requests().size();
  // With all roles the template also gives Admin@111111111111, the name of the profile just added.
  // One clash stops the whole command, and the profiles without a clash are not renewed either.
  auto clash = login({"--all-roles", "--profile-template", "{role}@{account}"}, run);
  EXPECT_EQ(clash.Status, 1);
  EXPECT_THAT(clash.Err, HasSubstr("profile \"Admin@111111111111\" exists"));
  EXPECT_EQ(clash.Out, "");
  EXPECT_EQ(home_.Read(".aws/config"), config);
  EXPECT_EQ(home_.Read(".aws/credentials"), credentials);
  // The same number of requests as before: the check comes ahead of any call to STS.
  EXPECT_EQ(aws.Requests().size(), asked);
}

TEST_F(RolesTest, ARoleThatFailsLosesNoOther) {
  FakeAwsServer aws;
  FakeAwsBehaviour behaviour;
  // The first account's ReadOnly role always fails, while the second account's Admin role allows
  // one hour at most.
  behaviour.RoleErrors[kReadOnly1] = {"AccessDenied", "Not authorized to perform sts:AssumeRoleWithSAML"};
  behaviour.RoleMaxSessionDuration[kAdmin2] = 3600;
  aws.SetBehaviour(behaviour);
  auto result = login({"--all-roles", "--duration", "7200"}, options(aws.Url()));
  // The status is 1 although two roles were saved, so a script notices the one that is missing.
  EXPECT_EQ(result.Status, 1);
  EXPECT_THAT(result.Err, HasSubstr("error: no credentials for 1 of 3 roles:\n  " + kReadOnly1 +
                                    ": STS AssumeRoleWithSAML: AccessDenied: Not authorized to perform "
                                    "sts:AssumeRoleWithSAML"));
  // The role with a shorter maximum was asked once more, for one hour, and said so.
  EXPECT_THAT(result.Err, HasSubstr("The role " + kAdmin2 + " allows no session of 7200 seconds"));
  EXPECT_THAT(result.Out, HasSubstr("result: Credentials saved for 2 of 3 roles\n"));
  EXPECT_THAT(result.Out, HasSubstr("failed:\n- role: " + kReadOnly1 + "\n  error: "));
  EXPECT_FALSE(awsGet("aws_access_key_id", "111111111111-Admin").empty());
  // Each profile keeps the duration it really got: 7200 where the role allowed it and 3600 for the
  // role that was asked again.
  EXPECT_EQ(awsGet("aws_duration", "111111111111-Admin"), "7200");
  EXPECT_EQ(awsGet("aws_duration", "222222222222-Admin"), "3600");
  EXPECT_THAT(home_.Read(".aws/credentials"), ::testing::Not(HasSubstr("ReadOnly")));
}

TEST_F(RolesTest, ConsolePrintsASignInAddressAndOpensItOtherwise) {
  FakeAwsServer aws;
  auto run = options(aws.Url());
  // The second --region wins over the one in login(), and the region must turn up in the address
  // below.
  ASSERT_EQ(login({"--roles", kAdmin2, "--region", "eu-central-1"}, run).Status, 0);
  // Sends the request for the sign-in token to the fake as well.
  run.Env["AWS_ENDPOINT_URL_SIGNIN"] = aws.Url();
  auto printed = RunPlix({"login", "aws", "console", "--profile", "222222222222-Admin", "--print"}, run);
  ASSERT_EQ(printed.Status, 0) << printed.Err;
  EXPECT_EQ(printed.Err, "");
  auto requests = aws.Requests();
  // Ends the test if the last request is another one, since the lines below read its form.
  ASSERT_EQ(requests.back().Operation, "getSigninToken");
  // The fake ends each token with the number of requests it has had so far, so the expected text
  // can be worked out from the log.
  auto token = "fake-signin-token-" + std::to_string(requests.size());
  // The destination is an address inside an address, so its own : / ? and = are percent-encoded;
  // "%3Fregion%3Deu-central-1" is "?region=eu-central-1".
  EXPECT_EQ(printed.Out,
            aws.Url() +
                "/federation?Action=login&Destination=https%3A%2F%2Fconsole.aws.amazon.com%2Fconsole%2Fhome"
                "%3Fregion%3Deu-central-1&SigninToken=" +
                token + "\n");
  auto session = nlohmann::json::parse(requests.back().Form.at("Session"));
  EXPECT_EQ(session["sessionId"], awsGet("aws_access_key_id", "222222222222-Admin"));
  EXPECT_EQ(session["sessionToken"], awsGet("aws_session_token", "222222222222-Admin"));
  // The target has no query: the credentials travel in the body of the request and not in its
  // address.
  EXPECT_EQ(requests.back().Target, "/federation");

  // Without --print the address reaches the desktop's opener inside a private page, and nowhere else.
  WriteScript(bin_ / "xdg-open", "#!/bin/sh\ncat \"${1#file://}\" > '" + (home_ / "opened").string() + "'\n");
  auto opened = RunPlix({"login", "aws", "console", "--profile", "222222222222-Admin"}, run);
  ASSERT_EQ(opened.Status, 0) << opened.Err;
  EXPECT_EQ(opened.Out + opened.Err, "");
  EXPECT_THAT(home_.Read("opened"), HasSubstr("&amp;SigninToken=fake-signin-token-"));  // HTML-escaped

  // A profile plix did not save cannot be renewed: say what to run.
  home_.Write(".aws/config", home_.Read(".aws/config") + "[profile mine]\nregion = us-east-1\n");
  // The profile "mine" has a region but none of the settings of a login.
  auto foreign = RunPlix({"login", "aws", "console", "--profile", "mine", "--print"}, run);
  EXPECT_EQ(foreign.Status, 1);
  EXPECT_THAT(foreign.Err, HasSubstr("plix login aws --profile mine"));
  EXPECT_EQ(foreign.Out, "");
}

TEST_F(RolesTest, AllRolesCanGoToTheSecretStore) {
  PLIX_REQUIRE_PROGRAM("gnome-keyring-daemon");
  // Started with the test's home folder, so the user's own secret store is not touched.
  SecretService secrets(home_.Path());
  ASSERT_TRUE(secrets.Running());
  FakeAwsServer aws;
  auto run = options(aws.Url());
  // These variables lead plix and the aws tool to the private store instead of the one of the
  // desktop session.
  for (const auto& [name, value] : secrets.Env()) run.Env[name] = value;
  auto result = login({"--all-roles", "--duration", "3600", "--store", "keyring"}, run);
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(chromeStarts(), 1u);
  // The file may be missing or may exist without credentials; both are fine, so the file is read
  // only if it exists.
  EXPECT_FALSE(std::filesystem::exists(home_.Path() / ".aws/credentials") &&
               home_.Read(".aws/credentials").find("aws_") != std::string::npos);
  for (const std::string profile : {"111111111111-Admin", "111111111111-ReadOnly", "222222222222-Admin"}) {
    EXPECT_EQ(awsGet("plix_store", profile), "keyring");
    // The aws tool gets the credentials by running plix, which reads them from the store. It
    // therefore needs the same variables as plix.
    auto identity = test::Run("aws", {"sts", "get-caller-identity", "--profile", profile, "--output", "text"}, run);
    EXPECT_EQ(identity.Status, 0) << profile << ": " << identity.Err;
    auto item = secrets.SecretTool({"lookup", "application", "plix", "profile", profile});
    EXPECT_EQ(item.Status, 0) << profile;
  }
  // Still one start, so the three calls of the aws tool were served from the store.
  EXPECT_EQ(chromeStarts(), 1u);
}

TEST_F(RolesTest, ExecRunsACommandWithTheProfilesCredentialsAndItsStatus) {
  FakeAwsServer aws;
  auto run = options(aws.Url());
  ASSERT_EQ(login({"--roles", kAdmin1}, run).Status, 0);
  EXPECT_EQ(chromeStarts(), 1u);
  // Another profile in the caller's environment must not win over the one given to exec.
  run.Env["AWS_PROFILE"] = "some-other-profile";
  auto who = RunPlix({"login", "aws", "exec", "--profile", "111111111111-Admin", "--", "aws", "sts",
                      "get-caller-identity", "--output", "text"},
                     run);
  ASSERT_EQ(who.Status, 0) << who.Err;
  EXPECT_THAT(who.Out, HasSubstr("arn:aws:sts::111111111111:assumed-role/Admin/"));

  // The variables are expanded by the sh that exec starts, so the line shows the environment of
  // the child process.
  auto env = RunPlix({"login", "aws", "exec", "--profile", "111111111111-Admin", "--", "sh", "-c",
                      "echo \"[$AWS_PROFILE] $AWS_REGION $AWS_DEFAULT_REGION $AWS_CREDENTIAL_EXPIRATION\""},
                     run);
  ASSERT_EQ(env.Status, 0) << env.Err;
  // The empty brackets mean that AWS_PROFILE did not reach the child. Otherwise the tools there
  // could look for that profile instead of using the credentials passed to them.
  EXPECT_THAT(env.Out, MatchesRegex("\\[\\] eu-west-1 eu-west-1 20[0-9-]+T[0-9:]+Z\n"));

  auto status = RunPlix({"login", "aws", "exec", "--profile", "111111111111-Admin", "--", "sh", "-c", "exit 3"}, run);
  // The status is the command's own, so exec can be put in front of a command in a script.
  EXPECT_EQ(status.Status, 3);
  EXPECT_EQ(chromeStarts(), 1u);

  // Expired credentials are renewed by a login first.
  expireRecords();
  // Still the old secret: changing the record does not touch the credentials file.
  const auto secret = awsGet("aws_secret_access_key", "111111111111-Admin");
  auto renewed = RunPlix({"login", "aws", "exec", "--profile", "111111111111-Admin", "--", "true"}, run);
  ASSERT_EQ(renewed.Status, 0) << renewed.Err;
  // The renewal must not add anything to the output of the command, which here prints nothing.
  EXPECT_EQ(renewed.Out, "");
  EXPECT_EQ(chromeStarts(), 2u);
  EXPECT_NE(awsGet("aws_secret_access_key", "111111111111-Admin"), secret);
  expectNoBrowserLeft();
}

// Credentials in the system's secret store (--store keyring): a real Secret
// Service on a private D-Bus session, moto for STS, the real aws tool.
class KeyringTest : public ReuseTest {
 protected:
  // Checks its own programs first, then lets the base class set up moto, the portal and the
  // counting wrapper.
  void SetUp() override {
    PLIX_REQUIRE_PROGRAM("gnome-keyring-daemon");
    PLIX_REQUIRE_PROGRAM("secret-tool");
    ReuseTest::SetUp();
    // A skip or a failed ASSERT in the base SetUp only returns from that function, so it has to be
    // asked for here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    secrets_ = std::make_unique<SecretService>(home_.Path());
    ASSERT_TRUE(secrets_->Running());
  }

  RunOptions run() const {
    auto run = options(moto_->Url());
    for (const auto& [name, value] : secrets_->Env()) run.Env[name] = value;
    // Set after the loop so that it holds whatever the store's variables contain. The page for the
    // console link is written below this folder.
    run.Env["XDG_RUNTIME_DIR"] = (home_.Path() / "run").string();
    return run;
  }

  // Builds the environment anew on each call; tests that need one more variable call run() and
  // change the result.
  RunResult plix(std::vector<std::string> args) const { return RunPlix(args, run()); }

  // The secret store's item of the profile as plix wrote it, or an empty object.
  nlohmann::json stored(const std::string& profile) const {
    auto lookup = secrets_->SecretTool({"lookup", "application", "plix", "profile", profile});
    // A failed lookup is taken as "no such item", which lets tests compare with an empty object
    // after a logout.
    if (lookup.Status != 0) return nlohmann::json::object();
    return nlohmann::json::parse(lookup.Out);
  }

  // Every file under the home folder that holds text.
  std::vector<std::string> filesHolding(const std::string& text) const {
    std::vector<std::string> found;
    std::error_code error;
    // Files may come and go meanwhile (a browser profile): skip them rather than stop.
    for (std::filesystem::recursive_directory_iterator
             it(home_.Path(), std::filesystem::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
      // An error here, such as a file that has just vanished, only skips the entry: the next
      // successful increment clears the error before the loop tests it.
      if (!it->is_regular_file(error)) continue;
      // Binary mode, because the browser profile holds databases and other files that are not
      // text.
      std::ifstream file(it->path(), std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (content.find(text) != std::string::npos) found.push_back(it->path().string());
    }
    // A walk that broke off has not seen every file, and an empty result would then prove nothing.
    EXPECT_FALSE(error) << error.message();
    return found;
  }

  void expectNoFileHolds(const nlohmann::json& item) const {
    for (const char* field : {"secret_access_key", "session_token"}) {
      // Without the field there would be nothing to search for, and reading a missing key from a
      // constant JSON object is not allowed. The check also stops on the empty object that
      // stored() returns when there is no item.
      ASSERT_TRUE(item.contains(field)) << item;
      EXPECT_THAT(filesHolding(item[field].get<std::string>()), ::testing::IsEmpty()) << field;
    }
  }

  std::unique_ptr<SecretService> secrets_;
};

// Follows one profile through login, aws tool, exec, console and renewal, and searches the home
// folder for the secret after the console step and after the renewal.
TEST_F(KeyringTest, TheAwsToolsReadTheStoreThroughPlixAndNoFileHoldsTheSecret) {
  saveProfiles();
  // Old credentials of dev must be removed by the login, since the AWS tools could prefer them to
  // the credential process. The section "other" is there to show that nothing else is taken out.
  home_.Write(".aws/credentials",
              "[dev]\naws_access_key_id = OLDKEY\naws_secret_access_key = OLDSECRET\n\n[other]\nregion = eu-west-1\n");
  auto login = plix({"login", "aws", "--profile", "dev", "--store", "keyring"});
  ASSERT_EQ(login.Status, 0) << login.Err;
  EXPECT_EQ(login.Out,
            "result: Credentials saved\nprofile: dev\napplication: AWS Dev\nrole: Dev-Admin\nregion: us-east-1\n");
  EXPECT_EQ(chromeStarts(), 1u);

  // The profile names plix as its credential process; the file keeps only the other profile.
  EXPECT_EQ(awsGet("plix_store", "dev"), "keyring");
  EXPECT_EQ(awsGet("credential_process", "dev"), PlixBinary() + " login aws --profile dev --credential-process");
  EXPECT_EQ(awsGet("azure_application_id", "dev"), "app-dev");
  EXPECT_EQ(home_.Read(".aws/credentials"), "[other]\nregion = eu-west-1\n\n");
  // Kept as the reference for all the steps below: each must use exactly these credentials.
  auto item = stored("dev");
  EXPECT_THAT(item["access_key_id"].get<std::string>(), MatchesRegex("[A-Z0-9]+"));
  // The output of secret-tool is spread over both streams, so they are joined before the search.
  auto attributes = secrets_->SecretTool({"search", "--all", "application", "plix"});
  EXPECT_THAT(attributes.Err + attributes.Out, HasSubstr("label = plix: AWS profile dev"));
  EXPECT_THAT(attributes.Err + attributes.Out, HasSubstr("attribute.role_arn = " + kRoleArn));

  auto identity = test::Run("aws", {"sts", "get-caller-identity", "--profile", "dev"}, run());
  ASSERT_EQ(identity.Status, 0) << identity.Err;
  EXPECT_THAT(identity.Out, HasSubstr("Dev-Admin"));
  auto exec = plix({"login", "aws", "exec", "--profile", "dev", "--", "sh", "-c", "echo $AWS_ACCESS_KEY_ID"});
  ASSERT_EQ(exec.Status, 0) << exec.Err;
  // The key id printed by the child is the one in the store.
  EXPECT_EQ(exec.Out, item["access_key_id"].get<std::string>() + "\n");
  EXPECT_EQ(chromeStarts(), 1u);

  // A second fake just for the sign-in service; moto goes on serving STS.
  FakeAwsServer signin;
  auto console = run();
  console.Env["AWS_ENDPOINT_URL_SIGNIN"] = signin.Url();
  auto printed = RunPlix({"login", "aws", "console", "--profile", "dev", "--print"}, console);
  ASSERT_EQ(printed.Status, 0) << printed.Err;
  EXPECT_THAT(printed.Out, HasSubstr("&SigninToken=fake-signin-token-"));
  // The form sent to the sign-in service shows which credentials plix used for the link.
  auto session = nlohmann::json::parse(signin.Requests().back().Form.at("Session"));
  EXPECT_EQ(session["sessionId"], item["access_key_id"]);
  EXPECT_EQ(session["sessionKey"], item["secret_access_key"]);
  expectNoFileHolds(item);

  // Expired: exec renews the item with one browser start, and still writes no secret to a file.
  expireRecords();
  auto renewed = plix({"login", "aws", "exec", "--profile", "dev", "--", "true"});
  ASSERT_EQ(renewed.Status, 0) << renewed.Err;
  EXPECT_EQ(chromeStarts(), 2u);
  auto renewedItem = stored("dev");
  EXPECT_NE(renewedItem["access_key_id"], item["access_key_id"]);
  // The session record marks that the profile's credentials are in the store.
  EXPECT_THAT(home_.Read(".cache/plix-cli/sessions"), HasSubstr("[keyring dev]"));
  expectNoFileHolds(renewedItem);
  // The old secret is searched for once more, as the renewal might have left a copy behind.
  expectNoFileHolds(item);
  EXPECT_EQ(home_.Read(".aws/credentials"), "[other]\nregion = eu-west-1\n\n");
  expectNoBrowserLeft();
}

// Goes back and forth between the two stores and checks both places after each login, as
// credentials left in the old place could be used by mistake.
TEST_F(KeyringTest, SwitchingStoresLeavesEachPlaceCleanAndLogoutRemovesTheCredentials) {
  saveProfiles();
  // Always a full login, as --if-expired is not given: each call starts the browser once.
  auto login = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"login", "aws", "--profile", "dev"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto result = plix(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
  };
  // The credentials are in the file, the store has no item and the config has no sign of the
  // store.
  auto expectInFile = [&] {
    EXPECT_FALSE(awsGet("aws_secret_access_key", "dev").empty());
    EXPECT_EQ(stored("dev"), nlohmann::json::object());
    // Comparing the first and the last match shows that the text occurs no more than once.
    auto config = home_.Read(".aws/config");
    EXPECT_THAT(config, Not(HasSubstr("plix_store")));
    // Only the user's own dev-auto keeps its credential process.
    EXPECT_EQ(config.find("--profile dev --credential-process"), config.rfind("--profile dev --credential-process"));
  };
  // The reverse state: no section in the credentials file, an item in the store and the choice
  // saved in the profile.
  auto expectInStore = [&] {
    EXPECT_THAT(home_.Read(".aws/credentials"), Not(HasSubstr("[dev]")));
    EXPECT_FALSE(stored("dev").empty());
    EXPECT_EQ(awsGet("plix_store", "dev"), "keyring");
  };
  login({"--store", "file"});
  expectInFile();
  login({"--store", "keyring"});
  expectInStore();
  login({});  // the profile remembers the store
  expectInStore();
  login({"--store", "file"});
  expectInFile();
  login({"--store", "keyring"});
  expectInStore();
  // Five logins, five browser starts; moving between the stores does not reuse the old
  // credentials.
  EXPECT_EQ(chromeStarts(), 5u);

  auto logout = plix({"login", "aws", "logout", "--profile", "dev"});
  ASSERT_EQ(logout.Status, 0) << logout.Err;
  // The list names the places where something was removed, so the credentials file, which held
  // nothing, is missing from it.
  EXPECT_EQ(
      logout.Out,
      "result: Credentials removed\nprofiles:\n- profile: dev\n  removed:\n  - secret store\n  - session record\n");
  EXPECT_EQ(stored("dev"), nlohmann::json::object());
  EXPECT_THAT(home_.Read(".aws/credentials"), Not(HasSubstr("aws_")));
  EXPECT_THAT(home_.Read(".cache/plix-cli/sessions"), Not(HasSubstr("dev]")));
  EXPECT_EQ(awsGet("aws_role_arn", "dev"), kRoleArn);  // the settings stay
  // A second logout is no error, so it can be run without knowing the state.
  auto again = plix({"login", "aws", "logout", "--profile", "dev"});
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_EQ(again.Out, "result: Nothing to remove\n");

  // --all: a file profile and a store profile, with the user's own profile left alone.
  login({"--store", "file"});
  // Added by hand and unknown to plix, with credentials but no login settings.
  home_.Write(".aws/credentials", home_.Read(".aws/credentials") + "[mine]\naws_access_key_id = MINE\n");
  auto all = plix({"login", "aws", "logout", "--all"});
  ASSERT_EQ(all.Status, 0) << all.Err;
  EXPECT_THAT(all.Out, HasSubstr("- profile: dev\n  removed:\n  - credentials file\n"));
  // The user's section is still there with its key, and the section of dev is gone.
  EXPECT_EQ(home_.Read(".aws/credentials"), "[mine]\naws_access_key_id = MINE\n\n");

  // Without a profile plix does not guess one, not even when only one is saved.
  auto neither = plix({"login", "aws", "logout"});
  EXPECT_EQ(neither.Status, 1);
  EXPECT_EQ(neither.Err, "error: name the profile to log out of with --profile NAME, or every profile with --all\n");
}

// Goes through the ways a store can fail. Each must end with a clear error, no browser start and
// both the config and the store's items as they were.
TEST_F(KeyringTest, AStoreThatCannotServeIsNamedAndNothingIsLost) {
  saveProfiles();
  const auto config = home_.Read(".aws/config");
  auto absent = run();
  // No socket exists at this path, so the connection to the session bus fails.
  absent.Env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home_.Path() / "no-bus").string();
  auto noBus = RunPlix({"login", "aws", "--profile", "dev", "--store", "keyring"}, absent);
  EXPECT_EQ(noBus.Status, 1);
  EXPECT_THAT(noBus.Err, HasSubstr("error: the secret store cannot be reached: no D-Bus session bus: "));
  EXPECT_THAT(noBus.Err, HasSubstr("; or keep the credentials in the AWS credentials file with --store file\n"));
  EXPECT_EQ(chromeStarts(), 0u);  // before any sign-in
  // The choice of the store is saved only after it has worked; here the profile must not mention
  // it.
  EXPECT_EQ(home_.Read(".aws/config"), config);

  auto badStore = plix({"login", "aws", "--profile", "dev", "--store", "vault"});
  EXPECT_EQ(badStore.Status, 1);
  EXPECT_THAT(badStore.Err, HasSubstr("invalid value \"vault\" for --store"));

  // Another program's item under plix's attributes is refused and kept.
  ASSERT_EQ(
      secrets_
          ->SecretTool({"store", "--label", "someone else", "application", "plix", "profile", "dev"}, "their-password")
          .Status,
      0);
  // The item has the attributes plix searches by, but another label and contents, so plix can tell
  // that it is not its own.
  auto foreign = plix({"login", "aws", "--profile", "dev", "--store", "keyring"});
  EXPECT_EQ(foreign.Status, 1);
  EXPECT_THAT(foreign.Err, HasSubstr("the secret store holds an item \"someone else\" for profile \"dev\" that plix "
                                     "did not write; it was left as it is"));
  // The contents are read back to show that they were not overwritten.
  EXPECT_EQ(secrets_->SecretTool({"lookup", "application", "plix", "profile", "dev"}).Out, "their-password");
  EXPECT_EQ(home_.Read(".aws/config"), config);
  EXPECT_EQ(chromeStarts(), 0u);

  // An item of plix's that does not hold its credentials (say, of a newer plix) is named, not replaced.
  ASSERT_EQ(secrets_
                ->SecretTool({"store", "--label", "plix: AWS profile dev-auto", "xdg:schema", "dev.plix.AWSCredentials",
                              "application", "plix", "profile", "dev-auto"},
                             "{\"version\":2}")
                .Status,
            0);
  // Appending puts the setting into dev-auto, so that the profile looks for its credentials in the
  // store.
  home_.Write(".aws/config", config + "plix_store = keyring\n");  // dev-auto is the last section
  // The flags give what --credential-process would otherwise report as missing from dev-auto, so
  // the run gets as far as the item in the store.
  auto unreadable = plix({"login", "aws", "--profile", "dev-auto", "--credential-process", "--role-arn", kRoleArn,
                          "--tenant-id", "tenant-1", "--application-id", "app-dev", "--duration", "900"});
  EXPECT_EQ(unreadable.Status, 1);
  EXPECT_THAT(unreadable.Err, HasSubstr("the secret store's item of profile \"dev-auto\" does not hold plix's "
                                        "credentials (not version 1 of plix's credentials); it was left as it is"));
  EXPECT_EQ(unreadable.Out, "");
  // Unchanged, so a program that understands this version can still use it.
  EXPECT_EQ(secrets_->SecretTool({"lookup", "application", "plix", "profile", "dev-auto"}).Out, "{\"version\":2}");
  EXPECT_EQ(chromeStarts(), 0u);

  // A locked collection that nobody unlocks: said so, before any sign-in.
  secrets_->LockDefaultCollection();
  // The same command as before, so the different error comes from the lock alone.
  auto locked = plix({"login", "aws", "--profile", "dev-auto", "--credential-process", "--role-arn", kRoleArn,
                      "--tenant-id", "tenant-1", "--application-id", "app-dev", "--duration", "900"});
  EXPECT_EQ(locked.Status, 1);
  EXPECT_THAT(locked.Err, HasSubstr("error: the secret store's default collection is locked and was not unlocked"));
  // The message also names the way out that needs no store.
  EXPECT_THAT(locked.Err, HasSubstr("--store file"));
  EXPECT_EQ(chromeStarts(), 0u);
}

// Holds the desktop's opener still while the link is in use, looks at the command lines of all
// processes, then lets it go on and checks that the page is removed.
TEST_F(KeyringTest, TheConsoleLinkReachesTheBrowserThroughAPrivatePageOnly) {
  saveProfiles();
  ASSERT_EQ(plix({"login", "aws", "--profile", "dev", "--store", "keyring"}).Status, 0);
  FakeAwsServer signin;
  auto console = run();
  console.Env["AWS_ENDPOINT_URL_SIGNIN"] = signin.Url();
  // The opener keeps running until the test has looked at every command line.
  WriteScript(bin_ / "xdg-open", "#!/bin/sh\nprintf %s \"$1\" > '" + (home_ / "opener-argument").string() +
                                     "'\ncat \"$(printf %s \"${1#file://}\")\" > '" + (home_ / "page-copy").string() +
                                     "'\n: > '" + (home_ / "opened").string() + "'\ni=0; while [ ! -e '" +
                                     (home_ / "go").string() +
                                     "' ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done\n");
  // Runs beside the test, because plix may not return before the opener does and the test has to
  // look at the processes in the meantime.
  auto opening = std::async(std::launch::async, [&] {
    return RunPlix({"login", "aws", "console", "--profile", "dev"}, console);
  });
  // Waits up to 30 seconds. The opener makes this file last, so its argument and its copy of the
  // page are complete once the file exists.
  for (int i = 0; i < 300 && !std::filesystem::exists(home_ / "opened"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // If this fails, the destructor of the future still waits for plix. The opener ends by itself
  // after 200 rounds of 0.1 s, about 20 seconds, so the test does not hang on it.
  ASSERT_TRUE(std::filesystem::exists(home_ / "opened"));
  // Command lines can be read by other users of the machine, so neither the address nor the token
  // may appear in one.
  EXPECT_THAT(ProcessesMentioning("SigninToken"), ::testing::IsEmpty());
  EXPECT_THAT(ProcessesMentioning("fake-signin-token"), ::testing::IsEmpty());
  // Its existence alone releases the opener.
  home_.Write("go", "");
  auto opened = opening.get();
  ASSERT_EQ(opened.Status, 0) << opened.Err;
  EXPECT_EQ(opened.Out + opened.Err, "");

  auto argument = home_.Read("opener-argument");
  // The opener is given just the path of a page with a random name under the runtime folder set in
  // run(); the link itself is inside the page.
  EXPECT_THAT(argument, MatchesRegex("file://.*/run/plix-console/console-[A-Za-z0-9]+\\.html"));
  EXPECT_THAT(home_.Read("page-copy"), HasSubstr("SigninToken=fake-signin-token-"));
  // Read by the browser: the page goes soon after.
  std::filesystem::path page = argument.substr(std::string("file://").size());
  // The page is removed some time after the opener has returned, so this polls for up to 10
  // seconds.
  for (int i = 0; i < 100 && std::filesystem::exists(page); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(std::filesystem::exists(page));
  // Nor does the process that removed it stay.
  for (int i = 0; i < 100 && !ProcessesMentioning(page.string()).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The path of the page would be on the command line of a process still busy with it.
  EXPECT_THAT(ProcessesMentioning(page.string()), ::testing::IsEmpty());
}

#ifdef __linux__
// Checks the link dependencies of the binary and of the module, and then what the loader does in a
// real run, since a library can also be loaded later without being listed.
TEST(LoginModule, TheSecretStoreLibrariesLoadWithTheLoginOnly) {
  RunResult linked = test::Run("ldd", {PlixBinary()});
  ASSERT_EQ(linked.Status, 0) << linked.Err;
  EXPECT_THAT(linked.Out, Not(HasSubstr("libsecret")));
  EXPECT_THAT(linked.Out, Not(HasSubstr("libglib")));
  RunResult module =
      test::Run("ldd", {(std::filesystem::path(PlixBinary()).parent_path() / "libplix_login.so").string()});
  // Shows that the login module does need the library, so the checks on the binary are not passed
  // just because nothing uses it.
  EXPECT_THAT(module.Out, HasSubstr("libsecret-1"));
  // What the loader really maps for a command other than the login.
  RunOptions debug;
  // Makes the glibc loader report on standard error every library it searches for, so that stream
  // is searched here and not expected to be empty.
  debug.Env = {{"LD_DEBUG", "libs"}};
  RunResult version = RunPlix({"version", "--short"}, debug);
  ASSERT_EQ(version.Status, 0) << version.Err;
  EXPECT_THAT(version.Err, Not(HasSubstr("libglib")));
  EXPECT_THAT(version.Err, Not(HasSubstr("libsecret")));
}
#endif

}  // namespace
}  // namespace plix::test
