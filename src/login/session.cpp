/*
 * Keeps login records as sections of one file in the user's cache folder. RecordSession writes
 * expiry, settings and, if wanted, the secrets; FindSession reads them back, and StillValid holds
 * the record against the current settings and a margin, which ParseDuration can read from text
 * such as "10m".
 */
#include "login/session.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"

namespace plix::login {

Result<std::string> SessionFile() {
  PLIX_TRY(cache, UserCacheDir());
  return cache + "/plix-cli/sessions";
}

std::optional<SessionRecord> FindSession(const std::string& path, const std::string& key) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  auto section = awsfiles::getConfigSection(path, key);
  if (!section) return std::nullopt;
  // Without a readable expiry the record counts as absent. One saved without secrets is still
  // returned, with empty keys, so a caller that needs the keys must look at them.
  auto expiration = ParseTime(section->Get("expiration"));
  if (!expiration) return std::nullopt;
  SessionRecord record;
  record.Settings = section->Get("settings");
  record.Credentials = {.AccessKeyId = section->Get("aws_access_key_id"),
                        .SecretAccessKey = section->Get("aws_secret_access_key"),
                        .SessionToken = section->Get("aws_session_token"),
                        .Expiration = *expiration};
  return record;
}

Status RecordSession(const std::string& path, const std::string& key, const SessionRecord& record, bool keepSecrets) {
  const auto& credentials = record.Credentials;
  auto secret = [&](const std::string& value) { return keepSecrets ? value : std::string(); };
  // Written empty rather than left out, so that no earlier secret stays behind.
  awsfiles::Values values{
      {"expiration", FormatTime(credentials.Expiration)},
      {"settings", record.Settings},
      {"aws_access_key_id", secret(credentials.AccessKeyId)},
      {"aws_secret_access_key", secret(credentials.SecretAccessKey)},
      {"aws_session_token", secret(credentials.SessionToken)},
  };
  // The rewrite keeps the file's mode: make sure secrets never land in a
  // file that others may read.
  if (keepSecrets && chmod(path.c_str(), kSessionFileMode) != 0 && errno != ENOENT) {
    return Fail("chmod " + path + ": " + std::strerror(errno));
  }
  // A missing file was let through above: the mode passed here is for that first save.
  return awsfiles::saveConfigSection(path, key, values, kSessionFileMode);
}

Result<FileLock> LockSignIn(const std::string& path, std::chrono::milliseconds timeout) {
  // The folder must exist before the lock file can be created in it.
  PLIX_CHECK(CreateFolders(std::filesystem::path(path).parent_path().string()));
  return FileLock::Acquire(path + ".login", timeout);
}

// Settings must match exactly, however long the credentials still last. With a margin of 10
// minutes at 12:00, an expiry of 12:10 passes and 12:09 does not.
bool StillValid(const SessionRecord& record, const std::string& settings, std::chrono::seconds margin) {
  return record.Settings == settings && record.Credentials.Expiration >= std::chrono::system_clock::now() + margin;
}

constexpr int64_t kMaxDurationHours = 1'000'000'000;

// Pieces add up, in any order: "1h30m" is 3600 + 1800 = 5400 seconds. Signs, blanks and fractions
// are refused.
Result<std::chrono::seconds> ParseDuration(const std::string& text) {
  auto fail = [&] { return Fail("invalid duration " + Quote(text) + ": expected a number with a unit (s, m, h)"); };
  if (text.empty()) return fail();
  int64_t total = 0;
  size_t i = 0;
  while (i < text.size()) {
    int64_t number = 0;
    size_t start = i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      // Checked before the multiplication, so number stays below about ten billion and its product
      // with 3600 fits an int64_t.
      if (number > 1'000'000'000) return fail();
      number = number * 10 + (text[i] - '0');
    }
    // Either no digit stood here, or the text ended without a unit, as in "90".
    if (i == start || i == text.size()) return fail();
    switch (text[i++]) {
      case 'h':
        total += number * 3600;
        break;
      case 'm':
        total += number * 60;
        break;
      case 's':
        total += number;
        break;
      default:
        return fail();
    }
    // A billion hours, far above any session, keeps the sum from overflowing
    // however many pieces follow.
    if (total > kMaxDurationHours * 3600) return fail();
  }
  return std::chrono::seconds(total);
}

}  // namespace plix::login
