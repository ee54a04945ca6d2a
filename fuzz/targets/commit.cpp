// Property: a commit read from its raw object equals the one parsed from libgit2's fields of it,
// and the revert it states, if any, is kept as read: the reverted header is part of the header,
// the reverted commit's name is one the message gives, and one more revert around the header
// stacks one more layer on the same change.
// The input: four bytes of time, two of zone, then the message.
#include <git2.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "property.h"
#include "release/git.h"
#include "release/history.h"
#include "release/parser.h"

using plix::fuzz::Require;
using plix::release::GitRepository;

namespace {

// One bare repository for the whole run; each input adds a commit object.
GitRepository& repository() {
  // Static so that the captureless exit handler can reach it. Exit runs in reverse order of
  // construction and registration: the repository is closed first, then the folder is removed, and
  // this string is destroyed last.
  static std::string folder;
  static std::unique_ptr<GitRepository> opened = [] {
    plix::release::git::Init();
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "plix-fuzz-commit-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "a temporary folder is made");
    folder = pattern;
    std::atexit([] { std::filesystem::remove_all(folder); });
    git_repository* created = nullptr;
    Require(git_repository_init(&created, folder.c_str(), 1) == 0, "a bare repository is made");
    // This handle only served to create the repository; the code under test opens it again by its
    // path.
    git_repository_free(created);
    auto repository = GitRepository::Open(folder);
    Require(repository.has_value(), "the repository opens");
    return std::move(*repository);
  }();
  return *opened;
}

// "Name <email> seconds +hhmm" from four bytes of time and two of zone.
std::string signature(std::string_view name, int64_t seconds, int minutes) {
  // The sign is written separately because dividing by 60 would lose it for offsets under an hour:
  // -30 becomes "-0030" and -90 becomes "-0130".
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                std::abs(minutes) % 60);
  return std::string(name) + " <" + std::string(name) + "@example.com> " + std::to_string(seconds) + " " + zone;
}

// Rebuilds "Name <email>" from the parts libgit2 split, without the time and zone.
bool sameSignatureText(const std::string& text, const git_signature* git) {
  return text == std::string(git->name) + " <" + git->email + ">";
}

// Checks what the repository cached in the node against a fresh summary of the same message, then
// wraps the header in one more revert to check how layers are counted.
void checkRevert(GitRepository& repo, const plix::release::CommitNode& node, const std::string& message) {
  using plix::release::Bucket;
  auto summary = plix::release::summarizeMessage(message);
  const auto& revert = summary.Revert;
  Require(node.RevertLayers == revert.Layers, "the cache keeps the reverts' layers");
  if (revert.Layers == 0) {
    Require(revert.Change.empty() && revert.Hash.empty(), "no revert names nothing");
  } else {
    std::string_view header = summary.Header;
    // Comparing pointers shows that the change is a view into the header's own characters, which
    // equal text alone would not prove.
    Require(!revert.Change.empty() && revert.Change.data() >= header.data() &&
                revert.Change.data() + revert.Change.size() <= header.data() + header.size(),
            "the reverted header is part of the header");
    Require(
        revert.Hash.empty() || (revert.Hash.size() == 40 &&
                                message.find("This reverts commit " + std::string(revert.Hash)) != std::string::npos),
        "the reverted commit is one the message names");
    const git_oid* named = repo.Commits().RevertedId(node);
    Require((named != nullptr) == !revert.Hash.empty(), "the cache keeps the reverted commit's name");
    // The cache holds a binary id, which does not record whether the message spelled its hex
    // digits in upper or lower case, so case is ignored here.
    if (named != nullptr) Require(plix::EqualFold(plix::release::git::OidText(*named), revert.Hash), "by its name");
    // Reverting a revert brings the change back, so an odd number of layers leaves it reverted and
    // an even number does not. Breaking commits are left out of this check.
    if (revert.Layers % 2 == 1 && !summary.Breaking) {
      Require(node.Kind == Bucket::Reverts && node.RevertedHeader() == revert.Change,
              "an odd number of reverts is a revert of the change");
    }
  }
  // Without a header there is nothing to wrap in another revert.
  if (summary.Header.empty()) return;
  // The summary points into the message: it must outlive it.
  const std::string revertMessage = "Revert \"" + std::string(summary.Header) + "\"";
  auto wrapped = plix::release::summarizeMessage(revertMessage).Revert;
  // For the header "feat: x", the wrapped message has one layer and the change "feat: x". If the
  // header is already Revert "feat: x", wrapping it gives two layers, and the change must still be
  // "feat: x" and not the inner revert.
  Require(wrapped.Layers == revert.Layers + 1, "a revert around the header adds one layer");
  Require(wrapped.Change == (revert.Layers > 0 ? revert.Change : summary.Header), "of the same change");
}

}  // namespace

