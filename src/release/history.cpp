/*
 * Turns the history of one opened repository into the answers the release commands print or act
 * on. An empty tag stands for the upcoming release, which the operations resolve into a
 * ReleaseView and then write out as a changelog, a version line or JSON, or return as a plan. The
 * plans only describe a tag or a bump; creating it is left to the caller. The tag list has to be
 * loaded before it is searched, which is why the helpers here call Load first.
 */
#include "release/history.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "base/json.h"
#include "base/text.h"
#include "release/changelog.h"
#include "release/fileversions.h"
#include "release/recommend.h"
#include "release/remote.h"

namespace plix::release {
namespace {

using nlohmann::ordered_json;

// The enumerator's number is the index into Buckets, so the two must stay in the same order.
size_t bucketSize(const ReleaseView& view, Bucket bucket) { return view.Buckets[static_cast<size_t>(bucket)].size(); }

// The strongest non-empty bucket decides: one breaking change beside five features gives "major",
// two features alone "minor", and a release with neither, even an empty one, "patch".
std::string_view changeOf(const ReleaseView& view) {
  if (bucketSize(view, Bucket::Breaking) > 0) return "major";
  if (bucketSize(view, Bucket::Features) > 0) return "minor";
  return "patch";
}

}  // namespace

Result<std::unique_ptr<GitRepository>> GitRepository::Open(const std::string& path, Selection selection) {
  PLIX_TRY(history, History::Open(path, std::move(selection)));
  return std::unique_ptr<GitRepository>(new GitRepository(std::move(history)));
}

Result<conventions::Release> GitRepository::GetRelease(const std::string& tag, const std::string& commitURL) {
  return getRelease(*this, tag, commitURL);
}

Result<conventions::SemanticVersion> GitRepository::GetUpcomingVersion() {
  ReleaseView view;
  PLIX_CHECK(resolveRelease(*this, "", view));
  return std::move(view.Version);
}

Status GitRepository::WriteChangelog(OutStream& out, const ChangelogRequest& request) {
  // Any format other than "json" is written as Markdown; an unknown name is not refused here.
  bool json = request.Format == "json";
  ChangelogWriter writer(out, request.CommitURL, json ? ChangelogWriter::Kind::JSON : ChangelogWriter::Kind::Markdown);
  if (request.All) writer.Header();
  Status written = ForEachRelease(*this, request, [&](const ReleaseView& view) -> Status {
    if (request.All) writer.Separator();
    writer.Release(view);
    // Handing the writer's status back after each release lets a failed write be noticed before
    // the next release is resolved.
    return writer.WriteStatus();
  });
  if (!written) {
    // The Markdown of the releases resolved before a failure is written all
    // the same; a JSON document cut short is none, so what is left of it is dropped.
    if (!json) (void)writer.Finish();
    // The failure that ended the loop is the one reported; a further one from Finish is discarded
    // above.
    return written;
  }
  writer.Footer();
  return writer.Finish();
}

Status GitRepository::WriteUpcomingVersion(OutStream& out, const std::string& format) {
  ReleaseView view;
  PLIX_CHECK(resolveRelease(*this, "", view));
  // The first flag says that the user did not choose this version, the second that nothing is
  // forced.
  PLIX_CHECK(CheckNotBelowFiles(Selected(), view.Version, false, false));
  if (format != "json") {
    out.Write(view.Label + "\n");
    return {};
  }
  // Starting from null keeps the key "previous" in the output when there is no earlier release.
  ordered_json previous = nullptr;
  if (!view.PreviousVersion.Empty()) previous = view.PreviousVersion.Tag;
  // ordered_json keeps the keys in the order given here. The total is the size of Commits, not the
  // sum of the five buckets.
  ordered_json document{
      {"version", view.Label},
      {"previous", std::move(previous)},
      {"change", changeOf(view)},
      {"quality", qualityOf(Conventions(), getBranch(*this))},
      {"commits",
       {{"breaking", bucketSize(view, Bucket::Breaking)},
        {"features", bucketSize(view, Bucket::Features)},
        {"fixes", bucketSize(view, Bucket::Fixes)},
        {"reverts", bucketSize(view, Bucket::Reverts)},
        {"patches", bucketSize(view, Bucket::Patches)},
        {"total", view.Commits.size()}}},
  };
  out.Write(DumpJSON(document, 2) + "\n");
  return {};
}

namespace {

/// The version tag head carries, when it has one.
Result<std::optional<std::string>> releasedAt(GitRepository& repository, const git_oid& head) {
  PLIX_CHECK(repository.Tags().Load());
  for (auto& tag : repository.Tags().Tags()) {
    // A tag such as "latest" does not make its commit a release.
    if (!tag.Version) continue;
    auto commit = repository.Tags().Commit(tag);
    // A tag whose commit cannot be read is passed over, and with several version tags on head the
    // first in list order is named.
    if (commit && git::OidEqual(*commit, head)) return std::string(tag.Name);
  }
  return std::nullopt;
}

/// Refuses an upcoming release that cannot be tagged on head: its tag exists,
/// head carries a version tag already, or nothing was committed since the
/// previous release.
Status checkUpcoming(GitRepository& repository, const ReleaseView& view, const git_oid& head) {
  PLIX_CHECK(repository.Tags().Load());
  // The name is taken wherever the tag sits, so a v1.3.0 on an unmerged branch blocks an upcoming
  // v1.3.0 as well.
  if (repository.Tags().Find(view.Label) != nullptr) return Fail("the tag " + view.Label + " exists already");
  PLIX_TRY(released, releasedAt(repository, head));
  // Only PlanBump can end here: PlanTag returns a plan with Exists before it calls this check.
  if (released) return Fail("HEAD is released already as " + *released);
  if (view.Commits.empty()) {
    std::string since = view.PreviousVersion.Empty() ? "the start of the history" : view.PreviousVersion.Tag;
    return Fail("nothing to release: no commit since " + since);
  }
  return {};
}

Result<std::string> sectionOf(const ReleaseView& view, const std::string& commitURL) {
  StringOutStream message;
  ChangelogWriter writer(message, commitURL);
  writer.Release(view);
  // Finishing before the text is taken reports a failed write instead of returning a section cut
  // short.
  PLIX_CHECK(writer.Finish());
  return message.Text();
}

}  // namespace

Result<TagPlan> GitRepository::PlanTag(const std::string& commitURL) {
  ReleaseView view;
  PLIX_CHECK(resolveRelease(*this, "", view));
  PLIX_TRY(head, getHashForTag(*this, ""));
  // A tag made by an earlier run (whose push failed) is there to push.
  PLIX_TRY(released, releasedAt(*this, head));
  // Name is the tag found on HEAD, not the upcoming label, and Message stays empty because there
  // is no tag left to create.
  if (released) return TagPlan{.Name = *released, .Commit = git::OidText(head), .Exists = true};
  PLIX_CHECK(checkUpcoming(*this, view, head));
  PLIX_TRY(message, sectionOf(view, commitURL));
  return TagPlan{.Name = view.Label, .Commit = git::OidText(head), .Message = std::move(message)};
}

Result<BumpPlan> GitRepository::PlanBump(const std::string& version, bool force) {
  // libgit2 answers 1 for a detached HEAD, 0 for a branch and a negative code on error, hence the
  // comparison with 1.
  if (git_repository_head_detached(Handle()) == 1) {
    return Fail("HEAD is detached: check out the branch to release first");
  }
  ReleaseView view;
  PLIX_CHECK(resolveRelease(*this, "", view));
  if (!version.empty()) {
    auto chosen = conventions::Parse(version);
    if (!chosen) return Fail(chosen.error().Wrap("invalid version " + version));
    // The chosen version must be strictly greater: after v1.2.0, 1.2.1 passes while 1.2.0 and
    // 1.1.9 are refused, and force does not lift this.
    if (!view.PreviousVersion.Empty() && !chosen->GT(view.PreviousVersion)) {
      return Fail(
          fmt::format("the version {} is not above the previous release {}", version, view.PreviousVersion.Tag));
    }
    // The label keeps the style of the recommended one: prefix, then "v" or not.
    std::string style = view.Label.substr(0, view.Label.size() - view.Version.String().size());
    PLIX_CHECK(CheckNotBelowFiles(Selected(), *chosen, true, force));
    // Only the Version base is overwritten; whatever SemanticVersion adds to it keeps its resolved
    // value.
    static_cast<conventions::Version&>(view.Version) = std::move(*chosen);
    view.Label = style + view.Version.String();
  } else {
    PLIX_CHECK(CheckNotBelowFiles(Selected(), view.Version, false, false));
  }
  PLIX_TRY(head, getHashForTag(*this, ""));
  // Runs after the label is final, so that a chosen version's tag is the one looked for.
  PLIX_CHECK(checkUpcoming(*this, view, head));
  PLIX_TRY(section, sectionOf(view, ""));
  return BumpPlan{.Version = view.Version.String(),
                  .Tag = view.Label,
                  .Previous = view.PreviousVersion.Tag,
                  .Section = std::move(section),
                  .Commit = git::OidText(head)};
}

Result<bool> GitRepository::HasTag(const std::string& name) {
  PLIX_CHECK(Tags().Load());
  return Tags().Find(name) != nullptr;
}

Result<std::string> GitRepository::RemoteCommitURL(const std::string& name) {
  // The one setting is read directly: looking the remote up reads all remote
  // settings through regular expressions, which leak in Debian's libgit2.
  git_config* handle = nullptr;
  // git_config_get_string accepts only a snapshot, and the string it returns belongs to that
  // snapshot, so config has to live until url has been used.
  if (int code = git_repository_config_snapshot(&handle, Handle()); code < 0) return Fail(git::LastError(code));
  std::unique_ptr<git_config, git::Deleter<git_config, git_config_free>> config(handle);
  const char* url = nullptr;
  const std::string key = "remote." + name + ".url";
  if (int code = git_config_get_string(&url, config.get(), key.c_str()); code < 0) {
    return Fail(git::LastError(code, fmt::format("the repository has no remote {}", Quote(name)).c_str()));
  }
  return commitURLForRemote(url);
}

}  // namespace plix::release
