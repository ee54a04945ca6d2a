#pragma once

// Azure AD single sign-on to AWS: the user's AWS applications in the Azure AD
// application portal, and the roles that an application's SAML response
// offers. Everything that needs the browser starts one Chrome and ends it
// before returning.

#include <string>
#include <utility>
#include <vector>

#include "awsclient/awsclient.h"
#include "base/error.h"

namespace plix::sso {

using awsclient::RoleRequest;

/// The Azure AD application portal.
inline constexpr const char* kPortalHost = "account.activedirectory.windowsazure.com";
/// Where the portal's federated sign-in posts the SAML response.
inline constexpr const char* kSignInURL = "https://signin.aws.amazon.com/saml";
/// The SAML attribute whose values name a role and its identity provider.
inline constexpr const char* kRoleAttribute = "https://aws.amazon.com/SAML/Attributes/Role";

/// One AWS application of the user.
struct applicationType {
  std::string DisplayName;
  std::string TileNavigationURL;
  std::string applicationID;  // the applicationId parameter of the tile link
  std::string tenantID;       // the tenantId parameter of the tile link
};

/// Query parameters in their order; a name may occur more than once.
using QueryValues = std::vector<std::pair<std::string, std::string>>;

/// The first value of name, or "".
std::string firstValue(const QueryValues& values, const std::string& name);

/// Decodes an application/x-www-form-urlencoded text (also a URL's query).
/// Pairs that cannot be decoded are skipped.
QueryValues parseQuery(const std::string& text);

/// Percent-encodes a text for a query parameter value.
std::string queryEscape(const std::string& text);

/// The portal's application list URL.
std::string applicationListURL();
/// The federated sign-in URL of an application; both identifiers are escaped.
std::string federatedSignInURL(const std::string& applicationID, const std::string& tenantID);

/// Reads the user's AWS applications from the portal, in its order (one
/// browser start, with the browser profile folder userDataDir).
Result<std::vector<applicationType>> getApplications(const std::string& userDataDir);

/// Decodes the portal's application list body (with or without the ")]}',"
/// prefix) into the applications whose key is "aws", identifiers included.
Result<std::vector<applicationType>> parseApplications(const std::string& body);

/// The query parameters of the URL quoted (in single quotes) inside a tile link.
Result<QueryValues> getTileNavigationURLQuery(const std::string& link);

std::vector<std::string> getApplicationNames(const std::vector<applicationType>& applications);

/// The display name of the application applicationID of tenant tenantID (one
/// browser start).
Result<std::string> getApplicationName(const std::string& userDataDir, const std::string& tenantID,
                                       const std::string& applicationID);

/// The first application with that display name.
Result<applicationType> getApplicationByName(const std::vector<applicationType>& applications, const std::string& name);

/// The roles offered by the SAML response of application applicationID of
/// tenant tenantID (one browser start; the user signs in there when needed).
Result<std::vector<RoleRequest>> getRoles(const std::string& userDataDir, const std::string& applicationID,
                                          const std::string& tenantID);

/// The SAMLResponse field of a posted form, or "".
std::string getSamlResponseBase64(const std::string& postData);

/// One role request per value of the role attribute in the decoded SAML
/// document; each carries samlResponse (the Base64 text) as its assertion.
std::vector<RoleRequest> getAssumeRoleWithSAMLInputs(const std::string& samlResponse, const std::string& document);

std::vector<std::string> getRoleArns(const std::vector<RoleRequest>& roles);

/// The first role request for that ARN.
Result<RoleRequest> getRoleByArn(const std::vector<RoleRequest>& roles, const std::string& arn);

/// The first ARN whose name (the text after the last "/") equals name.
Result<std::string> getRoleArnByName(const std::vector<std::string>& arns, const std::string& name);

/// The text after the last "/" of an ARN; the whole ARN when it has none.
std::string roleNameOf(const std::string& arn);

}  // namespace plix::sso
