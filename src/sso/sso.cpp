/*
 * Lists the AWS applications in a user's Azure AD portal and the AWS roles that signing in to one
 * of them offers. A browser context fetches the portal's JSON list, and the application and tenant
 * identifiers are taken from the URL inside each tile link. With these, a second browser run
 * captures the posted sign-in form, whose SAML response is decoded and searched for pairs of role
 * and identity provider. Small lookups then choose an application or role by name or ARN. Nothing
 * is kept between calls, so each fetch opens and cancels its own browser context.
 */
#include "sso/sso.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string_view>

#include "base/base64.h"
#include "base/text.h"
#include "browser/browser.h"

namespace plix::sso {
namespace {

// Percent-decoding of one query component ('+' is a space); nullopt for a bad escape.
std::optional<std::string> unescapeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text: "%41" passes with i + 2 = 2 below the size 3, while
      // "%4" is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexDigitValue(text[i + 1]), low = HexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // For "%2F" this is 2 * 16 + 15 = 47, the code of "/".
      out += static_cast<char>(high * 16 + low);
      // Steps over the digits, so decoded output is never decoded again: "%2541" becomes "%41",
      // not "A".
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The escape that makes a URL unparsable: a "%" not followed by two hex digits.
std::optional<std::string> badEscape(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size() || HexDigitValue(text[i + 1]) < 0 || HexDigitValue(text[i + 2]) < 0) {
      // At most three characters, fewer when the text ends early: "x%4" reports "%4".
      return std::string(text.substr(i, std::min<size_t>(3, text.size() - i)));
    }
  }
  return std::nullopt;
}

// Parses an absolute or relative URL far enough to find its query, with the
// checks that make a URL unusable as a link: control characters, a missing
// scheme, bad escapes, a bad host or port.
Result<std::string> rawQueryOf(const std::string& url) {
  auto fail = [&](const std::string& why) { return Fail("parse " + Quote(url) + ": " + why); };
  // The bytes are taken as unsigned because, where char is signed, bytes from 0x80 up would be
  // negative and count as control characters.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return fail("invalid control character in URL");
  }
  std::string_view rest = url;
  // The fragment goes first, since a "?" after "#" belongs to it: "/a#b?c=d" has no query.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    if (auto bad = badEscape(rest.substr(hash + 1))) return fail("invalid URL escape " + Quote(*bad));
    rest = rest.substr(0, hash);
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (std::isalpha(static_cast<unsigned char>(c))) continue;
    if (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) continue;
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      rest = rest.substr(i + 1);
    }
    break;
  }
  std::string_view query;
  // The query is cut off before the remaining checks, so a bad escape in it does not fail the URL;
  // parseQuery drops just the pair that holds it. The cut also ends the host in "//h?x=1", which
  // has no slash.
  if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
    query = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }
  if (rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    // Must come before authority is shortened in the next line, or the path would be lost.
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    // Drops user information. In "u:p@host" the last colon would otherwise make ":p@host" look
    // like a port.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    size_t closing = authority.rfind(']');
    size_t colon = authority.rfind(':');
    // Colons inside the brackets of an IPv6 address start no port: "[::1]" has none, while
    // "[::1]:443" has its last colon after the bracket and gives ":443". The colon stays in port
    // for the error message and is skipped when the digits are checked.
    if (colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing)) {
      std::string_view port = authority.substr(colon);
      for (char c : port.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
          return fail("invalid port " + Quote(port) + " after host");
        }
      }
      host = authority.substr(0, colon);
    }
    for (char c : host) {
      if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' || c == '\\' || c == '^' ||
          c == '`') {
        return fail("invalid character " + Quote(std::string(1, c)) + " in host name");
      }
    }
    if (auto bad = badEscape(host)) return fail("invalid URL escape " + Quote(*bad));
  }
  // By now rest is the path alone, or, without "//", all that stood between the scheme and the
  // query.
  if (auto bad = badEscape(rest)) return fail("invalid URL escape " + Quote(*bad));
  // Copied, because query is only a view into the caller's string. It is still percent-encoded.
  return std::string(query);
}

// An absent key and a value of another type both give an empty string; asking nlohmann::json for a
// string from a number would throw.
std::string stringValue(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Removes an XML namespace prefix: "saml:Attribute" gives "Attribute", and a name without a colon
// is returned whole. The result is a view into the argument.
std::string_view localName(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Element children whose name, whatever its prefix, is local.
std::vector<pugi::xml_node> childrenNamed(const std::vector<pugi::xml_node>& parents, std::string_view local) {
  // Results follow the order of the parents and then of the document, which keeps roles in the
  // order the assertion lists them. The nodes are handles into the XML document and must not
  // outlive it.
  std::vector<pugi::xml_node> found;
  for (const auto& parent : parents) {
    for (auto child : parent.children()) {
      if (child.type() == pugi::node_element && localName(child.name()) == local) found.push_back(child);
    }
  }
  return found;
}

// The character data at the start of an element, up to its first child element.
std::string leadingText(const pugi::xml_node& element) {
  std::string text;
  for (auto child : element.children()) {
    // Plain text and CDATA sections are separate nodes, so the pieces are joined:
    // "a<![CDATA[b]]>c" reads as "abc".
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    } else if (child.type() == pugi::node_element) {
      break;
    }
  }
  return text;
}

}  // namespace

