#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/streams.h"
#include "release/history.h"

namespace plix::release {

/// Writes a changelog in Markdown through one buffer that it hands to the
/// stream in large pieces, so that thousands of releases cost few writes.
class ChangelogWriter {
 public:
  ChangelogWriter(OutStream& out, std::string_view commitURL);

  /// The title block of a changelog of all releases; its last line has no line feed.
  void Header();
  /// The empty line between releases.
  void Separator();
  /// One release section: heading, then breaking changes, features, fixes
  /// and patches. Nothing when the release has no entries.
  void Release(const ReleaseView& release);
  /// Hands the rest of the buffer to the stream and flushes it; the first
  /// write error, if any.
  Status Finish();
  /// The stream's first write error: once there is one, nothing more arrives.
  const Status& WriteStatus() const;

 private:
  void entry(const GitRepository::CommitNode& commit);
  void flushWhenFull();

  OutStream& out_;
  std::string_view commitURL_;
  std::string buffer_;
};

/// The changelog as a JSON array of releases, newest first.
Status writeChangelogJSON(GitRepository& repository, OutStream& out, const ChangelogRequest& request);

}  // namespace plix::release
