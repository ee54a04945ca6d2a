// Property: each application's ids are its tile link's, and the sign-in link built from them carries them.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "property.h"
#include "sso/sso.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  auto applications = plix::sso::parseApplications(body);
  if (!applications) return 0;
  // An answer without applications has to come back as a failure, not as an empty list.
  Require(!applications->empty(), "a list read holds an application");
  for (const auto& application : *applications) {
    // The query is taken from the stored link again, so the ids are compared with their source and
    // not with each other.
    auto tile = plix::sso::getTileNavigationURLQuery(application.TileNavigationURL);
    Require(tile.has_value(), "the tile link of an application read has a query");
    Require(application.applicationID == plix::sso::firstValue(*tile, "applicationId"),
            "the application id is the tile link's");
    Require(application.tenantID == plix::sso::firstValue(*tile, "tenantId"), "the tenant id is the tile link's");
    std::string signIn = plix::sso::federatedSignInURL(application.applicationID, application.tenantID);
    // Only what follows the first '?' is parsed: "x?applicationId=a" hands on "applicationId=a".
    // With no '?', npos + 1 wraps to 0 and the whole link is parsed.
    auto query = plix::sso::parseQuery(signIn.substr(signIn.find('?') + 1));
    // Ids come from arbitrary input, so one like "a&b" survives only if the link escapes it and
    // parseQuery undoes that.
    Require(plix::sso::firstValue(query, "applicationId") == application.applicationID,
            "the sign-in link carries the application id");
    Require(plix::sso::firstValue(query, "tenantId") == application.tenantID, "the sign-in link carries the tenant id");
  }
  // Applications with equal names still count separately, so names must not be merged.
  Require(plix::sso::getApplicationNames(*applications).size() == applications->size(), "one name per application");
  return 0;
}
