// "release publish" and "release bump --push --publish" against local fakes
// of the hosts' release APIs over HTTPS, with a bare repository as the remote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/fake_aws.h"
#include "support/fake_codehost.h"
#include "support/run.h"

namespace plix::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// Drives the plix binary through publishing a release and checks three things: what it prints,
// which HTTP requests reach a local fake host, and which releases that host then holds. A typical
// test starts a fake, which also writes the configuration pointing at it, then commits, tags and
// pushes with git, runs plix and reads the fake's recorded requests. Refusals come from replies
// queued on the fake, which it gives in order to the next requests instead of its own answers.
// Output from runs through the fixture accumulates, so the search for a leaked token belongs after
// the last of them. The final test uses no fixture and inspects which libraries the binary loads.
constexpr const char* kToken = "tok_5ecret_value_9f8e7d";
// Ends each release body that plix writes, and is how a later run recognises the release as its
// own: a body without it is refused unless --force is given.
const std::string kMarker = "<!-- published with plix -->";

// c MESSAGE makes an empty commit.
const std::string prelude = R"sh(
c() { git commit -q --allow-empty -m "$1"; }
)sh";

// GoogleTest builds a new fixture for each test, so repositories, home, certificate and collected
// output are never shared between tests.
class PublishTest : public ::testing::Test {
 protected:
  // The certificate has to exist before host() is called, because the fake is constructed with its
  // files.
  void SetUp() override {
    certificate = MakeTestCertificate(certs.Path().string());
    Sh("git init -q --bare " + remote.Path().string(), {.Env = GitEnv()});
    // Naming the branch fixes it whatever git's configured default is; tests push "master" by
    // name.
    sh("git init -q -b master && git remote add origin " + remote.Path().string());
  }

  // The prelude goes in front of each script because a shell function lasts only as long as the
  // shell that defined it. Scripts chain with && so that a failing step stops the ones after it.
  void sh(const std::string& script) { Sh(prelude + script, {.Dir = dir.Path(), .Env = GitEnv()}); }

  /// A fake of kind, named in .plix.yaml as the release's host.
  std::unique_ptr<FakeCodeHost> host(FakeHost kind, const std::string& base, const std::string& project) {
    // The fake comes first because its API address, with the port it listens on, is part of the
    // configuration written next.
    auto fake = std::make_unique<FakeCodeHost>(kind, certificate.CertFile, certificate.KeyFile, base, project, kToken);
    const char* name = kind == FakeHost::GitHub ? "github" : kind == FakeHost::GitLab ? "gitlab" : "gitea";
    // This writes the file without committing it. A test that needs it tracked has to add it
    // itself, as the bump test does.
    dir.Write(".plix.yaml", std::string("release:\n  publish:\n    host: ") + name + "\n    api: " + fake->API() +
                                "\n    project: " + project + "\n");
    // The caller owns the fake and must keep the pointer for as long as plix is to reach it.
    return fake;
  }

