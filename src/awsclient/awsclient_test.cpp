/*
 * Runs the client against a local fake of the AWS services and against moto, and checks the URL
 * building and answer reading that need no server. Environment variables steer the client to the
 * test server, so a ScopedEnv has to be alive while the call under test runs, and a later one lies
 * over an earlier one. With the fake, a test sets the behaviour, makes the call, then reads the
 * recorded requests; their number shows how often the client retried, stepped down or turned a
 * page.
 */
#include "awsclient/awsclient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "awsclient/http.h"
#include "base/process.h"
#include "support/env.h"
#include "support/fake_aws.h"
#include "support/moto.h"
#include "support/run.h"

namespace plix::awsclient {
namespace {

using test::FakeAwsBehaviour;
using test::FakeAwsServer;
using test::ScopedEnv;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The moto signature test creates a role of this name, so the two must be changed together.
constexpr const char* kRoleArn = "arn:aws:iam::123456789012:role/Dev-Admin";
constexpr const char* kProviderArn = "arn:aws:iam::123456789012:saml-provider/AzureAD";

// The assertion names the same role and provider as the request. The duration of 0 means that none
// is sent unless a test sets one.
RoleRequest roleRequest() {
  auto assertion = test::Base64Encode(test::SamlResponseXml({{kRoleArn, kProviderArn}}));
  return RoleRequest{kRoleArn, kProviderArn, assertion, 0};
}

/// The AWS settings of the machine, replaced by ones that reach only url.
std::map<std::string, std::optional<std::string>> endpointEnv(const std::string& url) {
  // A nullopt entry unsets its variable. The service endpoints must go because they would win over
  // url, and the proxy variables because they could send the requests elsewhere.
  return {{"AWS_ENDPOINT_URL", url},
          {"AWS_ENDPOINT_URL_STS", std::nullopt},
          {"AWS_ENDPOINT_URL_SSM", std::nullopt},
          {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", std::nullopt},
          {"AWS_CA_BUNDLE", std::nullopt},
          {"HTTPS_PROXY", std::nullopt},
          {"https_proxy", std::nullopt},
          {"HTTP_PROXY", std::nullopt},
          {"http_proxy", std::nullopt}};
}

class AwsClientFake : public ::testing::Test {
 protected:
  // Must stay above env_, whose initializer asks it for its address: members are built in the
  // order of declaration and destroyed in reverse.
  FakeAwsServer server_;
  ScopedEnv env_{endpointEnv(server_.Url())};
  // The values are distinctive text, so a test can look for them in headers and bodies.
  Credentials credentials_{"ASIAKEYID", "secret-access-key", "session-token-value", {}};
};

TEST_F(AwsClientFake, DurationProbeStepsDownWhileTheRoleRefusesAsTooLong) {
  struct Case {
    int64_t maxSessionDuration;
    std::string expected;  // duration or error
    size_t requests;
  };
  // 43200 is the first candidate and 36000 the third. 3600 is the twelfth and last; a limit of
  // 1800 lies below it, so twelve requests are refused and the fixed error remains.
  const Case cases[] = {
      {43200, "43200", 1}, {36000, "36000", 3}, {3600, "3600", 12}, {1800, kDurationDefaultError, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxSessionDuration);
    // A fresh server for each case starts the count of requests at zero. Its address replaces the
    // fixture's until the end of the loop body.
    FakeAwsServer server;
    ScopedEnv env("AWS_ENDPOINT_URL", server.Url());
    FakeAwsBehaviour behaviour;
    behaviour.MaxSessionDuration = c.maxSessionDuration;
    server.SetBehaviour(behaviour);

    auto request = roleRequest();
    auto duration = getDurationDefault(request);
    EXPECT_EQ(duration ? *duration : duration.error().Text(), c.expected);
    auto requests = server.Requests();
    // Has to stop the test on a mismatch, since the loop below uses i as an index into the twelve
    // candidates.
    ASSERT_EQ(requests.size(), c.requests);
    for (size_t i = 0; i < requests.size(); ++i) {
      const auto& form = requests[i].Form;
      EXPECT_EQ(form.at("DurationSeconds"), std::to_string(kDurationCandidates[i]));
      EXPECT_EQ(form.at("Action"), "AssumeRoleWithSAML");
      EXPECT_EQ(form.at("Version"), "2011-06-15");
      EXPECT_EQ(form.at("RoleArn"), kRoleArn);
      EXPECT_EQ(form.at("PrincipalArn"), kProviderArn);
      // The fake has decoded the form, so equality shows that the Base64 text survived the
      // escaping.
      EXPECT_EQ(form.at("SAMLAssertion"), request.SAMLAssertion);
      // The six are Action, Version, RoleArn, PrincipalArn, SAMLAssertion and DurationSeconds.
      EXPECT_EQ(form.size(), 6u);                                 // no policy
      EXPECT_EQ(requests[i].Headers.count("authorization"), 0u);  // the assertion authenticates
    }
  }
}

TEST_F(AwsClientFake, AnotherStsErrorEndsTheProbeAtOnceWithoutSecrets) {
  auto request = roleRequest();
  // A server that echoes the SAML response in any form must not get it into the message.
  const std::pair<const char*, std::string> echoes[] = {
      {"as posted", request.SAMLAssertion},
      {"URL-encoded", FormEscape(request.SAMLAssertion)},
  };
  for (const auto& [form, echo] : echoes) {
    SCOPED_TRACE(form);
    FakeAwsBehaviour behaviour;
    behaviour.StsError = {"InvalidIdentityToken", "Specified provider doesn't exist: " + echo};
    server_.SetBehaviour(behaviour);
    // The fixture's server serves both echoes, so the requests are counted as a difference.
    auto requestsBefore = server_.Requests().size();

    auto duration = getDurationDefault(request);
    ASSERT_FALSE(duration);
    // The expression must match the whole message, with three asterisks exactly where the echo
    // stood, so no remnant of the assertion can follow it.
    EXPECT_THAT(duration.error().Text(),
                ::testing::MatchesRegex("STS AssumeRoleWithSAML: InvalidIdentityToken: "
                                        "Specified provider doesn't exist: \\*\\*\\* "
                                        "\\(status code 400, request id fake-request-[0-9]+\\)"));
    EXPECT_EQ(ErrorCode(duration.error()), "InvalidIdentityToken");
    // One request proves two things: the error is not retried, and the probe does not go on to the
    // next duration.
    EXPECT_EQ(server_.Requests().size(), requestsBefore + 1);
  }
}

TEST_F(AwsClientFake, CredentialsComeFromTheStsAnswer) {
  auto before = std::chrono::system_clock::now();
  auto output = getAssumeRoleWithSAMLOutput(roleRequest());
  ASSERT_TRUE(output) << output.error().Text();
  EXPECT_EQ(output->Credentials.AccessKeyId, "ASIAFAKE1");
  EXPECT_EQ(output->Credentials.SecretAccessKey, "fake-secret-1");
  EXPECT_EQ(output->Credentials.SessionToken, "fake-token-1");
  // An hour less one second, because a timestamp in whole seconds loses the fraction: with before
  // at 12:00:00.9, an expiry of 13:00:00 is only 3599.1 seconds later.
  EXPECT_GE(output->Credentials.Expiration, before + std::chrono::seconds(3599));
  EXPECT_EQ(output->AssumedRoleUser.Arn, std::string(kRoleArn) + "/user");
  EXPECT_EQ(output->Subject, "user@example.com");
  EXPECT_EQ(output->PackedPolicySize, 6);
  // Without a duration STS chooses; none is sent.
  EXPECT_EQ(server_.Requests().at(0).Form.count("DurationSeconds"), 0u);

  auto credentials = getCredentials(roleRequest(), 7200);
  ASSERT_TRUE(credentials);
  // The fake numbers its answers, so the 2 shows that these credentials come from a second
  // request.
  EXPECT_EQ(credentials->AccessKeyId, "ASIAFAKE2");
  EXPECT_EQ(server_.Requests().at(1).Form.at("DurationSeconds"), "7200");
}

TEST_F(AwsClientFake, ServerErrorsAreRetriedAFewTimes) {
  FakeAwsBehaviour behaviour;
  // Two failures and then a success use up exactly the three attempts the client makes.
  behaviour.FailFirst = 2;
  server_.SetBehaviour(behaviour);
  EXPECT_TRUE(getCredentials(roleRequest(), 3600));
  EXPECT_EQ(server_.Requests().size(), 3u);

  // A server of its own, so that its requests are counted from zero. This half goes through SSM,
  // to show that the retries hold for a JSON service too.
  FakeAwsServer failing;
  // Far more failures than attempts, so the client must give up by itself, after the third.
  behaviour.FailFirst = 100;
  failing.SetBehaviour(behaviour);
  ScopedEnv env("AWS_ENDPOINT_URL", failing.Url());
  auto regions = getRegionNames(credentials_);
  ASSERT_FALSE(regions);
  EXPECT_THAT(regions.error().Text(), HasSubstr("SSM GetParametersByPath: InternalServerError"));
  EXPECT_EQ(failing.Requests().size(), 3u);
}

TEST_F(AwsClientFake, RegionsAreReadPageByPageSignedAndSorted) {
  FakeAwsBehaviour behaviour;
  // Out of order and with eu-west-1 twice. At two a page the five names need three requests, and
  // the result shows that sorting spans the pages and keeps duplicates.
  behaviour.Regions = {"us-west-2", "eu-west-1", "ap-south-1", "eu-west-1", "af-south-1"};
  behaviour.PageSize = 2;
  server_.SetBehaviour(behaviour);

  auto regions = getRegionNames(credentials_);
  ASSERT_TRUE(regions) << regions.error().Text();
  EXPECT_FALSE(regions->Fixed);
  EXPECT_THAT(regions->Names, ElementsAre("af-south-1", "ap-south-1", "eu-west-1", "eu-west-1", "us-west-2"));

  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The first body must carry no NextToken; the second repeats the path along with the token the
  // fake gave out.
  EXPECT_EQ(nlohmann::json::parse(requests[0].Body), nlohmann::json({{"Path", kRegionsPath}}));
  EXPECT_EQ(nlohmann::json::parse(requests[1].Body), nlohmann::json({{"Path", kRegionsPath}, {"NextToken", "2"}}));
  for (const auto& request : requests) {
    EXPECT_EQ(request.Operation, "GetParametersByPath");
    EXPECT_EQ(request.Headers.at("content-type"), "application/x-amz-json-1.1");
    EXPECT_EQ(request.Headers.at("x-amz-security-token"), "session-token-value");
    const auto& authorization = request.Headers.at("authorization");
    // The header shows the key id and the scope in plain text, while the secret serves only to
    // compute the signature. The scope names us-east-1 although the server is local.
    EXPECT_THAT(authorization, HasSubstr("AWS4-HMAC-SHA256 Credential=ASIAKEYID/"));
    EXPECT_THAT(authorization, HasSubstr("/us-east-1/ssm/aws4_request"));
    // Its place in this header shows that the session token is among the signed headers.
    EXPECT_THAT(authorization, HasSubstr("x-amz-security-token"));
    EXPECT_THAT(authorization, Not(HasSubstr("secret-access-key")));
  }
}

TEST_F(AwsClientFake, AccessDeniedGivesTheFixedRegionList) {
  // The plain code and the one with a namespace must be treated alike, which tests the cut at the
  // hash sign in parseJsonError.
  for (const char* type : {"AccessDeniedException", "com.amazonaws.ssm#AccessDeniedException"}) {
    SCOPED_TRACE(type);
    FakeAwsBehaviour behaviour;
    behaviour.SsmErrorType = type;
    server_.SetBehaviour(behaviour);
    auto regions = getRegionNames(credentials_);
    ASSERT_TRUE(regions) << regions.error().Text();
    EXPECT_TRUE(regions->Fixed);
    EXPECT_THAT(regions->Names, ElementsAre("eu-west-1", "eu-west-2", "us-east-1", "us-west-2"));
  }

  FakeAwsBehaviour behaviour;
  // A different code with the same namespace: the fixed list must not hide other refusals, and
  // ErrorCode must give the name without its prefix.
  behaviour.SsmErrorType = "com.amazonaws.ssm#ValidationException";
  server_.SetBehaviour(behaviour);
  auto regions = getRegionNames(credentials_);
  ASSERT_FALSE(regions);
  EXPECT_EQ(ErrorCode(regions.error()), "ValidationException");
  EXPECT_THAT(regions.error().Text(), HasSubstr("SSM GetParametersByPath: ValidationException: User: "));
  EXPECT_THAT(regions.error().Text(), HasSubstr("request id fake-ssm-request"));
}

TEST_F(AwsClientFake, ServiceEndpointsComeBeforeTheGeneralOne) {
  // Supplies a port where connections are refused, so a request that follows the general endpoint
  // fails and gives itself away.
  test::RefusingPort refusing;
  auto dead = "http://127.0.0.1:" + std::to_string(refusing.Port());
  // The empty SSM variable counts as unset, so STS reaches the fake while SSM falls back to the
  // dead general endpoint.
  ScopedEnv env({{"AWS_ENDPOINT_URL", dead}, {"AWS_ENDPOINT_URL_STS", server_.Url()}, {"AWS_ENDPOINT_URL_SSM", ""}});
  EXPECT_TRUE(getCredentials(roleRequest(), 3600));
  auto regions = getRegionNames(credentials_);
  ASSERT_FALSE(regions);
  // The address in the message proves which endpoint was tried.
  EXPECT_THAT(regions.error().Text(), HasSubstr("SSM GetParametersByPath: Post \"" + dead + "\": "));

  // Only the SSM variable changes; success now shows that it wins over the general one, which is
  // still dead.
  ScopedEnv swapped("AWS_ENDPOINT_URL_SSM", server_.Url());
  EXPECT_TRUE(getRegionNames(credentials_));

  ScopedEnv ignored("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true");
  // Asks EndpointUrl directly, because a real call with the overrides ignored would go out to AWS.
  EXPECT_EQ(EndpointUrl("sts", "https://sts.amazonaws.com"), "https://sts.amazonaws.com");
}

TEST_F(AwsClientFake, SigninTokenIsPostedToTheFederationEndpointOnly) {
  auto partition = PartitionOf(kRoleArn);
  ASSERT_TRUE(partition);
  // The general override is for the AWS tools' APIs, not the sign-in service.
  EXPECT_EQ(FederationUrl(*partition), "https://signin.aws.amazon.com/federation");
  // From here the service's own variable applies, and /federation is still appended to it.
  ScopedEnv env("AWS_ENDPOINT_URL_SIGNIN", server_.Url());
  EXPECT_EQ(FederationUrl(*partition), server_.Url() + "/federation");
  auto token = getSigninToken(*partition, credentials_);
  ASSERT_TRUE(token) << token.error().Text();
  EXPECT_EQ(*token, "fake-signin-token-1");
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The secrets travel in the body, never in the address.
  EXPECT_EQ(requests[0].Target, "/federation");
  // The text can be compared exactly because nlohmann::json writes the keys of an object in sorted
  // order.
  EXPECT_EQ(requests[0].Form.at("Session"),
            R"({"sessionId":"ASIAKEYID","sessionKey":"secret-access-key","sessionToken":"session-token-value"})");
}

TEST(Federation, PartitionsHaveTheirOwnHostsAndTheUrlCarriesTheDestination) {
  // Each want is spelled out in full to show the double escaping: the destination's own "?region="
  // appears as "%3Fregion%3D". The last case has no region, and so no query in its destination.
  struct Case {
    std::string arn, region, want;
  } cases[] = {
      {"arn:aws:iam::1:role/A", "eu-west-1",
       "https://signin.aws.amazon.com/"
       "federation?Action=login&Destination=https%3A%2F%2Fconsole.aws.amazon.com%2Fconsole"
       "%2Fhome%3Fregion%3Deu-west-1&SigninToken=tok%2Ben%3D"},
      {"arn:aws-cn:iam::1:role/A", "cn-north-1",
       "https://signin.amazonaws.cn/federation?Action=login&Destination=https%3A%2F%2Fconsole.amazonaws.cn%2Fconsole"
       "%2Fhome%3Fregion%3Dcn-north-1&SigninToken=tok%2Ben%3D"},
      {"arn:aws-us-gov:iam::1:role/A", "",
       "https://signin.amazonaws-us-gov.com/federation?Action=login&Destination=https%3A%2F%2Fconsole.amazonaws-us-gov"
       ".com%2Fconsole%2Fhome&SigninToken=tok%2Ben%3D"},
  };
  // An override on the machine would replace the hosts that the cases expect.
  ScopedEnv env({{"AWS_ENDPOINT_URL_SIGNIN", std::nullopt}, {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", std::nullopt}});
  for (const auto& c : cases) {
    auto partition = PartitionOf(c.arn);
    ASSERT_TRUE(partition) << c.arn;
    EXPECT_EQ(ConsoleLoginUrl(*partition, "tok+en=", c.region), c.want);
  }
  // In turn: nothing at all, a partition not in the table, a name that merely starts with "aws",
  // and an ARN without its "arn:".
  for (std::string bad : {"", "arn:aws-iso:iam::1:role/A", "arn:awsx:iam::1:role/A", "aws:iam::1:role/A"}) {
    EXPECT_FALSE(PartitionOf(bad)) << bad;
  }
}

TEST(Federation, TheTokenReplyIsReadStrictly) {
  EXPECT_EQ(ParseSigninToken(R"({"SigninToken":"abc"})").value_or(""), "abc");
  // In turn: an empty body, a missing key, an empty token, a number, a body that is not JSON, and
  // an array that holds the key's name as a value.
  for (std::string bad :
       {"", "{}", R"({"SigninToken":""})", R"({"SigninToken":1})", "<html>secret</html>", R"(["SigninToken"])"}) {
    auto token = ParseSigninToken(bad);
    ASSERT_FALSE(token) << bad;
    // Comparing the whole text shows that nothing of the body, such as the word in the HTML case,
    // gets into the error.
    EXPECT_EQ(token.error().Text(), "federation getSigninToken: unreadable answer");
  }
}

TEST(AwsClientTls, CertificatesAreCheckedAgainstTheAwsCaBundle) {
  PLIX_REQUIRE_PROGRAM("openssl");
  TempDir dir;
  auto certificate = test::MakeTestCertificate(dir.Path().string());
  FakeAwsServer server(certificate.CertFile, certificate.KeyFile);
  // Also unsets AWS_CA_BUNDLE, so the first call has no reason to accept the certificate made for
  // this test.
  auto env = endpointEnv(server.Url());
  ScopedEnv untrusted(env);
  auto credentials = getCredentials(roleRequest(), 3600);
  ASSERT_FALSE(credentials);
  // Makes sure that the call failed over the certificate and not, say, over a connection that was
  // refused.
  EXPECT_THAT(credentials.error().Text(), HasSubstr("certificate"));

  // Adds just the bundle on top of the settings above. The server is the same, so the bundle alone
  // makes the difference.
  ScopedEnv trusted("AWS_CA_BUNDLE", certificate.CertFile);
  credentials = getCredentials(roleRequest(), 3600);
  EXPECT_TRUE(credentials) << credentials.error().Text();
}

TEST(AwsClientRegion, SessionRegionFollowsTheAwsRules) {
  TempDir dir;
  // The profile bare exists but has no region, which is a different path from a profile the file
  // lacks. The default section gives the last resort its own recognisable value.
  dir.Write("config",
            "[default]\nregion = eu-central-1\n[profile dev]\nregion = eu-west-2\n[profile bare]\n"
            "output = json\n[profile other]\nregion = ap-south-1\n");
  dir.Write("no-default", "[profile dev]\nregion = eu-west-2\n");
  dir.Write("broken", "[profile dev\n");
  auto config = (dir / "config").string();
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    std::string profile;
    std::string expected;  // region or error
  };
  // The cases go down the order of precedence, and each expected region belongs to one source, so
  // a wrong choice shows which source was used. An empty result is a success, not an error.
  const Case cases[] = {
      {"AWS_REGION first", {{"AWS_REGION", "us-west-1"}, {"AWS_DEFAULT_REGION", "us-west-2"}}, "dev", "us-west-1"},
      {"then AWS_DEFAULT_REGION", {{"AWS_DEFAULT_REGION", "us-west-2"}}, "dev", "us-west-2"},
      {"then the profile's region", {}, "dev", "eu-west-2"},
      {"then the default profile's", {}, "bare", "eu-central-1"},
      {"a profile missing from the file", {}, "nobody", "eu-central-1"},
      {"AWS_PROFILE names the fallback", {{"AWS_PROFILE", "other"}}, "bare", "ap-south-1"},
      {"no region anywhere", {{"AWS_CONFIG_FILE", (dir / "no-default").string()}}, "bare", ""},
      {"no config file", {{"AWS_CONFIG_FILE", (dir / "missing").string()}}, "dev", ""},
      {"an unparsable config file",
       {{"AWS_CONFIG_FILE", (dir / "broken").string()}},
       "dev",
       "unclosed section: line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the machine may have set and names the test's config file. The case's own
    // variables come after it, so that they can replace AWS_CONFIG_FILE.
    ScopedEnv base({{"AWS_REGION", std::nullopt},
                    {"AWS_DEFAULT_REGION", std::nullopt},
                    {"AWS_PROFILE", std::nullopt},
                    {"AWS_DEFAULT_PROFILE", std::nullopt},
                    {"AWS_CONFIG_FILE", config}});
    ScopedEnv env(c.env);
    auto region = getSessionRegion(c.profile);
    EXPECT_EQ(region ? *region : region.error().Text(), c.expected);
  }
}

TEST(AwsClientMoto, CredentialsAndEveryRegionFromMoto) {
  PLIX_REQUIRE_PROGRAM("moto_server");
  test::MotoServer moto;
  ASSERT_TRUE(moto.Running());
  // Comes first so that the settings moto supplies in the next line lie over it.
  ScopedEnv clean(endpointEnv(moto.Url()));
  ScopedEnv env(moto.Env());

  auto request = roleRequest();
  auto duration = getDurationDefault(request);
  ASSERT_TRUE(duration) << duration.error().Text();
  // moto grants the longest candidate, so the probe ends with its first request.
  EXPECT_EQ(*duration, "43200");

  auto credentials = getCredentials(request, 3600);
  ASSERT_TRUE(credentials) << credentials.error().Text();
  // AWS key ids of temporary credentials begin with ASIA.
  EXPECT_TRUE(credentials->AccessKeyId.starts_with("ASIA")) << credentials->AccessKeyId;
  EXPECT_FALSE(credentials->SecretAccessKey.empty());
  EXPECT_FALSE(credentials->SessionToken.empty());
  EXPECT_GT(credentials->Expiration, std::chrono::system_clock::now());

  auto regions = getRegionNames(*credentials);
  ASSERT_TRUE(regions) << regions.error().Text();
  // More than 20 names at 10 a page means that at least three pages were read.
  EXPECT_GT(regions->Names.size(), 20u);  // moto answers 10 a page
  EXPECT_TRUE(std::is_sorted(regions->Names.begin(), regions->Names.end()));
  // A binary search needs sorted input, which the check before it establishes.
  EXPECT_TRUE(std::binary_search(regions->Names.begin(), regions->Names.end(), "us-east-1"));

  // The same list as the AWS command-line tool reads.
  test::RunOptions run;
  // The tool runs as a process of its own and gets moto's settings through its run options.
  run.Env = moto.Env();
  auto listed = test::Run("aws",
                          {"ssm", "get-parameters-by-path", "--path", kRegionsPath, "--query",
                           "sort(Parameters[].Name)", "--output", "json"},
                          run);
  ASSERT_EQ(listed.Status, 0) << listed.Err;
  std::vector<std::string> expected;
  for (const auto& name : nlohmann::json::parse(listed.Out)) {
    auto text = name.get<std::string>();
    expected.push_back(text.substr(text.rfind('/') + 1));
  }
  std::sort(expected.begin(), expected.end());
  // Compares the full lists, so a page that was lost or read twice would show.
  EXPECT_EQ(regions->Names, expected);
}

/// Calls an IAM action on moto, signed with moto's test keys.
void iam(const test::MotoServer& moto, const std::string& form) {
  HttpRequest request{moto.Url(),
                      {"Content-Type: application/x-www-form-urlencoded"},
                      form + "&Version=2010-05-08",
                      "aws:amz:us-east-1:iam",
                      "testing",
                      "testing"};
  auto response = Post(request);
  ASSERT_TRUE(response) << response.error().Text();
  ASSERT_EQ(response->Status, 200) << response->Body;
}

TEST(AwsClientMoto, MotoAcceptsTheSignatureOfTheRegionRequests) {
  PLIX_REQUIRE_PROGRAM("moto_server");
  test::MotoServer moto;
  ASSERT_TRUE(moto.Running());
  ScopedEnv clean(endpointEnv(moto.Url()));
  // The role that the credentials stand for may read the parameters.
  iam(moto, "Action=CreateRole&RoleName=Dev-Admin&AssumeRolePolicyDocument=" + FormEscape("{}"));
  // Allows the one action that getRegionNames needs. The role and its policy have to exist before
  // moto begins to check permissions.
  iam(moto, "Action=PutRolePolicy&RoleName=Dev-Admin&PolicyName=regions&PolicyDocument=" +
                FormEscape(R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow",)"
                           R"("Action":"ssm:GetParametersByPath","Resource":"*"}]})"));
  // From the next request but one, moto checks every signature and permission.
  httplib::Client client("127.0.0.1", moto.Port());
  // The 1 in the body is the number of further requests that moto lets through unchecked.
  auto reset = client.Post("/moto-api/reset-auth", "1", "text/plain");
  ASSERT_TRUE(reset && reset->status == 200);

  // Uses up the one unchecked request. AssumeRoleWithSAML carries no signature, so it has to fall
  // before the checks begin; the region requests after it are checked.
  auto credentials = getCredentials(roleRequest(), 3600);
  ASSERT_TRUE(credentials) << credentials.error().Text();
  auto regions = getRegionNames(*credentials);
  ASSERT_TRUE(regions) << regions.error().Text();
  EXPECT_GT(regions->Names.size(), 20u);

  // Key id and token stay valid and only the secret differs, so the signature is the one thing
  // that can be refused.
  auto forged = *credentials;
  forged.SecretAccessKey = "not-the-secret";
  regions = getRegionNames(forged);
  ASSERT_FALSE(regions);
  // This code is not AccessDeniedException, so the call must fail and not offer the fixed regions.
  EXPECT_THAT(regions.error().Text(), HasSubstr("SignatureDoesNotMatch"));
  EXPECT_THAT(regions.error().Text(), Not(HasSubstr(credentials->SessionToken)));
}

}  // namespace
}  // namespace plix::awsclient
