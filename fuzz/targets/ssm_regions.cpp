// Property: an SSM regions page that reads, written back as SSM writes it, reads as the same regions and token.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "awsclient/awsclient.h"
#include "property.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto page = plix::awsclient::ReadRegionPage(body);
  if (!page) {
    Require(page.error().Text() == "unreadable answer", "a refused answer is unreadable");
    return 0;
  }
  // The explicit array keeps "Parameters" a JSON list even when the page has no regions; without
  // it the key would be missing.
  nlohmann::json answer = {{"Parameters", nlohmann::json::array()}};
  for (const auto& region : page->Regions) {
    // The name built below ends in the region, so a slash inside one would move where its last
    // piece starts.
    Require(region.find('/') == std::string::npos, "a region is the last piece of a parameter name");
    answer["Parameters"].push_back({{"Name", "/aws/service/global-infrastructure/regions/" + region}});
  }
  if (!page->NextToken.empty()) answer["NextToken"] = page->NextToken;
  // dump() throws on strings that are not valid UTF-8, so the regions and the token must be valid
  // UTF-8 to get past this line.
  auto again = plix::awsclient::ReadRegionPage(answer.dump());
  Require(again && again->Regions == page->Regions && again->NextToken == page->NextToken,
          "a page written back reads as the same regions and token");
  return 0;
}