  // Runs plix in the work repository with a controlled environment. The order matters: the fixed
  // settings come first, then the cleared variables, then env, so a test can put back a variable
  // that was just cleared. With the default env no token is set, which is what the missing-token
  // case relies on.
  RunResult plix(const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> env = {}) {
    RunOptions options{.Dir = dir.Path(), .Env = GitEnv()};
    options.Env["HOME"] = home.Path().string();
    // The fake's certificate is made for the test, so plix has to be pointed at it to accept the
    // HTTPS connection.
    options.Env["SSL_CERT_FILE"] = certificate.CertFile;
    // Tokens, proxies and CI markers from the developer's shell or a CI job would otherwise change
    // which token is chosen or where requests go.
    for (const char* name : {"GH_TOKEN", "GITHUB_TOKEN", "GITLAB_TOKEN", "CI_JOB_TOKEN", "GITLAB_CI", "GITEA_TOKEN",
                             "CURL_CA_BUNDLE", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      options.Env[name] = std::nullopt;
    }
    // Assignment replaces an earlier entry: {"GH_TOKEN", kToken} overwrites the nullopt stored for
    // GH_TOKEN by the loop above.
    for (auto& [name, value] : env) options.Env[name] = value;
    RunResult result = RunPlix(args, options);
    // Both streams are kept, even from runs whose result a test ignores, for expectTokenNowhere()
    // to search.
    outputs += result.Out + result.Err;
    return result;
  }
  RunResult github(const std::vector<std::string>& args) { return plix(args, {{"GH_TOKEN", kToken}}); }

  /// What "release changelog -v tag" writes, without its heading: the notes.
  std::string notes(const std::string& tag) {
    // Asks plix itself for the expected text, so the tests pin the relation between changelog and
    // release body, not the changelog's wording. The run uses no token and adds no request to the
    // fake's record.
    RunResult changelog = plix({"release", "changelog", "-v", tag});
    // This is EXPECT and not ASSERT because GoogleTest's fatal assertions need a function
    // returning void.
    EXPECT_EQ(changelog.Status, 0) << changelog.Err;
    // Drops the first line. Without any newline, npos + 1 wraps to 0 and the whole text stays.
    // With the trimming below, "H\n\nA\nB\n" becomes "A\nB" before the marker is added.
    std::string text = changelog.Out.substr(changelog.Out.find('\n') + 1);
    while (text.starts_with("\n")) text.erase(0, 1);
    while (text.ends_with("\n")) text.pop_back();
    return text + "\n\n" + kMarker + "\n";
  }

  /// The token appears in no output of any run and in no file below the repository or home.
  void expectTokenNowhere() {
    // Covers only the runs made so far, so call it at the end of a test.
    EXPECT_THAT(outputs, Not(HasSubstr(kToken)));
    // The remote is searched as well, since pushes write to it. The certificate directory is left
    // out.
    for (const auto& root : {dir.Path(), home.Path(), remote.Path()}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps the bytes as they are; git's own files below these roots are not text.
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_THAT(text.str(), Not(HasSubstr(kToken))) << entry.path();
      }
    }
  }

  // Four separate directories: the work repository, the bare remote, the certificate files and the
  // HOME given to plix. Keeping the last three outside dir means they never show up as untracked
  // files in the repository.
  TempDir dir, remote, certs, home;
  TestCertificate certificate;
  std::string outputs;
};