// The first of several equal names wins. An absent name gives an empty string, which callers
// cannot tell from an empty value.
std::string firstValue(const QueryValues& values, const std::string& name) {
  for (const auto& [key, value] : values) {
    if (key == name) return value;
  }
  return {};
}

// Keeps the order and any duplicates, and drops a pair it cannot decode without failing the rest:
// "a=1&b=%zz&c" gives a = "1" and c = "".
QueryValues parseQuery(const std::string& text) {
  QueryValues values;
  for (const std::string& pair : Split(text, "&")) {
    // A ";" separator is refused rather than guessed at.
    if (pair.empty() || pair.find(';') != std::string::npos) continue;
    // Only the first "=" separates, so "x=a=b" has the value "a=b". With no "=", the substr below
    // takes the whole pair as the key.
    size_t equals = pair.find('=');
    auto key = unescapeComponent(std::string_view(pair).substr(0, equals));
    auto value =
        unescapeComponent(equals == std::string::npos ? std::string_view() : std::string_view(pair).substr(equals + 1));
    if (!key || !value) continue;
    values.emplace_back(std::move(*key), std::move(*value));
  }
  return values;
}

std::string queryEscape(const std::string& text) { return PercentEncode(text, {.SpaceAsPlus = true}); }

std::string applicationListURL() { return std::string("https://") + kPortalHost + "/responsiveapplications/list"; }

std::string federatedSignInURL(const std::string& applicationID, const std::string& tenantID) {
  // The identifiers come from flags and from the portal: escaped, so that
  // neither can add parameters or change the address.
  return std::string("https://") + kPortalHost +
         "/applications/redirecttofederatedapplication.aspx?Operation=SignIn&applicationId=" +
         queryEscape(applicationID) + "&tenantId=" + queryEscape(tenantID);
}

Result<QueryValues> getTileNavigationURLQuery(const std::string& link) {
  auto pieces = Split(link, "'");
  if (pieces.size() < 2) return Fail("tile link holds no quoted URL: " + Quote(link));
  auto query = rawQueryOf(pieces[1]);
  if (!query) return Fail(query.error());
  return parseQuery(*query);
}

Result<std::vector<applicationType>> parseApplications(const std::string& body) {
  std::string_view text = body;
  // Web services put this prefix before JSON so that it cannot run as a script; the parser would
  // reject it.
  if (text.starts_with(")]}',")) text.remove_prefix(5);
  // With exceptions off, a body that is not JSON gives a discarded value. That is no array, so it
  // ends in the same error as a list without AWS applications.
  auto list = nlohmann::json::parse(text, nullptr, false);
  std::vector<applicationType> applications;
  if (list.is_array()) {
    for (const auto& record : list) {
      if (!record.is_object() || stringValue(record, "ApplicationKey") != "aws") continue;
      // The two identifiers stay empty until the loop below reads them from the link.
      applications.push_back({stringValue(record, "DisplayName"), stringValue(record, "TileNavigationUrl"), "", ""});
    }
  }
  if (applications.empty()) return Fail("no azure ad aws apps found for current user");
  for (auto& application : applications) {
    // One link that cannot be parsed fails the whole list, but a link that merely lacks an
    // identifier leaves that field empty.
    auto query = getTileNavigationURLQuery(application.TileNavigationURL);
    if (!query) return Fail(query.error());
    application.applicationID = firstValue(*query, "applicationId");
    application.tenantID = firstValue(*query, "tenantId");
  }
  return applications;
}

Result<std::vector<applicationType>> getApplications(const std::string& userDataDir) {
  PLIX_TRY(browser, browser::getContext(userDataDir));
  auto body = browser::getResponseBody(browser->Tab(), applicationListURL());
  // The context is cancelled before body is checked, so that a failed fetch does not leave it
  // open; getRoles keeps the same order.
  PLIX_CHECK(browser->Cancel());
  if (!body) return Fail(body.error());
  return parseApplications(*body);
}

std::vector<std::string> getApplicationNames(const std::vector<applicationType>& applications) {
  std::vector<std::string> names;
  for (const auto& application : applications) names.push_back(application.DisplayName);
  return names;
}

