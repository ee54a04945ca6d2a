/*
 * Turns releases read from a git history into JSON, a bare version line, or a plan for a tag. A
 * ReleaseView with its commits sorted into buckets feeds each path: the changelog gets one view
 * per ForEachRelease callback, while the other two have resolveRelease fill a single view. Errors
 * are returned before anything is written to the stream, and planning a tag only hands back its
 * name, commit and message.
 */
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "release/changelog.h"
#include "release/history.h"
#include "release/recommend.h"

namespace plix::release {
namespace {

using nlohmann::ordered_json;

size_t bucketSize(const ReleaseView& view, Bucket bucket) { return view.Buckets[static_cast<size_t>(bucket)].size(); }

// The heaviest bucket wins: 1 breaking commit and 5 features give "major". A view with neither,
// even an empty one, gives "patch".
std::string_view changeOf(const ReleaseView& view) {
  if (bucketSize(view, Bucket::Breaking) > 0) return "major";
  if (bucketSize(view, Bucket::Features) > 0) return "minor";
  return "patch";
}

// Sections follow the order of the table below. One commit that cannot be read fails the whole
// release.
Result<ordered_json> releaseJSON(GitRepository& repository, const ReleaseView& view) {
  static constexpr std::array<std::pair<Bucket, std::string_view>, 4> sections{{
      {Bucket::Breaking, "BREAKING CHANGES"},
      {Bucket::Features, "Features"},
      {Bucket::Fixes, "Bug Fixes"},
      {Bucket::Patches, "Patches"},
  }};
  ordered_json release{{"version", view.Label}, {"date", view.Date.Date()}, {"sections", ordered_json::array()}};
  for (const auto& [bucket, title] : sections) {
    const auto& commits = view.Buckets[static_cast<size_t>(bucket)];
    ordered_json entries = ordered_json::array();
    for (const auto* node : commits) {
      if (node->Hidden) continue;
      // The type is not kept with the walk's summaries: read the commit again.
      auto record = repository.ReadRecord(*node);
      if (!record) return Fail(record.error());
      // The breaking flag comes from the bucket, not the record, so it agrees with the section the
      // entry stands in.
      entries.push_back({{"type", record->Type},
                         {"scope", record->Scope},
                         {"description", record->Description},
                         {"hash", record->Hash},
                         {"breaking", bucket == Bucket::Breaking}});
    }
    // Tested after the Hidden filter, so a bucket with nothing but hidden commits leaves no
    // section either.
    if (entries.empty()) continue;
    release["sections"].push_back({{"title", title}, {"entries", std::move(entries)}});
  }
  return release;
}

}  // namespace

Status writeChangelogJSON(GitRepository& repository, OutStream& out, const ChangelogRequest& request) {
  ordered_json releases = ordered_json::array();
  PLIX_CHECK(repository.ForEachRelease(request, [&](const ReleaseView& view) -> Status {
    auto release = releaseJSON(repository, view);
    if (!release) return Fail(release.error());
    releases.push_back(std::move(*release));
    return {};
  }));
  // Written once, after the walk: a failing release leaves the stream untouched.
  out.Write(DumpJSON(releases, 2) + "\n");
  return {};
}

Status GitRepository::WriteUpcomingVersion(OutStream& out, const std::string& format) {
  ReleaseView view;
  if (auto status = resolveRelease(*this, "", view); !status) return status;
  if (format != "json") {
    out.Write(view.Label + "\n");
    return {};
  }
  // Stays a JSON null when there is no earlier version, so the key is present either way.
  ordered_json previous = nullptr;
  if (!view.PreviousVersion.Empty()) previous = view.PreviousVersion.Tag;
  // Unlike the entries of releaseJSON, these counts take in hidden commits, since bucketSize
  // measures the whole bucket.
  ordered_json document{
      {"version", view.Label},
      {"previous", std::move(previous)},
      {"change", changeOf(view)},
      {"quality", qualityOf(Conventions(), getBranch(*this))},
      {"commits",
       {{"breaking", bucketSize(view, Bucket::Breaking)},
        {"features", bucketSize(view, Bucket::Features)},
        {"fixes", bucketSize(view, Bucket::Fixes)},
        {"patches", bucketSize(view, Bucket::Patches)},
        {"total", view.Commits.size()}}},
  };
  out.Write(DumpJSON(document, 2) + "\n");
  return {};
}

Result<TagPlan> GitRepository::PlanTag(const std::string& commitURL) {
  ReleaseView view;
  if (auto status = resolveRelease(*this, "", view); !status) return Fail(status.error());
  if (FindTag(view.Label) != nullptr) return Fail("the tag " + view.Label + " exists already");
  auto head = getHashForTag(*this, "");
  if (!head) return Fail(head.error());
  for (auto& tag : Tags()) {
    if (!tag.Version) continue;
    auto commit = TagCommit(tag);
    // A tag whose commit cannot be had is passed over and does not stop the plan.
    if (commit && git::OidEqual(*commit, *head)) return Fail("HEAD is released already as " + tag.Name);
  }
  if (view.Commits.empty()) {
    std::string since = view.PreviousVersion.Empty() ? "the start of the history" : view.PreviousVersion.Tag;
    return Fail("nothing to release: no commit since " + since);
  }
  StringOutStream message;
  ChangelogWriter writer(message, commitURL);
  writer.Release(view);
  // The text is taken only once Finish has succeeded.
  if (auto status = writer.Finish(); !status) return Fail(status.error());
  return TagPlan{.Name = view.Label, .Commit = git::OidText(*head), .Message = message.Text()};
}

}  // namespace plix::release