// Follows one release through three runs: created, updated with a title, then updated again with
// JSON output. The fake's record grows across runs, so the request counts are cumulative.
TEST_F(PublishTest, GitHubCreatesThenUpdatesTheSameRelease) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  sh("c 'feat: first' && c 'fix(core): second' && git tag -a v1.0.0 -m v1.0.0 && git push -q origin master v1.0.0");

  RunResult created = github({"release", "publish"});
  ASSERT_EQ(created.Status, 0) << created.Err;
  std::string page =
      "https://127.0.0.1:" + fake->API().substr(18, fake->API().find('/', 18) - 18) + "/acme/app/releases/tag/v1.0.0";
  EXPECT_EQ(created.Out, "Created the release v1.0.0 on GitHub: " + page + "\n");
  EXPECT_EQ(created.Err, "");

  auto requests = fake->Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The look-up by tag misses drafts, so the list is read before creating.
  EXPECT_EQ(requests[0].Method + " " + requests[0].Path, "GET /api/v3/repos/acme/app/releases/tags/v1.0.0");
  EXPECT_EQ(requests[1].Method + " " + requests[1].Path, "GET /api/v3/repos/acme/app/releases?page=1&per_page=100");
  EXPECT_EQ(requests[2].Method + " " + requests[2].Path, "POST /api/v3/repos/acme/app/releases");
  for (const auto& request : requests) {
    EXPECT_EQ(request.Headers.at("accept"), "application/vnd.github+json");
    EXPECT_EQ(request.Headers.at("x-github-api-version"), "2022-11-28");
    EXPECT_EQ(request.Headers.at("authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(request.Headers.at("user-agent"), "plix");
  }
  json body = json::parse(requests[2].Body);
  // The comparison ignores key order but not extra keys, so a field added to the request fails
  // here.
  EXPECT_EQ(body, (json{{"tag_name", "v1.0.0"},
                        {"name", "v1.0.0"},
                        {"body", notes("v1.0.0")},
                        {"draft", false},
                        {"prerelease", false}}));

  // Run again: the same release is updated, with a new title.
  RunResult updated = github({"release", "publish", "--title", "First release"});
  ASSERT_EQ(updated.Status, 0) << updated.Err;
  EXPECT_EQ(updated.Out, "Updated the release v1.0.0 on GitHub: " + page + "\n");
  requests = fake->Requests();
  // Three requests from the first run plus two from this one: the look-up by tag now succeeds, so
  // the list is not read and the PATCH follows directly.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[4].Method + " " + requests[4].Path, "PATCH /api/v3/repos/acme/app/releases/1000");
  EXPECT_EQ(json::parse(requests[4].Body)["name"], "First release");
  ASSERT_EQ(fake->Releases().size(), 1u);

  RunResult asJSON = github({"release", "publish", "--format", "json"});
  ASSERT_EQ(asJSON.Status, 0) << asJSON.Err;
  // The id is the same 1000 that was patched above, and created is false because this run too
  // found the existing release.
  EXPECT_EQ(json::parse(asJSON.Out), (json{{"url", page}, {"id", 1000}, {"created", false}}));
  expectTokenNowhere();
}

// Drafts cannot be found by tag, so a second run has to find its own draft in the list, across
// pages.
TEST_F(PublishTest, PreReleasesAndDraftsAreFoundAgainInTheList) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  // With 100 releases to a page, 120 old ones fill the first page and 20 places of the second, so
  // the draft made next is number 121. A search that stopped after one page would create a
  // duplicate.
  for (int i = 0; i < 120; ++i) fake->AddRelease({.Tag = "old-" + std::to_string(i), .Body = kMarker});
  sh("c 'feat: first' && git tag v2.0.0-rc.1 && git push -q origin v2.0.0-rc.1");

  RunResult created = github({"release", "publish", "--draft"});
  ASSERT_EQ(created.Status, 0) << created.Err;
  auto made = fake->Releases().back();
  EXPECT_TRUE(made.Draft);
  // No option asks for this; it follows from the -rc.1 suffix of the tag.
  EXPECT_TRUE(made.Prerelease);

  // The draft is on the list's second page; it is updated, not made twice.
  RunResult again = github({"release", "publish"});
  ASSERT_EQ(again.Status, 0) << again.Err;
  EXPECT_THAT(again.Out, HasSubstr("Updated the release v2.0.0-rc.1"));
  // 120 old releases and the one draft: the second run added none.
  EXPECT_EQ(fake->Releases().size(), 121u);
  // Leaving out --draft on an update publishes the draft.
  EXPECT_FALSE(fake->Releases().back().Draft);
  auto requests = fake->Requests();
  EXPECT_EQ(requests.back().Method, "PATCH");
  // The request just before the PATCH is the second page, which shows that the search reached it.
  EXPECT_EQ(requests[requests.size() - 2].Path, "/api/v3/repos/acme/app/releases?page=2&per_page=100");
}

// The existing release has no marker in its body, which is what makes it someone else's; the
// author's name only appears in the message.
TEST_F(PublishTest, SomeoneElsesReleaseOnlyWithForce) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  fake->AddRelease({.Tag = "v1.0.0", .Name = "Hand made", .Body = "Written by hand.", .Author = "alice"});
  sh("c 'feat: first' && git tag v1.0.0 && git push -q origin v1.0.0");

  RunResult refused = github({"release", "publish"});
  EXPECT_EQ(refused.Status, 1);
  // The message is checked in two pieces because the link between them contains the fake's port,
  // which differs from run to run.
  EXPECT_THAT(refused.Err, HasSubstr("error: GitHub has a release for v1.0.0 that plix did not publish ("));
  EXPECT_THAT(refused.Err, HasSubstr("/acme/app/releases/tag/v1.0.0, made by alice); update it anyway with --force"));
  // The refusal must leave the release as it was, not only report an error.
  EXPECT_EQ(fake->Releases()[0].Body, "Written by hand.");

  RunResult forced = github({"release", "publish", "--force"});
  ASSERT_EQ(forced.Status, 0) << forced.Err;
  EXPECT_EQ(fake->Releases()[0].Body, notes("v1.0.0"));
  // Now it carries the marker: the next run needs no --force.
  EXPECT_EQ(github({"release", "publish"}).Status, 0);
}

