#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "release/module.h"
#include "release/resolver.h"

/// The release module's public interface: a repository opened for one
/// command run, answering the release commands.
namespace plix::release {

/// A repository opened for one command run. Tags are read, parsed and
/// ordered once, and every commit is read at most once, however many
/// releases the run resolves.
class GitRepository final : public Repository, public History {
 public:
  static Result<std::unique_ptr<GitRepository>> Open(const std::string& path, Selection selection = {});

  Result<conventions::Release> GetRelease(const std::string& tag, const std::string& commitURL) override;
  Result<conventions::SemanticVersion> GetUpcomingVersion() override;
  Status WriteChangelog(OutStream& out, const ChangelogRequest& request) override;
  Status WriteUpcomingVersion(OutStream& out, const std::string& format) override;
  Result<TagPlan> PlanTag(const std::string& commitURL) override;
  Result<std::string> RemoteCommitURL(const std::string& remote) override;
  Result<BumpPlan> PlanBump(const std::string& version, bool force) override;
  Result<bool> HasTag(const std::string& name) override;
  void SetFileVersions(std::vector<std::pair<std::string, std::string>> versions) override {
    SelectFileVersions(std::move(versions));
  }

 private:
  explicit GitRepository(History history) : History(std::move(history)) {}
};

}  // namespace plix::release
