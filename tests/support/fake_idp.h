#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plix::test {

/// One entry of the portal's application list.
struct FakeApp {
  std::string DisplayName;
  std::string ApplicationID;
  std::string TenantID;  // empty: the tile link has no tenantId parameter
  std::string Key = "aws";
};

/// A local stand-in for the Azure AD application portal and the AWS SAML
/// sign-in endpoint, over TLS on a loopback port. Chrome reaches it under the
/// real host names through the wrapper written by WriteChromiumWrapper.
///
/// - GET /responsiveapplications/list: the application list as JSON. With
///   RequireSignIn, the first visit goes through a redirect and a sign-in page
///   with a query string that sets a cookie and comes back.
/// - GET /applications/redirecttofederatedapplication.aspx: a page that posts
///   a form with RelayState and SAMLResponse (a SAML response carrying Roles)
///   to https://signin.aws.amazon.com/saml, unless NeverSignIn.
/// - POST /saml: answers the post and records its body.
class FakeIdentityProvider {
 public:
  struct Config {
    std::vector<FakeApp> Apps;
    bool ListPrefix = true;  // start the list with ")]}',"
    bool RequireSignIn = false;
    std::vector<std::pair<std::string, std::string>> Roles;  // (role ARN, provider ARN) offered
    bool NeverSignIn = false;                                // the sign-in page waits for a user who never comes
    std::string SessionName = "user@example.com";            // a long name makes a large form
  };

  explicit FakeIdentityProvider(Config config);
  ~FakeIdentityProvider();
  FakeIdentityProvider(const FakeIdentityProvider&) = delete;
  FakeIdentityProvider& operator=(const FakeIdentityProvider&) = delete;

  int Port() const;
  /// Writes an executable "chromium" into dir that runs the real one headless,
  /// without sandbox, with both hosts mapped here and certificate errors ignored.
  /// With sigtermNote, the wrapper stays as Chrome's parent, ignores SIGTERM
  /// (appending a line to sigtermNote for each) and lives on after Chrome: a
  /// browser that must be killed.
  void WriteChromiumWrapper(const std::filesystem::path& dir,
                            const std::optional<std::filesystem::path>& sigtermNote = std::nullopt) const;
  /// Paths (with query) of the requests served so far, in order.
  std::vector<std::string> Requests() const;
  /// The SAMLResponse value the page posts (Base64).
  std::string SamlResponse() const;
  /// The raw bodies posted to /saml.
  std::vector<std::string> Posts() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

/// The DevTools port of a Chrome running with the profile folder, from its
/// DevToolsActivePort file; nullopt while there is none.
std::optional<int> DevToolsPort(const std::filesystem::path& userDataDir);

/// Page targets of the Chrome with that profile, as (id, url); what a user sees as tabs.
std::vector<std::pair<std::string, std::string>> BrowserTabs(const std::filesystem::path& userDataDir);

/// Closes every tab of that Chrome, as a user closing the window.
void CloseBrowserTabs(const std::filesystem::path& userDataDir);

/// Process ids whose command line mentions text (for finding stray browsers).
std::vector<int> ProcessesMentioning(const std::string& text);

}  // namespace plix::test
