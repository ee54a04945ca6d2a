/*
 * Reads a monotonic clock and converts between system_clock times and UTC text. ParseTime walks
 * the text with one position that readNumber and expect move forward, checks the ranges, then
 * applies the offset. Text left over at the end makes it fail.
 */
#include "base/clock.h"

#include <time.h>

#include <cctype>
#include <ctime>

namespace plix {
namespace {

// Reads count digits at pos into value; false when one is not a digit.
bool readNumber(std::string_view text, size_t& pos, size_t count, int& value) {
  // Checked before the loop, which then indexes without a bounds test of its own.
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t end = pos + count; pos < end; ++pos) {
    if (!std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
    value = value * 10 + (text[pos] - '0');
  }
  return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
  // Only the 'T' separator also matches in lower case.
  if (pos >= text.size() || (text[pos] != c && !(c == 'T' && text[pos] == 't'))) return false;
  ++pos;
  return true;
}

}  // namespace

long long MonotonicMillis() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole milliseconds, rounded down: 2 s and 5,500,000 ns give 2005.
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string FormatTime(std::chrono::system_clock::time_point time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

std::optional<std::chrono::system_clock::time_point> ParseTime(std::string_view text) {
  std::tm parts{};
  size_t pos = 0;
  if (!readNumber(text, pos, 4, parts.tm_year) || !expect(text, pos, '-') || !readNumber(text, pos, 2, parts.tm_mon) ||
      !expect(text, pos, '-') || !readNumber(text, pos, 2, parts.tm_mday) || !expect(text, pos, 'T') ||
      !readNumber(text, pos, 2, parts.tm_hour) || !expect(text, pos, ':') || !readNumber(text, pos, 2, parts.tm_min) ||
      !expect(text, pos, ':') || !readNumber(text, pos, 2, parts.tm_sec)) {
    return std::nullopt;
  }
  // A second of 60, a leap second, passes here, and timegm carries it into the next minute.
  if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
      parts.tm_min > 59 || parts.tm_sec > 60) {
    return std::nullopt;
  }
  if (pos < text.size() && text[pos] == '.') {
    // Remembers where the fraction's digits start, so that a point with none after it is refused.
    size_t digits = ++pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos == digits) return std::nullopt;
  }
  long offsetSeconds = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos++] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!readNumber(text, pos, 2, hours) || !expect(text, pos, ':') || !readNumber(text, pos, 2, minutes) ||
        hours > 23 || minutes > 59) {
      return std::nullopt;
    }
    // Positive when local time is ahead of UTC, hence subtracted below: 04:50:45+02:00 gives 7200
    // and so 02:50:45 UTC.
    offsetSeconds = sign * (hours * 3600L + minutes * 60L);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  // tm counts years from 1900 and months from 0, so 2026-01 becomes 126 and 0.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // The clock counts nanoseconds: a time past its range (year 2262) would
  // overflow. Nothing plix reads lasts that long; such a time reads as none.
  time_t seconds = timegm(&parts) - offsetSeconds;
  // Times before 1970 read as none too.
  if (seconds < 0 || seconds > 7'258'118'400 /* 2200-01-01 */) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

}  // namespace plix
