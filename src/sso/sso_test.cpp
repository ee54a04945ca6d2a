/*
 * Checks the parts of the sign-in code that need no browser: reading roles from a SAML document,
 * the URL in a tile link, the posted form and the application list, then the lookups and the
 * sign-in URL. SAML documents are built from the inside out: value makes an attribute value,
 * assertion wraps the values and response wraps the assertions. Results are compared as whole
 * ordered lists where order and duplicates matter. Error texts are compared in full, so a change
 * of wording breaks these tests.
 */
#include "sso/sso.h"

#include <gtest/gtest.h>

namespace plix::sso {
namespace {

// Spelled out instead of using kRoleAttribute, so the documents here don't follow a change of that
// constant.
const std::string roleAttr = "https://aws.amazon.com/SAML/Attributes/Role";

// The prefix goes into the tag and into its xmlns declaration, so the root stays bound to the
// protocol namespace whatever prefix a case picks. The assertions go in as they are; joining
// several strings gives several assertions.
std::string response(const std::string& assertions, const std::string& rootPrefix = "samlp") {
  return "<" + rootPrefix + ":Response xmlns:" + rootPrefix + "=\"urn:oasis:names:tc:SAML:2.0:protocol\">" +
         assertions + "</" + rootPrefix + ":Response>";
}

// The values must already be AttributeValue elements; joining two of them gives one attribute with
// two roles.
std::string assertion(const std::string& values, const std::string& name = roleAttr, const std::string& prefix = "") {
  return "<" + prefix + "Assertion><" + prefix + "AttributeStatement><" + prefix + "Attribute Name=\"" + name + "\">" +
         values + "</" + prefix + "Attribute></" + prefix + "AttributeStatement></" + prefix + "Assertion>";
}

// The text isn't escaped, so a case can pass in an entity or a child element.
std::string value(const std::string& text) { return "<AttributeValue>" + text + "</AttributeValue>"; }

TEST(GetAssumeRoleWithSAMLInputs, SelectsTheRoleAttributeValues) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Expected pairs are role ARN, then provider ARN, in document order. The broken document loses
  // its last 20 characters: the 17 of the closing root tag and 3 of the closing Assertion tag. The
  // attribute value is still closed before the cut, so its pair is found.
  struct Case {
    std::string name, document;
    Pairs want;
  } cases[] = {
      {"one role", response(assertion(value("arn:r/A,arn:p"))), {{"arn:r/A", "arn:p"}}},
      {"roles in document order across assertions",
       response(assertion(value("r1,p1") + value("r2,p2")) + assertion(value("r3,p3"))),
       {{"r1", "p1"}, {"r2", "p2"}, {"r3", "p3"}}},
      {"spaces around either ARN are trimmed", response(assertion(value(" r , p\n"))), {{"r", "p"}}},
      {"further pieces are ignored", response(assertion(value("r,p,x"))), {{"r", "p"}}},
      {"no comma: no provider", response(assertion(value("r"))), {{"r", ""}}},
      {"later steps match any prefix",
       response("<saml:Assertion xmlns:saml=\"a\"><saml:AttributeStatement><saml:Attribute saml:Name=\"" + roleAttr +
                "\"><saml:AttributeValue>r,p</saml:AttributeValue></saml:Attribute></saml:AttributeStatement>"
                "</saml:Assertion>"),
       {{"r", "p"}}},
      {"text up to the first child element", response(assertion(value("r,p<b>x</b>tail"))), {{"r", "p"}}},
      {"entities decoded", response(assertion(value("r&amp;1,p"))), {{"r&1", "p"}}},
      {"the root prefix is compared literally", response(assertion(value("r,p")), "saml2p"), {}},
      {"other attributes are not roles", response(assertion(value("r,p"), "RoleSessionName")), {}},
      {"empty document", "", {}},
      {"broken document: what was read is searched",
       response(assertion(value("r,p"))).substr(0, response(assertion(value("r,p"))).size() - 20),
       {{"r", "p"}}},
  };
  for (const auto& c : cases) {
    // The same text goes with every document: it is never matched against the document, only
    // handed on to the roles.
    auto roles = getAssumeRoleWithSAMLInputs("QkFTRTY0", c.document);
    Pairs got;
    for (const auto& role : roles) {
      got.emplace_back(role.RoleArn, role.PrincipalArn);
      EXPECT_EQ(role.SAMLAssertion, "QkFTRTY0") << c.name;
      // The document sets no duration, so the field stays 0 for a caller to fill in.
      EXPECT_EQ(role.DurationSeconds, 0) << c.name;
    }
    // Also the only check for the cases that want no roles, where the loop above has nothing to
    // look at.
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(GetTileNavigationURLQuery, ReadsTheQuotedURL) {
  // In the second link %2F becomes "/", "+" becomes a space, the repeated name is kept and the
  // fragment is dropped. In the third, a bad escape or a semicolon costs only its own pair, while
  // an empty name or a missing "=" is accepted. A URL without a query gives an empty list, not an
  // error.
  struct Case {
    std::string link;
    QueryValues want;
  } cases[] = {
      {"javascript:window.open('https://h/a.aspx?Operation=SignIn&applicationId=app&tenantId=t', '_blank')",
       {{"Operation", "SignIn"}, {"applicationId", "app"}, {"tenantId", "t"}}},
      {"x('https://h/?applicationId=a%2Fb+c&applicationId=second#frag')",
       {{"applicationId", "a/b c"}, {"applicationId", "second"}}},
      {"x('https://h/?bad=%zz&ok=1&semi=a;b&=novalue&flag')", {{"ok", "1"}, {"", "novalue"}, {"flag", ""}}},
      {"x('/relative?tenantId=t')", {{"tenantId", "t"}}},
      {"x('https://h/no-query')", {}},
  };
  for (const auto& c : cases) {
    auto got = getTileNavigationURLQuery(c.link);
    // Ends the test on an error, since *got below needs a value.
    ASSERT_TRUE(got.has_value()) << c.link << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.link;
  }
}

TEST(GetTileNavigationURLQuery, FailsOnAnUnusableURL) {
  // A bad escape in the path fails the whole URL, unlike one in the query, which only drops its
  // pair. The message shows the tab as \t, and without a quoted URL it shows the whole link.
  struct Case {
    std::string link, message;
  } cases[] = {
      {"x('https://h/a\tb')", "parse \"https://h/a\\tb\": invalid control character in URL"},
      {"x(':nothing')", "parse \":nothing\": missing protocol scheme"},
      {"x('https://h/%zz/')", "parse \"https://h/%zz/\": invalid URL escape \"%zz\""},
      {"x('https://h:port/')", "parse \"https://h:port/\": invalid port \":port\" after host"},
      {"x('https://a b/')", "parse \"https://a b/\": invalid character \" \" in host name"},
      {"no quote at all", "tile link holds no quoted URL: \"no quote at all\""},
  };
  for (const auto& c : cases) {
    auto got = getTileNavigationURLQuery(c.link);
    ASSERT_FALSE(got.has_value()) << c.link;
    EXPECT_EQ(got.error().Text(), c.message);
  }
}

TEST(GetSamlResponseBase64, DecodesTheForm) {
  // Base64 has "+" in its alphabet, so a sender must write it as %2B: a bare "+" is decoded to a
  // space, as the third case shows.
  struct Case {
    std::string form, want;
  } cases[] = {
      {"RelayState=x&SAMLResponse=PD94bWw%2BPHg%2BYTwveD4%3D", "PD94bWw+PHg+YTwveD4="},
      {"SAMLResponse=first&SAMLResponse=second", "first"},
      {"SAMLResponse=a+b", "a b"},
      {"SAMLResponse=%zz&SAMLResponse=ok", "ok"},  // an undecodable pair is skipped
      {"RelayState=x", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(getSamlResponseBase64(c.form), c.want) << c.form;
}

TEST(ParseApplications, KeepsTheAwsApplicationsInOrder) {
  // Four entries, three of them with the key "aws"; two share the name "Dev" to show that
  // duplicates stay and that a lookup takes the earlier one.
  std::string list = R"js([
    {"ApplicationKey":"aws","DisplayName":"Dev","ApplicationIdentifier":"x",
     "TileNavigationUrl":"open('https://h/r.aspx?applicationId=app-1&tenantId=t-1')"},
    {"ApplicationKey":"office","DisplayName":"Mail","TileNavigationUrl":"open('https://h/?applicationId=m')"},
    {"ApplicationKey":"aws","DisplayName":"Prod","TileNavigationUrl":"open('https://h/r.aspx?applicationId=app-2')"},
    {"ApplicationKey":"aws","DisplayName":"Dev","TileNavigationUrl":"open('https://h/r.aspx?applicationId=app-3')"}
  ])js";
  for (const std::string& body : {list, ")]}'," + list}) {
    auto apps = parseApplications(body);
    ASSERT_TRUE(apps.has_value()) << apps.error().Text();
    // Must hold before the entries are indexed below.
    ASSERT_EQ(apps->size(), 3u);
    EXPECT_EQ(getApplicationNames(*apps), (std::vector<std::string>{"Dev", "Prod", "Dev"}));
    // The identifier comes from the tile link; the entry's own ApplicationIdentifier is "x".
    EXPECT_EQ((*apps)[0].applicationID, "app-1");
    EXPECT_EQ((*apps)[0].tenantID, "t-1");
    EXPECT_EQ((*apps)[1].tenantID, "");  // no tenantId in the link
    auto dev = getApplicationByName(*apps, "Dev");
    ASSERT_TRUE(dev.has_value());
    EXPECT_EQ(dev->applicationID, "app-1");  // the first of that name
  }
}

TEST(ParseApplications, FailsWithoutAwsApplications) {
  // An empty list, a list without "aws" entries, a text that isn't JSON and a bare prefix end in
  // the same message, so a caller can't tell them apart.
  for (std::string body :
       {"[]", ")]}',[]", "not json", R"([{"ApplicationKey":"office","DisplayName":"Mail"}])", ")]}'"}) {
    auto apps = parseApplications(body);
    ASSERT_FALSE(apps.has_value()) << body;
    EXPECT_EQ(apps.error().Text(), "no azure ad aws apps found for current user");
  }
  // One "aws" entry with an unusable link fails the whole list instead of being left out.
  auto bad = parseApplications(R"js([{"ApplicationKey":"aws","DisplayName":"A","TileNavigationUrl":"x('h:x/%q')"}])js");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "parse \"h:x/%q\": invalid URL escape \"%q\"");
}

TEST(Lookups, FindTheFirstMatchOrFail) {
  std::vector<applicationType> apps = {{"A", "", "id-a", "t"}};
  // Names are compared with letter case: "a" doesn't find "A".
  EXPECT_EQ(getApplicationByName(apps, "a").error().Text(), "application not found");

  std::vector<RoleRequest> roles = {{"arn:aws:iam::1:role/team/Admin", "p1", "s", 0},
                                    {"arn:aws:iam::1:role/Dev", "p2", "s", 0},
                                    {"arn:aws:iam::1:role/Dev", "p3", "s", 0}};
  auto arns = getRoleArns(roles);
  EXPECT_EQ(arns, (std::vector<std::string>{"arn:aws:iam::1:role/team/Admin", "arn:aws:iam::1:role/Dev",
                                            "arn:aws:iam::1:role/Dev"}));
  // Two requests share this ARN and differ in the provider; the earlier one, p2, wins.
  EXPECT_EQ(getRoleByArn(roles, "arn:aws:iam::1:role/Dev")->PrincipalArn, "p2");
  EXPECT_EQ(getRoleByArn(roles, "arn:aws:iam::1:role/dev").error().Text(), "role not found");
  // Only the text after the last "/" is the name, so "Admin" matches and "team/Admin" below
  // doesn't.
  EXPECT_EQ(*getRoleArnByName(arns, "Admin"), "arn:aws:iam::1:role/team/Admin");
  EXPECT_EQ(getRoleArnByName(arns, "team/Admin").error().Text(), "role not found");
  EXPECT_EQ(*getRoleArnByName({"no-slash"}, "no-slash"), "no-slash");
}

TEST(FederatedSignInURL, EscapesBothIdentifiers) {
  EXPECT_EQ(federatedSignInURL("app-1", "t-1"),
            "https://account.activedirectory.windowsazure.com/applications/redirecttofederatedapplication.aspx"
            "?Operation=SignIn&applicationId=app-1&tenantId=t-1");
  // "&" and "=" would otherwise start a new parameter or value; they become %26 and %3D, and the
  // space becomes "+". An empty tenant still leaves its parameter in the URL.
  EXPECT_EQ(federatedSignInURL("a&b=c d", ""),
            "https://account.activedirectory.windowsazure.com/applications/redirecttofederatedapplication.aspx"
            "?Operation=SignIn&applicationId=a%26b%3Dc+d&tenantId=");
}

}  // namespace
}  // namespace plix::sso
