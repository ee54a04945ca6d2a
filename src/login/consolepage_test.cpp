/*
 * Tests the page's escaping and then its whole life on a real file system: creation with private
 * modes, survival while unread, removal after a read, and refusal of a folder opened to others.
 * The second test is one sequence, in which each step relies on the state left by the one before.
 */
#include "login/consolepage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>

#include "support/env.h"
#include "support/run.h"

namespace plix::login {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ConsolePage, SendsTheBrowserOnWithoutLettingTheAddressOutOfItsPlace) {
  // The address carries an ampersand, quotes and a closing script tag, the characters that could
  // break out of an attribute or the script.
  auto html = ConsolePageHTML("https://signin.example/federation?a=1&b=\"x\"</script><b>");
  EXPECT_THAT(html,
              HasSubstr("content=\"0;url=https://signin.example/federation?a=1&amp;b=&quot;x&quot;&lt;/script&gt;"));
  EXPECT_THAT(html,
              HasSubstr("location.replace(\"https://signin.example/federation?a=1\\u0026b=\\\"x\\\"\\u003c/script"));
  EXPECT_THAT(html, Not(HasSubstr("</script><b>")));
}

TEST(ConsolePage, IsPrivateAndGoesOnceRead) {
  test::TempDir runtime;
  // Pointing the variable at a temporary folder keeps the pages out of the user's real one.
  test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
  auto page = WriteConsolePage("https://signin.example/?SigninToken=secret");
  ASSERT_TRUE(page) << page.error().Text();
  struct stat folder {
  }, file{};
  ASSERT_EQ(stat((runtime.Path() / "plix-console").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(page->c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);

  // Only pages in the folder are watched.
  EXPECT_FALSE(WatchConsolePage((runtime.Path() / "elsewhere.html").string()));
  auto watching = std::async(std::launch::async, [&] { return WatchConsolePage(*page); });
  // 300 ms spans about three polls of 100 ms, so a watcher that removed an unread page would be
  // noticed.
  EXPECT_EQ(watching.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  std::stringstream read;
  // This read stands in for the browser and moves the access time.
  read << std::ifstream(*page).rdbuf();
  EXPECT_THAT(read.str(), HasSubstr("SigninToken=secret"));
  ASSERT_EQ(watching.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(watching.get());
  EXPECT_FALSE(std::filesystem::exists(*page));

  // A folder others may enter is refused.
  ASSERT_EQ(chmod((runtime.Path() / "plix-console").c_str(), 0755), 0);
  // The folder already exists, so its changed mode is what stops the write.
  auto refused = WriteConsolePage("https://signin.example/");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Text(), HasSubstr("only they can enter"));
}

}  // namespace
}  // namespace plix::login
