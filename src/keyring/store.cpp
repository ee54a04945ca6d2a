#include "keyring/store.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "base/text.h"
#include "keyring/value.h"

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>
#else
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace plix::keyring {
namespace {

Error unreadable(const std::string& profile, const Error& why) {
  return Error("the secret store's item of profile " + Quote(profile) + " does not hold plix's credentials (" +
               why.Text() + "); it was left as it is: remove it with plix login aws logout --profile " + profile);
}

Error foreign(const std::string& profile, const std::string& label) {
  return Error("the secret store holds an item " + Quote(label) + " for profile " + Quote(profile) +
               " that plix did not write; it was left as it is: remove it or choose another profile name");
}

}  // namespace

#ifndef __APPLE__

namespace {

/// The schema of plix's items; libsecret records its name in each item, which
/// tells plix's items from others under the same attributes.
const SecretSchema* schema() {
  static const SecretSchema* kSchema = [] {
    auto* made = new SecretSchema{};
    made->name = "dev.plix.AWSCredentials";
    made->flags = SECRET_SCHEMA_NONE;
    const char* names[] = {"application", "profile", "role_arn"};
    for (size_t i = 0; i < std::size(names); ++i) made->attributes[i] = {names[i], SECRET_SCHEMA_ATTRIBUTE_STRING};
    return made;
  }();
  return kSchema;
}

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

struct HashUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashPtr = std::unique_ptr<GHashTable, HashUnref>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

/// A list of items found, each released with the list.
struct ItemList {
  GList* List = nullptr;

  explicit ItemList(GList* list) : List(list) {}
  ItemList(ItemList&& other) noexcept : List(std::exchange(other.List, nullptr)) {}
  ItemList& operator=(ItemList&&) = delete;
  ~ItemList() { g_list_free_full(List, g_object_unref); }
};

/// How long the store may take for one request, a prompt to unlock it
/// included (the user types a password there).
constexpr std::chrono::minutes kRequestDeadline{2};

/// Cancels the requests made with Cancellable() once the deadline passes:
/// libsecret's calls wait for prompts without a limit of their own.
class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()) {
    watcher_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!done_.wait_for(lock, kRequestDeadline, [this] { return finished_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  GCancellable* Cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread watcher_;
};

std::string messageOf(const GErrorPtr& error) {
  if (!error) return "no reason given";
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return "no answer within " + std::to_string(kRequestDeadline.count()) + " minutes";
  }
  return error->message;
}

Error storeError(const std::string& what, const GErrorPtr& error) {
  return Error("the secret store " + what + ": " + messageOf(error));
}

HashPtr attributeTable(const std::map<std::string, std::string>& attributes) {
  HashPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  for (const auto& [name, value] : attributes) {
    g_hash_table_insert(table.get(), g_strdup(name.c_str()), g_strdup(value.c_str()));
  }
  return table;
}

std::string attributeOf(SecretItem* item, const char* name) {
  HashPtr attributes(secret_item_get_attributes(item));
  if (!attributes) return {};
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes.get(), name));
  return value ? value : "";
}

bool writtenByPlix(SecretItem* item) {
  std::unique_ptr<gchar, GFree> name(secret_item_get_schema_name(item));
  return name && std::strcmp(name.get(), schema()->name) == 0;
}

std::string labelOf(SecretItem* item) {
  std::unique_ptr<gchar, GFree> label(secret_item_get_label(item));
  return label ? label.get() : "";
}

/// One of plix's items as found, with its value read or the reason it could not be.
struct Found {
  SecretItem* Item;
  std::string RoleArn;
  Result<awsfiles::Credentials> Credentials;
};

}  // namespace

struct SecretStore::Connection {
  GObjectPtr<SecretService> Service;

  ~Connection() {
    Service.reset();
    // The service object is shared by the process: let it go with the last user.
    secret_service_disconnect();
  }

  /// Items under application plix and these attributes, unlocked and with
  /// their secrets, whoever wrote them.
  Result<ItemList> Search(std::map<std::string, std::string> attributes) {
    attributes["application"] = kApplication;
    auto table = attributeTable(attributes);
    Deadline deadline;
    GError* raw = nullptr;
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    ItemList items{
        secret_service_search_sync(Service.get(), nullptr, table.get(), flags, deadline.Cancellable(), &raw)};
    GErrorPtr error(raw);
    if (error) return Fail(storeError("could not be searched", error));
    for (GList* at = items.List; at; at = at->next) {
      if (secret_item_get_locked(static_cast<SecretItem*>(at->data))) {
        return Fail(Error("the secret store holds the item " + Quote(labelOf(static_cast<SecretItem*>(at->data))) +
                          " in a locked collection that was not unlocked" + kChooseFileStore));
      }
    }
    return items;
  }