// Fetches the list through the browser on each call. Here the tenant comes before the application,
// the reverse of getRoles, and the compiler cannot notice a swap as all are strings.
Result<std::string> getApplicationName(const std::string& userDataDir, const std::string& tenantID,
                                       const std::string& applicationID) {
  PLIX_TRY(applications, getApplications(userDataDir));
  for (const auto& application : applications) {
    if (application.tenantID == tenantID && application.applicationID == applicationID) {
      return application.DisplayName;
    }
  }
  return Fail("application not found");
}

// Returns a copy of the first application with exactly this name; later ones with the same name
// cannot be reached this way.
Result<applicationType> getApplicationByName(const std::vector<applicationType>& applications,
                                             const std::string& name) {
  for (const auto& application : applications) {
    if (application.DisplayName == name) return application;
  }
  return Fail("application not found");
}

Result<std::vector<RoleRequest>> getRoles(const std::string& userDataDir, const std::string& applicationID,
                                          const std::string& tenantID) {
  PLIX_TRY(browser, browser::getContext(userDataDir));
  auto form = browser::getPostData(browser->Tab(), federatedSignInURL(applicationID, tenantID), kSignInURL);
  PLIX_CHECK(browser->Cancel());
  if (!form) return Fail(form.error());
  std::string samlResponse = getSamlResponseBase64(*form);
  auto document = Base64Decode(samlResponse);
  if (!document) return Fail(document.error());
  // Both forms are needed: the decoded document is searched for roles, while the encoded response
  // is copied into each request.
  return getAssumeRoleWithSAMLInputs(samlResponse, *document);
}

// A posted form is encoded like a query, so decoding it restores the "+", "/" and "=" of the
// base64 text from %2B, %2F and %3D.
std::string getSamlResponseBase64(const std::string& postData) {
  return firstValue(parseQuery(postData), "SAMLResponse");
}

// Follows Response, Assertion, AttributeStatement, Attribute and AttributeValue down the tree. The
// top element must carry the prefix "samlp", but below it prefixes are ignored. A document without
// matching elements gives an empty list, not an error.
std::vector<RoleRequest> getAssumeRoleWithSAMLInputs(const std::string& samlResponse, const std::string& document) {
  pugi::xml_document xml;
  // A broken document is searched as far as it could be read.
  xml.load_buffer(document.data(), document.size());
  std::vector<pugi::xml_node> responses;
  for (auto child : xml.children()) {
    if (child.type() == pugi::node_element && std::string_view(child.name()) == "samlp:Response") {
      responses.push_back(child);
    }
  }
  std::vector<pugi::xml_node> attributes;
  for (auto attribute :
       childrenNamed(childrenNamed(childrenNamed(responses, "Assertion"), "AttributeStatement"), "Attribute")) {
    for (auto name : attribute.attributes()) {
      if (localName(name.name()) == "Name") {
        if (std::string_view(name.value()) == kRoleAttribute) attributes.push_back(attribute);
        // Stops at the Name attribute whether or not its value matched, so an element is added at
        // most once.
        break;
      }
    }
  }
  std::vector<RoleRequest> roles;
  for (auto value : childrenNamed(attributes, "AttributeValue")) {
    // The role comes first and the provider second: "R, P" gives RoleArn "R" and PrincipalArn "P".
    // Further pieces are ignored.
    auto parts = Split(leadingText(value), ",");
    RoleRequest role;
    // Identity providers may write a space after the comma (or around
    // either ARN); STS takes the ARNs bare.
    role.RoleArn = std::string(TrimSpace(parts[0]));
    // A value without a comma names no identity provider.
    if (parts.size() > 1) role.PrincipalArn = std::string(TrimSpace(parts[1]));
    role.SAMLAssertion = samlResponse;
    roles.push_back(std::move(role));
  }
  return roles;
}

std::vector<std::string> getRoleArns(const std::vector<RoleRequest>& roles) {
  std::vector<std::string> arns;
  for (const auto& role : roles) arns.push_back(role.RoleArn);
  return arns;
}

Result<RoleRequest> getRoleByArn(const std::vector<RoleRequest>& roles, const std::string& arn) {
  for (const auto& role : roles) {
    if (role.RoleArn == arn) return role;
  }
  return Fail("role not found");
}

// Keeps what follows the last slash, so a path is dropped too: "arn:aws:iam::1:role/team/dev"
// gives "dev". Text without a slash is returned whole.
std::string roleNameOf(const std::string& arn) {
  size_t slash = arn.rfind('/');
  return slash == std::string::npos ? arn : arn.substr(slash + 1);
}

// Accounts can have roles of the same name; the first in the list is returned, so the order of
// arns decides. getRoleByArn, which compares the full ARN, tells them apart.
Result<std::string> getRoleArnByName(const std::vector<std::string>& arns, const std::string& name) {
  for (const auto& arn : arns) {
    if (roleNameOf(arn) == name) return arn;
  }
  return Fail("role not found");
}

}  // namespace plix::sso