TEST_F(PublishTest, TheHostsErrorsInItsOwnWords) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  sh("c 'feat: first' && git tag v1.0.0 && git push -q origin v1.0.0");
  struct Case {
    int status;
    std::string body;
    std::string says;
  } cases[] = {
      {401, R"({"message":"Bad credentials","documentation_url":"https://docs.github.com/rest"})",
       "GitHub refused looking up the release v1.0.0 of acme/app: Bad credentials (HTTP 401); check the token in "
       "GH_TOKEN: it is not valid or has expired"},
      {403, R"({"message":"Resource not accessible by personal access token"})",
       "Resource not accessible by personal access token (HTTP 403); the token in GH_TOKEN needs the contents: write "
       "permission"},
      {404, R"({"message":"Not Found"})", ""},
      {422,
       R"({"message":"Validation Failed","errors":[{"resource":"Release","code":"custom","field":"tag_name","message":"tag_name is not a valid tag"}]})",
       "GitHub refused looking up the release v1.0.0 of acme/app: Validation Failed; tag_name is not a valid tag "
       "(HTTP 422)"},
      // Echoed back by a careless proxy: still masked.
      {400, std::string("<html>bad token ") + kToken + "</html>", "<html>bad token ***</html> (HTTP 400)"},
  };
  // Each reply is used up by one request, so a case has to queue exactly as many as its run will
  // consume; one left over would answer the next case's look-up.
  for (const Case& c : cases) {
    fake->QueueReplies({{.Status = c.status, .Body = c.body}});
    // A 404 for the tag is no error; the list's 404 is the project's.
    if (c.status == 404) fake->QueueReplies({{.Status = 404, .Body = c.body}});
    RunResult failed = github({"release", "publish"});
    EXPECT_EQ(failed.Status, 1) << c.body;
    EXPECT_EQ(failed.Out, "");
    // The expected text contains the fake's address, known only at run time, so this case leaves
    // says empty and is checked here.
    if (c.status == 404) {
      EXPECT_THAT(failed.Err, HasSubstr("Not Found (HTTP 404); GitHub has no project acme/app at " + fake->API() +
                                        " that the token in GH_TOKEN can see"));
    } else {
      EXPECT_THAT(failed.Err, HasSubstr(c.says));
    }
  }
  // The create's own refusal, as the host words it.
  fake->QueueReplies(
      {{.Status = 404, .Body = "{}"},
       {.Status = 200, .Body = "[]"},
       {.Status = 422,
        .Body =
            R"({"message":"Validation Failed","errors":[{"resource":"Release","code":"already_exists","field":"tag_name"}]})"}});
  // The three replies answer the look-up, the list and the POST in turn. This error entry has no
  // message of its own, so plix builds the text from resource, field and code: "Release tag_name
  // already_exists".
  RunResult refused = github({"release", "publish"});
  EXPECT_THAT(refused.Err, HasSubstr("GitHub refused creating the release v1.0.0 of acme/app: Validation Failed; "
                                     "Release tag_name already_exists (HTTP 422)"));
  // A queued reply replaces the fake's own handling, so the refused POST stored nothing.
  EXPECT_TRUE(fake->Releases().empty());
  // Matters here because one reply above contained the token itself.
  expectTokenNowhere();
}

