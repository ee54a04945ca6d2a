// The login of several roles at once: one sign-in, then one STS call per role
// with the same SAML assertion, a few at a time, each role saved under a
// profile named by a template, all in one locked rewrite of each AWS file.

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "awsclient/awsclient.h"
#include "base/platform.h"
#include "base/streams.h"
#include "base/text.h"
#include "base/yaml.h"
#include "login/login.h"
#include "login/session.h"
#include "login/workflow.h"
#include "sso/sso.h"

namespace plix::login {
namespace {

/// STS calls in flight at once: enough to make a long list quick, few enough
/// not to be throttled.
constexpr size_t kConcurrentRoles = 4;

/// The session every role accepts; asked for when a given duration is too long.
constexpr int64_t kOneHour = 3600;

/// The roles asked for, in the SAML response's order; every entry must name one.
Result<std::vector<awsclient::RoleRequest>> selectRoles(const std::vector<awsclient::RoleRequest>& offered,
                                                        const RolesOptions& wanted) {
  if (wanted.AllRoles) {
    if (offered.empty()) return Fail("the application offers no role");
    return offered;
  }
  auto matches = [](const awsclient::RoleRequest& role, const std::string& entry) {
    return role.RoleArn == entry || sso::roleNameOf(role.RoleArn) == entry;
  };
  for (const auto& entry : wanted.Roles) {
    bool found = std::any_of(offered.begin(), offered.end(), [&](const auto& role) { return matches(role, entry); });
    if (!found) return Fail("role not found: " + Quote(entry));
  }
  std::vector<awsclient::RoleRequest> selected;
  for (const auto& role : offered) {
    bool asked = std::any_of(wanted.Roles.begin(), wanted.Roles.end(),
                             [&](const std::string& entry) { return matches(role, entry); });
    if (asked) selected.push_back(role);
  }
  return selected;
}

/// Credentials for one role: with the given duration (one hour when the role
/// allows less), else with the longest the role allows.
Result<awsclient::GrantedCredentials> obtain(const awsclient::RoleRequest& role, std::optional<int64_t> duration) {
  if (!duration) return awsclient::getLongestCredentials(role);
  auto credentials = awsclient::getCredentials(role, *duration);
  if (credentials) return awsclient::GrantedCredentials{std::move(*credentials), *duration};
  if (*duration <= kOneHour || !awsclient::ExceedsMaxSessionDuration(credentials.error())) {
    return Fail(credentials.error());
  }
  PLIX_TRY(retried, awsclient::getCredentials(role, kOneHour));
  return awsclient::GrantedCredentials{std::move(retried), kOneHour};
}

/// obtain for every role, at most kConcurrentRoles at a time; each call ends
/// within the HTTP client's deadline, so the workers end too.
std::vector<Result<awsclient::GrantedCredentials>> obtainAll(const std::vector<awsclient::RoleRequest>& roles,
                                                             std::optional<int64_t> duration) {
  std::vector<std::optional<Result<awsclient::GrantedCredentials>>> outcomes(roles.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < roles.size(); i = next++) {
      // Nothing may leave a worker thread: a throw there would end the process.
      try {
        outcomes[i] = obtain(roles[i], duration);
      } catch (const std::exception& e) {
        outcomes[i] = Fail(e.what());
      }
    }
  };
  // std::thread, not std::jthread: libc++ (macOS) has no jthread yet.
  std::vector<std::thread> workers;
  try {
    for (size_t n = 0; n < std::min(kConcurrentRoles, roles.size()); ++n) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // No room for another thread: the ones started, or this one, do the rest.
  }
  if (workers.empty()) work();
  for (std::thread& worker : workers) worker.join();
  std::vector<Result<awsclient::GrantedCredentials>> results;
  for (auto& outcome : outcomes) results.push_back(std::move(*outcome));
  return results;
}

/// The account id of a role ARN ("arn:aws:iam::123456789012:role/Name").
std::string accountOf(const std::string& arn) {
  auto pieces = Split(arn, ":");
  return pieces.size() > 4 ? pieces[4] : "";
}

}  // namespace

Result<std::string> ProfileName(const std::string& profileTemplate, const std::string& roleArn,
                                const std::string& application) {
  std::string name;
  for (size_t i = 0; i < profileTemplate.size();) {
    if (profileTemplate[i] != '{') {
      name += profileTemplate[i++];
      continue;
    }
    auto close = profileTemplate.find('}', i);
    std::string placeholder = profileTemplate.substr(i, close == std::string::npos ? close : close - i + 1);
    if (placeholder == "{account}") {
      name += accountOf(roleArn);
    } else if (placeholder == "{role}") {
      name += sso::roleNameOf(roleArn);
    } else if (placeholder == "{application}") {
      name += application;
    } else {
      return Fail("--profile-template: unknown placeholder " + Quote(placeholder) +
                  " (known: {account}, {role}, {application})");
    }
    i += placeholder.size();
  }
  if (auto valid = awsfiles::CheckProfileName(name); !valid) {
    return Fail(valid.error().Wrap("--profile-template " + Quote(profileTemplate) + " for the role " + roleArn));
  }
  return name;
}

