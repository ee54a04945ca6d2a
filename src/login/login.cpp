#include "login/login.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "awsclient/awsclient.h"
#include "base/ascii.h"
#include "base/json.h"
#include "base/platform.h"
#include "base/streams.h"
#include "base/text.h"
#include "base/yaml.h"
#include "browser/chrome.h"
#include "login/session.h"
#include "login/workflow.h"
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
  // The prompt asks for the text itself when kOther is chosen.
  return askSelect(message, choices, preselected);
}

std::string getNameFromArn(const std::string& arn) {
  size_t dash = arn.rfind('-');
  return ToLowerASCII(dash == std::string::npos ? arn : arn.substr(dash + 1));
}

std::string Summary(const Options& options) {
  auto map = YamlNode::Map();
  map.Add("result", YamlNode::Text("Credentials saved"));
  map.Add("profile", YamlNode::Text(options.Profile));
  map.Add("application", YamlNode::Text(options.ApplicationName));
  map.Add("role", YamlNode::Text(options.RoleName));
  map.Add("region", YamlNode::Text(options.Region));
  return EncodeYaml(map);
}

/// Writes text to out at once; a failed write is the run's error.
Status writeOut(OutStream& out, const std::string& text) {
  out.Write(text);
  out.Flush();
  return out.WriteStatus();
}

Status printMessage(OutStream& out, const Options& options) { return writeOut(out, Summary(options)); }

