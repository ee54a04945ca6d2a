#pragma once

#include <cstdint>
#include <vector>

#include "release/commits.h"

/// Reverts within one release: a change and its revert, both in the same
/// release, leave it together.
namespace plix::release {

/// Marks in cancelled, by position in commits (a release's commits, newest
/// first), each revert whose reverted commit is in the release too, and that
/// commit: neither is listed. A revert finds the commit by the name its
/// message gives, else by header (the newest older commit of that header not
/// taken back yet). Taken newest first, a revert of a revert takes back the
/// revert, and the change stays.
void CancelReverts(const CommitCache& cache, const std::vector<const CommitNode*>& commits,
                   std::vector<uint8_t>& cancelled);

}  // namespace plix::release
