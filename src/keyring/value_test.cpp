/*
 * Checks the stored text form of credentials by round trip, by refusal of malformed values, and by
 * the attributes and label that go with a stored item. The refusal cases run through one table
 * that pairs each bad value with its exact error text. None of those errors may repeat the secret
 * contained in the value.
 */
#include "keyring/value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"

namespace plix::keyring {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The secret and token hold quotes, a backslash, markup characters and a line break, so a round
// trip succeeds only if the encoder escapes them properly.
awsfiles::Credentials sample() {
  return {.AccessKeyId = "ASIAEXAMPLE",
          .SecretAccessKey = "se\"cret/with\\quotes+<&>",
          .SessionToken = "FwoGZXIvYXdzE\nwith a line break",
          .Expiration = *ParseTime("2026-12-18T09:30:00Z")};
}

TEST(KeyringValue, ReadsBackWhatItWrites) {
  auto value = EncodeCredentials(sample());
  // The token contains a real line break, so finding none here shows that it was escaped and the
  // value stays on one line.
  EXPECT_EQ(value.find('\n'), std::string::npos);
  EXPECT_THAT(value, HasSubstr("\"expiration\":\"2026-12-18T09:30:00Z\""));
  auto back = DecodeCredentials(value);
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(back->AccessKeyId, sample().AccessKeyId);
  EXPECT_EQ(back->SecretAccessKey, sample().SecretAccessKey);
  EXPECT_EQ(back->SessionToken, sample().SessionToken);
  EXPECT_EQ(back->Expiration, sample().Expiration);
}

TEST(KeyringValue, RefusesAnythingElseWithoutShowingIt) {
  // The members come without their braces so that a case can put a version or an extra member in
  // front of them.
  const std::string good =
      R"("access_key_id":"AKIA","secret_access_key":"hidden-secret","session_token":"T","expiration":"2026-01-02T03:04:05Z")";
  // Each value breaks one rule: the version is absent, 2 or the string "1", a member is added, or
  // a single field is empty, misnamed or of the wrong type.
  struct Case {
    std::string value;
    std::string error;
  } cases[] = {
      {"hidden-secret", "not a JSON object"},
      {"[\"hidden-secret\"]", "not a JSON object"},
      {"{" + good + "}", "not version 1 of plix's credentials"},
      {R"({"version":2,)" + good + "}", "not version 1 of plix's credentials"},
      {R"({"version":"1",)" + good + "}", "not version 1 of plix's credentials"},
      {R"({"version":1,"extra":"hidden-secret",)" + good + "}", "not the fields of plix's credentials"},
      {R"({"version":1,"access_key_id":"","secret_access_key":"hidden-secret","session_token":"T","expiration":"2026-01-02T03:04:05Z"})",
       "no access_key_id"},
      {R"({"version":1,"access_key_id":"A","secret_access_key":7,"session_token":"T","expiration":"2026-01-02T03:04:05Z"})",
       "no secret_access_key"},
      {R"({"version":1,"access_key_id":"A","secret_access_key":"hidden-secret","token":"T","expiration":"2026-01-02T03:04:05Z"})",
       "no session_token"},
      {R"({"version":1,"access_key_id":"A","secret_access_key":"hidden-secret","session_token":"T","expiration":"soon"})",
       "an unreadable expiration"},
  };
  for (const auto& c : cases) {
    auto read = DecodeCredentials(c.value);
    ASSERT_FALSE(read) << c.value;
    EXPECT_EQ(read.error().Text(), c.error) << c.value;
    // The marker text sits in the rejected input, so an error that quoted its input would fail
    // here.
    EXPECT_THAT(read.error().Text(), Not(HasSubstr("hidden-secret")));
  }
}

TEST(KeyringValue, AttributesIdentifyTheProfileAndRole) {
  EXPECT_EQ(
      ItemAttributes("dev", "arn:aws:iam::123456789012:role/Dev-Admin"),
      (std::map<std::string, std::string>{
          {"application", "plix"}, {"profile", "dev"}, {"role_arn", "arn:aws:iam::123456789012:role/Dev-Admin"}}));
  EXPECT_EQ(ItemLabel("dev"), "plix: AWS profile dev");
}

}  // namespace
}  // namespace plix::keyring
