#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace plix::test {

/// How FakeAwsServer answers; changed with SetBehaviour at any time.
struct FakeAwsBehaviour {
  /// AssumeRoleWithSAML with a longer DurationSeconds is refused the way AWS
  /// refuses it (ValidationError, "... exceeds the MaxSessionDuration ...").
  int64_t MaxSessionDuration = 43200;
  /// When set, every AssumeRoleWithSAML fails with this code and message (HTTP 400).
  std::optional<std::pair<std::string, std::string>> StsError;
  /// Region codes served below /aws/service/global-infrastructure/regions.
  std::vector<std::string> Regions = {"us-east-1", "eu-west-1"};
  /// Parameters per GetParametersByPath page.
  size_t PageSize = 10;
  /// When set, GetParametersByPath fails with this JSON __type (HTTP 400),
  /// e.g. "AccessDeniedException" or "com.amazonaws.ssm#AccessDeniedException".
  std::string SsmErrorType;
  /// The first this many requests are answered 503 ServiceUnavailable.
  int FailFirst = 0;
  /// Per role ARN: AssumeRoleWithSAML of that role fails with (code, message).
  std::map<std::string, std::pair<std::string, std::string>> RoleErrors;
  /// Per role ARN: its own MaxSessionDuration.
  std::map<std::string, int64_t> RoleMaxSessionDuration;
};

/// One request as the server saw it.
struct FakeAwsRequest {
  /// "AssumeRoleWithSAML", "GetCallerIdentity" (answered for the access keys
  /// this server issued, as the role they belong to, else refused),
  /// "GetParametersByPath" or the federation endpoint's
  /// "getSigninToken" (answered {"SigninToken":"fake-signin-token-N"}).
  std::string Operation;
  /// The request's path and query.
  std::string Target;
  /// Header names in lower case.
  std::map<std::string, std::string> Headers;
  /// The decoded form fields of a Query API request.
  std::map<std::string, std::string> Form;
  std::string Body;
};

/// A loopback HTTP(S) server that speaks the parts of AWS STS (Query API, XML)
/// and SSM (JSON 1.1) that the login uses, with behaviour moto does not have:
/// MaxSessionDuration refusals, other STS errors, SSM access denied, server
/// errors. Point clients at it with AWS_ENDPOINT_URL=Url(). Signatures are
/// recorded, not checked.
class FakeAwsServer {
 public:
  /// Plain HTTP; with a certificate and key file, HTTPS.
  FakeAwsServer();
  FakeAwsServer(const std::string& certFile, const std::string& keyFile);
  ~FakeAwsServer();
  FakeAwsServer(const FakeAwsServer&) = delete;
  FakeAwsServer& operator=(const FakeAwsServer&) = delete;

  /// "http://127.0.0.1:<port>" (https for a TLS server).
  std::string Url() const;
  void SetBehaviour(FakeAwsBehaviour behaviour);
  /// Every request so far, in order.
  std::vector<FakeAwsRequest> Requests() const;

 private:
  void start();
  std::optional<std::string> issuedRole(const FakeAwsRequest& request) const;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string scheme_ = "http";
  int port_ = 0;
  mutable std::mutex mutex_;
  FakeAwsBehaviour behaviour_;
  std::vector<FakeAwsRequest> requests_;
  // Access key ids issued by AssumeRoleWithSAML, and the role each belongs to.
  std::map<std::string, std::string> issued_;
};

/// A SAML 2.0 response (XML, not encoded) as an identity provider posts it to
/// AWS, offering each role (role ARN, provider ARN) with the session name.
std::string SamlResponseXml(const std::vector<std::pair<std::string, std::string>>& roles,
                            const std::string& sessionName = "user@example.com");

/// Standard Base64 with padding.
std::string Base64Encode(const std::string& data);

/// A self-signed certificate for the given host names and IP addresses, written
/// as cert.pem and key.pem into folder (made with the openssl tool).
struct TestCertificate {
  std::string CertFile;
  std::string KeyFile;
};
TestCertificate MakeTestCertificate(const std::string& folder,
                                    const std::vector<std::string>& names = {"localhost", "127.0.0.1"});

}  // namespace plix::test