Result<int64_t> ParseInt64(const std::string& text) {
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

void CompleteFromProfile(Options& options, const awsfiles::ProfileSettings& saved) {
  std::pair<std::string*, const std::string*> fields[] = {
      {&options.TenantID, &saved.TenantID},
      {&options.ApplicationID, &saved.ApplicationID},
      {&options.ApplicationName, &saved.ApplicationName},
      {&options.RoleArn, &saved.RoleArn},
      {&options.Region, &saved.Region},
      {&options.Output, &saved.Output},
      {&options.Duration, &saved.Duration},
  };
  for (auto [field, value] : fields) {
    if (field->empty()) *field = *value;
  }
  options.SavedStore = saved.Store;
}

bool UsesKeyring(const Options& options) {
  return options.Store == awsfiles::kStoreKeyring ||
         (options.Store.empty() && options.SavedStore == awsfiles::kStoreKeyring);
}

std::string recordKey(const Options& options) {
  return UsesKeyring(options) ? "keyring " + options.Profile : filesKey(options.Profile);
}

std::string recordSettings(const Options& options) {
  if (!UsesKeyring(options)) return filesSettings(options);
  // What decides the credentials, as both the login and the credential process know it.
  return DumpJSON({options.TenantID, options.ApplicationID, options.RoleArn, options.Duration});
}

Result<std::optional<keyring::SecretStore>> openStoreIfUsed(const Options& options) {
  bool leaving = options.SavedStore == awsfiles::kStoreKeyring;
  if (!UsesKeyring(options) && !leaving) return std::optional<keyring::SecretStore>();
  PLIX_TRY(store, keyring::SecretStore::Open());
  return std::optional<keyring::SecretStore>(std::move(store));
}

Result<std::optional<awsfiles::Credentials>> storedCredentials(keyring::SecretStore& store, const Options& options,
                                                               const std::string& sessionFile,
                                                               std::chrono::seconds margin) {
  // The item first: one that plix cannot use is reported before any sign-in.
  PLIX_TRY(item, store.Find(options.Profile));
  auto record = FindSession(sessionFile, recordKey(options));
  if (!item || item->RoleArn != options.RoleArn || !record || !StillValid(*record, recordSettings(options), margin)) {
    return std::nullopt;
  }
  return std::optional<awsfiles::Credentials>(item->Credentials);
}

/// The AWS files' default locations and the default browser profile folder,
/// where no flag named others.
Status fillLocations(Options& options) {
  if (options.ConfigFile.empty()) options.ConfigFile = awsfiles::DefaultConfigFile();
  if (options.CredentialsFile.empty()) options.CredentialsFile = awsfiles::DefaultCredentialsFile();
  if (options.UserDataDir.empty()) {
    PLIX_TRY(userDataDir, browser::getUserDataDir());
    options.UserDataDir = std::move(userDataDir);
  }
  return {};
}

Status completeFromSavedProfile(Options& options) {
  if (options.Profile.empty()) return {};
  PLIX_TRY(saved, awsfiles::loadConfigFile(options.Profile));
  CompleteFromProfile(options, saved);
  return {};
}

/// Settles the application's identifiers and name, reading the portal's list
/// only when something is missing.
Status resolveApplication(Options& options) {
  if (!options.TenantID.empty() && !options.ApplicationID.empty()) {
    if (!options.ApplicationName.empty()) return {};
    PLIX_TRY(name, sso::getApplicationName(options.UserDataDir, options.TenantID, options.ApplicationID));
    options.ApplicationName = std::move(name);
    return {};
  }
  PLIX_TRY(applications, sso::getApplications(options.UserDataDir));
  if (options.ApplicationName.empty()) {
    PLIX_TRY(name, askSelect("Application:", sso::getApplicationNames(applications), ""));
    options.ApplicationName = std::move(name);
  }
  PLIX_TRY(application, sso::getApplicationByName(applications, options.ApplicationName));
  options.ApplicationID = application.applicationID;
  options.TenantID = application.tenantID;
  return {};
}

/// The role request of the chosen role, read from the application's SAML response.
Result<awsclient::RoleRequest> chooseRole(Options& options) {
  PLIX_TRY(roles, sso::getRoles(options.UserDataDir, options.ApplicationID, options.TenantID));
  if (options.RoleArn.empty()) {
    auto arns = sso::getRoleArns(roles);
    PLIX_TRY(arn,
             options.RoleName.empty() ? askSelect("Role:", arns, "") : sso::getRoleArnByName(arns, options.RoleName));
    options.RoleArn = std::move(arn);
  }
  options.RoleName = sso::roleNameOf(options.RoleArn);
  return sso::getRoleByArn(roles, options.RoleArn);
}

Result<int64_t> chooseDuration(Options& options, const awsclient::RoleRequest& role) {
  if (options.Duration.empty()) {
    PLIX_TRY(longest, awsclient::getDurationDefault(role));
    PLIX_TRY(duration, askInput("Duration (seconds):", longest));
    options.Duration = std::move(duration);
  }
  return ParseInt64(options.Duration);
}

awsfiles::ProfileSettings settingsOf(const Options& options) {
  return {.TenantID = options.TenantID,
          .ApplicationID = options.ApplicationID,
          .ApplicationName = options.ApplicationName,
          .RoleArn = options.RoleArn,
          .Region = options.Region,
          .Output = options.Output,
          .Duration = options.Duration};
}

/// The settings that decide which credentials a login obtains and where it
/// saves them, as one text for the session record.
std::string filesSettings(const Options& options) {
  return DumpJSON({options.TenantID, options.ApplicationID, options.ApplicationName, options.RoleArn, options.Duration,
                   options.Region, options.Output, options.ConfigFile, options.CredentialsFile});
}

std::string filesKey(const std::string& profile) { return "login " + profile; }

/// Without a terminal nothing can be asked: every setting must be known.
Status requireSettings(const Options& options) {
  std::vector<std::string> missing;
  if (options.ApplicationName.empty() && (options.TenantID.empty() || options.ApplicationID.empty())) {
    missing.push_back("azure_tenant_id and azure_application_id (or azure_application_name)");
  }
  if (options.RoleArn.empty() && options.RoleName.empty()) missing.push_back("aws_role_arn");
  if (options.Duration.empty()) missing.push_back("aws_duration");
  if (missing.empty()) return {};
  return Fail("profile " + Quote(options.Profile) + " lacks " + Join(missing, ", ") +
              "; save them with: plix login aws --profile " + options.Profile);
}

namespace {

Status chooseProfile(Options& options) {
  if (!options.Profile.empty()) return {};
  PLIX_TRY(profile,
           askSelectAdd("Profile:", {"default", options.RoleName, getNameFromArn(options.RoleArn), kOther}, "default"));
  options.Profile = std::move(profile);
  return {};
}

Status chooseRegion(Options& options, const awsfiles::Credentials& credentials) {
  if (!options.Region.empty()) return {};
  PLIX_TRY(current, awsclient::getSessionRegion(options.Profile));
  PLIX_TRY(regions, awsclient::getRegionNames(credentials));
  // The fixed list stands in for the real one: let the user name another region.
  if (regions.Fixed) regions.Names.push_back(kOther);
  PLIX_TRY(region, askSelectAdd("Region:", regions.Names, current));
  options.Region = std::move(region);
  return {};
}

Status chooseOutput(Options& options) {
  if (!options.Output.empty()) return {};
  PLIX_TRY(output, askSelect("Output:", {"json", "table", "text"}, "json"));
  options.Output = std::move(output);
  return {};
}

/// Saves the profile's settings and its credentials where the login keeps
/// them: the credentials file, or the secret store (with a credential_process
/// line in the config file and no keys in the credentials file). Going back
/// to the file removes the stored item.
Status saveCredentials(const Options& options, std::optional<keyring::SecretStore>& store,
                       const awsfiles::Credentials& credentials) {
  auto settings = settingsOf(options);
  if (UsesKeyring(options)) {
    PLIX_TRY(plix, ExecutablePath());
    settings.Store = awsfiles::kStoreKeyring;
    settings.CredentialProcess = awsfiles::CredentialProcessCommand(plix, options.Profile);
    // The secret first: the AWS tools find nothing in the files until the config names plix.
    PLIX_CHECK(store->Save(options.Profile, options.RoleArn, credentials));
    return awsfiles::saveProfile(options.ConfigFile, options.CredentialsFile, {options.Profile, settings, {}});
  }
  // The settings first: when the credentials cannot be written, the profile is already saved.
  PLIX_CHECK(awsfiles::saveConfigFile(options.ConfigFile, options.Profile, settings));
  PLIX_CHECK(awsfiles::saveCredentialsFile(options.CredentialsFile, options.Profile, credentials));
  if (store) PLIX_CHECK(store->Remove(options.Profile));
  return {};
}

std::string processSettings(const Options& options) {
  return DumpJSON({options.TenantID, options.ApplicationID, options.ApplicationName, options.RoleArn, options.RoleName,
                   options.Duration});
}

std::string processKey(const std::string& profile) { return "process " + profile; }

/// How long credentials printed for the AWS tools must still hold: they
/// refresh a little before the expiry and should not get stale ones.
constexpr std::chrono::minutes kProcessMargin{5};

/// How long a credential process waits for another one that is signing in.
constexpr std::chrono::minutes kProcessLoginWait{5};

/// The credentials as the AWS tools read them from a credential_process program.
std::string processOutput(const awsfiles::Credentials& credentials) {
  nlohmann::ordered_json json = {{"Version", 1},
                                 {"AccessKeyId", credentials.AccessKeyId},
                                 {"SecretAccessKey", credentials.SecretAccessKey},
                                 {"SessionToken", credentials.SessionToken},
                                 {"Expiration", FormatTime(credentials.Expiration)}};
  return DumpJSON(json) + "\n";
}

/// Credentials for the AWS tools from the secret store, renewed there (and
/// in the session record, without secrets) when they would expire soon.
Status keyringCredentialProcess(Options& options, const std::string& sessionFile, OutStream& out) {
  PLIX_TRY(store, keyring::SecretStore::Open());
  PLIX_TRY(stored, storedCredentials(store, options, sessionFile, kProcessMargin));
  if (stored) return writeOut(out, processOutput(*stored));
  if (options.TenantID.empty() || options.ApplicationID.empty()) PLIX_CHECK(resolveApplication(options));
  PLIX_TRY(role, chooseRole(options));
  PLIX_TRY(duration, chooseDuration(options, role));
  PLIX_TRY(credentials, awsclient::getCredentials(role, duration));
  PLIX_CHECK(store.Save(options.Profile, options.RoleArn, credentials));
  PLIX_CHECK(RecordSession(sessionFile, recordKey(options), {recordSettings(options), credentials}, false));
  return writeOut(out, processOutput(credentials));
}

}  // namespace

Status AWS(const Options& given, OutStream& out) { return AWSIfExpired(given, std::nullopt, out); }

Status AWSIfExpired(const Options& given, std::optional<std::string> minValid, OutStream& out) {
  std::optional<std::chrono::seconds> margin;
  if (minValid) {
    PLIX_TRY(parsed, ParseDuration(*minValid));
    margin = parsed;
  }
  Options options = given;
  PLIX_CHECK(fillLocations(options));
  PLIX_CHECK(completeFromSavedProfile(options));
  auto sessionFile = SessionFile();
  if (margin && sessionFile && !options.Profile.empty()) {
    auto record = FindSession(*sessionFile, recordKey(options));
    if (record && StillValid(*record, recordSettings(options), *margin)) {
      options.RoleName = sso::roleNameOf(options.RoleArn);
      return printMessage(out, options);
    }
  }
  PLIX_CHECK(signIn(options, sessionFile));
  return printMessage(out, options);
}

Result<awsfiles::Credentials> signIn(Options& options, const Result<std::string>& sessionFile) {
  PLIX_TRY(store, openStoreIfUsed(options));
  // An item of the profile that plix could not replace stops the login before the sign-in.
  if (store && UsesKeyring(options) && !options.Profile.empty()) PLIX_CHECK(store->Find(options.Profile));
  PLIX_CHECK(resolveApplication(options));
  PLIX_TRY(role, chooseRole(options));
  PLIX_TRY(duration, chooseDuration(options, role));
  PLIX_TRY(credentials, awsclient::getCredentials(role, duration));
  PLIX_CHECK(chooseProfile(options));
  // A name with a bracket or a line break would add a section to the files.
  PLIX_CHECK(awsfiles::CheckProfileName(options.Profile));
  PLIX_CHECK(chooseRegion(options, credentials));
  PLIX_CHECK(chooseOutput(options));
  PLIX_CHECK(saveCredentials(options, store, credentials));
  // The record only spares a later browser start; the login itself has
  // succeeded, so failing to keep it must not fail the login.
  if (sessionFile) {
    (void)RecordSession(*sessionFile, recordKey(options), {recordSettings(options), credentials}, false);
  }
  return credentials;
}

Status CredentialProcess(const Options& given, OutStream& out) {
  Options options = given;
  if (options.Profile.empty()) {
    return Fail(
        "--credential-process needs a saved profile: --profile NAME; save one with: plix login aws --profile NAME");
  }
  PLIX_CHECK(fillLocations(options));
  PLIX_CHECK(completeFromSavedProfile(options));
  PLIX_CHECK(requireSettings(options));

  PLIX_TRY(sessionFile, SessionFile());
  // The AWS tools may ask several times at once when the record has run out:
  // one process signs in while the others wait, then find its record.
  PLIX_TRY(signingIn, LockSignIn(sessionFile, kProcessLoginWait));
  if (UsesKeyring(options)) return keyringCredentialProcess(options, sessionFile, out);
  std::string settings = processSettings(options);
  auto record = FindSession(sessionFile, processKey(options.Profile));
  if (record && StillValid(*record, settings, kProcessMargin) && !record->Credentials.SecretAccessKey.empty()) {
    return writeOut(out, processOutput(record->Credentials));
  }

  // Identifiers are enough to sign in; the display name would cost a browser start.
  if (options.TenantID.empty() || options.ApplicationID.empty()) PLIX_CHECK(resolveApplication(options));
  PLIX_TRY(role, chooseRole(options));
  PLIX_TRY(duration, chooseDuration(options, role));
  PLIX_TRY(credentials, awsclient::getCredentials(role, duration));
  PLIX_CHECK(RecordSession(sessionFile, processKey(options.Profile), {settings, credentials}, true));
  return writeOut(out, processOutput(credentials));
}

}  // namespace plix::login
