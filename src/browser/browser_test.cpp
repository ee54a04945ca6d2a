/*
 * Tests the DevTools client, the lookup of Chrome with its arguments and profile directory, and
 * the captures of a response body or a posted form. The client tests play the browser by hand over
 * a socket pair, mostly on a second thread, because a call blocks the test's thread until a reply,
 * the end of the connection or its deadline. The tests with a browser put a directory of their own
 * in front of PATH, open a context on a temporary profile and run a capture on its tab. Several of
 * them then cancel the browser and check that no process mentioning that profile is left.
 */
#include "browser/browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "support/fake_chrome.h"
#include "support/fake_idp.h"
#include "support/run.h"

namespace plix::browser {
namespace {

using test::FakeIdentityProvider;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A client on one end of a socket pair; the test plays the browser on the other.
struct ClientOverSocket {
  ClientOverSocket() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    browser.Reset(ends[1]);
    // The ten seconds bound a test whose reply never comes. Open also starts the client's reader
    // thread, so the other end must be in place by now.
    client = std::move(*Client::Open(UniqueFd(ends[0]), std::chrono::seconds(10)));
  }
  // Reads one command, up to its NUL.
  std::string command() {
    std::string text;
    // Goes byte by byte so that nothing behind the NUL is consumed and the next command stays in
    // the socket. The end of the stream or a read error ends the loop too, and whatever was read
    // so far is returned.
    char c;
    while (read(browser.Get(), &c, 1) == 1 && c != '\0') text += c;
    return text;
  }
  // Reads one command and answers with raw text (a NUL is added).
  void answer(const std::string& raw) {
    // Once a command has been read, its call is registered in the client, which stores the promise
    // before it sends. A reply written after this therefore finds its call waiting.
    command();
    // Adds the NUL as a char, because appending the string literal "\0" would add nothing.
    std::string message = raw + '\0';
    EXPECT_EQ(write(browser.Get(), message.data(), message.size()), static_cast<ssize_t>(message.size()));
  }
  // Declared before the client and so destroyed after it: the client's destructor ends and joins
  // its reader while this end is still open.
  UniqueFd browser;
  std::unique_ptr<Client> client;
};

TEST(Client, AMessageOfAnUnexpectedShapeIsAProtocolError) {
  struct Case {
    std::string raw, detail;
  } cases[] = {
      {"not json", "a message is not a JSON object"},
      {"[1]", "a message is not a JSON object"},
      {R"({"id":"1","result":{}})", "a reply has an id that is not an integer"},
      {R"({"id":1,"result":"text"})", "a result is not an object"},
      {R"({"id":1,"error":"text"})", "an error reply is not an object"},
      {R"({"method":"Page.loadEventFired","params":[1]})", "params of Page.loadEventFired is not an object"},
      {R"({"params":{}})", "a message has no method"},
  };
  for (const auto& c : cases) {
    // Each case needs a new connection, as a message that cannot be read closes the one it came
    // on.
    ClientOverSocket pair;
    std::thread browser([&] { pair.answer(c.raw); });
    auto reply = pair.client->Call("Browser.getVersion");
    browser.join();
    ASSERT_FALSE(reply) << c.raw;
    EXPECT_TRUE(reply.error().Is(ErrProtocol)) << reply.error().Text();
    // The text starts without the method name because a call that is already waiting gets the
    // closing reason as it is. A call made after the end would get the reason wrapped with its
    // method.
    EXPECT_EQ(reply.error().Text(), "DevTools protocol error: " + c.detail) << c.raw;
  }
}

TEST(Client, AListenerReadingAFieldOfAnotherTypeEndsTheConnectionNotTheProcess) {
  ClientOverSocket pair;
  // The event below carries no sessionId, so it goes to the listener of the session "". Its frame
  // is an object, and get<std::string>() on that throws a JSON exception on the client's thread,
  // which dispatch turns into a protocol error.
  pair.client->Listen("", [](const std::string&, const Json& params) { (void)params.at("frame").get<std::string>(); });
  std::optional<Error> closed;
  // Written on the client's thread after the waiting call has been failed, so the return of Call
  // does not yet mean that this is set.
  pair.client->OnClose([&](const Error& reason) { closed = reason; });
  std::thread browser([&] { pair.answer(R"({"method":"Page.frameNavigated","params":{"frame":{}}})"); });
  auto reply = pair.client->Call("Page.enable");
  browser.join();
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().Text(), StartsWith("DevTools protocol error: "));
  pair.client->Close();  // the close listener has run once this returns
  ASSERT_TRUE(closed);
  EXPECT_TRUE(closed->Is(ErrProtocol));
}

