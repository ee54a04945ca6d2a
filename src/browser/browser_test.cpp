#include "browser/browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/fake_idp.h"
#include "support/run.h"

namespace plix::browser {
namespace {

using test::FakeIdentityProvider;
using test::TempDir;

// Sets PATH for one test and puts it back.
class ScopedPath {
 public:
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
    ScopedPath path((dir / "bin").string());
    EXPECT_EQ(findExecPath(), (dir / "bin/google-chrome-beta").string());
  }
  test::WriteScript(dir / "bin/chromium", "exit 0\n");
  {
    ScopedPath path((dir / "bin").string());
    EXPECT_EQ(findExecPath(), (dir / "bin/chromium").string());
  }
  ScopedPath empty((dir / "none").string());
  EXPECT_EQ(findExecPath(), "google-chrome");
}

TEST(ChromeArgs, AreTheProfileAndTheDebuggingPipe) {
  EXPECT_EQ(chromeArgs("/tmp/profile"),
            (std::vector<std::string>{"--no-first-run", "--no-default-browser-check", "--user-data-dir=/tmp/profile",
                                      "--remote-debugging-pipe", "about:blank"}));
}

TEST(UserCacheDir, FollowsTheEnvironment) {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string oldXdg = xdg ? xdg : "";
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/home/dev", 1);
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
  void start(FakeIdentityProvider::Config config) {
    idp_ = std::make_unique<FakeIdentityProvider>(std::move(config));
    idp_->WriteChromiumWrapper(bin_.Path());
    path_ = std::make_unique<ScopedPath>(bin_.Path().string() + ":" + std::getenv("PATH"));
  }
  std::string profile() const { return (profile_ / "Chrome").string(); }
  std::unique_ptr<Browser> open() {
    auto browser = getContext(profile());
    EXPECT_TRUE(browser) << browser.error().Text();
    return browser ? std::move(*browser) : nullptr;
  }

  TempDir bin_;
  TempDir profile_;
  std::unique_ptr<FakeIdentityProvider> idp_;
  std::unique_ptr<ScopedPath> path_;
};

const std::string listURL = "https://account.activedirectory.windowsazure.com/responsiveapplications/list";
const std::string signInURL = "https://signin.aws.amazon.com/saml";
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
  EXPECT_TRUE(test::ProcessesMentioning(profile()).empty());
}

TEST_F(BrowserTest, CapturesThePostedForm) {
  start({.Roles = {{"arn:aws:iam::1:role/Admin", "arn:aws:iam::1:saml-provider/AAD"}}});
  auto browser = open();
  ASSERT_TRUE(browser);
  auto form = getPostData(browser->Tab(), federatedURL, signInURL);
  ASSERT_TRUE(form.has_value()) << form.error().Text();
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
  EXPECT_GT(form->size(), 400000u);
  EXPECT_TRUE(form->ends_with("%3D")) << form->substr(form->size() - 20);
}

TEST_F(BrowserTest, ReportsAFailedNavigation) {
  start({});
  auto browser = open();
  ASSERT_TRUE(browser);
  auto body = getResponseBody(browser->Tab(), "https://host.invalid/nothing");
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().Text(), "page load error net::ERR_NAME_NOT_RESOLVED");
}

TEST_F(BrowserTest, EndsTheCaptureWhenTheWindowIsClosed) {
  start({.Roles = {{"arn:aws:iam::1:role/Admin", "arn:aws:iam::1:saml-provider/AAD"}}, .NeverSignIn = true});
  auto browser = open();
  ASSERT_TRUE(browser);
  std::thread user([&] {
    // The user looks at the sign-in page, then closes the window.
    for (int i = 0; i < 200; ++i) {
      auto tabs = test::BrowserTabs(profile());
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

}  // namespace
}  // namespace plix::browser
