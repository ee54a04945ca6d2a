/*
 * Turns releases into changelog text, Markdown or JSON, by appending to one string buffer that
 * goes to the stream in pieces. The calls run Header, the releases with Separator between them,
 * Footer and at last Finish, which delivers whatever is still below the flush size. The count of
 * releases written so far decides how the JSON array opens and closes. Both layouts walk the same
 * table of sections, use each bucket as an index into the release's lists and leave out hidden
 * commits.
 */
#include "release/changelog.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/json.h"
#include "release/git.h"

namespace plix::release {
namespace {

// The buffer goes to the stream once it holds this much.
constexpr size_t kFlushSize = 256 << 10;

// The sections of a release, in order, with their titles.
constexpr std::array<std::pair<Bucket, std::string_view>, kBuckets> kSections{{
    {Bucket::Breaking, "BREAKING CHANGES"},
    {Bucket::Features, "Features"},
    {Bucket::Fixes, "Bug Fixes"},
    {Bucket::Reverts, "Reverts"},
    {Bucket::Patches, "Patches"},
}};

/// Whether any of the commits is shown: hidden types are left out.
bool shown(const CollectedCommits& commits) {
  return std::ranges::any_of(commits, [](const CommitNode* commit) { return !commit->Hidden; });
}

}  // namespace

// The stream is held by reference and the URL as a view, so both must outlive the writer.
ChangelogWriter::ChangelogWriter(OutStream& out, std::string_view commitURL, Kind kind)
    : out_(out), commitURL_(commitURL), kind_(kind) {
  // Text is appended before the size is checked, so the buffer can run past kFlushSize. The extra
  // quarter, 320 KiB in all, absorbs up to 64 KiB of that without a reallocation.
  buffer_.reserve(kFlushSize + (kFlushSize >> 2));
}

void ChangelogWriter::Header() {
  if (kind_ == Kind::JSON) return;
  buffer_ +=
      "# CHANGE LOG\n"
      "\n"
      "> All notable changes to this project will be documented in this file. See\n"
      "> [Conventional Commits](https://www.conventionalcommits.org) for commit guidelines.";
}

void ChangelogWriter::Separator() {
  if (kind_ == Kind::Markdown) buffer_ += '\n';
}

void ChangelogWriter::Release(const ReleaseView& release) {
  if (kind_ == Kind::JSON) {
    jsonRelease(release);
  } else {
    markdownRelease(release);
  }
  // Raised only after the release is written, because jsonRelease takes a count of zero as the
  // sign to open the array.
  ++releases_;
  // Markdown is checked only here, so a Markdown release stays in the buffer whole; JSON also
  // checks after each entry.
  flushWhenFull();
}

void ChangelogWriter::Footer() {
  if (kind_ == Kind::Markdown) return;
  // Without a release the opening bracket was never written, so the empty array is written in one
  // piece.
  buffer_ += releases_ == 0 ? "[]\n" : "\n]\n";
}

void ChangelogWriter::markdownRelease(const ReleaseView& release) {
  if (!std::ranges::any_of(release.Buckets, shown)) return;

  buffer_ += "## ";
  buffer_ += release.Label;
  buffer_ += " [";
  buffer_ += release.Date.Date();
  buffer_ += "]\n";
  for (const auto& [bucket, title] : kSections) {
    const auto& commits = release.Buckets[static_cast<size_t>(bucket)];
    if (!shown(commits)) continue;
    buffer_ += '\n';
    buffer_ += "### ";
    buffer_ += title;
    buffer_ += "\n\n";
    for (const auto* commit : commits) {
      if (commit->Hidden) continue;
      // An empty text makes entry fall back to scope and description, which also covers a revert
      // whose reverted header is empty.
      entry(*commit, bucket == Bucket::Reverts ? commit->RevertedHeader() : std::string_view());
      if (bucket == Bucket::Breaking) {
        buffer_ += '\n';
        buffer_ += commit->Footer();
        buffer_ += '\n';
      }
    }
  }
}

// Laid out as DumpJSON lays out the array of all releases with an indent of
// two, element by element.
void ChangelogWriter::jsonRelease(const ReleaseView& release) {
  buffer_ += releases_ == 0 ? "[\n" : ",\n";
  buffer_ += "  {\n    \"version\": ";
  jsonString(release.Label);
  buffer_ += ",\n    \"date\": ";
  jsonString(release.Date.Date());
  buffer_ += ",\n    \"sections\": [";
  bool firstSection = true;
  for (const auto& [bucket, title] : kSections) {
    const auto& commits = release.Buckets[static_cast<size_t>(bucket)];
    // Reverts have a list of their own, below.
    if (bucket == Bucket::Reverts || !shown(commits)) continue;
    // The comma goes before an element, not after it, since later sections may turn out to have
    // nothing to show.
    buffer_ += firstSection ? "\n      {\n        \"title\": " : ",\n      {\n        \"title\": ";
    firstSection = false;
    jsonString(title);
    buffer_ += ",\n        \"entries\": [";
    bool firstEntry = true;
    for (const auto* commit : commits) {
      if (commit->Hidden) continue;
      buffer_ += firstEntry ? "\n          {\n            \"type\": " : ",\n          {\n            \"type\": ";
      firstEntry = false;
      jsonString(commit->Type());
      buffer_ += ",\n            \"scope\": ";
      jsonString(commit->Scope());
      buffer_ += ",\n            \"description\": ";
      jsonString(commit->Description());
      buffer_ += ",\n            \"hash\": ";
      jsonHash(commit->Id);
      buffer_ += ",\n            \"breaking\": ";
      buffer_ += bucket == Bucket::Breaking ? "true" : "false";
      buffer_ += "\n          }";
      flushWhenFull();
    }
    buffer_ += "\n        ]\n      }";
  }
  // With no section written the bracket closes on the same line, giving [] as an indented dump
  // does.
  buffer_ += firstSection ? "]" : "\n    ]";
  jsonReverts(release);
  buffer_ += "\n  }";
}

void ChangelogWriter::jsonReverts(const ReleaseView& release) {
  const CollectedCommits& reverts = release.Buckets[static_cast<size_t>(Bucket::Reverts)];
  if (!shown(reverts)) return;
  buffer_ += ",\n    \"reverts\": [";
  bool first = true;
  // Counted by index because RevertedIds runs parallel to the whole list, hidden commits included:
  // with the first revert hidden, the second still reads RevertedIds[1].
  for (size_t i = 0; i < reverts.size(); ++i) {
    const CommitNode* commit = reverts[i];
    if (commit->Hidden) continue;
    buffer_ += first ? "\n      {\n        \"header\": " : ",\n      {\n        \"header\": ";
    first = false;
    jsonString(commit->RevertedHeader());
    buffer_ += ",\n        \"type\": ";
    jsonString(commit->Type());
    buffer_ += ",\n        \"scope\": ";
    jsonString(commit->Scope());
    buffer_ += ",\n        \"description\": ";
    jsonString(commit->Description());
    buffer_ += ",\n        \"hash\": ";
    jsonHash(commit->Id);
    buffer_ += ",\n        \"reverted\": ";
    // A list of ids shorter than the reverts and a zero id both end up as null.
    if (i < release.RevertedIds.size() && !git::OidIsZero(release.RevertedIds[i])) {
      jsonHash(release.RevertedIds[i]);
    } else {
      buffer_ += "null";
    }
    buffer_ += "\n      }";
    flushWhenFull();
  }
  buffer_ += "\n    ]";
}

void ChangelogWriter::jsonHash(const git_oid& id) {
  // git_oid_fmt writes the hex digits without a closing NUL, so the array has no room for one and
  // its size is passed to append.
  char hash[GIT_OID_HEXSZ];
  git_oid_fmt(hash, &id);
  buffer_ += '"';
  buffer_.append(hash, sizeof hash);
  buffer_ += '"';
}

void ChangelogWriter::jsonString(std::string_view text) {
  // Printable ASCII without quotes, backslashes and the characters escaped
  // for HTML is written as it is; anything else as DumpJSON writes it.
  bool plain = true;
  // Bytes of 0x80 and above fail this test whether char is signed or not, so UTF-8 text goes
  // through DumpJSON.
  for (char c : text) {
    plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  }
  if (!plain) {
    buffer_ += DumpJSON(nlohmann::ordered_json(std::string(text)));
    return;
  }
  buffer_ += '"';
  buffer_ += text;
  buffer_ += '"';
}

void ChangelogWriter::entry(const CommitNode& commit, std::string_view text) {
  char hash[GIT_OID_HEXSZ];
  git_oid_fmt(hash, &commit.Id);
  buffer_ += "* ";
  if (!text.empty()) {
    buffer_ += text;
  } else {
    if (!commit.Scope().empty()) {
      buffer_ += "**";
      buffer_ += commit.Scope();
      buffer_ += ":** ";
    }
    buffer_ += commit.Description();
  }
  buffer_ += " [";
  buffer_.append(hash, 8);
  buffer_ += "](";
  // Nothing is put between URL and hash, so the URL must bring its own closing slash; an empty one
  // leaves the bare hash as the link target.
  buffer_ += commitURL_;
  buffer_.append(hash, sizeof hash);
  buffer_ += ")\n";
}

void ChangelogWriter::flushWhenFull() {
  if (buffer_.size() < kFlushSize) return;
  out_.Write(buffer_);
  buffer_.clear();
}

Status ChangelogWriter::Finish() {
  if (!buffer_.empty()) out_.Write(buffer_);
  buffer_.clear();
  // The status is read after the last write and the flush, so that an error from either is
  // reported.
  out_.Flush();
  return out_.WriteStatus();
}

const Status& ChangelogWriter::WriteStatus() const { return out_.WriteStatus(); }

}  // namespace plix::release
