#pragma once

// Clocks and times: a monotonic clock that signal handlers may read, and UTC
// times as RFC 3339 text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace plix {

/// Milliseconds on a clock that only goes forward (from an arbitrary start).
/// Async-signal-safe.
long long MonotonicMillis() noexcept;

/// A UTC time as RFC 3339 text, to the second: "2026-01-02T03:04:05Z".
std::string FormatTime(std::chrono::system_clock::time_point time);

/// An RFC 3339 time: "2026-01-02T03:04:05Z", with an optional fraction of a
/// second (dropped) and "Z" or an offset such as "+02:00"; nothing for other
/// texts.
std::optional<std::chrono::system_clock::time_point> ParseTime(std::string_view text);

}  // namespace plix
