#include "release/changelog.h"

#include <algorithm>
#include <array>
#include <utility>

namespace plix::release {
namespace {

// The buffer goes to the stream once it holds this much.
constexpr size_t flushSize = 256 << 10;

}  // namespace

ChangelogWriter::ChangelogWriter(OutStream& out, std::string_view commitURL) : out_(out), commitURL_(commitURL) {
  buffer_.reserve(flushSize + (flushSize >> 2));
}

void ChangelogWriter::Header() {
  buffer_ +=
      "# CHANGE LOG\n"
      "\n"
      "> All notable changes to this project will be documented in this file. See\n"
      "> [Conventional Commits](https://www.conventionalcommits.org) for commit guidelines.";
}

void ChangelogWriter::Separator() { buffer_ += '\n'; }

void ChangelogWriter::Release(const ReleaseView& release) {
  static constexpr std::array<std::pair<Bucket, std::string_view>, 4> sections{{
      {Bucket::Breaking, "### BREAKING CHANGES"},
      {Bucket::Features, "### Features"},
      {Bucket::Fixes, "### Bug Fixes"},
      {Bucket::Patches, "### Patches"},
  }};
  auto shown = [](const CollectedCommits& commits) {
    return std::ranges::any_of(commits, [](const GitRepository::CommitNode* commit) { return !commit->Hidden; });
  };
  if (!std::ranges::any_of(release.Buckets, shown)) return;

  buffer_ += "## ";
  buffer_ += release.Label;
  buffer_ += " [";
  buffer_ += release.Date.Date();
  buffer_ += "]\n";
  for (const auto& [bucket, heading] : sections) {
    const auto& commits = release.Buckets[static_cast<size_t>(bucket)];
    if (!shown(commits)) continue;
    buffer_ += '\n';
    buffer_ += heading;
    buffer_ += "\n\n";
    for (const auto* commit : commits) {
      if (commit->Hidden) continue;
      entry(*commit);
      if (bucket == Bucket::Breaking) {
        buffer_ += '\n';
        buffer_ += commit->Footer;
        buffer_ += '\n';
      }
    }
  }
  flushWhenFull();
}

void ChangelogWriter::entry(const GitRepository::CommitNode& commit) {
  char hash[GIT_OID_HEXSZ];
  git_oid_fmt(hash, &commit.Id);
  buffer_ += "* ";
  if (!commit.Scope.empty()) {
    buffer_ += "**";
    buffer_ += commit.Scope;
    buffer_ += ":** ";
  }
  buffer_ += commit.Description;
  buffer_ += " [";
  buffer_.append(hash, 8);
  buffer_ += "](";
  buffer_ += commitURL_;
  buffer_.append(hash, sizeof hash);
  buffer_ += ")\n";
}

void ChangelogWriter::flushWhenFull() {
  if (buffer_.size() < flushSize) return;
  out_.Write(buffer_);
  buffer_.clear();
}

Status ChangelogWriter::Finish() {
  if (!buffer_.empty()) out_.Write(buffer_);
  buffer_.clear();
  out_.Flush();
  return out_.WriteStatus();
}

const Status& ChangelogWriter::WriteStatus() const { return out_.WriteStatus(); }

}  // namespace plix::release
