#pragma once

// The value plix keeps in the operating system's secret store for one AWS
// profile: the temporary credentials as one JSON object, and the attributes
// that find the item again.

#include <map>
#include <string>
#include <string_view>

#include "awsfiles/awsfiles.h"
#include "base/error.h"

namespace plix::keyring {

/// The attribute every item of plix carries as "application".
inline constexpr const char* kApplication = "plix";

/// The secret of a profile's item: {"version":1,"access_key_id":...,
/// "secret_access_key":...,"session_token":...,"expiration":"RFC 3339"}.
std::string EncodeCredentials(const awsfiles::Credentials& credentials);

/// Reads a value written by EncodeCredentials back. Anything else (not JSON,
/// another version, a missing or empty field, a field of another type, an
/// unreadable expiry, a key plix does not write) is an error that shows
/// nothing of the value, which may hold a secret.
Result<awsfiles::Credentials> DecodeCredentials(std::string_view value);

/// The attributes of a profile's item: application, profile and role ARN.
std::map<std::string, std::string> ItemAttributes(const std::string& profile, const std::string& roleArn);

/// The label a person sees in a keyring manager: "plix: AWS profile NAME".
std::string ItemLabel(const std::string& profile);

}  // namespace plix::keyring
