#pragma once

// The operating system's secret store, where plix keeps a profile's AWS
// credentials instead of the AWS credentials file: one item per profile.
// Linux: the Secret Service (D-Bus) through libsecret, in the default
// collection. macOS: the login Keychain through the Security framework.
//
// Only the login module links this: the other commands never load GLib.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "awsfiles/awsfiles.h"
#include "base/error.h"

namespace plix::keyring {

/// A profile's item as plix wrote it.
struct StoredItem {
  std::string RoleArn;
  awsfiles::Credentials Credentials;
};

/// An open connection to the secret store.
class SecretStore {
 public:
  /// Connects and makes sure the default collection is unlocked (the desktop
  /// may ask the user). Errors say what is missing (no D-Bus session, no
  /// Secret Service, a locked collection that stayed locked) and how to keep
  /// the credentials in the AWS credentials file instead (--store file).
  static Result<SecretStore> Open();

  SecretStore(SecretStore&&) noexcept;
  SecretStore& operator=(SecretStore&&) noexcept;
  ~SecretStore();

  /// The profile's item, nothing when it has none. Errors: an item under
  /// plix's attributes that plix did not write, or one whose value is not
  /// plix's credentials (both named, and left as they are).
  Result<std::optional<StoredItem>> Find(const std::string& profile);

  /// Stores the profile's credentials, replacing plix's earlier item of the
  /// profile (of any role). Refuses, as Find does, an item plix did not
  /// write or cannot read, and changes nothing then.
  Status Save(const std::string& profile, const std::string& roleArn, const awsfiles::Credentials& credentials);

  /// Removes plix's items of the profile; true when there was one. Items
  /// that plix did not write are left alone.
  Result<bool> Remove(const std::string& profile);

  /// The profiles that have an item of plix, sorted.
  Result<std::vector<std::string>> Profiles();

 private:
  struct Connection;
  explicit SecretStore(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

/// The advice that ends every error of an unreachable store.
inline constexpr const char* kChooseFileStore =
    "; or keep the credentials in the AWS credentials file with --store file";

}  // namespace plix::keyring
