#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/streams.h"
#include "release/resolver.h"

/// The changelog writer: releases as the resolver finds them, written in
/// Markdown or JSON as they come.
namespace plix::release {

/// Writes a changelog through one buffer that it hands to the stream in
/// large pieces, so that thousands of releases cost few writes and the
/// document is never held whole.
class ChangelogWriter {
 public:
  enum class Kind { Markdown, JSON };
  ChangelogWriter(OutStream& out, std::string_view commitURL, Kind kind = Kind::Markdown);

  /// Markdown: the title block of a changelog of all releases; its last line has no line feed.
  /// JSON: nothing yet; the array opens with its first release.
  void Header();
  /// Markdown: the empty line between releases. JSON: nothing.
  void Separator();
  /// One release. Markdown: heading, then breaking changes, features, fixes
  /// and patches, and nothing when the release has no entries. JSON: the
  /// release object, as an element of the array of releases.
  void Release(const ReleaseView& release);
  /// JSON: closes the array of releases. Markdown: nothing.
  void Footer();
  /// Hands the rest of the buffer to the stream and flushes it; the first
  /// write error, if any.
  Status Finish();
  /// The stream's first write error: once there is one, nothing more arrives.
  const Status& WriteStatus() const;

 private:
  void markdownRelease(const ReleaseView& release);
  void jsonRelease(const ReleaseView& release);
  /// An entry line: the commit's scope and description, or text when given.
  void entry(const CommitNode& commit, std::string_view text);
  void jsonReverts(const ReleaseView& release);
  void jsonString(std::string_view text);
  void jsonHash(const git_oid& id);
  void flushWhenFull();

  OutStream& out_;
  std::string_view commitURL_;
  Kind kind_;
  size_t releases_ = 0;
  std::string buffer_;
};

}  // namespace plix::release