TEST(Client, ACallWithoutAnswerEndsAtItsDeadlineAndALateReplyIsDropped) {
  ClientOverSocket pair;
  auto started = std::chrono::steady_clock::now();
  // Nobody reads the socket meanwhile, so this command stays in it and is the one that answer()
  // takes further down.
  auto reply = pair.client->Call("Page.navigate", Json::object(), "", std::chrono::milliseconds(200));
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().Is(ErrNoAnswer));
  EXPECT_EQ(reply.error().Text(), "Page.navigate: the browser did not answer within 200ms");
  // Five seconds is well below the ten of the client's default, so passing shows that the call's
  // own 200ms applied.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // The late reply to the first call does not answer the next one.
  std::thread browser([&] {
    pair.answer(R"({"id":1,"result":{"late":true}})");
    std::string next = R"({"id":2,"result":{"late":false}})";
    next.push_back('\0');
    EXPECT_EQ(write(pair.browser.Get(), next.data(), next.size()), static_cast<ssize_t>(next.size()));
  });
  auto second = pair.client->Call("Page.enable");
  browser.join();
  ASSERT_TRUE(second) << second.error().Text();
  // Ids start at 1 on each connection, so the first call had 1 and this one has 2. A false here
  // shows that the result came from the message with id 2.
  EXPECT_EQ((*second)["late"], false);
}

TEST(Client, ABrowserThatGoesAwayFailsPendingAndLaterCalls) {
  ClientOverSocket pair;
  std::thread browser([&] {
    // The command has arrived whole: the call waits for its reply.
    EXPECT_THAT(pair.command(), HasSubstr("\"method\":\"Page.enable\""));
    pair.browser.Reset();
  });
  auto pending = pair.client->Call("Page.enable");
  browser.join();
  ASSERT_FALSE(pending);
  EXPECT_TRUE(pending.error().Is(ErrConnectionClosed));
  // The client marks itself closed before it fails the waiting calls, so this call is refused
  // before anything is sent, and its error is the closing reason with the method in front.
  auto later = pair.client->Call("Page.enable");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().Text(), "Page.enable: connection closed");
}

// Sets PATH for one test and puts it back.
class ScopedPath {
 public:
  // Copies the old value before setenv runs, as the text getenv points to may not outlive a change
  // of the variable. A PATH that was unset comes back as an empty one.
  explicit ScopedPath(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(FindExecPath, TakesTheFirstCandidateInOrder) {
  TempDir dir;
  test::WriteScript(dir / "bin/google-chrome-beta", "exit 0\n");
  test::WriteScript(dir / "bin/chrome", "exit 0\n");
  {
    // PATH holds this one directory, so browsers installed elsewhere on the machine's PATH are not
    // found under their plain names. Of the two scripts, google-chrome-beta stands before chrome
    // in the candidate list and wins.
    ScopedPath path((dir / "bin").string());
    EXPECT_EQ(findExecPath(), (dir / "bin/google-chrome-beta").string());
  }
  // Chromium stands before both existing scripts in the list, so adding it changes the answer
  // although the others are still there.
  test::WriteScript(dir / "bin/chromium", "exit 0\n");
  {
    ScopedPath path((dir / "bin").string());
    EXPECT_EQ(findExecPath(), (dir / "bin/chromium").string());
  }
  ScopedPath empty((dir / "none").string());
  EXPECT_EQ(findExecPath(), "google-chrome");
}

TEST(ChromeArgs, AreTheProfileAndTheDebuggingPipe) {
  // Compares the whole list, so an added, missing or moved argument fails. The program itself is
  // not part of it: ChromeProcess::Start puts the path in front.
  EXPECT_EQ(chromeArgs("/tmp/profile"),
            (std::vector<std::string>{"--no-first-run", "--no-default-browser-check", "--user-data-dir=/tmp/profile",
                                      "--remote-debugging-pipe", "about:blank"}));
}

TEST(UserCacheDir, FollowsTheEnvironment) {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // Copied before the variable is removed. The pointer serves afterwards as a mere sign that the
  // variable was set, and the text to put back comes from this copy.
  std::string oldXdg = xdg ? xdg : "";
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/home/dev", 1);
  // With XDG_CACHE_HOME gone the cache directory is .cache under HOME, to which getUserDataDir
  // adds its own part.
  EXPECT_EQ(getUserDataDir().value_or(""), "/home/dev/.cache/plix-cli/Chrome");
  unsetenv("HOME");
  auto none = UserCacheDir();
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Text(), "neither $XDG_CACHE_HOME nor $HOME are defined");
  setenv("HOME", home.c_str(), 1);
  if (xdg) setenv("XDG_CACHE_HOME", oldXdg.c_str(), 1);
}

// A real Chrome (through the wrapper) against the fake identity provider.
class BrowserTest : public ::testing::Test {
 protected:
  // Must run before open(), which relies on the PATH set here.
  void start(FakeIdentityProvider::Config config) {
    idp_ = std::make_unique<FakeIdentityProvider>(std::move(config));
    idp_->WriteChromiumWrapper(bin_.Path());
    path_ = std::make_unique<ScopedPath>(bin_.Path().string() + ":" + std::getenv("PATH"));
  }
  std::string profile() const { return (profile_ / "Chrome").string(); }
  // An expectation in a helper cannot stop the test that called it, so a failure is recorded and
  // null returned. Callers assert on the pointer before they use it.
  std::unique_ptr<Browser> open() {
    auto browser = getContext(profile());
    EXPECT_TRUE(browser) << browser.error().Text();
    return browser ? std::move(*browser) : nullptr;
  }

