#pragma once

// What the release commands share: the module and repository they open,
// and how a release tag is made.

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "cmd/factory/factory.h"
#include "release/module.h"

namespace plix::cmd::release {

struct OpenRepository {
  const plix::release::Module* Module = nullptr;
  std::unique_ptr<plix::release::Repository> Repo;
};

/// Loads the release module (and with it libgit2) and opens the repository at path.
Result<OpenRepository> openRepository(const Factory& factory, const std::string& path,
                                      const plix::release::Selection& selection);

struct BumpOptions;
/// What "release bump" reads of the history, from its flags and the configuration file.
Result<plix::release::Selection> bumpSelection(const BumpOptions& options);

/// The arguments of "git tag" that make the release tag name on commit with
/// message, annotated or signed.
std::vector<std::string> tagArgs(bool sign, const std::string& message, const std::string& name,
                                 const std::string& commit);

/// The standard output of a git command run in dir.
Result<std::string> GitOutput(const IOStreams& streams, const std::string& dir, const std::vector<std::string>& args);

struct PublishOptions;
/// What "release publish" reads of the history, once its --format is checked.
Result<plix::release::Selection> publishSelection(const PublishOptions& options);
/// What "release bump --publish" publishes after its push: the tag's release,
/// read as the bump read the history.
PublishOptions PublishOptionsAfterBump(const BumpOptions& bump, const std::string& tag);

}  // namespace plix::cmd::release
