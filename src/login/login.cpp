#include "login/login.h"

#include <cctype>
#include <cstdio>
#include <limits>

#include "awsclient/awsclient.h"
#include "base/streams.h"
#include "base/text.h"
#include "base/yaml.h"
#include "browser/chrome.h"
#include "prompt/prompt.h"
#include "sso/sso.h"

namespace plix::login {

Result<std::string> askSelect(const std::string& message, const std::vector<std::string>& choices,
                              const std::string& preselected) {
  // An empty list (no role in the SAML response, no region from AWS) leaves
  // nothing to choose: stop instead of showing an empty prompt.
  if (choices.empty()) return Fail("nothing to choose from for " + Quote(message));
  return prompt::AskOne({.Name = "answer",
                         .Prompt = prompt::Kind::Select,
                         .Message = message,
                         .Options = choices,
                         .Default = preselected});
}

Result<std::string> askInput(const std::string& message, const std::string& def) {
  return prompt::AskOne({.Name = "answer", .Prompt = prompt::Kind::Input, .Message = message, .Default = def});
}

Result<std::string> askSelectAdd(const std::string& message, const std::vector<std::string>& choices,
                                 const std::string& preselected) {
  auto answer = askSelect(message, choices, preselected);
  if (!answer || *answer != kOther) return answer;
  return askInput("OTHER " + message, "");
}

std::string getNameFromArn(const std::string& arn) {
  size_t dash = arn.rfind('-');
  std::string name = dash == std::string::npos ? arn : arn.substr(dash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string summary(const Options& options) {
  auto map = YamlNode::Map();
  map.Add("result", YamlNode::Text("Credentials saved"));
  map.Add("profile", YamlNode::Text(options.Profile));
  map.Add("application", YamlNode::Text(options.ApplicationName));
  map.Add("role", YamlNode::Text(options.RoleName));
  map.Add("region", YamlNode::Text(options.Region));
  return EncodeYaml(map);
}

Status printMessage(const Options& options) {
  auto out = SystemStreams().Out;
  out->Write(summary(options));
  out->Flush();
  return out->WriteStatus();
}

Result<int64_t> parseInt64(const std::string& text) {
  auto fail = [&](const char* why) { return Fail("invalid duration " + Quote(text) + ": " + why); };
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return fail("not a whole number of seconds");
  // Accumulate as a negative number: its range holds the smallest int64.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return fail("not a whole number of seconds");
    int digit = text[i] - '0';
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return fail("out of range");
    value = value * 10 - digit;
  }
  if (!negative && value == std::numeric_limits<int64_t>::min()) return fail("out of range");
  return negative ? value : -value;
}

Status AWS(const Options& given) {
  Options options = given;

  if (options.ConfigFile.empty()) options.ConfigFile = awsfiles::DefaultConfigFile();
  if (options.CredentialsFile.empty()) options.CredentialsFile = awsfiles::DefaultCredentialsFile();
  if (options.UserDataDir.empty()) {
    auto userDataDir = browser::getUserDataDir();
    if (!userDataDir) return Fail(userDataDir.error());
    options.UserDataDir = std::move(*userDataDir);
  }

  auto loaded = awsfiles::loadConfigFile(options);
  if (!loaded) return Fail(loaded.error());
  options = std::move(*loaded);

  if (options.TenantID.empty() || options.ApplicationID.empty()) {
    auto applications = sso::getApplications(options);
    if (!applications) return Fail(applications.error());
    if (options.ApplicationName.empty()) {
      auto name = askSelect("Application:", sso::getApplicationNames(*applications), "");
      if (!name) return Fail(name.error());
      options.ApplicationName = *name;
    }
    auto application = sso::getApplicationByName(*applications, options.ApplicationName);
    if (!application) return Fail(application.error());
    options.ApplicationID = application->applicationID;
    options.TenantID = application->tenantID;
  } else if (options.ApplicationName.empty()) {
    auto name = sso::getApplicationName(options);
    if (!name) return Fail(name.error());
    options.ApplicationName = *name;
  }

  auto roles = sso::getRoles(options);
  if (!roles) return Fail(roles.error());

  if (options.RoleArn.empty()) {
    auto arns = sso::getRoleArns(*roles);
    auto arn = options.RoleName.empty() ? askSelect("Role:", arns, "") : sso::getRoleArnByName(arns, options.RoleName);
    if (!arn) return Fail(arn.error());
    options.RoleArn = *arn;
  }
  options.RoleName = sso::roleNameOf(options.RoleArn);

  auto role = sso::getRoleByArn(*roles, options.RoleArn);
  if (!role) return Fail(role.error());

  if (options.Duration.empty()) {
    auto longest = awsclient::getDurationDefault(*role);
    if (!longest) return Fail(longest.error());
    auto duration = askInput("Duration (seconds):", *longest);
    if (!duration) return Fail(duration.error());
    options.Duration = *duration;
  }
  auto duration = parseInt64(options.Duration);
  if (!duration) return Fail(duration.error());

  auto credentials = awsclient::getCredentials(*role, *duration);
  if (!credentials) return Fail(credentials.error());

  if (options.Profile.empty()) {
    auto profile =
        askSelectAdd("Profile:", {"default", options.RoleName, getNameFromArn(options.RoleArn), kOther}, "default");
    if (!profile) return Fail(profile.error());
    options.Profile = *profile;
  }

  if (options.Region.empty()) {
    auto current = awsclient::getSessionRegion(options.Profile);
    if (!current) return Fail(current.error());
    auto regions = awsclient::getRegionNames(*credentials);
    if (!regions) return Fail(regions.error());
    auto region = askSelectAdd("Region:", *regions, *current);
    if (!region) return Fail(region.error());
    options.Region = *region;
  }

  if (options.Output.empty()) {
    auto output = askSelect("Output:", {"json", "table", "text"}, "json");
    if (!output) return Fail(output.error());
    options.Output = *output;
  }

  if (auto saved = awsfiles::saveConfigFile(options); !saved) return Fail(saved.error());
  if (auto saved = awsfiles::saveCredentialsFile(options, *credentials); !saved) return Fail(saved.error());
  return printMessage(options);
}

}  // namespace plix::login