  /// plix's items of the profile; an item of another program under the same
  /// attributes is an error.
  Result<std::vector<Found>> Ours(const std::string& profile, const ItemList& items) {
    std::vector<Found> found;
    for (GList* at = items.List; at; at = at->next) {
      auto* item = static_cast<SecretItem*>(at->data);
      if (!writtenByPlix(item)) return Fail(foreign(profile, labelOf(item)));
      std::unique_ptr<SecretValue, ValueUnref> secret(secret_item_get_secret(item));
      Result<awsfiles::Credentials> credentials = Fail("no secret");
      if (secret) {
        gsize size = 0;
        const gchar* data = secret_value_get(secret.get(), &size);
        credentials = DecodeCredentials(std::string_view(data, size));
      }
      found.push_back({item, attributeOf(item, "role_arn"), std::move(credentials)});
    }
    return found;
  }

  Status Delete(SecretItem* item) {
    Deadline deadline;
    GError* raw = nullptr;
    secret_item_delete_sync(item, deadline.Cancellable(), &raw);
    GErrorPtr error(raw);
    if (error) return Fail(storeError("could not remove " + Quote(labelOf(item)), error));
    return {};
  }
};

Result<SecretStore> SecretStore::Open() {
  auto connection = std::make_unique<Connection>();
  Deadline deadline;
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.Cancellable(), &raw));
  GErrorPtr error(raw);
  if (!bus) return Fail(storeError("cannot be reached: no D-Bus session bus", error).Text() + kChooseFileStore);
  connection->Service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.Cancellable(), &raw));
  error.reset(raw);
  if (!connection->Service) {
    return Fail(storeError("cannot be reached: no Secret Service on the D-Bus session bus", error).Text() +
                kChooseFileStore);
  }
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      connection->Service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.Cancellable(), &raw));
  error.reset(raw);
  if (error) return Fail(storeError("has no readable default collection", error).Text() + kChooseFileStore);
  if (!collection) {
    return Fail(std::string("the secret store has no default collection: create one in the desktop's keyring manager") +
                kChooseFileStore);
  }
  if (secret_collection_get_locked(collection.get())) {
    GList objects{collection.get(), nullptr, nullptr};
    GList* unlocked = nullptr;
    secret_service_unlock_sync(connection->Service.get(), &objects, deadline.Cancellable(), &unlocked, &raw);
    error.reset(raw);
    guint count = g_list_length(unlocked);
    g_list_free_full(unlocked, g_object_unref);
    if (error || count == 0) {
      std::string why = error ? ": " + messageOf(error) : "";
      return Fail("the secret store's default collection is locked and was not unlocked" + why +
                  "; unlock it in the desktop's keyring manager" + kChooseFileStore);
    }
  }
  return SecretStore(std::move(connection));
}

Result<std::optional<StoredItem>> SecretStore::Find(const std::string& profile) {
  PLIX_TRY(items, connection_->Search({{"profile", profile}}));
  PLIX_TRY(found, connection_->Ours(profile, items));
  if (found.empty()) return std::optional<StoredItem>();
  if (!found.front().Credentials) return Fail(unreadable(profile, found.front().Credentials.error()));
  return std::optional<StoredItem>(StoredItem{found.front().RoleArn, *found.front().Credentials});
}

