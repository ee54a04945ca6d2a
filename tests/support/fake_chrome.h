#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace plix::test {

/// Writes an executable "chromium" into dir that runs the fake Chrome in
/// mode (see tests/fake_chrome/fake_chrome.cpp). The fake creates marker once
/// the navigation was asked for.
void WriteFakeChrome(const std::filesystem::path& dir, const std::string& mode, const std::filesystem::path& marker);

/// Waits up to timeout for path to exist.
bool WaitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace plix::test
