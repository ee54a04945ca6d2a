// The application list the portal answers with: any body is read or refused,
// and each application read has the identifiers of its tile link.
#include <cstdint>
#include <string>

#include "sso/sso.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  auto applications = plix::sso::parseApplications(body);
  if (!applications) return 0;
  for (const auto& application : *applications) plix::sso::getTileNavigationURLQuery(application.TileNavigationURL);
  plix::sso::getApplicationNames(*applications);
  return 0;
}
