// Logging out: a profile's credentials leave every place plix keeps them (the
// secret store, the credentials file, the session record); its settings stay.

#include <algorithm>

#include "base/text.h"
#include "base/yaml.h"
#include "keyring/store.h"
#include "login/login.h"
#include "login/session.h"
#include "login/workflow.h"

namespace plix::login {
namespace {

/// The session records a profile can have: of a login to the files, of a
/// credential process, of a login to the secret store.
std::vector<std::string> recordKeys(const std::string& profile) {
  Options options;
  options.Profile = profile;
  std::vector<std::string> keys = {recordKey(options), "process " + profile};
  options.Store = awsfiles::kStoreKeyring;
  keys.push_back(recordKey(options));
  return keys;
}

}  // namespace

Status Logout(const Options& given, const LogoutOptions& logout, OutStream& out) {
  if (logout.All == !given.Profile.empty()) {
    return Fail("name the profile to log out of with --profile NAME, or every profile with --all");
  }
  Options options = given;
  if (options.ConfigFile.empty()) options.ConfigFile = awsfiles::DefaultConfigFile();
  if (options.CredentialsFile.empty()) options.CredentialsFile = awsfiles::DefaultCredentialsFile();

  // The profiles and where each keeps its credentials.
  std::vector<std::pair<std::string, bool>> profiles;
  if (logout.All) {
    PLIX_TRY(saved, awsfiles::SavedProfiles(options.ConfigFile));
    for (const auto& [name, settings] : saved) profiles.emplace_back(name, settings.Store == awsfiles::kStoreKeyring);
  } else {
    PLIX_CHECK(awsfiles::CheckProfileName(options.Profile));
    // A missing config file holds no setting: the other places may still hold credentials.
    auto section = awsfiles::getConfigSection(options.ConfigFile, awsfiles::ConfigSectionName(options.Profile));
    bool keyring = section && section->Get("plix_store") == awsfiles::kStoreKeyring;
    profiles.emplace_back(options.Profile, keyring);
  }
  bool anyKeyring = std::any_of(profiles.begin(), profiles.end(), [](const auto& entry) { return entry.second; });
  std::optional<keyring::SecretStore> store;
  if (anyKeyring) {
    PLIX_TRY(opened, keyring::SecretStore::Open());
    store = std::move(opened);
    // With --all, also the items of profiles whose settings are gone.
    if (logout.All) {
      PLIX_TRY(stored, store->Profiles());
      for (const auto& name : stored) {
        auto known =
            std::find_if(profiles.begin(), profiles.end(), [&](const auto& entry) { return entry.first == name; });
        if (known == profiles.end()) {
          profiles.emplace_back(name, true);
        } else {
          known->second = true;
        }
      }
    }
  }

  auto sessionFile = SessionFile();
  auto removed = YamlNode::Sequence();
  for (const auto& [profile, keyring] : profiles) {
    auto places = YamlNode::Sequence();
    if (keyring) {
      PLIX_TRY(fromStore, store->Remove(profile));
      if (fromStore) places.Items.push_back(YamlNode::Text("secret store"));
    }
    PLIX_TRY(fromFile, awsfiles::removeCredentials(options.CredentialsFile, profile));
    if (fromFile) places.Items.push_back(YamlNode::Text("credentials file"));
    if (sessionFile) {
      PLIX_TRY(fromRecord, awsfiles::removeSections(*sessionFile, recordKeys(profile)));
      if (fromRecord) places.Items.push_back(YamlNode::Text("session record"));
    }
    if (places.Items.empty()) continue;
    removed.Items.push_back(YamlNode::Map().Add("profile", YamlNode::Text(profile)).Add("removed", std::move(places)));
  }
  auto summary = YamlNode::Map();
  bool any = !removed.Items.empty();
  summary.Add("result", YamlNode::Text(any ? "Credentials removed" : "Nothing to remove"));
  if (any) summary.Add("profiles", std::move(removed));
  return writeOut(out, EncodeYaml(summary));
}

}  // namespace plix::login
