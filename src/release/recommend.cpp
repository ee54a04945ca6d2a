/*
 * Turns commits into changelog buckets and counts of changes into the next version. bucketOf sorts
 * a single commit; recommendVersion takes the counts, raises one part of the previous version, and
 * passes the result with the branch's quality to addQuality, which writes the pre-release part.
 * The functions keep no state, and every rule about types and branches comes from the conventions
 * passed in.
 */
#include "release/recommend.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace plix::release {

// Exact names are tried before prefixes, so a production branch whose name also starts with the
// release prefix keeps the production quality. Comparison is by case. Keep conventions alive while
// the returned view is in use.
std::string_view qualityOf(const conventions::CommitConventions& conventions, std::string_view branch) {
  auto named = [&](const std::vector<std::string>& names) { return std::ranges::find(names, branch) != names.end(); };
  // A prefix never matches by itself being empty: that would take every branch.
  auto under = [&](const std::string& prefix) { return !prefix.empty() && branch.starts_with(prefix); };
  if (named(conventions.ProductionBranches)) return conventions.ProductionQuality;
  if (named(conventions.DevelopBranches)) return conventions.DevelopQuality;
  if (under(conventions.FeatureBranchPrefix)) return conventions.FeatureQuality;
  if (under(conventions.ReleaseBranchPrefix)) return conventions.ReleaseQuality;
  if (under(conventions.BugfixBranchPrefix)) return conventions.BugFixQuality;
  if (under(conventions.SupportBranchPrefix)) return conventions.SupportQuality;
  if (under(conventions.HotfixBranchPrefix)) return conventions.HotfixQuality;
  return conventions.DefaultQuality;
}

Bucket bucketOf(const conventions::CommitConventions& conventions, std::string_view type, std::string_view description,
                bool breaking) {
  // A commit that does not follow the conventions has no description.
  if (description.empty()) return Bucket::None;
  // Tested before the release type, so a breaking release commit is still listed.
  if (breaking) return Bucket::Breaking;
  if (conventions.IsRelease(type)) return Bucket::None;
  if (conventions.IsFeature(type)) return Bucket::Features;
  if (conventions.IsBugfix(type)) return Bucket::Fixes;
  return Bucket::Patches;
}

Result<conventions::Version> recommendVersion(const conventions::CommitConventions& conventions,
                                              const conventions::Version& previous, std::string_view branch,
                                              int64_t breaking, int64_t features, int64_t commits) {
  // With no breaking changes or features the patch number grows, even for zero commits: 1.2.3 on a
  // branch of quality "beta" gives 1.2.4-beta.0.
  conventions::Version next = previous;
  // The part to increase, by name for the error when it is at its limit.
  auto [part, name] = breaking > 0   ? std::pair{&next.Major, "major"}
                      : features > 0 ? std::pair{&next.Minor, "minor"}
                                     : std::pair{&next.Patch, "patch"};
  // Checked before adding, since an unsigned number would wrap round to 0.
  if (*part == std::numeric_limits<uint64_t>::max()) {
    return Fail(
        fmt::format("cannot increase the {} number of version {}: it is at its limit", name, previous.String()));
  }
  *part += 1;
  // Lower parts restart: 1.2.3 becomes 2.0.0 for a breaking change and 1.3.0 for a feature.
  if (part == &next.Major) next.Minor = 0;
  if (part != &next.Patch) next.Patch = 0;
  return addQuality(std::move(next), qualityOf(conventions, branch), commits);
}

conventions::Version addQuality(conventions::Version version, std::string_view quality, int64_t number) {
  version.Pre.clear();
  // Without a quality the number is dropped too, leaving a plain release version.
  if (quality.empty()) return version;
  // Qualities are checked when they are configured, and a count always makes a valid identifier.
  if (auto identifier = conventions::NewPRVersion(quality)) version.Pre.push_back(std::move(*identifier));
  // A separate identifier, which semantic versioning compares as a number: beta.10 ranks above
  // beta.9.
  if (auto identifier = conventions::NewPRVersion(std::to_string(number))) {
    version.Pre.push_back(std::move(*identifier));
  }
  return version;
}

}  // namespace plix::release
