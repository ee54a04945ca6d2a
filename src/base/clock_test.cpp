/*
 * Checks that ParseTime reads equivalent spellings of one instant alike and refuses malformed
 * text.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace plix {
namespace {

TEST(ParseTime, ReadsRfc3339AsAwsAndTheSessionFileWriteIt) {
  auto time = std::chrono::system_clock::from_time_t(1'767'322'245);  // 2026-01-02T02:50:45Z
  // The offsets cross midnight too: 23:20:45 on 1 January at -03:30 is 02:50:45 UTC the next day.
  for (const char* text : {"2026-01-02T02:50:45Z", "2026-01-02T02:50:45.123Z", "2026-01-02t02:50:45z",
                           "2026-01-02T04:50:45+02:00", "2026-01-01T23:20:45-03:30"}) {
    EXPECT_EQ(ParseTime(text), time) << text;
  }
  EXPECT_EQ(FormatTime(time), "2026-01-02T02:50:45Z");
  // An offset without its colon, "+0200", is refused.
  for (const char* text :
       {"", "2026-01-02", "2026-01-02T02:50:45", "2026-01-02T02:50:45Z trailing", "2026-1-2T2:50:45Z",
        "2026-13-02T02:50:45Z", "2026-01-02T02:50:45.Z", "2026-01-02T02:50:45+0200", "soon"}) {
    EXPECT_FALSE(ParseTime(text)) << text;
  }
}

}  // namespace
}  // namespace plix
