#include "release/recommend.h"

#include <fmt/format.h>

#include <limits>
#include <string>
#include <utility>

namespace plix::release {
using conventions::options;

std::string_view qualityOf(std::string_view branch) {
  if (branch == options.ProductionBranch) return options.ProductionQuality;
  if (branch == options.DevelopBranch) return options.DevelopQuality;
  if (branch.starts_with(options.FeatureBranchPrefix)) return options.FeatureQuality;
  if (branch.starts_with(options.ReleaseBranchPrefix)) return options.ReleaseQuality;
  if (branch.starts_with(options.BugfixBranchPrefix)) return options.BugFixQuality;
  if (branch.starts_with(options.SupportBranchPrefix)) return options.SupportQuality;
  if (branch.starts_with(options.HotfixBranchPrefix)) return options.HotfixQuality;
  return options.DefaultQuality;
}

Bucket bucketOf(std::string_view type, std::string_view description, bool breaking) {
  // A commit that does not follow the conventions has no description.
  if (description.empty()) return Bucket::None;
  if (breaking) return Bucket::Breaking;
  if (type == options.ReleaseType) return Bucket::None;
  if (type == options.FeatureType) return Bucket::Features;
  if (type == options.BugfixType) return Bucket::Fixes;
  return Bucket::Patches;
}

Result<conventions::Version> recommendVersion(const conventions::Version& previous, std::string_view branch,
                                              int64_t breaking, int64_t features, int64_t commits) {
  conventions::Version next = previous;
  // The part to increase, by name for the error when it is at its limit.
  auto [part, name] = breaking > 0   ? std::pair{&next.Major, "major"}
                      : features > 0 ? std::pair{&next.Minor, "minor"}
                                     : std::pair{&next.Patch, "patch"};
  if (*part == std::numeric_limits<uint64_t>::max()) {
    return Fail(
        fmt::format("cannot increase the {} number of version {}: it is at its limit", name, previous.String()));
  }
  *part += 1;
  if (part == &next.Major) next.Minor = 0;
  if (part != &next.Patch) next.Patch = 0;
  return addQuality(std::move(next), qualityOf(branch), commits);
}

conventions::Version addQuality(conventions::Version version, std::string_view quality, int64_t number) {
  version.Pre.clear();
  if (quality.empty()) return version;
  // The built-in qualities and a count always make valid identifiers.
  if (auto identifier = conventions::NewPRVersion(quality)) version.Pre.push_back(std::move(*identifier));
  if (auto identifier = conventions::NewPRVersion(std::to_string(number))) {
    version.Pre.push_back(std::move(*identifier));
  }
  return version;
}

}  // namespace plix::release
