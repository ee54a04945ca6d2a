/*
 * Writes a shell script that launches the fake browser, and polls the file system for files that
 * other processes create.
 */
#include "support/fake_chrome.h"

#include <thread>

#include "support/run.h"

namespace plix::test {

void WriteFakeChrome(const std::filesystem::path& dir, const std::string& mode, const std::filesystem::path& marker) {
  // exec replaces the shell, so the process id and signals the caller uses belong to the fake
  // itself.
  WriteScript(dir / "chromium", "#!/bin/sh\nexec '" + std::string(PLIX_FAKE_CHROME) + "' " + mode + " '" +
                                    marker.string() + "' \"$@\"\n");
}

bool WaitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace plix::test
