#pragma once

// What the login remembers of the sessions it obtained, in a small file of its
// own beside the browser profile folder: per profile, when the credentials
// expire and which settings obtained them. Only the login reads it; a lost or
// broken file only means that the next login starts the browser.
//
// Logins that write the AWS files record no secret: the credentials are in
// the credentials file. Runs as a credential_process write no AWS file, so
// their record keeps the credentials themselves; the file is owner-only.

#include <chrono>
#include <optional>
#include <string>

#include "awsfiles/awsfiles.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/filelock.h"

namespace plix::login {

/// Mode of a newly created session file: owner only.
constexpr mode_t kSessionFileMode = 0600;

/// One profile's record.
struct SessionRecord {
  /// The settings that obtained the credentials, as one text; a record is
  /// reused only for the same settings.
  std::string Settings;
  /// The credentials. Only Expiration is set unless the record keeps them.
  awsfiles::Credentials Credentials;
};

/// The session file: plix-cli/sessions in the per-user cache folder.
Result<std::string> SessionFile();

/// The record stored under key, when the file holds one that can be read.
std::optional<SessionRecord> FindSession(const std::string& path, const std::string& key);

/// Stores record under key; the secrets only when keepSecrets is set.
Status RecordSession(const std::string& path, const std::string& key, const SessionRecord& record, bool keepSecrets);

/// Held while one process signs in for the records of path, so that others
/// asking at the same time wait for its record instead of starting a browser
/// of their own on the same profile. Creates the session file's folder.
Result<FileLock> LockSignIn(const std::string& path, std::chrono::milliseconds timeout);

/// True when the record's settings are settings and its credentials stay
/// valid until at least now + margin.
bool StillValid(const SessionRecord& record, const std::string& settings, std::chrono::seconds margin);

/// A duration such as "90s", "15m", "1h" or "1h30m".
Result<std::chrono::seconds> ParseDuration(const std::string& text);

}  // namespace plix::login
