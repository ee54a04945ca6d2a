#pragma once

// The AWS login workflow: takes what it can from the options and the saved
// profile, reads the rest from Azure AD and AWS through the browser, asks the
// user on the terminal for every choice still open, stores settings and
// credentials under the profile and prints a summary.

#include <optional>
#include <string>
#include <vector>

#include "awsfiles/awsfiles.h"
#include "base/error.h"
#include "base/streams.h"
#include "login/options.h"
#include "prompt/prompt.h"

namespace plix::login {

/// The choice that lets the user type a value of their own.
inline constexpr const char* kOther = prompt::kOther;

/// The whole login, on a copy of options; the summary goes to out.
Status AWS(const Options& options, OutStream& out);

/// The login, unless the profile's recorded credentials were obtained with
/// the same settings and stay valid for at least minValid (a duration such as
/// "10m"): then only the summary is printed. Without minValid, AWS.
Status AWSIfExpired(const Options& options, std::optional<std::string> minValid, OutStream& out);

/// Prints to out the profile's credentials as JSON for the AWS tools'
/// credential_process, never asking anything: the recorded ones while they
/// hold for five more minutes, else new ones from a login that writes no AWS
/// file.
Status CredentialProcess(const Options& options, OutStream& out);

/// Signs in once and saves a profile for every role asked for (see
/// RolesOptions), a few STS calls at a time. A role that fails does not stop
/// the others: they are saved, and the failures make the error. The summary
/// goes to out, notes on single roles to err.
Status AWSRoles(const Options& options, const RolesOptions& roles, OutStream& out, OutStream& err);

/// The profile name the template makes for a role; an error when a
/// placeholder is unknown or the name is not a valid profile name.
Result<std::string> ProfileName(const std::string& profileTemplate, const std::string& roleArn,
                                const std::string& application);

/// Opens (or prints to out) the AWS console's sign-in address for the profile's role.
Status Console(const Options& options, const SessionUseOptions& use, OutStream& out);

/// Removes the credentials of the profile options.Profile (of every profile a
/// login saved, with logout.All) from the secret store, the credentials file
/// and the session record; their settings stay. A summary goes to out;
/// nothing to remove is no error.
Status Logout(const Options& options, const LogoutOptions& logout, OutStream& out);

/// Replaces this process with use.Command, its environment carrying the
/// profile's credentials and region.
Status Exec(const Options& options, const SessionUseOptions& use);

/// inherited without AWS_PROFILE and AWS_DEFAULT_PROFILE, with the AWS
/// tools' credential and region variables set from credentials and region.
std::vector<std::string> ExecEnvironment(std::vector<std::string> inherited, const awsfiles::Credentials& credentials,
                                         const std::string& region);

/// Fills the empty fields of options that the saved profile holds.
void CompleteFromProfile(Options& options, const awsfiles::ProfileSettings& saved);

/// A choice among choices with preselected highlighted (the first when it is
/// not among them). No choices is an error.
Result<std::string> askSelect(const std::string& message, const std::vector<std::string>& choices,
                              const std::string& preselected);

/// A one-line text input; an empty answer takes def.
Result<std::string> askInput(const std::string& message, const std::string& def);

/// A choice; choosing kOther asks for a text ("OTHER " + message) instead.
Result<std::string> askSelectAdd(const std::string& message, const std::vector<std::string>& choices,
                                 const std::string& preselected);

/// The text after the last "-" of the ARN, in lower case (the whole ARN when
/// it has no "-").
std::string getNameFromArn(const std::string& arn);

/// The summary: a YAML mapping of result, profile, application, role and region.
std::string Summary(const Options& options);

/// Writes the summary to out; the write error, if any.
Status printMessage(OutStream& out, const Options& options);

/// Reads the duration: a signed 64-bit decimal integer.
Result<int64_t> ParseInt64(const std::string& text);

}  // namespace plix::login
