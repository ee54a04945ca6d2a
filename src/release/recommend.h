#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conventions/commit.h"

namespace plix::release {

/// Where a commit goes: breaking changes, features, fixes, reverts of changes
/// released before, other changes, or nowhere (commits that do not follow the
/// conventions, and releases). In this order the changelog lists them.
enum class Bucket { Breaking, Features, Fixes, Reverts, Patches, None };
inline constexpr size_t kBuckets = 5;
/// The first rule that applies wins; types compare without regard to case.
Bucket bucketOf(const conventions::CommitConventions& conventions, std::string_view type, std::string_view description,
                bool breaking);

/// The pre-release quality of versions built from branch; empty for releases.
std::string_view qualityOf(const conventions::CommitConventions& conventions, std::string_view branch);

/// The next version after previous: a major, minor or patch increase, then
/// the branch's pre-release quality and the number of commits.
/// Fails when the number to increase is already the largest one.
Result<conventions::Version> recommendVersion(const conventions::CommitConventions& conventions,
                                              const conventions::Version& previous, std::string_view branch,
                                              int64_t breaking, int64_t features, int64_t commits);

/// version with its pre-release identifiers replaced by quality and number
/// (none when quality is empty); build metadata stays.
conventions::Version addQuality(conventions::Version version, std::string_view quality, int64_t number);

}  // namespace plix::release