// Three parts: waits that end in success, a host that goes on refusing, and a wait too long for
// the deadline.
TEST_F(PublishTest, RateLimitsAreWaitedOutAsTheHostSays) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  sh("c 'feat: first' && git tag v1.0.0 && git push -q origin v1.0.0");
  // The header holds a Unix time in whole seconds, here the next second.
  std::string reset = std::to_string(std::time(nullptr) + 1);
  fake->QueueReplies({{.Status = 429, .Headers = {{"Retry-After", "1"}}, .Body = R"({"message":"slow down"})"},
                      {.Status = 403,
                       .Headers = {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", reset}},
                       .Body = R"({"message":"API rate limit exceeded"})"},
                      {.Status = 503, .Headers = {{"Retry-After", "1"}}, .Body = "unavailable"}});
  auto started = std::chrono::steady_clock::now();
  RunResult published = github({"release", "publish"});
  ASSERT_EQ(published.Status, 0) << published.Err;
  // Only the two Retry-After waits of one second count towards the bound. The reset time is cut to
  // whole seconds, so that wait may be almost nothing: at 100.9 the reset is 101, a tenth of a
  // second away.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(fake->Releases().size(), 1u);
  // Three refused look-ups, the repeated look-up that finds nothing, the list and the POST.
  EXPECT_EQ(fake->Requests().size(), 6u);

  // A host that keeps refusing: a few tries, then its words.
  fake->QueueReplies(std::vector<FakeHostReply>(
      4, {.Status = 429, .Headers = {{"Retry-After", "0"}}, .Body = R"({"message":"API rate limit exceeded"})"}));
  // Retry-After 0 keeps the retries quick. Had plix gone on past the four replies, the fake would
  // have answered normally and the run would have succeeded.
  RunResult limited = github({"release", "publish"});
  EXPECT_EQ(limited.Status, 1);
  EXPECT_THAT(limited.Err, HasSubstr("API rate limit exceeded (HTTP 429); still refused after waiting"));
  // One that asks for longer than the deadline allows: no sleeping past it.
  fake->QueueReplies({{.Status = 429, .Headers = {{"Retry-After", "3600"}}, .Body = R"({"message":"later"})"}});
  started = std::chrono::steady_clock::now();
  RunResult later = github({"release", "publish", "--timeout", "20s"});
  EXPECT_EQ(later.Status, 1);
  // Well below the 20s timeout, so plix gave up on reading the 3600 seconds and did not sleep
  // until the deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(PublishTest, AStalledServerEndsAtTheDeadline) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  sh("c 'feat: first' && git tag v1.0.0 && git push -q origin v1.0.0");
  fake->SetStalled(true);
  auto started = std::chrono::steady_clock::now();
  RunResult stalled = github({"release", "publish", "--timeout", "3s"});
  EXPECT_EQ(stalled.Status, 1);
  // The bound leaves room above the 3s timeout for a slow machine, while still failing if the run
  // hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The expected text stops after the address; the reason that follows is left open.
  EXPECT_THAT(stalled.Err, HasSubstr("error: GitHub looking up the release v1.0.0 of acme/app: Get \"" + fake->API() +
                                     "/repos/acme/app/releases/tags/v1.0.0\": "));
  fake->SetStalled(false);
}

// The order of steps sets up each refusal: a tag not yet pushed, then a HEAD past its tag, an
// unknown tag and a missing token.
TEST_F(PublishTest, RefusalsBeforeAnyCall) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  sh("c 'feat: first' && git tag v1.0.0");
  RunResult unpushed = github({"release", "publish"});
  EXPECT_EQ(unpushed.Status, 1);
  EXPECT_THAT(unpushed.Err, HasSubstr("error: the tag v1.0.0 is not on the remote origin; push it first (git push "
                                      "origin refs/tags/v1.0.0) or release with plix release bump --push --publish"));
  // The new commit moves HEAD off v1.0.0, so without --tag there is nothing to publish.
  sh("git push -q origin v1.0.0 && c 'fix: later'");
  EXPECT_THAT(github({"release", "publish"}).Err, HasSubstr("error: HEAD carries no version tag"));
  EXPECT_THAT(github({"release", "publish", "--tag", "v9.9.9"}).Err, HasSubstr("error: no tag \"v9.9.9\""));
  RunResult tokenless = plix({"release", "publish", "--tag", "v1.0.0"});
  EXPECT_EQ(tokenless.Err, "error: no token to publish on GitHub: set GH_TOKEN or GITHUB_TOKEN in the environment\n");
  // Checked before the configuration is replaced, so it covers the four runs above: none of them
  // contacted the host.
  EXPECT_TRUE(fake->Requests().empty());

  // With the configuration emptied, the host has to be worked out from the address of origin.
  dir.Write(".plix.yaml", "");
  sh("git remote set-url origin https://dev.azure.com/org/proj/_git/app");
  EXPECT_EQ(github({"release", "publish", "--tag", "v1.0.0"}).Err,
            "error: remote origin: Azure DevOps has no release object for a repository: there is nothing to publish "
            "to\n");
}