// Writes one commit object, then compares three readings of it: libgit2's own fields, the node and
// record the history reads from the repository, and the result of parseCommit on libgit2's fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  // The first byte is widened before the shift because 0x80 or more shifted by 24 does not fit in
  // a 32-bit int. The result runs from 0 to 4294967295, so times beyond the signed 32-bit range
  // are covered too.
  int64_t seconds = (int64_t{data[0]} << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
  // Maps two bytes to an offset from -840 to 840 minutes, that is -14:00 to +14:00: the remainder
  // modulo 1681 is 0 to 1680, and 840 is taken off.
  int minutes = ((data[4] << 8) | data[5]) % (14 * 60 * 2 + 1) - 14 * 60;
  std::string_view message(reinterpret_cast<const char*>(data) + 6, size - 6);
  // libgit2 hands the message out as a C string.
  if (message.find('\0') != std::string_view::npos) return 0;

  // The tree is git's well-known empty tree, and there are no parent lines. Author and committer
  // differ in name and second, and their offsets have opposite signs, so a reader that mixes them
  // up is noticed. The blank line ends the headers; what follows is the message.
  std::string raw = "tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904\nauthor " + signature("Ada", seconds, minutes) +
                    "\ncommitter " + signature("Bob", seconds + 1, -minutes) + "\n\n" + std::string(message);
  GitRepository& repo = repository();
  git_odb* odb = nullptr;
  Require(git_repository_odb(&odb, repo.Handle()) == 0, "the object database opens");
  git_oid oid;
  // Writing the raw bytes keeps the message exactly as the input gives it; the returned oid is the
  // key for the lookups below.
  Require(git_odb_write(&oid, odb, raw.data(), raw.size(), GIT_OBJECT_COMMIT) == 0, "the object is written");
  git_odb_free(odb);

  git_commit* commit = nullptr;
  if (git_commit_lookup(&commit, repo.Handle(), &oid) != 0) return 0;  // an object libgit2 refuses
  // Frees the commit on return. The author and committer pointers below belong to it and are valid
  // only while it lives.
  std::unique_ptr<git_commit, decltype(&git_commit_free)> owned(commit, git_commit_free);
  const git_signature* author = git_commit_author(commit);
  const git_signature* committer = git_commit_committer(commit);

  auto node = repo.Commits().Read(oid);
  Require(node.has_value(), "the history reads the commit");
  Require((*node)->ParentCount == git_commit_parentcount(commit), "the parents agree");
  // The node's date is the committer's, not the author's; the two are one second apart here.
  Require((*node)->Date.Seconds == committer->when.time && (*node)->Date.OffsetMinutes == committer->when.offset,
          "the commit date agrees");
  auto record = plix::release::readRecord(repo, **node);
  Require(record.has_value(), "the history reads the whole commit");

  std::string hash = plix::release::git::OidText(oid);
  // The raw form keeps leading newlines, which git_commit_message would strip, so parseCommit sees
  // the same message as the object holds.
  std::string rawMessage = git_commit_message_raw(commit);
  plix::release::CommitObject fields{
      rawMessage,
      hash,
      {author->name, author->email, {author->when.time, author->when.offset}},
      {committer->name, committer->email, {committer->when.time, committer->when.offset}}};
  auto parsed = plix::release::parseCommit(fields).Commit;
  Require(record->Type == parsed.Type && record->Scope == parsed.Scope && record->Description == parsed.Description,
          "the header agrees");
  Require(record->Header == parsed.Header && record->Body == parsed.Body && record->Footer == parsed.Footer,
          "the message parts agree");
  Require(record->Breaking == parsed.Breaking && record->Issues == parsed.Issues, "breaking and issues agree");
  Require(record->Hash == parsed.Hash && record->ShortHash == parsed.ShortHash, "the hash agrees");
  Require(record->Date.Seconds == parsed.Date.Seconds && record->Date.OffsetMinutes == parsed.Date.OffsetMinutes,
          "the dates agree");
  // The second comparison ties the text to libgit2's fields, so a mistake shared by both of the
  // project's readings still shows.
  Require(record->Author == parsed.Author && sameSignatureText(record->Author, author), "the author agrees");
  Require(record->Committer == parsed.Committer && sameSignatureText(record->Committer, committer),
          "the committer agrees");
  checkRevert(repo, **node, rawMessage);
  return 0;
}