  // Members are destroyed in reverse order: PATH is put back first, then the provider goes, and
  // the directories last.
  TempDir bin_;
  TempDir profile_;
  std::unique_ptr<FakeIdentityProvider> idp_;
  std::unique_ptr<ScopedPath> path_;
};

const std::string listURL = "https://account.activedirectory.windowsazure.com/responsiveapplications/list";
const std::string signInURL = "https://signin.aws.amazon.com/saml";
// One test also compares this with the address of the open tab, so it has to be spelled just as
// the browser reports it.
const std::string federatedURL =
    "https://account.activedirectory.windowsazure.com/applications/redirecttofederatedapplication.aspx"
    "?Operation=SignIn&applicationId=app-1&tenantId=tenant-1";

TEST_F(BrowserTest, CapturesTheResponseAfterRedirectsAndSignIn) {
  start({.Apps = {{"My App", "app-1", "tenant-1"}}, .ListPrefix = false, .RequireSignIn = true});
  auto browser = open();
  ASSERT_TRUE(browser);
  auto body = getResponseBody(browser->Tab(), listURL);
  ASSERT_TRUE(body.has_value()) << body.error().Text();
  EXPECT_TRUE(body->starts_with("[{\"ApplicationKey\":\"aws\"")) << *body;
  // The sign-in page came back under the same path with a query: not taken.
  auto requests = idp_->Requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "/responsiveapplications/list?step=2"), requests.end());
  EXPECT_TRUE(browser->Cancel());
  // No pause comes before this check, so Cancel has to return with the browser's processes already
  // gone.
  EXPECT_TRUE(test::ProcessesMentioning(profile()).empty());
}

TEST_F(BrowserTest, CapturesThePostedForm) {
  start({.Roles = {{"arn:aws:iam::1:role/Admin", "arn:aws:iam::1:saml-provider/AAD"}}});
  auto browser = open();
  ASSERT_TRUE(browser);
  auto form = getPostData(browser->Tab(), federatedURL, signInURL);
  ASSERT_TRUE(form.has_value()) << form.error().Text();
  // The relay state is a&b=c. It has to stay percent-encoded, since a bare & or = inside the value
  // would read as a separator of the form.
  EXPECT_TRUE(form->starts_with("RelayState=a%26b%3Dc&SAMLResponse=")) << *form;
  // The window Chrome opened is the one used: the user sees one tab.
  EXPECT_EQ(test::BrowserTabs(profile()).size(), 1u);
}

TEST_F(BrowserTest, CapturesALargePostedForm) {
  start({.Roles = {{"arn:aws:iam::1:role/Admin", "arn:aws:iam::1:saml-provider/AAD"}},
         .SessionName = std::string(300000, 'p')});
  auto browser = open();
  ASSERT_TRUE(browser);
  auto form = getPostData(browser->Tab(), federatedURL, signInURL);
  ASSERT_TRUE(form.has_value()) << form.error().Text();
  // Base64 turns 300000 bytes into 400000 characters, so a longer form has room for the whole
  // session name. The ending checked next, %3D, is an encoded = as used for base64 padding, which
  // shows that the tail arrived.
  EXPECT_GT(form->size(), 400000u);
  EXPECT_TRUE(form->ends_with("%3D")) << form->substr(form->size() - 20);
}

TEST_F(BrowserTest, ReportsAFailedNavigation) {
  start({});
  auto browser = open();
  ASSERT_TRUE(browser);
  // The top-level domain .invalid is reserved and never resolves, so the failure does not depend
  // on a real host.
  auto body = getResponseBody(browser->Tab(), "https://host.invalid/nothing");
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().Text(), "page load error net::ERR_NAME_NOT_RESOLVED");
}

