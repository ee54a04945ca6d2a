#pragma once

// The AWS login workflow: takes what it can from the options and the saved
// profile, reads the rest from Azure AD and AWS through the browser, asks the
// user on the terminal for every choice still open, stores settings and
// credentials under the profile and prints a summary.

#include <string>
#include <vector>

#include "awsfiles/awsfiles.h"
#include "base/error.h"

namespace plix::login {

using awsfiles::Options;

/// The choice that lets the user type a value of their own.
inline constexpr const char* kOther = "*OTHER*";

/// The whole login, on a copy of options.
Status AWS(const Options& options);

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
std::string summary(const Options& options);

/// Writes the summary to standard output; the write error, if any.
Status printMessage(const Options& options);

/// Reads the duration: a signed 64-bit decimal integer.
Result<int64_t> parseInt64(const std::string& text);

}  // namespace plix::login