TEST_F(PublishTest, DryRunShowsTheRequestWithTheTokenMasked) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  sh("c 'feat: first' && git tag v1.0.0 && git push -q origin v1.0.0");
  RunResult dry = github({"release", "publish", "--dry-run"});
  ASSERT_EQ(dry.Status, 0) << dry.Err;
  // The body is compared as printed text, so key order counts. Plain json would sort the keys and
  // put "body" first.
  nlohmann::ordered_json body{
      {"tag_name", "v1.0.0"}, {"name", "v1.0.0"}, {"body", notes("v1.0.0")}, {"draft", false}, {"prerelease", false}};
  EXPECT_EQ(dry.Out, "Would POST " + fake->API() +
                         "/repos/acme/app/releases\n"
                         "Accept: application/vnd.github+json\n"
                         "X-GitHub-Api-Version: 2022-11-28\n"
                         "Authorization: Bearer ***\n"
                         "Content-Type: application/json\n"
                         "User-Agent: plix\n\n" +
                         body.dump(2) + "\n");
  // A dry run still looks for an existing release, since that decides between creating and
  // updating, but it must not write.
  for (const auto& request : fake->Requests()) EXPECT_EQ(request.Method, "GET");
  EXPECT_TRUE(fake->Releases().empty());
  expectTokenNowhere();
}

TEST_F(PublishTest, GitLabWithItsTokensAndEncodedProject) {
  // The nested group puts slashes inside the project name, which GitLab's API takes as one path
  // segment; hence %2F in the dry run.
  auto fake = host(FakeHost::GitLab, "/gitlab/api/v4", "group/sub/app");
  sh("c 'feat: first' && git tag v1.0.0 && git push -q origin v1.0.0");
  std::map<std::string, std::optional<std::string>> personal{{"GITLAB_TOKEN", kToken}};

  RunResult dry = plix({"release", "publish", "--dry-run"}, personal);
  EXPECT_THAT(dry.Out, HasSubstr("Would POST " + fake->API() + "/projects/group%2Fsub%2Fapp/releases\n"));
  EXPECT_THAT(dry.Out, HasSubstr("PRIVATE-TOKEN: ***\n"));

  RunResult created = plix({"release", "publish"}, personal);
  ASSERT_EQ(created.Status, 0) << created.Err;
  EXPECT_THAT(created.Out, HasSubstr("Created the release v1.0.0 on GitLab: https://127.0.0.1:"));
  EXPECT_THAT(created.Out, HasSubstr("/group/sub/app/-/releases/v1.0.0\n"));
  // GitLab has no drafts: the look-up by tag is the only one. (The fake sees the path decoded.)
  auto requests = fake->Requests();
  // One look-up from the dry run, then a look-up and a POST from the real one; requests[1] is
  // therefore the second run's look-up.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Method + " " + requests[1].Path, "GET /gitlab/api/v4/projects/group/sub/app/releases/v1.0.0");
  EXPECT_EQ(requests[2].Headers.at("private-token"), kToken);
  EXPECT_EQ(json::parse(requests[2].Body),
            (json{{"tag_name", "v1.0.0"}, {"name", "v1.0.0"}, {"description", notes("v1.0.0")}}));

  // Inside GitLab CI the job's token goes in JOB-TOKEN.
  fake->SetJobToken("job-token-1234");
  // GITLAB_TOKEN is absent from this run because plix() clears it, so the job's token is the only
  // one to choose.
  RunResult updated =
      plix({"release", "publish", "--title", "One"}, {{"GITLAB_CI", "true"}, {"CI_JOB_TOKEN", "job-token-1234"}});
  ASSERT_EQ(updated.Status, 0) << updated.Err;
  requests = fake->Requests();
  EXPECT_EQ(requests.back().Method, "PUT");
  EXPECT_EQ(requests.back().Headers.at("job-token"), "job-token-1234");
  EXPECT_EQ(fake->Releases()[0].Name, "One");

  EXPECT_EQ(plix({"release", "publish", "--draft"}, personal).Err,
            "error: GitLab releases have no draft state; publish without --draft\n");
  // One reply is enough, unlike for GitHub, where the first 404 only means that the tag has no
  // release: here the message names the project, and plix reports it straight from the look-up.
  fake->QueueReplies({{.Status = 404, .Body = R"({"message":"404 Project Not Found"})"}});
  EXPECT_THAT(plix({"release", "publish"}, personal).Err,
              HasSubstr("404 Project Not Found (HTTP 404); GitLab has no project group/sub/app"));
  expectTokenNowhere();
}