TEST_F(BrowserTest, EndsTheCaptureWhenTheWindowIsClosed) {
  start({.Roles = {{"arn:aws:iam::1:role/Admin", "arn:aws:iam::1:saml-provider/AAD"}}, .NeverSignIn = true});
  auto browser = open();
  ASSERT_TRUE(browser);
  // The capture blocks the test's thread, so the user acts on another one.
  std::thread user([&] {
    // The user looks at the sign-in page, then closes the window.
    for (int i = 0; i < 200; ++i) {
      auto tabs = test::BrowserTabs(profile());
      // Closing the window before the navigation has shown up would test another moment. The wait
      // is bounded at 200 rounds of 50ms, about 10 seconds, after which the tabs are closed
      // anyway.
      if (!tabs.empty() && tabs[0].second == federatedURL) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    test::CloseBrowserTabs(profile());
  });
  auto form = getPostData(browser->Tab(), federatedURL, signInURL);
  user.join();
  ASSERT_FALSE(form.has_value());
  EXPECT_EQ(form.error().Text(), ErrBrowserClosed);
  EXPECT_TRUE(browser->Cancel());
  EXPECT_TRUE(test::ProcessesMentioning(profile()).empty());
}

// Chrome replaced by a fake that misbehaves on purpose.
class FakeChromeTest : public ::testing::Test {
 protected:
  void use(const std::string& mode) {
    test::WriteFakeChrome(bin_.Path(), mode, bin_ / "navigated");
    // A plain assignment would build the new ScopedPath first and destroy the old one afterwards,
    // whose destructor would then undo the new PATH.
    path_.reset();  // back to the original PATH before another is set
    path_ = std::make_unique<ScopedPath>(bin_.Path().string() + ":" + std::getenv("PATH"));
  }
  std::string profile() const { return (profile_ / "Chrome").string(); }

  TempDir bin_;
  TempDir profile_;
  std::unique_ptr<ScopedPath> path_;
};

const std::string fakeURL = "https://portal.test/list";

TEST_F(FakeChromeTest, EachMisbehaviourEndsTheLoginWithItsReason) {
  struct Case {
    std::string mode;
    std::chrono::milliseconds start;
    std::string startError;    // from getContext; empty when it starts
    std::string captureError;  // from the capture otherwise
  } cases[] = {
      {"exit", std::chrono::seconds(30), "chrome failed to start:\nfake chrome: starting\nfake chrome: no display\n",
       ""},
      {"silent", std::chrono::milliseconds(500), "(no answer on the DevTools pipe within 500ms)", ""},
      {"stall", std::chrono::seconds(30), "", "Page.navigate: the browser did not answer within 2s"},
      {"loadfail", std::chrono::seconds(30), "", "failed to load " + fakeURL + ": net::ERR_CONNECTION_RESET"},
      {"malformed", std::chrono::seconds(30), "",
       "DevTools protocol error: params of Network.responseReceived is not an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    use(c.mode);
    auto started = std::chrono::steady_clock::now();
    // The two-second call limit is where "within 2s" in the stall case comes from, and the 500ms
    // start limit likewise shows up in the silent case.
    auto browser = getContext(profile(), {.Start = c.start, .Call = std::chrono::seconds(2)});
    if (!c.startError.empty()) {
      ASSERT_FALSE(browser);
      EXPECT_THAT(browser.error().Text(), StartsWith("chrome failed to start:\n"));
      // A substring is enough here: the silent case lists just the note about the missing answer,
      // while the exit case lists the whole text.
      EXPECT_THAT(browser.error().Text(), HasSubstr(c.startError));
    } else {
      ASSERT_TRUE(browser) << browser.error().Text();
      auto body = getResponseBody((*browser)->Tab(), fakeURL);
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error().Text(), c.captureError);
      EXPECT_TRUE((*browser)->Cancel());
    }
    // Less than the 30 seconds most cases allow for the start, so a Chrome that exits early must
    // be noticed and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // The cases share one profile path, so a process left by one case would show up here or in the
    // next.
    EXPECT_THAT(test::ProcessesMentioning(profile()), IsEmpty());
  }
}

TEST_F(FakeChromeTest, AChromeIgnoringSigtermIsKilledAfterTheGrace) {
  use("deaf");
  // The short grace keeps the test quick, as a Chrome that ignores SIGTERM uses up all of it.
  auto browser = getContext(profile(), {.StopGrace = std::chrono::milliseconds(300)});
  ASSERT_TRUE(browser) << browser.error().Text();
  auto started = std::chrono::steady_clock::now();
  // Having to kill the browser still counts as a successful end.
  EXPECT_TRUE((*browser)->Cancel());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_THAT(test::ProcessesMentioning(profile()), IsEmpty());
}

TEST_F(FakeChromeTest, ACaptureStandsWhateverWayChromeEndsAfterwards) {
  use("crash");  // dies by SIGABRT when asked to end
  auto browser = getContext(profile());
  ASSERT_TRUE(browser) << browser.error().Text();
  auto body = getResponseBody((*browser)->Tab(), fakeURL);
  ASSERT_TRUE(body) << body.error().Text();
  EXPECT_EQ(*body, "served");
  // The abort during the shutdown is not reported as a failure, since the body was already
  // captured.
  EXPECT_TRUE((*browser)->Cancel());
}

}  // namespace
}  // namespace plix::browser