Status SecretStore::Save(const std::string& profile, const std::string& roleArn,
                         const awsfiles::Credentials& credentials) {
  PLIX_TRY(items, connection_->Search({{"profile", profile}}));
  PLIX_TRY(found, connection_->Ours(profile, items));
  for (const auto& item : found) {
    if (!item.Credentials) return Fail(unreadable(profile, item.Credentials.error()));
  }
  auto attributes = attributeTable(ItemAttributes(profile, roleArn));
  std::string value = EncodeCredentials(credentials);
  std::unique_ptr<SecretValue, ValueUnref> secret(
      secret_value_new(value.data(), static_cast<gssize>(value.size()), "application/json"));
  Deadline deadline;
  GError* raw = nullptr;
  // An item with the same attributes (the same role) is replaced in place.
  secret_service_store_sync(connection_->Service.get(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                            ItemLabel(profile).c_str(), secret.get(), deadline.Cancellable(), &raw);
  GErrorPtr error(raw);
  if (error)
    return Fail(storeError("could not keep the credentials of profile " + Quote(profile), error).Text() +
                kChooseFileStore);
  for (const auto& item : found) {
    if (item.RoleArn != roleArn) PLIX_CHECK(connection_->Delete(item.Item));
  }
  return {};
}

Result<bool> SecretStore::Remove(const std::string& profile) {
  PLIX_TRY(items, connection_->Search({{"profile", profile}}));
  bool removed = false;
  for (GList* at = items.List; at; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    if (!writtenByPlix(item)) continue;
    PLIX_CHECK(connection_->Delete(item));
    removed = true;
  }
  return removed;
}

Result<std::vector<std::string>> SecretStore::Profiles() {
  PLIX_TRY(items, connection_->Search({}));
  std::set<std::string> profiles;
  for (GList* at = items.List; at; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    if (writtenByPlix(item)) profiles.insert(attributeOf(item, "profile"));
  }
  return std::vector<std::string>(profiles.begin(), profiles.end());
}

#else  // __APPLE__

namespace {

/// The service name of plix's Keychain items; the account is the profile.
constexpr const char* kService = "plix";
/// The creator code of plix's items, which tells them from others under the same service.
constexpr FourCharCode kCreator = 'plix';

struct CFRelease_ {
  void operator()(CFTypeRef object) const {
    if (object) CFRelease(object);
  }
};
template <typename T>
using CFPtr = std::unique_ptr<std::remove_pointer_t<T>, CFRelease_>;

CFPtr<CFStringRef> cfString(const std::string& text) {
  return CFPtr<CFStringRef>(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                                    static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

std::string fromCF(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return {};
  auto string = static_cast<CFStringRef>(value);
  CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string text(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(string, text.data(), size, kCFStringEncodingUTF8)) return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}

Error keychainError(const std::string& what, OSStatus status) {
  CFPtr<CFStringRef> message(SecCopyErrorMessageString(status, nullptr));
  return Error("the login Keychain " + what + ": " + (message ? fromCF(message.get()) : std::to_string(status)));
}

CFPtr<CFMutableDictionaryRef> query(const std::string* profile) {
  CFPtr<CFMutableDictionaryRef> dictionary(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(dictionary.get(), kSecClass, kSecClassGenericPassword);
  auto service = cfString(kService);
  CFDictionarySetValue(dictionary.get(), kSecAttrService, service.get());
  if (profile) {
    auto account = cfString(*profile);
    CFDictionarySetValue(dictionary.get(), kSecAttrAccount, account.get());
  }
  return dictionary;
}

struct KeychainItem {
  std::string Profile;
  std::string Label;
  std::string RoleArn;
  bool Ours = false;
  std::string Value;
};

/// The items of the service (of one profile when given), with their data.
Result<std::vector<KeychainItem>> items(const std::string* profile) {
  auto search = query(profile);
  CFDictionarySetValue(search.get(), kSecMatchLimit, kSecMatchLimitAll);
  CFDictionarySetValue(search.get(), kSecReturnAttributes, kCFBooleanTrue);
  CFDictionarySetValue(search.get(), kSecReturnData, kCFBooleanTrue);
  CFTypeRef raw = nullptr;
  OSStatus status = SecItemCopyMatching(search.get(), &raw);
  CFPtr<CFTypeRef> result(raw);
  if (status == errSecItemNotFound) return std::vector<KeychainItem>();
  if (status != errSecSuccess)
    return Fail(Error(keychainError("could not be searched", status).Text() + kChooseFileStore));
  std::vector<KeychainItem> found;
  auto array = static_cast<CFArrayRef>(result.get());
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, i));
    KeychainItem item;
    item.Profile = fromCF(CFDictionaryGetValue(entry, kSecAttrAccount));
    item.Label = fromCF(CFDictionaryGetValue(entry, kSecAttrLabel));
    item.RoleArn = fromCF(CFDictionaryGetValue(entry, kSecAttrComment));
    FourCharCode creator = 0;
    if (auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(entry, kSecAttrCreator))) {
      CFNumberGetValue(number, kCFNumberSInt32Type, &creator);
    }
    item.Ours = creator == kCreator;
    if (auto data = static_cast<CFDataRef>(CFDictionaryGetValue(entry, kSecValueData))) {
      item.Value.assign(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                        static_cast<size_t>(CFDataGetLength(data)));
    }
    found.push_back(std::move(item));
  }
  return found;
}

}  // namespace

