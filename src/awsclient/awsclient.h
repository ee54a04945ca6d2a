#pragma once

// AWS STS and SSM for the login: temporary credentials for a role offered by
// a SAML response, the longest session the role allows, and the region
// choices of a profile.
//
// Requests go over HTTPS with certificate checks and honour the AWS tools'
// usual settings: AWS_ENDPOINT_URL_STS / AWS_ENDPOINT_URL_SSM before
// AWS_ENDPOINT_URL (all ignored when AWS_IGNORE_CONFIGURED_ENDPOINT_URLS is
// true), AWS_CA_BUNDLE, the proxy variables, and for the session region
// AWS_REGION, AWS_DEFAULT_REGION, AWS_PROFILE and AWS_CONFIG_FILE.
//
// Secrets (the SAML assertion, the secret access key, the session token) never
// appear in an error message.
//
// This library links libcurl: only the login's on-demand module may use it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "awsfiles/awsfiles.h"
#include "base/error.h"

namespace plix::awsclient {

using awsfiles::Credentials;

/// One role offered by a SAML response: the parameters of an STS
/// AssumeRoleWithSAML request.
struct RoleRequest {
  std::string RoleArn;
  /// ARN of the SAML identity provider in AWS.
  std::string PrincipalArn;
  /// The SAMLResponse form value exactly as posted (Base64). A secret.
  std::string SAMLAssertion;
  /// Session duration in seconds; 0 leaves it to STS (one hour).
  int64_t DurationSeconds = 0;
};

struct AssumedRoleUser {
  std::string Arn;
  std::string AssumedRoleId;
};

/// The answer of AssumeRoleWithSAML.
struct AssumeRoleWithSAMLOutput {
  awsfiles::Credentials Credentials;
  awsclient::AssumedRoleUser AssumedRoleUser;
  std::string Audience;
  std::string Issuer;
  std::string NameQualifier;
  std::string Subject;
  std::string SubjectType;
  std::string SourceIdentity;
  int64_t PackedPolicySize = 0;
};

/// Session durations tried by getDurationDefault, longest first: 12 hours down
/// to 1 hour in steps of one hour.
inline constexpr int64_t kDurationCandidates[] = {43200, 39600, 36000, 32400, 28800, 25200,
                                                  21600, 18000, 14400, 10800, 7200,  3600};

/// The SSM parameters naming the AWS regions, one per region code.
inline constexpr const char* kRegionsPath = "/aws/service/global-infrastructure/regions";

/// The region of the SSM requests.
inline constexpr const char* kRegionsRegion = "us-east-1";

/// Offered when the credentials may not read the SSM parameters.
inline const std::vector<std::string> kFixedRegions = {"eu-west-1", "eu-west-2", "us-east-1", "us-west-2"};

/// The region choices for a profile.
struct RegionNames {
  std::vector<std::string> Names;
  /// True when Names is kFixedRegions because SSM refused the credentials;
  /// the user may then want a region of their own.
  bool Fixed = false;
};

/// getDurationDefault's error when even one hour is too long for the role; the
/// error check adds the "error: " the user sees in front of it.
inline constexpr const char* kDurationDefaultError = "failed to get duration default";

/// Sends AssumeRoleWithSAML (unsigned: the assertion authenticates it) to the
/// global STS endpoint, with request.DurationSeconds when it is set. A refusal
/// is an error "STS AssumeRoleWithSAML: <code>: <message> (status code N,
/// request id R)"; ErrorCode gives its code. Like the AWS tools, every call
/// here tries up to three times when the network fails, the service answers
/// 5xx or it throttles.
Result<AssumeRoleWithSAMLOutput> getAssumeRoleWithSAMLOutput(const RoleRequest& request);

/// The temporary credentials for the role with that session duration.
Result<Credentials> getCredentials(RoleRequest request, int64_t durationSeconds);

/// The longest of kDurationCandidates that STS grants for the role, as decimal
/// text ("43200"). Goes on to the next candidate while STS answers that the
/// duration "exceeds the MaxSessionDuration"; any other failure is returned at
/// once; kDurationDefaultError when all are refused.
Result<std::string> getDurationDefault(const RoleRequest& request);

/// Whether STS refused a session longer than the role's maximum.
bool ExceedsMaxSessionDuration(const Error& error);

/// Credentials and the session duration they were granted for.
struct GrantedCredentials {
  awsfiles::Credentials Credentials;
  int64_t DurationSeconds = 0;
};

/// The credentials for the longest of kDurationCandidates that STS grants for
/// the role, tried as getDurationDefault tries them.
Result<GrantedCredentials> getLongestCredentials(const RoleRequest& request);

/// An AWS partition with the hosts of its sign-in service and console.
struct Partition {
  std::string Name;  // "aws", "aws-cn", "aws-us-gov"
  std::string SigninHost;
  std::string ConsoleHost;
};

/// The partition an ARN names ("arn:aws-cn:..."); an unknown one is an error.
Result<Partition> PartitionOf(const std::string& arn);

/// The federation endpoint of the partition's sign-in service:
/// AWS_ENDPOINT_URL_SIGNIN (a base URL, as the other endpoint variables) or
/// https://<sign-in host>, followed by /federation. AWS_ENDPOINT_URL does not
/// apply: the service is not an API of the AWS tools.
std::string FederationUrl(const Partition& partition);

/// Reads the federation endpoint's getSigninToken answer, a JSON object with
/// SigninToken; anything else is an error that shows none of the body.
Result<std::string> ParseSigninToken(std::string_view body);

/// Exchanges temporary credentials for a console sign-in token (POSTed, with
/// the retries of the other calls). The token is a secret for as long as it
/// is valid: it never appears in an error.
Result<std::string> getSigninToken(const Partition& partition, const Credentials& credentials);

/// The federation URL that signs the browser in with the token and opens the
/// console's home in region (no region: the console's own choice).
std::string ConsoleLoginUrl(const Partition& partition, const std::string& signinToken, const std::string& region);

/// The region the AWS tools use for profile: AWS_REGION or AWS_DEFAULT_REGION,
/// else the profile's region in the shared config file (AWS_CONFIG_FILE or
/// ~/.aws/config), else the region of the default profile choice (AWS_PROFILE,
/// else "default"). May be empty. A config file that cannot be parsed is an
/// error; a missing one is not.
Result<std::string> getSessionRegion(const std::string& profile);

/// The region codes named by the SSM parameters below kRegionsPath, read in
/// us-east-1 with the credentials (all pages), sorted. When SSM answers
/// AccessDeniedException, kFixedRegions instead.
Result<RegionNames> getRegionNames(const Credentials& credentials);

/// The AWS error code of an error returned here ("ValidationError",
/// "AccessDeniedException", ...); "" when the error did not come from AWS.
std::string ErrorCode(const Error& error);

}  // namespace plix::awsclient
