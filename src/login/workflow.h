#pragma once

// The steps of the login that its variants share: the single-profile login,
// the login of several roles at once, and the commands that use a saved
// profile's credentials (console, exec).

#include <optional>
#include <string>

#include "awsfiles/awsfiles.h"
#include "base/error.h"
#include "base/streams.h"
#include "keyring/store.h"
#include "login/options.h"

namespace plix::login {

/// The AWS files' default locations and the default browser profile folder,
/// where no flag named others.
Status fillLocations(Options& options);

/// Completes options from the profile saved under options.Profile, if any is named.
Status completeFromSavedProfile(Options& options);

/// Settles the application's identifiers and name, reading the portal's list
/// only when something is missing (and asking when the name is open).
Status resolveApplication(Options& options);

/// The settings a login saves for the profile.
awsfiles::ProfileSettings settingsOf(const Options& options);

/// The settings that decide which credentials a login obtains and where it
/// saves them, as one text for the session record.
std::string filesSettings(const Options& options);

/// The session record's key of a profile whose credentials are in the files.
std::string filesKey(const std::string& profile);

/// Whether the login keeps the profile's credentials in the secret store.
bool UsesKeyring(const Options& options);

/// The session record's key and settings of the profile: for the secret
/// store those of the credential process too, which renews the same item.
std::string recordKey(const Options& options);
std::string recordSettings(const Options& options);

/// The secret store, opened when the login reads or writes it: to keep the
/// credentials there, or to remove them when the profile goes back to the
/// file. Opened before the browser starts, so that an unreachable store
/// costs no sign-in.
Result<std::optional<keyring::SecretStore>> openStoreIfUsed(const Options& options);

/// Without a terminal nothing can be asked: every setting must be known.
/// Error: "profile "P" lacks ...; save them with: plix login aws --profile P".
Status requireSettings(const Options& options);

/// Steps 3 to 15 of the login: signs in, asks for what is open, saves the
/// profile and records the session (when sessionFile is known). Prints nothing.
Result<awsfiles::Credentials> signIn(Options& options, const Result<std::string>& sessionFile);

/// The profile's credentials from the secret store while the session record
/// says they hold for margin more (and the item is of the profile's role);
/// nothing otherwise.
Result<std::optional<awsfiles::Credentials>> storedCredentials(keyring::SecretStore& store, const Options& options,
                                                               const std::string& sessionFile,
                                                               std::chrono::seconds margin);

/// Writes text to out at once; a failed write is the run's error.
Status writeOut(OutStream& out, const std::string& text);

}  // namespace plix::login