TEST_F(PublishTest, GiteaUnderASubPath) {
  auto fake = host(FakeHost::Gitea, "/git/api/v1", "me/app");
  sh("c 'feat: first' && git tag v0.1.0-beta.2 && git push -q origin v0.1.0-beta.2");
  std::map<std::string, std::optional<std::string>> token{{"GITEA_TOKEN", kToken}};
  RunResult created = plix({"release", "publish"}, token);
  ASSERT_EQ(created.Status, 0) << created.Err;
  auto requests = fake->Requests();
  EXPECT_EQ(requests[0].Path, "/git/api/v1/repos/me/app/releases/tags/v0.1.0-beta.2");
  EXPECT_EQ(requests.back().Method + " " + requests.back().Path, "POST /git/api/v1/repos/me/app/releases");
  // Gitea's scheme word is "token", where GitHub's requests carry "Bearer".
  EXPECT_EQ(requests.back().Headers.at("authorization"), std::string("token ") + kToken);
  EXPECT_TRUE(fake->Releases()[0].Prerelease);

  // The reverse of the GitHub draft test: --draft on an update turns a published release back into
  // a draft.
  RunResult updated = plix({"release", "publish", "--draft"}, token);
  ASSERT_EQ(updated.Status, 0) << updated.Err;
  EXPECT_EQ(fake->Requests().back().Method + " " + fake->Requests().back().Path,
            "PATCH /git/api/v1/repos/me/app/releases/1000");
  EXPECT_TRUE(fake->Releases()[0].Draft);

  // The release exists in the fake, so the look-up and list are answered as if it did not, to
  // bring plix to the POST that is refused.
  fake->QueueReplies({{.Status = 404, .Body = "{}"},
                      {.Status = 200, .Body = "[]"},
                      {.Status = 409, .Body = R"({"message":"Release is has no Tag","url":"https://x/api/swagger"})"}});
  EXPECT_THAT(
      plix({"release", "publish"}, token).Err,
      HasSubstr("Gitea refused creating the release v0.1.0-beta.2 of me/app: Release is has no Tag (HTTP 409)"));
}

TEST_F(PublishTest, BumpPushesThenPublishes) {
  auto fake = host(FakeHost::GitHub, "/api/v3", "acme/app");
  // c commits whatever is staged, so the first commit carries .plix.yaml. The unpushed "fix: one"
  // is what the bump releases, taking v1.0.0 to v1.0.1.
  sh("git add .plix.yaml && c 'feat: first' && git tag v1.0.0 && git push -q origin master v1.0.0 && c 'fix: one'");

  RunResult bumped = github({"release", "bump", "--push", "--publish"});
  ASSERT_EQ(bumped.Status, 0) << bumped.Err;
  EXPECT_THAT(bumped.Out, HasSubstr("Released 1.0.1 as v1.0.1\nCreated the release v1.0.1 on GitHub: "));
  ASSERT_EQ(fake->Releases().size(), 1u);
  EXPECT_EQ(fake->Releases()[0].Body, notes("v1.0.1"));
  EXPECT_EQ(github({"release", "bump", "--publish"}).Err,
            "error: --publish needs --push: the host publishes the tag it has\n");

  // Publishing fails after the push: the tag stays, and the error says how to retry that step alone.
  sh("c 'fix: two'");
  // The push goes to the bare repository and not to the fake, so this reply waits for the first
  // publishing request, after the tag is pushed.
  fake->QueueReplies({{.Status = 401, .Body = R"({"message":"Bad credentials"})"}});
  RunResult failed = github({"release", "bump", "--push", "--publish"});
  EXPECT_EQ(failed.Status, 1);
  EXPECT_THAT(failed.Err, HasSubstr("error: the tag v1.0.2 is pushed, but publishing its release failed; \"plix "
                                    "release publish --tag v1.0.2\" retries just that step: GitHub refused"));
  RunOptions there{.Dir = remote.Path(), .Env = GitEnv()};
  // Asked in the remote itself, because a tag in the work repository would not prove the push.
  EXPECT_EQ(Sh("git tag -l v1.0.2", there), "v1.0.2\n");
  // No --tag is needed: the bump left v1.0.2 on HEAD.
  RunResult retried = github({"release", "publish"});
  ASSERT_EQ(retried.Status, 0) << retried.Err;
  EXPECT_EQ(fake->Releases().size(), 2u);
  expectTokenNowhere();
}

// Keeps libcurl out of runs that do not publish, by checking both what the files link to and what
// the loader opens at run time.
TEST(PublishModule, OnlyPublishingLoadsLibcurl) {
  RunResult linked = test::Run("ldd", {PlixBinary()});
  // ldd also lists indirect dependencies, so a library that pulled in libcurl would show up here
  // too.
  EXPECT_THAT(linked.Out, Not(HasSubstr("libcurl")));
  std::string module = (std::filesystem::path(PlixBinary()).parent_path() / "libplix_publish.so").string();
  EXPECT_THAT(test::Run("ldd", {module}).Out, HasSubstr("libcurl"));
  RunResult exported = test::Run("nm", {"-D", "--defined-only", module});
  EXPECT_THAT(exported.Out, HasSubstr(" plix_publish_module\n"));
  // The match is case-sensitive, so plix_publish_module passes while an exported C++ name
  // containing "Publish" would not.
  EXPECT_THAT(exported.Out, Not(HasSubstr("Publish")));

  // What the release commands that do not publish load at run time.
  TempDir repo;
  // There is no fixture here, so the prelude that defines c is added by hand.
  Sh(prelude + "git init -q && c 'feat: one' && git tag v1.0.0 && c 'fix: two'", {.Dir = repo.Path(), .Env = GitEnv()});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"release", "version"}, {"release", "changelog"}, {"release", "bump", "--dry-run"}}) {
    RunOptions options{.Dir = repo.Path(), .Env = GitEnv()};
    // Makes the dynamic loader write its library searches to standard error, which also shows
    // modules opened while running, as ldd cannot.
    options.Env["LD_DEBUG"] = "libs";
    RunResult run = RunPlix(args, options);
    EXPECT_EQ(run.Status, 0) << args[1] << run.Err;
    // Proves that the trace was written and shows modules; without it the two negative checks
    // below would pass on empty output.
    EXPECT_THAT(run.Err, HasSubstr("libplix_release")) << args[1];
    EXPECT_THAT(run.Err, Not(HasSubstr("libcurl"))) << args[1];
    EXPECT_THAT(run.Err, Not(HasSubstr("libplix_publish"))) << args[1];
  }
}

}  // namespace
}  // namespace plix::test
