#pragma once

#include <git2.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "conventions/commit.h"
#include "release/git.h"
#include "release/module.h"
#include "release/parser.h"
#include "release/recommend.h"

namespace plix::release {

class ChangelogWriter;
struct ReleaseView;

/// A repository opened for one command run. Tags are read, parsed and
/// ordered once, and the walks read every commit at most once, however many
/// releases the run resolves.
class GitRepository final : public Repository {
 public:
  static Result<std::unique_ptr<GitRepository>> Open(const std::string& path, Selection selection = {});

  Result<conventions::Release> GetRelease(const std::string& tag, const std::string& commitURL) override;
  Result<conventions::SemanticVersion> GetUpcomingVersion() override;
  Status WriteChangelog(OutStream& out, const ChangelogRequest& request) override;
  Status WriteUpcomingVersion(OutStream& out, const std::string& format) override;
  Result<TagPlan> PlanTag(const std::string& commitURL) override;
  Result<std::string> RemoteCommitURL(const std::string& remote) override;

  git_repository* Handle() const { return repository_.get(); }

  /// A commit as a walk and a changelog entry need it, read once. Entries
  /// keep their text; the whole message is read again only for a record.
  struct CommitNode {
    git_oid Id{};
    git_oid Tree{};
    git_oid Parent{};  // the first parent, when there is one
    unsigned ParentCount = 0;
    conventions::Time Date;  // the committer's
    Bucket Kind = Bucket::None;
    bool Hidden = false;  // left out of changelogs by its type
    // Set for commits that go into a changelog; the views point into the repository's copies.
    std::string_view Scope;
    std::string_view Description;
    std::string_view Footer;  // of breaking changes
  };
  Result<const CommitNode*> ReadCommit(const git_oid& oid);
  /// The commit read again, in full, as a conventional commit.
  Result<conventions::Commit> ReadRecord(const CommitNode& node);
  /// Whether the commit changes something under the selected folders (always, without any).
  Result<bool> Touches(const CommitNode& node);
  const Selection& Selected() const { return selection_; }
  const conventions::CommitConventions& Conventions() const { return selection_.Conventions; }
  /// Resolves the release request names and, with All, every earlier one,
  /// newest first, handing each to consume. Each walk goes on from where the
  /// one before stopped and never needs the commits above it again, so they
  /// are forgotten once consumed: the memory stays that of one release.
  Status ForEachRelease(const ChangelogRequest& request, const std::function<Status(const ReleaseView&)>& consume);
  /// How many commit objects were read from the repository so far.
  size_t CommitReads() const { return commitReads_; }

  /// One tag reference, in the order the repository lists them.
  struct TagEntry {
    std::string Name;  // without "refs/tags/"
    git_oid Target{};  // what the reference names: a commit or an annotated tag object
    std::optional<conventions::Version> Version;
    std::optional<std::optional<git_oid>> Commit;  // resolved on first use
  };
  /// Reads the tag references once; later calls reuse them.
  Status LoadTags();
  std::deque<TagEntry>& Tags() { return tags_; }
  /// The tag of that short name, or nullptr.
  TagEntry* FindTag(const std::string& name);
  /// The commit a tag points at: annotated tags are followed to their
  /// commit, a lightweight tag names it. Empty when the tag ends at a tree or a blob.
  std::optional<git_oid> TagCommit(TagEntry& tag);
  /// The greatest tagged version below version (any version when it is zero), chosen
  /// as a scan of the tags in listing order would choose it; nullptr when there is none.
  TagEntry* PreviousTag(const conventions::Version& version);

 private:
  GitRepository(git::RepositoryPtr repository, Selection selection);
  Status writeReleases(ChangelogWriter& writer, const ChangelogRequest& request);
  /// Forgets every commit read so far but next, the next walk's start.
  void forgetCommits(const git_oid& next);
  /// Reads a commit object into the cache.
  Result<const CommitNode*> addCommit(const git_oid& oid, git_odb_object* object);
  /// A lasting copy of text. Copies share large blocks: keeping libgit2's own
  /// buffers instead would scatter them over the heap between its working
  /// buffers, which then keep taking fresh pages.
  std::string_view keep(std::string_view text);

  /// The object names of the selected folders in a commit's tree (zero where absent).
  Result<const std::vector<git_oid>*> selectedEntries(const CommitNode& node);

  git::RepositoryPtr repository_;
  Selection selection_;
  git::OdbPtr odb_;
  std::unordered_map<git_oid, std::vector<git_oid>, git::OidHash, git::OidEq> selectedEntries_;
  std::unordered_map<git_oid, CommitNode, git::OidHash, git::OidEq> commits_;
  std::string footer_;  // room to build a footer in before it is kept
  size_t commitReads_ = 0;
  struct Block {
    static constexpr size_t defaultSize = 256 << 10;
    explicit Block(size_t size);
    Block(Block&& other) noexcept : Data(std::exchange(other.Data, nullptr)), Size(other.Size) {}
    Block& operator=(Block&& other) noexcept {
      std::swap(Data, other.Data);
      std::swap(Size, other.Size);
      return *this;
    }
    Block(const Block&) = delete;
    ~Block();
    char* Data = nullptr;
    size_t Size = 0;
  };
  std::vector<Block> blocks_;  // kept for reuse when the commits are forgotten
  size_t blocksUsed_ = 0;
  char* blockNext_ = nullptr;
  size_t blockLeft_ = 0;
  bool tagsLoaded_ = false;
  std::deque<TagEntry> tags_;           // grows without copying what it holds: repositories have thousands
  std::vector<size_t> tagsByName_;      // by name; equal names in listing order
  std::vector<size_t> tagsByVersion_;   // ascending precedence; equal versions in listing order
  std::vector<size_t> tagsAtMostZero_;  // versions not above 0.0.0, in listing order
};

/// The previous release and the commit it points at.
struct PreviousRelease {
  conventions::SemanticVersion Version;
  git_oid Commit{};
};

/// The commits a walk collects, in walk order, read and summarised.
using CollectedCommits = std::vector<const GitRepository::CommitNode*>;

/// A release as the reader resolves it, before any commit record is built:
/// the commits of each kind point into the repository's cache. A view reused
/// for release after release keeps its vectors' room.
struct ReleaseView {
  conventions::SemanticVersion Version;
  std::string Label;  // as headings and the version command show it: "v1.2.3", "api/v1.2.3"
  conventions::SemanticVersion PreviousVersion;
  git_oid PreviousCommit{};  // where the walk stopped
  conventions::Time Date;
  CollectedCommits Commits;                 // the walk, in walk order
  std::array<CollectedCommits, 4> Buckets;  // indexed by Bucket, each in changelog order
};

/// Resolves the release of tag (the upcoming one when tag is empty) into view.
Status resolveRelease(GitRepository& repository, const std::string& tag, ReleaseView& view);
/// The release of tag with a full record for each of its commits.
Result<conventions::Release> getRelease(GitRepository& repository, const std::string& tag,
                                        const std::string& commitURL);
Result<git_oid> getHashForTag(GitRepository& repository, const std::string& tag);
Result<PreviousRelease> getPreviousRelease(GitRepository& repository, const conventions::Version& version);
/// Walks first parents from start until stop, a merge or the root, into commits.
Status collectCommits(GitRepository& repository, const git_oid& stop, const git_oid& start, CollectedCommits& commits);
Result<conventions::Commits> getCommits(GitRepository& repository, const git_oid& stop, const git_oid& start);
std::string getBranch(GitRepository& repository);

}  // namespace plix::release
