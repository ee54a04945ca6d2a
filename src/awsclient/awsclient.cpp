/*
 * Each call to STS, SSM or the console sign-in service builds an HttpRequest, hands it to send,
 * and gives the body of the answer to a separate reader that fills a plain struct. send holds what
 * the calls share: the CA bundle, the retries, the redaction of secrets and the wording of
 * refusals. An AWS error code travels in the kind of the Error, where ErrorCode finds it again;
 * getRegionNames picks its fallback list that way, while the duration probe looks at the message
 * text. The readers take a bare body, so they work without a network.
 */
#include "awsclient/awsclient.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <vector>

#include "awsclient/http.h"
#include "base/clock.h"
#include "base/text.h"

namespace plix::awsclient {
namespace {

constexpr const char* kStsEndpoint = "https://sts.amazonaws.com";
constexpr const char* kSsmEndpoint = "https://ssm.us-east-1.amazonaws.com";
// Marks an Error whose kind holds a service's code, as in "aws:AccessDeniedException".
// serviceError puts it on and ErrorCode takes it off, so both must use this constant.
constexpr const char* kErrorKindPrefix = "aws:";
// Counts the first try too: a request that keeps failing is sent three times, not four.
constexpr int kAttempts = 3;

/// A service's refusal, as read from its answer.
struct ServiceError {
  std::string Code;
  std::string Message;
  std::string RequestId;
};

// An unset variable and an empty one both give "", so callers need only test empty(). The null
// check matters because a std::string must not be built from a null pointer.
std::string getenvOr(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

/// The forms in which a server could echo a SAML response: Base64 as posted,
/// without its line breaks, and URL-encoded as it went in the form.
std::vector<std::string> samlSecrets(const std::string& assertion) {
  std::string unbroken;
  std::copy_if(assertion.begin(), assertion.end(), std::back_inserter(unbroken),
               [](char c) { return c != '\r' && c != '\n'; });
  // For "ab+\r\ncd=" the unbroken form is "ab+cd=" and its escaped form "ab%2Bcd%3D". Without line
  // breaks in the assertion the list merely holds duplicates.
  return {assertion, unbroken, FormEscape(assertion), FormEscape(unbroken)};
}

// Puts error.Message into the text as it stands, so send must redact it before calling this.
Error serviceError(const std::string& operation, const HttpResponse& response, const ServiceError& error) {
  std::string text = operation + ": " + (error.Code.empty() ? "UnknownError" : error.Code);
  if (!error.Message.empty()) text += ": " + error.Message;
  text += " (status code " + std::to_string(response.Status);
  if (!error.RequestId.empty()) text += ", request id " + error.RequestId;
  text += ")";
  // An empty code leaves the kind at the bare prefix. The text then says "UnknownError", but
  // ErrorCode still gives "".
  return Error(text, kErrorKindPrefix + error.Code);
}

// The status alone is not enough: AWS also reports throttling with status 400, and then just the
// code tells it from a request that would fail again.
bool retryable(const HttpResponse& response, const ServiceError& error) {
  static const std::string kThrottled[] = {"Throttling",           "ThrottlingException",      "ThrottledException",
                                           "RequestLimitExceeded", "TooManyRequestsException", "RequestThrottled",
                                           "IDPCommunicationError"};
  return response.Status >= 500 || response.Status == 429 ||
         std::find(std::begin(kThrottled), std::end(kThrottled), error.Code) != std::end(kThrottled);
}

/// Sends a request, retrying transport failures, server errors and throttling
/// a few times with a growing pause, as the AWS tools do. parseError reads the
/// service's error document; any answer other than 200 is an error.
Result<HttpResponse> send(const std::string& operation, HttpRequest request,
                          const std::function<ServiceError(const HttpResponse&)>& parseError,
                          const std::vector<std::string>& secrets) {
  // A bundle already set in the request wins over the environment.
  if (request.CABundle.empty()) request.CABundle = getenvOr("AWS_CA_BUNDLE");
  http::RetryPolicy policy{.Attempts = kAttempts,
                           .Retry = [&](const HttpResponse& response,
                                        std::chrono::milliseconds pause) -> std::optional<std::chrono::milliseconds> {
                             // The status is tested first, so the body of a 200 is not read as an
                             // error document. Returning nullopt ends the tries; returning pause
                             // accepts the wait that SendWithRetries proposes.
                             if (response.Status == 200 || !retryable(response, parseError(response)))
                               return std::nullopt;
                             return pause;
                           }};
  auto outcome = http::SendWithRetries(request, policy);
  // There is no answer to parse here, so the error gets no "aws:" kind and ErrorCode has no code
  // to give.
  if (!outcome) return Fail(Error(operation + ": " + http::Redact(outcome.error().Text(), secrets)));
  if (outcome->Last.Status == 200) return std::move(outcome->Last);
  // The retry callback does not keep what it parsed, so the last answer is parsed again for the
  // final error.
  auto error = parseError(outcome->Last);
  error.Message = http::Redact(error.Message, secrets);
  return Fail(serviceError(operation, outcome->Last, error));
}

// ---- STS: Query API with XML answers ----

/// An element's name without its namespace prefix.
std::string_view localName(const pugi::xml_node& node) {
  // The view points into the document's own storage and must not outlive it. "sts:Code" and "Code"
  // both give "Code".
  std::string_view full = node.name();
  auto colon = full.find(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

/// The first child element with that local name, whatever its namespace prefix.
pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
  // A null node has no children, so a lookup below a missing element gives a null node again.
  // Callers can chain lookups and test the last one alone.
  for (auto element : node.children()) {
    if (localName(element) == name) return element;
  }
  return {};
}

// A missing element reads as "", the same as an empty one.
std::string text(const pugi::xml_node& node, std::string_view name) { return child(node, name).text().get(); }

/// The error of an XML error document: AWS's <ErrorResponse><Error><Code>, or
/// the same with the Error element placed elsewhere (<Errors><Error>, a bare <Error>).
ServiceError parseXmlError(const HttpResponse& response) {
  pugi::xml_document document;
  ServiceError error;
  // A body that is not XML leaves all fields empty, which serviceError shows as "UnknownError".
  if (!document.load_buffer(response.Body.data(), response.Body.size())) return error;
  // Takes the first Code in document order, at whatever depth. The message is then read from that
  // element's parent, so that code and message belong to the same error.
  auto code = document.find_node([](const pugi::xml_node& node) { return localName(node) == "Code"; });
  error.Code = code.text().get();
  error.Message = text(code.parent(), "Message");
  // Searched from the top because the id usually stands beside the Error element, not inside it.
  // Both spellings occur in AWS answers.
  auto id = document.find_node(
      [](const pugi::xml_node& node) { return localName(node) == "RequestId" || localName(node) == "RequestID"; });
  error.RequestId = id.text().get();
  return error;
}

// ---- SSM: JSON 1.1 ----

ServiceError parseJsonError(const HttpResponse& response) {
  ServiceError error;
  // With these arguments a parse failure gives a discarded value instead of an exception.
  auto body = nlohmann::json::parse(response.Body, nullptr, false);
  // Some front ends answer in XML even for JSON services.
  if (body.is_discarded() && response.Body.find('<') != std::string::npos) error = parseXmlError(response);
  // A discarded value is not an object, so an error read from XML above passes through unchanged.
  if (body.is_object()) {
    if (auto type = body.find("__type"); type != body.end() && type->is_string()) error.Code = *type;
    // When both spellings are present the later one, "Message", wins.
    for (const char* key : {"message", "Message"}) {
      if (auto message = body.find(key); message != body.end() && message->is_string()) error.Message = *message;
    }
  }
  // The header is a second choice: a code from the body keeps precedence.
  if (error.Code.empty()) {
    if (auto header = response.Headers.find("x-amzn-errortype"); header != response.Headers.end()) {
      error.Code = header->second;
    }
  }
  // "com.amazonaws.ssm#AccessDeniedException" and "AccessDeniedException:http://..." name the same code.
  if (auto hash = error.Code.rfind('#'); hash != std::string::npos) error.Code.erase(0, hash + 1);
  // Cuts at the first colon, so an address with further colons goes as a whole. getRegionNames
  // compares the code exactly and relies on both cuts.
  if (auto colon = error.Code.find(':'); colon != std::string::npos) error.Code.erase(colon);
  // Replaces an id that parseXmlError may have found in the body.
  if (auto id = response.Headers.find("x-amzn-requestid"); id != response.Headers.end()) error.RequestId = id->second;
  return error;
}

// ".../regions/eu-west-1" gives "eu-west-1". Without a slash rfind returns npos, which plus one
// wraps to 0, so the whole name is kept.
std::string lastPiece(const std::string& name) { return name.substr(name.rfind('/') + 1); }

/// The region of one profile in the shared config file, "" when the file or
/// the key is missing.
Result<std::string> profileRegion(const std::string& profile) {
  auto path = awsfiles::DefaultConfigFile();
  struct stat info;
  // Tested before parsing so that a missing file is an empty region and not an error. Other
  // failures of stat count as missing too.
  if (stat(path.c_str(), &info) != 0) return std::string();
  PLIX_TRY(section, awsfiles::getConfigSection(path, awsfiles::ConfigSectionName(profile)));
  return section.Get("region");
}

std::string environmentRegion() {
  for (const char* name : {"AWS_REGION", "AWS_DEFAULT_REGION"}) {
    // A variable set to "" is skipped like an unset one, so an empty AWS_REGION lets
    // AWS_DEFAULT_REGION apply.
    if (auto region = getenvOr(name); !region.empty()) return region;
  }
  return {};
}

}  // namespace

Result<AssumeRoleWithSAMLOutput> getAssumeRoleWithSAMLOutput(const RoleRequest& request) {
  const std::string kOperation = "STS AssumeRoleWithSAML";
  // In this function the name http means the request and hides the namespace http; the same holds
  // in the other calls below.
  HttpRequest http;
  http.Url = EndpointUrl("sts", kStsEndpoint);
  http.Headers = {"Content-Type: application/x-www-form-urlencoded; charset=utf-8", "Accept: text/xml"};
  // The values must be escaped: a plus sign, common in Base64, would otherwise be read as a space
  // in a form.
  http.Body = "Action=AssumeRoleWithSAML&Version=2011-06-15&RoleArn=" + FormEscape(request.RoleArn) +
              "&PrincipalArn=" + FormEscape(request.PrincipalArn) +
              "&SAMLAssertion=" + FormEscape(request.SAMLAssertion);
  // Zero or less leaves the field out altogether, which lets STS choose the duration.
  if (request.DurationSeconds > 0) http.Body += "&DurationSeconds=" + std::to_string(request.DurationSeconds);

  PLIX_TRY(response, send(kOperation, http, parseXmlError, samlSecrets(request.SAMLAssertion)));
  auto output = ReadAssumeRoleWithSAMLAnswer(response.Body);
  // A 200 that cannot be read is not retried. Its error names the status but carries no AWS code.
  if (!output) {
    return Fail(kOperation + ": " + output.error().Text() + " (status code " + std::to_string(response.Status) + ")");
  }
  return output;
}

Result<AssumeRoleWithSAMLOutput> ReadAssumeRoleWithSAMLAnswer(std::string_view body) {
  pugi::xml_document document;
  pugi::xml_node result;
  if (document.load_buffer(body.data(), body.size())) {
    result = child(document.document_element(), "AssumeRoleWithSAMLResult");
  }
  // One test covers a body that is not XML, a missing result and missing credentials, since child
  // passes null nodes on. The other fields are optional and become "" or 0.
  auto credentials = child(result, "Credentials");
  if (!credentials) return Fail("unreadable answer");

  AssumeRoleWithSAMLOutput output;
  output.Credentials.AccessKeyId = text(credentials, "AccessKeyId");
  output.Credentials.SecretAccessKey = text(credentials, "SecretAccessKey");
  output.Credentials.SessionToken = text(credentials, "SessionToken");
  // A time AWS does not write leaves the credentials expired already.
  output.Credentials.Expiration =
      ParseTime(text(credentials, "Expiration")).value_or(std::chrono::system_clock::time_point());
  auto user = child(result, "AssumedRoleUser");
  output.AssumedRoleUser.Arn = text(user, "Arn");
  output.AssumedRoleUser.AssumedRoleId = text(user, "AssumedRoleId");
  output.Audience = text(result, "Audience");
  output.Issuer = text(result, "Issuer");
  output.NameQualifier = text(result, "NameQualifier");
  output.Subject = text(result, "Subject");
  output.SubjectType = text(result, "SubjectType");
  output.SourceIdentity = text(result, "SourceIdentity");
  output.PackedPolicySize = child(result, "PackedPolicySize").text().as_llong();
  return output;
}

Result<Credentials> getCredentials(RoleRequest request, int64_t durationSeconds) {
  // request is a copy, so the caller's own duration stays as it was.
  request.DurationSeconds = durationSeconds;
  PLIX_TRY(output, getAssumeRoleWithSAMLOutput(request));
  return output.Credentials;
}

bool ExceedsMaxSessionDuration(const Error& error) {
  // STS reports this as ValidationError, a code it shares with other bad parameters, so the
  // wording has to decide. It survives in the text because serviceError copies the message.
  return error.Text().find("exceeds the MaxSessionDuration") != std::string::npos;
}

Result<GrantedCredentials> getLongestCredentials(const RoleRequest& request) {
  // The candidates run downwards, so the first grant is the longest. For a role limited to 36000,
  // the requests for 43200 and 39600 are refused and the third is granted.
  for (int64_t duration : kDurationCandidates) {
    auto credentials = getCredentials(request, duration);
    // Keeps the credentials of the successful try, which spares the caller another request for the
    // same duration.
    if (credentials) return GrantedCredentials{std::move(*credentials), duration};
    if (!ExceedsMaxSessionDuration(credentials.error())) return Fail(credentials.error());
  }
  return Fail(kDurationDefaultError);
}

Result<std::string> getDurationDefault(const RoleRequest& request) {
  // Drops the credentials that were granted along the way; getLongestCredentials gives both.
  PLIX_TRY(granted, getLongestCredentials(request));
  return std::to_string(granted.DurationSeconds);
}

Result<Partition> PartitionOf(const std::string& arn) {
  static const Partition kPartitions[] = {
      {"aws", "signin.aws.amazon.com", "console.aws.amazon.com"},
      {"aws-cn", "signin.amazonaws.cn", "console.amazonaws.cn"},
      {"aws-us-gov", "signin.amazonaws-us-gov.com", "console.amazonaws-us-gov.com"},
  };
  for (const auto& partition : kPartitions) {
    // The closing colon keeps "arn:aws:" from matching "arn:aws-cn:...", so the order of the table
    // does not matter.
    if (arn.starts_with("arn:" + partition.Name + ":")) return partition;
  }
  return Fail("no known AWS partition in the role ARN " + Quote(arn) + " (aws, aws-cn, aws-us-gov)");
}

std::string FederationUrl(const Partition& partition) {
  // getSigninToken and ConsoleLoginUrl both build on this, so an override moves the token exchange
  // and the browser's link together.
  return ServiceEndpointUrl("signin", "https://" + partition.SigninHost) + "/federation";
}

Result<std::string> ParseSigninToken(std::string_view body) {
  auto answer = nlohmann::json::parse(body, nullptr, false);
  if (answer.is_object()) {
    auto token = answer.find("SigninToken");
    // An empty token is refused here, since the login link built from it could not sign anyone in.
    if (token != answer.end() && token->is_string() && !token->get<std::string>().empty()) {
      return token->get<std::string>();
    }
  }
  return Fail("federation getSigninToken: unreadable answer");
}

Result<std::string> getSigninToken(const Partition& partition, const Credentials& credentials) {
  const std::string kOperation = "federation getSigninToken";
  nlohmann::json session = {{"sessionId", credentials.AccessKeyId},
                            {"sessionKey", credentials.SecretAccessKey},
                            {"sessionToken", credentials.SessionToken}};
  HttpRequest http;
  http.Url = FederationUrl(partition);
  http.Headers = {"Content-Type: application/x-www-form-urlencoded; charset=utf-8", "Accept: application/json"};
  // A POST keeps the secrets out of the address, which proxies and servers log.
  http.Body = "Action=getSigninToken&Session=" + FormEscape(session.dump());
  // Refusals of this endpoint are not parsed: they read "UnknownError" with the status, and
  // retries depend on the status alone.
  auto noCode = [](const HttpResponse&) { return ServiceError{}; };
  PLIX_TRY(response, send(kOperation, http, noCode, {credentials.SecretAccessKey, credentials.SessionToken}));
  return ParseSigninToken(response.Body);
}

std::string ConsoleLoginUrl(const Partition& partition, const std::string& signinToken, const std::string& region) {
  std::string destination = "https://" + partition.ConsoleHost + "/console/home";
  if (!region.empty()) destination += "?region=" + FormEscape(region);
  // The destination is escaped a second time as a whole, so "?region=eu-west-1" becomes
  // "%3Fregion%3Deu-west-1" and stays part of one parameter. The finished URL contains the token
  // and must be kept as secret as the token itself.
  return FederationUrl(partition) + "?Action=login&Destination=" + FormEscape(destination) +
         "&SigninToken=" + FormEscape(signinToken);
}

Result<std::string> getSessionRegion(const std::string& profile) {
  // The environment wins even over a profile the caller names.
  if (auto region = environmentRegion(); !region.empty()) return region;
  if (!profile.empty()) {
    auto region = profileRegion(profile);
    // Returns an error or a region that was found; an empty region goes on to the fallback
    // profile.
    if (!region || !region->empty()) return region;
  }
  // The profile the AWS tools choose when none is named.
  std::string fallback = getenvOr("AWS_PROFILE");
  if (fallback.empty()) fallback = getenvOr("AWS_DEFAULT_PROFILE");
  if (fallback.empty()) fallback = "default";
  return profileRegion(fallback);
}

Result<RegionNames> getRegionNames(const Credentials& credentials) {
  const std::string kOperation = "SSM GetParametersByPath";
  HttpRequest http;
  http.Url = EndpointUrl("ssm", kSsmEndpoint);
  // The form libcurl expects: two provider names, region and service, here
  // "aws:amz:us-east-1:ssm". The region is part of the signature and stays the same when another
  // endpoint is configured.
  http.SigV4 = std::string("aws:amz:") + kRegionsRegion + ":ssm";
  http.AccessKeyId = credentials.AccessKeyId;
  http.SecretAccessKey = credentials.SecretAccessKey;
  std::vector<std::string> headers = {"Content-Type: application/x-amz-json-1.1",
                                      "X-Amz-Target: AmazonSSM.GetParametersByPath"};
  // Temporary credentials are valid only together with their token. Keys without a token send no
  // such header.
  if (!credentials.SessionToken.empty()) headers.push_back("X-Amz-Security-Token: " + credentials.SessionToken);
  http.Headers = headers;

  std::vector<std::string> regions;
  std::string nextToken;
  // The first request has to go out before there is a token, hence the test at the end. An empty
  // token marks the last page.
  do {
    nlohmann::json body = {{"Path", kRegionsPath}};
    if (!nextToken.empty()) body["NextToken"] = nextToken;
    http.Body = body.dump();
    auto response = send(kOperation, http, parseJsonError, {credentials.SecretAccessKey, credentials.SessionToken});
    if (!response) {
      // A refusal on a later page also ends here: the regions read so far are dropped for the
      // fixed list.
      if (ErrorCode(response.error()) == "AccessDeniedException") return RegionNames{kFixedRegions, true};
      return Fail(response.error());
    }
    auto page = ReadRegionPage(response->Body);
    if (!page) return Fail(kOperation + ": " + page.error().Text());
    regions.insert(regions.end(), page->Regions.begin(), page->Regions.end());
    nextToken = std::move(page->NextToken);
  } while (!nextToken.empty());

  // Sorted once after the last page, because order within pages says nothing across them.
  // Duplicates are kept.
  std::sort(regions.begin(), regions.end());
  return RegionNames{std::move(regions), false};
}

Result<RegionPage> ReadRegionPage(std::string_view body) {
  auto answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object()) return Fail("unreadable answer");
  RegionPage page;
  if (auto parameters = answer.find("Parameters"); parameters != answer.end() && parameters->is_array()) {
    for (const auto& parameter : *parameters) {
      // An entry without a text Name is passed over and does not spoil the page.
      if (parameter.is_object() && parameter.contains("Name") && parameter["Name"].is_string()) {
        page.Regions.push_back(lastPiece(parameter["Name"].get<std::string>()));
      }
    }
  }
  auto token = answer.find("NextToken");
  // A missing, null or non-text token becomes "", which ends the loop in getRegionNames.
  page.NextToken = token != answer.end() && token->is_string() ? token->get<std::string>() : "";
  return page;
}

std::string ErrorCode(const Error& error) {
  const auto& kind = error.Kind();
  // "aws:ValidationError" gives "ValidationError"; a kind without the prefix gives "".
  return kind.starts_with(kErrorKindPrefix) ? kind.substr(std::string_view(kErrorKindPrefix).size()) : "";
}

}  // namespace plix::awsclient
