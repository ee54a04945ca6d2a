#include "keyring/value.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/json.h"

namespace plix::keyring {
namespace {

constexpr int kVersion = 1;
constexpr const char* kFields[] = {"access_key_id", "secret_access_key", "session_token", "expiration"};

}  // namespace

std::string EncodeCredentials(const awsfiles::Credentials& credentials) {
  nlohmann::ordered_json json = {{"version", kVersion},
                                 {"access_key_id", credentials.AccessKeyId},
                                 {"secret_access_key", credentials.SecretAccessKey},
                                 {"session_token", credentials.SessionToken},
                                 {"expiration", FormatTime(credentials.Expiration)}};
  return DumpJSON(json);
}

Result<awsfiles::Credentials> DecodeCredentials(std::string_view value) {
  auto json = nlohmann::json::parse(value, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Fail("not a JSON object");
  auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer() || version->get<int64_t>() != kVersion) {
    return Fail("not version 1 of plix's credentials");
  }
  if (json.size() != std::size(kFields) + 1) return Fail("not the fields of plix's credentials");
  for (const char* field : kFields) {
    auto found = json.find(field);
    if (found == json.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
      return Fail(std::string("no ") + field);
    }
  }
  auto expiration = ParseTime(json["expiration"].get_ref<const std::string&>());
  if (!expiration) return Fail("an unreadable expiration");
  return awsfiles::Credentials{.AccessKeyId = json["access_key_id"],
                               .SecretAccessKey = json["secret_access_key"],
                               .SessionToken = json["session_token"],
                               .Expiration = *expiration};
}

std::map<std::string, std::string> ItemAttributes(const std::string& profile, const std::string& roleArn) {
  return {{"application", kApplication}, {"profile", profile}, {"role_arn", roleArn}};
}

std::string ItemLabel(const std::string& profile) { return "plix: AWS profile " + profile; }

}  // namespace plix::keyring
