/*
 * Answers AWS calls from a local HTTP or HTTPS server, and makes the SAML responses, Base64 text
 * and certificates that go with them. Every POST enters one handler, which turns it into a
 * FakeAwsRequest, records it under the mutex, copies the current behaviour and then picks an
 * answer by operation name. The request's position in the record numbers the credentials it hands
 * out, and issued_ ties each access key to its role so that a later GetCallerIdentity can be
 * answered. Handlers run on the server's threads while the test thread changes the behaviour or
 * reads the record, so that state is touched only under mutex_.
 */
#include "support/fake_aws.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "support/run.h"

namespace plix::test {
namespace {

// Decodes form encoding in one pass: '+' becomes a space and %XX a byte. An escape that is cut
// short or not hexadecimal is kept as it stands, so "100%" stays "100%".
std::string formDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
               HexDigitValue(text[i + 2]) >= 0) {
      // "%3A" gives 3 * 16 + 10 = 58, which is ':'. The two digits are then skipped, on top of the
      // loop's own step.
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits first and decodes afterwards, so an encoded "%26" or "%3D" inside a value does not cut
// it. "a=1&b" gives a = "1" and b = "", and the last of several equal names wins.
std::map<std::string, std::string> parseForm(std::string_view body) {
  std::map<std::string, std::string> form;
  while (!body.empty()) {
    auto end = body.find('&');
    auto pair = body.substr(0, end);
    auto eq = pair.find('=');
    form[formDecode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : formDecode(pair.substr(eq + 1));
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return form;
}

// Formats in UTC, as the closing Z says. gmtime_r writes to a local struct, so handlers on several
// threads do not share a buffer.
std::string isoTime(std::chrono::system_clock::time_point time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string stsError(const std::string& code, const std::string& message) {
  return "<ErrorResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\">\n"
         "  <Error>\n    <Type>Sender</Type>\n    <Code>" +
         code + "</Code>\n    <Message>" + message +
         "</Message>\n  </Error>\n  <RequestId>fake-request-1</RequestId>\n</ErrorResponse>\n";
}

void answerAssumeRole(const FakeAwsBehaviour& behaviour, const FakeAwsRequest& request, int count,
                      httplib::Response& response) {
  auto roleArn = request.Form.count("RoleArn") ? request.Form.at("RoleArn") : "";
  auto error = behaviour.StsError;
  // An error set for this role takes the place of the general StsError. Roles without an entry
  // keep the general one, if there is one.
  if (auto role = behaviour.RoleErrors.find(roleArn); role != behaviour.RoleErrors.end()) error = role->second;
  if (error) {
    response.status = 400;
    response.set_content(stsError(error->first, error->second), "text/xml");
    return;
  }
  // A request without DurationSeconds gets one hour.
  int64_t duration = 3600;
  if (auto field = request.Form.find("DurationSeconds"); field != request.Form.end())
    duration = std::stoll(field->second);
  auto maximum = behaviour.MaxSessionDuration;
  if (auto role = behaviour.RoleMaxSessionDuration.find(roleArn); role != behaviour.RoleMaxSessionDuration.end()) {
    maximum = role->second;
  }
  // A duration equal to the maximum is granted. With a maximum of 3600, 3600 passes and 3601 is
  // refused.
  if (duration > maximum) {
    response.status = 400;
    response.set_content(
        stsError("ValidationError", "The requested DurationSeconds exceeds the MaxSessionDuration set for this role."),
        "text/xml");
    return;
  }
  auto expiration = isoTime(std::chrono::system_clock::now() + std::chrono::seconds(duration));
  // The request number makes each set of credentials distinct: the third request gets ASIAFAKE3,
  // fake-secret-3 and fake-token-3. The handler stores the role under the same key id, so both
  // places must build it alike.
  auto id = std::to_string(count);
  response.set_content(
      "<AssumeRoleWithSAMLResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\">\n"
      "  <AssumeRoleWithSAMLResult>\n"
      "    <Audience>https://signin.aws.amazon.com/saml</Audience>\n"
      "    <AssumedRoleUser>\n      <AssumedRoleId>AROAFAKE:user</AssumedRoleId>\n      <Arn>" +
          roleArn +
          "/user</Arn>\n    </AssumedRoleUser>\n"
          "    <Credentials>\n      <AccessKeyId>ASIAFAKE" +
          id + "</AccessKeyId>\n      <SecretAccessKey>fake-secret-" + id +
          "</SecretAccessKey>\n      <SessionToken>fake-token-" + id + "</SessionToken>\n      <Expiration>" +
          expiration +
          "</Expiration>\n    </Credentials>\n"
          "    <Issuer>https://sts.windows.net/tenant/</Issuer>\n    <NameQualifier>fake</NameQualifier>\n"
          "    <PackedPolicySize>6</PackedPolicySize>\n    <Subject>user@example.com</Subject>\n"
          "    <SubjectType>persistent</SubjectType>\n  </AssumeRoleWithSAMLResult>\n"
          "  <ResponseMetadata>\n    <RequestId>fake-request-" +
          id + "</RequestId>\n  </ResponseMetadata>\n</AssumeRoleWithSAMLResponse>\n",
      "text/xml");
}

/// The caller of a signed request, as the role ARN its access key was issued for.
void answerCallerIdentity(const std::optional<std::string>& roleArn, httplib::Response& response) {
  // No role means that the key was not issued by this server, or that the request carried no
  // credential.
  if (!roleArn) {
    response.status = 403;
    response.set_content(stsError("InvalidClientTokenId", "The security token included in the request is invalid."),
                         "text/xml");
    return;
  }
  // arn:aws:iam::ACCOUNT:role/NAME becomes arn:aws:sts::ACCOUNT:assumed-role/NAME/user.
  auto account = roleArn->substr(13, roleArn->find(':', 13) - 13);
  // The 13 above is the length of "arn:aws:iam::", so the account runs from there to the next
  // colon. The name starts after the last slash, so role/team/Dev gives Dev.
  auto name = roleArn->substr(roleArn->rfind('/') + 1);
  response.set_content(
      "<GetCallerIdentityResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\">\n"
      "  <GetCallerIdentityResult>\n    <Arn>arn:aws:sts::" +
          account + ":assumed-role/" + name +
          "/user</Arn>\n    <UserId>AROAFAKE:user</UserId>\n"
          "    <Account>" +
          account +
          "</Account>\n  </GetCallerIdentityResult>\n"
          "  <ResponseMetadata>\n    <RequestId>fake-identity</RequestId>\n  </ResponseMetadata>\n"
          "</GetCallerIdentityResponse>\n",
      "text/xml");
}

void answerParameters(const FakeAwsBehaviour& behaviour, const FakeAwsRequest& request, httplib::Response& response) {
  response.set_header("x-amzn-RequestId", "fake-ssm-request");
  if (!behaviour.SsmErrorType.empty()) {
    response.status = 400;
    nlohmann::json error = {{"__type", behaviour.SsmErrorType},
                            {"message",
                             "User: arn:aws:sts::123456789012:assumed-role/Dev/user is not authorized to "
                             "perform: ssm:GetParametersByPath"}};
    response.set_content(error.dump(), "application/x-amz-json-1.1");
    return;
  }
  // Parsing without exceptions yields a discarded value for bad JSON. That is not an object, so
  // such a request gets the first page.
  auto body = nlohmann::json::parse(request.Body, nullptr, false);
  size_t start = 0;
  // The token is the index of the first region not sent yet, written as a decimal number by an
  // earlier answer.
  if (body.is_object() && body.contains("NextToken")) start = std::stoul(body["NextToken"].get<std::string>());
  nlohmann::json parameters = nlohmann::json::array();
  // With 25 regions and pages of 10, a start of 20 ends at min(25, 30) = 25.
  size_t end = std::min(behaviour.Regions.size(), start + behaviour.PageSize);
  for (size_t i = start; i < end; ++i) {
    parameters.push_back({{"Name", "/aws/service/global-infrastructure/regions/" + behaviour.Regions[i]},
                          {"Type", "String"},
                          {"Value", behaviour.Regions[i]},
                          {"Version", 1}});
  }
  nlohmann::json answer = {{"Parameters", parameters}};
  // The token is left out on the last page, which is how a client knows to stop asking.
  if (end < behaviour.Regions.size()) answer["NextToken"] = std::to_string(end);
  response.set_content(answer.dump(), "application/x-amz-json-1.1");
}

}  // namespace

// Finds the role by the access key id in the Authorization header. The signature itself plays no
// part. Takes mutex_ itself, so a caller must not hold it.
std::optional<std::string> FakeAwsServer::issuedRole(const FakeAwsRequest& request) const {
  // Authorization: AWS4-HMAC-SHA256 Credential=KEYID/date/region/service/aws4_request, ...
  auto authorization = request.Headers.count("authorization") ? request.Headers.at("authorization") : "";
  auto start = authorization.find("Credential=");
  if (start == std::string::npos) return std::nullopt;
  // 11 is the length of "Credential=". The key id then runs up to the slash before the date.
  start += 11;
  auto key = authorization.substr(start, authorization.find('/', start) - start);
  std::lock_guard lock(mutex_);
  if (auto found = issued_.find(key); found != issued_.end()) return found->second;
  return std::nullopt;
}

FakeAwsServer::FakeAwsServer() : server_(std::make_unique<httplib::Server>()) { start(); }

// The scheme is kept because Url() has to name it, and the server object is otherwise used the
// same way for both kinds.
FakeAwsServer::FakeAwsServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), scheme_("https") {
  start();
}

// The order matters: the handler is registered and the port bound before the thread starts to
// listen, so port_ is final by the time a test can call Url().
void FakeAwsServer::start() {
  server_->Post(".*", [this](const httplib::Request& http, httplib::Response& response) {
    FakeAwsRequest request;
    for (const auto& [name, value] : http.headers) {
      std::string lower = name;
      // Header names are case-insensitive in HTTP, and look-ups such as "authorization" rely on
      // this lower case. The unsigned char keeps tolower defined for bytes above 127.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      request.Headers[lower] = value;
    }
    request.Body = http.body;
    request.Target = http.target;
    auto target = http.get_header_value("X-Amz-Target");
    if (!target.empty()) {
      // "AmazonSSM.GetParametersByPath" becomes "GetParametersByPath". Without a dot, npos + 1
      // wraps to 0 and the whole value is kept.
      request.Operation = target.substr(target.find('.') + 1);
    } else {
      // Without a target header the body is read as a form, and its Action field names the
      // operation.
      request.Form = parseForm(http.body);
      request.Operation = request.Form.count("Action") ? request.Form.at("Action") : "";
    }

    // The answer is built from a copy, so a SetBehaviour call meanwhile cannot change it halfway.
    // The lock must also be free again before issuedRole takes it.
    FakeAwsBehaviour behaviour;
    int count = 0;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      // Counted after the request was added, so the first request is number 1.
      count = static_cast<int>(requests_.size());
      behaviour = behaviour_;
    }
    // The count covers requests of every operation since the server started, not since
    // SetBehaviour. With FailFirst = 2, requests 1 and 2 get 503 and the third is answered;
    // setting it after the second request has no effect.
    if (count <= behaviour.FailFirst) {
      response.status = 503;
      if (target.empty()) {
        response.set_content(stsError("ServiceUnavailable", "Service is unavailable."), "text/xml");
      } else {
        response.set_content(R"({"__type":"InternalServerError","message":"Service is unavailable."})",
                             "application/x-amz-json-1.1");
      }
    } else if (request.Operation == "AssumeRoleWithSAML") {
      answerAssumeRole(behaviour, request, count, response);
      // Refusals set 400, so only keys that were really handed out are remembered. This happens
      // before the handler returns, so the client cannot use a key before it is known here.
      if (response.status != 400) {
        std::lock_guard lock(mutex_);
        issued_["ASIAFAKE" + std::to_string(count)] = request.Form.count("RoleArn") ? request.Form.at("RoleArn") : "";
      }
    } else if (request.Operation == "GetCallerIdentity") {
      answerCallerIdentity(issuedRole(request), response);
    } else if (request.Operation == "GetParametersByPath") {
      answerParameters(behaviour, request, response);
    } else if (request.Operation == "getSigninToken") {
      response.set_content(nlohmann::json{{"SigninToken", "fake-signin-token-" + std::to_string(count)}}.dump(),
                           "application/json");
    } else {
      response.status = 400;
      response.set_content(stsError("InvalidAction", "Unknown operation " + request.Operation), "text/xml");
    }
  });
  // The system picks a free port, so several servers can run side by side.
  port_ = server_->bind_to_any_port("127.0.0.1");
  EXPECT_GT(port_, 0) << "fake AWS server could not bind";
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits up to 500 * 10 ms = 5 seconds for the listening loop, since the destructor's stop() is
  // meant for a running server.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FakeAwsServer::~FakeAwsServer() {
  // stop() makes listen_after_bind return. Without it the join would wait forever.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeAwsServer::Url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

void FakeAwsServer::SetBehaviour(FakeAwsBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = std::move(behaviour);
}

// Hands out a copy, so the caller can go through it while further requests arrive.
std::vector<FakeAwsRequest> FakeAwsServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Each role becomes one "role,provider" attribute value, in the order given. The strings go in
// unescaped, so they must already be valid XML text. An empty list gives a Role attribute without
// values.
std::string SamlResponseXml(const std::vector<std::pair<std::string, std::string>>& roles,
                            const std::string& sessionName) {
  std::string values;
  for (const auto& [role, provider] : roles) {
    values += "<saml:AttributeValue>" + role + "," + provider + "</saml:AttributeValue>";
  }
  return "<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\" ID=\"_r1\" Version=\"2.0\" "
         "IssueInstant=\"2024-01-02T03:04:05Z\" Destination=\"https://signin.aws.amazon.com/saml\">"
         "<samlp:Status><samlp:StatusCode Value=\"urn:oasis:names:tc:SAML:2.0:status:Success\"/></samlp:Status>"
         "<saml:Assertion xmlns:saml=\"urn:oasis:names:tc:SAML:2.0:assertion\" ID=\"_a1\" Version=\"2.0\" "
         "IssueInstant=\"2024-01-02T03:04:05Z\">"
         "<saml:Issuer>https://sts.windows.net/tenant/</saml:Issuer>"
         "<saml:Subject><saml:NameID>" +
         sessionName +
         "</saml:NameID></saml:Subject>"
         "<saml:AttributeStatement>"
         "<saml:Attribute Name=\"https://aws.amazon.com/SAML/Attributes/Role\">" +
         values +
         "</saml:Attribute>"
         "<saml:Attribute Name=\"https://aws.amazon.com/SAML/Attributes/RoleSessionName\">"
         "<saml:AttributeValue>" +
         sessionName +
         "</saml:AttributeValue></saml:Attribute>"
         "</saml:AttributeStatement></saml:Assertion></samlp:Response>";
}

std::string Base64Encode(const std::string& data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Comparing i + 2 with the size, rather than subtracting from it, keeps inputs shorter than
  // three bytes from wrapping around.
  for (; i + 2 < data.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    // Three bytes form 24 bits, read as four groups of six from the top. "Man" gives 19, 22, 5 and
    // 46, which is "TWFu".
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  // One or two bytes may be left. Their missing bits stay zero and '=' fills the group up to four
  // characters: "Ma" gives "TWE=" and "M" gives "TQ==".
  if (size_t left = data.size() - i; left > 0) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (left == 2) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += left == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// names must hold at least one entry, because the first becomes the common name. The folder has to
// exist, as openssl does not create it.
TestCertificate MakeTestCertificate(const std::string& folder, const std::vector<std::string>& names) {
  std::string altNames;
  for (const auto& name : names) {
    bool ip =
        !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c) || c == '.'; });
    altNames += (altNames.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + name;
  }
  TestCertificate certificate{folder + "/cert.pem", folder + "/key.pem"};
  // -nodes leaves the key unencrypted, so a server can load it without a passphrase.
  auto result = Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                "/CN=" + names.front(), "-addext", "subjectAltName=" + altNames, "-keyout",
                                certificate.KeyFile, "-out", certificate.CertFile});
  EXPECT_EQ(result.Status, 0) << result.Err;
  return certificate;
}

}  // namespace plix::test