Status AWSRoles(const Options& given, const RolesOptions& wanted, OutStream& out, OutStream& err) {
  if (!given.Profile.empty() || !given.RoleArn.empty() || !given.RoleName.empty()) {
    return Fail(
        "--all-roles and --roles name the profiles by --profile-template: drop --profile, --role-arn and "
        "--role-name");
  }
  Options options = given;
  // Nothing is asked per role; json is the AWS tools' own default.
  if (options.Output.empty()) options.Output = "json";
  std::optional<int64_t> duration;
  if (!options.Duration.empty()) {
    PLIX_TRY(seconds, ParseInt64(options.Duration));
    duration = seconds;
  }
  // A template that cannot name a profile stops before the browser starts.
  PLIX_CHECK(ProfileName(wanted.ProfileTemplate, "arn:aws:iam::000000000000:role/check", "check"));
  PLIX_CHECK(fillLocations(options));
  // Opened before the browser starts: an unreachable store costs no sign-in.
  PLIX_TRY(store, openStoreIfUsed(options));
  PLIX_TRY(plix, ExecutablePath());
  PLIX_CHECK(resolveApplication(options));
  PLIX_TRY(offered, sso::getRoles(options.UserDataDir, options.ApplicationID, options.TenantID));
  PLIX_TRY(roles, selectRoles(offered, wanted));

  std::vector<awsfiles::ProfileSave> saves;
  for (const auto& role : roles) {
    PLIX_TRY(profile, ProfileName(wanted.ProfileTemplate, role.RoleArn, options.ApplicationName));
    for (size_t i = 0; i < saves.size(); ++i) {
      if (saves[i].Profile == profile) {
        return Fail("the roles " + saves[i].Settings.RoleArn + " and " + role.RoleArn + " both make the profile " +
                    Quote(profile) + ": add {account} or {role} to --profile-template");
      }
    }
    Options each = options;
    each.RoleArn = role.RoleArn;
    auto settings = settingsOf(each);
    if (store) {
      settings.Store = awsfiles::kStoreKeyring;
      settings.CredentialProcess = awsfiles::CredentialProcessCommand(plix, profile);
    }
    saves.push_back({profile, std::move(settings), {}});
  }
  // Refused before STS is asked; saveProfiles checks again under the locks.
  PLIX_CHECK(awsfiles::CheckProfilesFree(options.ConfigFile, options.CredentialsFile, saves));

  auto outcomes = obtainAll(roles, duration);
  std::vector<awsfiles::ProfileSave> granted;
  std::vector<std::string> failures;
  auto failed = YamlNode::Sequence();
  for (size_t i = 0; i < roles.size(); ++i) {
    if (!outcomes[i]) {
      failures.push_back(roles[i].RoleArn + ": " + outcomes[i].error().Text());
      failed.Items.push_back(YamlNode::Map()
                                 .Add("role", YamlNode::Text(roles[i].RoleArn))
                                 .Add("error", YamlNode::Text(outcomes[i].error().Text())));
      continue;
    }
    if (duration && outcomes[i]->DurationSeconds != *duration) {
      err.Write("The role " + roles[i].RoleArn + " allows no session of " + std::to_string(*duration) +
                " seconds: its credentials last " + std::to_string(outcomes[i]->DurationSeconds) + " seconds.\n");
    }
    auto save = saves[i];
    save.Settings.Duration = std::to_string(outcomes[i]->DurationSeconds);
    save.Credentials = outcomes[i]->Credentials;
    granted.push_back(std::move(save));
  }
  err.Flush();
  // Profiles that go back from the secret store to the file, whose items go.
  PLIX_TRY(saved, awsfiles::SavedProfiles(options.ConfigFile));
  std::vector<std::string> leaving;
  for (const auto& save : granted) {
    for (const auto& [name, settings] : saved) {
      if (!store && name == save.Profile && settings.Store == awsfiles::kStoreKeyring) leaving.push_back(name);
    }
  }
  // The secrets first: the AWS tools find nothing in the files until the config names plix.
  for (const auto& save : granted) {
    if (store) PLIX_CHECK(store->Save(save.Profile, save.Settings.RoleArn, save.Credentials));
  }
  if (!granted.empty()) PLIX_CHECK(awsfiles::saveProfiles(options.ConfigFile, options.CredentialsFile, granted));
  if (!leaving.empty()) {
    PLIX_TRY(previous, keyring::SecretStore::Open());
    for (const auto& name : leaving) PLIX_CHECK(previous.Remove(name));
  }

  auto sessionFile = SessionFile();
  auto profiles = YamlNode::Sequence();
  for (const auto& save : granted) {
    Options each = options;
    each.Profile = save.Profile;
    each.RoleArn = save.Settings.RoleArn;
    each.Duration = save.Settings.Duration;
    // As for one profile: a lost record only costs a later browser start.
    if (sessionFile) {
      (void)RecordSession(*sessionFile, recordKey(each), {recordSettings(each), save.Credentials}, false);
    }
    profiles.Items.push_back(YamlNode::Map()
                                 .Add("profile", YamlNode::Text(save.Profile))
                                 .Add("role", YamlNode::Text(save.Settings.RoleArn))
                                 .Add("expires", YamlNode::Text(FormatTime(save.Credentials.Expiration))));
  }
  auto summary = YamlNode::Map();
  summary.Add("result", YamlNode::Text(failures.empty() ? "Credentials saved"
                                                        : "Credentials saved for " + std::to_string(granted.size()) +
                                                              " of " + std::to_string(roles.size()) + " roles"));
  summary.Add("application", YamlNode::Text(options.ApplicationName));
  summary.Add("profiles", std::move(profiles));
  if (!failures.empty()) summary.Add("failed", std::move(failed));
  PLIX_CHECK(writeOut(out, EncodeYaml(summary)));
  if (failures.empty()) return {};
  return Fail("no credentials for " + std::to_string(failures.size()) + " of " + std::to_string(roles.size()) +
              " roles:\n  " + Join(failures, "\n  "));
}

}  // namespace plix::login