struct SecretStore::Connection {};

Result<SecretStore> SecretStore::Open() { return SecretStore(std::make_unique<Connection>()); }

Result<std::optional<StoredItem>> SecretStore::Find(const std::string& profile) {
  PLIX_TRY(found, items(&profile));
  for (const auto& item : found) {
    if (!item.Ours) return Fail(foreign(profile, item.Label));
  }
  if (found.empty()) return std::optional<StoredItem>();
  auto credentials = DecodeCredentials(found.front().Value);
  if (!credentials) return Fail(unreadable(profile, credentials.error()));
  return std::optional<StoredItem>(StoredItem{found.front().RoleArn, *credentials});
}

Status SecretStore::Save(const std::string& profile, const std::string& roleArn,
                         const awsfiles::Credentials& credentials) {
  PLIX_TRY(found, items(&profile));
  for (const auto& item : found) {
    if (!item.Ours) return Fail(foreign(profile, item.Label));
    if (auto readable = DecodeCredentials(item.Value); !readable) return Fail(unreadable(profile, readable.error()));
  }
  std::string value = EncodeCredentials(credentials);
  CFPtr<CFDataRef> data(
      CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(value.data()), static_cast<CFIndex>(value.size())));
  auto label = cfString(ItemLabel(profile));
  auto comment = cfString(roleArn);
  FourCharCode creator = kCreator;
  CFPtr<CFNumberRef> creatorNumber(CFNumberCreate(nullptr, kCFNumberSInt32Type, &creator));
  if (!found.empty()) {
    auto match = query(&profile);
    CFPtr<CFMutableDictionaryRef> update(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(update.get(), kSecValueData, data.get());
    CFDictionarySetValue(update.get(), kSecAttrComment, comment.get());
    OSStatus status = SecItemUpdate(match.get(), update.get());
    if (status != errSecSuccess)
      return Fail(Error(keychainError("could not keep the credentials", status).Text() + kChooseFileStore));
    return {};
  }
  auto add = query(&profile);
  CFDictionarySetValue(add.get(), kSecValueData, data.get());
  CFDictionarySetValue(add.get(), kSecAttrLabel, label.get());
  CFDictionarySetValue(add.get(), kSecAttrComment, comment.get());
  CFDictionarySetValue(add.get(), kSecAttrCreator, creatorNumber.get());
  OSStatus status = SecItemAdd(add.get(), nullptr);
  if (status != errSecSuccess)
    return Fail(Error(keychainError("could not keep the credentials", status).Text() + kChooseFileStore));
  return {};
}

Result<bool> SecretStore::Remove(const std::string& profile) {
  PLIX_TRY(found, items(&profile));
  bool ours = std::any_of(found.begin(), found.end(), [](const KeychainItem& item) { return item.Ours; });
  if (!ours) return false;
  auto match = query(&profile);
  FourCharCode creator = kCreator;
  CFPtr<CFNumberRef> creatorNumber(CFNumberCreate(nullptr, kCFNumberSInt32Type, &creator));
  CFDictionarySetValue(match.get(), kSecAttrCreator, creatorNumber.get());
  OSStatus status = SecItemDelete(match.get());
  if (status != errSecSuccess && status != errSecItemNotFound)
    return Fail(keychainError("could not remove an item", status));
  return true;
}

Result<std::vector<std::string>> SecretStore::Profiles() {
  PLIX_TRY(found, items(nullptr));
  std::set<std::string> profiles;
  for (const auto& item : found) {
    if (item.Ours) profiles.insert(item.Profile);
  }
  return std::vector<std::string>(profiles.begin(), profiles.end());
}

#endif  // __APPLE__

SecretStore::SecretStore(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
SecretStore::SecretStore(SecretStore&&) noexcept = default;
SecretStore& SecretStore::operator=(SecretStore&&) noexcept = default;
SecretStore::~SecretStore() = default;

}  // namespace plix::keyring
