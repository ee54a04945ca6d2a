#include "release/reverts.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "release/git.h"

namespace plix::release {
namespace {

// A header and how many reverts are stacked on it: a revert of (S, n)
// reverts the commit of (S, n - 1).
struct SubjectKey {
  uint64_t Subject;
  uint32_t Layers;
  bool operator==(const SubjectKey&) const = default;
};
struct SubjectKeyHash {
  size_t operator()(const SubjectKey& key) const { return key.Subject ^ (size_t{key.Layers} * 0x9e3779b97f4a7c15ULL); }
};

}  // namespace

void CancelReverts(const CommitCache& cache, const std::vector<const CommitNode*>& commits,
                   std::vector<uint8_t>& cancelled) {
  cancelled.assign(commits.size(), 0);
  // Most releases revert nothing: they cost this one pass.
  if (std::ranges::none_of(commits, [](const CommitNode* node) { return node->RevertLayers > 0; })) return;

  std::unordered_map<git_oid, size_t, git::OidHash, git::OidEq> byId;
  std::unordered_map<SubjectKey, std::vector<size_t>, SubjectKeyHash> bySubject;  // positions, ascending
  for (size_t i = 0; i < commits.size(); ++i) {
    byId.emplace(commits[i]->Id, i);
    bySubject[SubjectKey{commits[i]->Subject, commits[i]->RevertLayers}].push_back(i);
  }
  for (size_t i = 0; i < commits.size(); ++i) {
    const CommitNode& revert = *commits[i];
    if (cancelled[i] != 0 || revert.RevertLayers == 0) continue;
    size_t target = commits.size();
    if (const git_oid* named = cache.RevertedId(revert)) {
      // Named: reverted here when the commit is in the release, even when a
      // newer revert took it back already; else it was released before.
      if (auto found = byId.find(*named); found != byId.end() && found->second > i) target = found->second;
    } else if (auto found = bySubject.find(SubjectKey{revert.Subject, revert.RevertLayers - 1});
               found != bySubject.end()) {
      auto older = std::ranges::find_if(found->second, [&](size_t at) { return at > i && cancelled[at] == 0; });
      if (older != found->second.end()) target = *older;
    }
    if (target == commits.size()) continue;
    cancelled[i] = 1;
    cancelled[target] = 1;
  }
}

}  // namespace plix::release
