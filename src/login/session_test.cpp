/*
 * Checks what decides whether saved credentials are reused: the UTC text form of times, the
 * parsing of durations and the records of the session file. The session file test works in a
 * temporary folder of its own and runs as one sequence, so its later steps build on the records
 * and the file mode that earlier steps left.
 */
#include "login/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/text.h"
#include "support/run.h"

namespace plix::login {
namespace {

using namespace std::chrono_literals;

TEST(SessionTime, RoundTripsInUtc) {
  auto time = std::chrono::system_clock::from_time_t(1'767'322'245);
  EXPECT_EQ(FormatTime(time), "2026-01-02T02:50:45Z");
  EXPECT_EQ(ParseTime("2026-01-02T02:50:45Z"), time);
  for (const char* text : {"", "2026-01-02", "2026-01-02T02:50:45Z trailing", "soon"}) {
    EXPECT_FALSE(ParseTime(text)) << text;
  }
}

TEST(ParseDuration, ReadsUnitsAndRefusesTheRest) {
  EXPECT_EQ(*ParseDuration("15m"), 900s);
  EXPECT_EQ(*ParseDuration("1h30m"), 5400s);
  EXPECT_EQ(*ParseDuration("0s"), 0s);
  // The largest duration taken: a billion hours is 3.6e12 seconds, and the same with one second
  // more is refused below.
  EXPECT_EQ(*ParseDuration("1000000000h"), 3'600'000'000'000s);
  // Pieces add up without overflowing: past a billion hours is refused.
  std::string many;
  // Each piece is about 3.6e13 seconds, so 300,000 of them come to about 1.08e19, past the 9.2e18
  // that a signed 64-bit count can hold.
  for (int i = 0; i < 300'000; ++i) many += "9999999999h";
  for (const std::string& text :
       {std::string(""), std::string("10"), std::string("m"), std::string("1d"), std::string("-5m"), std::string("1h "),
        std::string("99999999999h"), std::string("1000000000h1s"), many}) {
    auto parsed = ParseDuration(text);
    // Shows only the first 20 characters, as the last text is 3.3 million characters long.
    ASSERT_FALSE(parsed) << text.substr(0, 20);
    EXPECT_EQ(parsed.error().Text(), "invalid duration " + Quote(text) + ": expected a number with a unit (s, m, h)");
  }
}

TEST(Session, RecordsSecretsOnlyWhenAskedAndOwnerOnly) {
  test::TempDir dir;
  auto path = (dir / "cache/plix-cli/sessions").string();
  auto expiry = std::chrono::system_clock::now() + 1h;
  SessionRecord record{"[\"a\"]", {"ASIAKEY", "secret-key", "session-token", expiry}};
  ASSERT_TRUE(RecordSession(path, "process dev", record, true));
  ASSERT_TRUE(RecordSession(path, "login dev", record, false));

  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto kept = FindSession(path, "process dev");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Credentials.SecretAccessKey, "secret-key");
  EXPECT_EQ(kept->Credentials.SessionToken, "session-token");
  EXPECT_TRUE(StillValid(*kept, "[\"a\"]", 5min));
  EXPECT_FALSE(StillValid(*kept, "[\"b\"]", 5min));  // other settings
  EXPECT_FALSE(StillValid(*kept, "[\"a\"]", 2h));    // too short

  auto plain = FindSession(path, "login dev");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Credentials.SecretAccessKey, "");
  EXPECT_TRUE(StillValid(*plain, "[\"a\"]", 10min));

  // Secrets never go into a file that others may read.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(RecordSession(path, "process dev", record, true));
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A record that drops its secrets leaves none behind.
  ASSERT_TRUE(RecordSession(path, "process dev", record, false));
  // Searches the raw text of the whole file, so the secret must be gone from every record, not
  // just from the one looked up.
  EXPECT_EQ(dir.Read("cache/plix-cli/sessions").find("secret-key"), std::string::npos);

  // An unknown key, a missing file and a header without its closing bracket each give an empty
  // result.
  EXPECT_FALSE(FindSession(path, "login other"));
  EXPECT_FALSE(FindSession((dir / "missing").string(), "login dev"));
  dir.Write("broken", "[login dev\n");
  EXPECT_FALSE(FindSession((dir / "broken").string(), "login dev"));
}

}  // namespace
}  // namespace plix::login
