#pragma once

// "plix release" and its commands: the upcoming version, the changelog, the tag and the bump.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/factory/factory.h"
#include "config/config.h"
#include "conventions/commit.h"

namespace plix::cmd::release {

/// Options of "plix release version".
struct VersionOptions {
  std::string RepositoryPath = ".";
  std::string TagPrefix;
  std::vector<std::string> Paths;
  std::string History = "versions";  // how releases are read: "versions" or "ancestry"
  std::string Format = "text";
  conventions::CommitConventions Conventions = conventions::options;
  /// The version files from the configuration file, as for "release bump":
  /// with no version tag, their version is where releases start.
  std::optional<std::vector<config::VersionFileSetting>> VersionFiles;
  IOStreams Streams;
  /// Where the release module comes from.
  std::shared_ptr<const Factory> Modules;

  /// Prints the recommended version of the upcoming release, as "v1.2.3".
  Status Execute() const;
};

/// Options of "plix release changelog".
struct ChangelogOptions {
  std::string Version;
  std::string RepositoryPath;
  std::string CommitURL;
  bool All = false;
  std::string TagPrefix;
  std::vector<std::string> Paths;
  std::string History = "versions";  // how releases are read: "versions" or "ancestry"
  std::string Format = "text";
  std::string Output;   // a file to write instead of standard output
  std::string Prepend;  // a changelog file to put the new sections on top of
  /// The built-in conventions, or the configuration file's.
  conventions::CommitConventions Conventions = conventions::options;
  /// The links' prefix is that of the origin remote's web page (commit-url: auto).
  bool CommitURLFromOrigin = false;
  IOStreams Streams;
  /// Where the release module comes from.
  std::shared_ptr<const Factory> Modules;

  /// Writes the Markdown changelog of one release, or of it and every release before it.
  Status Execute() const;
};

/// Options of "plix release tag".
struct TagOptions {
  std::string RepositoryPath = ".";
  std::string TagPrefix;
  std::vector<std::string> Paths;
  std::string History = "versions";  // how releases are read: "versions" or "ancestry"
  bool DryRun = false;
  bool Push = false;
  std::string Remote = "origin";
  bool Sign = false;
  conventions::CommitConventions Conventions = conventions::options;
  /// The prefix of the commit links in the tag's message (the configuration file's commit-url).
  std::string CommitURL;
  bool CommitURLFromOrigin = false;
  IOStreams Streams;
  /// Where the release module comes from.
  std::shared_ptr<const Factory> Modules;

  /// Tags HEAD with the upcoming release's version and changelog, through git.
  Status Execute() const;
};

/// Options of "plix release bump".
struct BumpOptions {
  std::string RepositoryPath = ".";
  std::string TagPrefix;
  std::vector<std::string> Paths;
  std::string History = "versions";  // "versions" or "ancestry"
  /// The conventions the configuration file makes; the built-in ones without it.
  conventions::CommitConventions Conventions = conventions::options;
  std::string Version;  // the version to release; empty for the recommended one
  bool Force = false;   // Version may be below the version files' version
  bool NoChangelog = false;
  bool DryRun = false;
  bool Push = false;
  std::string Remote = "origin";
  bool Sign = false;
  /// After the push, publish the release on the code host (release publish).
  bool Publish = false;
  /// For the published notes: the configuration file's commit-url and publish settings.
  std::string CommitURL;
  bool CommitURLFromOrigin = false;
  std::optional<config::PublishSettings> PublishSettings;
  /// Extra arguments for "git commit".
  std::vector<std::string> GitArgs;
  /// The files that carry the version, from the configuration file; unset
  /// looks for the known ones at the top of the repository or of each path.
  std::optional<std::vector<config::VersionFileSetting>> VersionFiles;
  /// The changelog file from the configuration file; empty for the default.
  std::string Changelog;
  IOStreams Streams;
  /// Where the release module comes from.
  std::shared_ptr<const Factory> Modules;

  /// Writes the version into the version files, prepends the changelog,
  /// commits them and tags the commit; undoes its changes when a step fails.
  Status Execute() const;
};

/// Options of "plix release publish".
struct PublishOptions {
  std::string RepositoryPath = ".";
  std::string TagPrefix;
  std::vector<std::string> Paths;
  std::string History = "versions";  // "versions" or "ancestry"
  conventions::CommitConventions Conventions = conventions::options;
  /// The prefix of the commit links in the notes (the configuration file's commit-url).
  std::string CommitURL;
  bool CommitURLFromOrigin = false;
  std::string Tag;    // the release; empty for HEAD's version tag
  std::string Title;  // empty for the tag
  bool Draft = false;
  bool Force = false;
  bool DryRun = false;
  std::string Remote = "origin";
  std::string Format = "text";
  std::string Timeout = "2m";
  /// release.publish of the configuration file.
  std::optional<config::PublishSettings> Settings;
  IOStreams Streams;
  /// Where the release and publishing modules come from.
  std::shared_ptr<const Factory> Modules;

  /// Creates the tag's release on the code host, or updates it.
  Status Execute() const;
};

/// "plix release": holds the version, changelog and tag commands.
std::unique_ptr<cli::Command> NewReleaseCommand(std::shared_ptr<Factory> factory);
/// "plix release version"; runF, when given, runs in place of VersionOptions::Execute.
std::unique_ptr<cli::Command> NewReleaseVersionCommand(std::shared_ptr<Factory> factory,
                                                       cli::RunF<VersionOptions> runF = nullptr);
/// "plix release changelog"; runF, when given, runs in place of ChangelogOptions::Execute.
std::unique_ptr<cli::Command> NewReleaseChangelogCommand(std::shared_ptr<Factory> factory,
                                                         cli::RunF<ChangelogOptions> runF = nullptr);
/// "plix release bump"; runF, when given, runs in place of BumpOptions::Execute.
std::unique_ptr<cli::Command> NewReleaseBumpCommand(std::shared_ptr<Factory> factory,
                                                    cli::RunF<BumpOptions> runF = nullptr);
/// "plix release publish"; runF, when given, runs in place of PublishOptions::Execute.
std::unique_ptr<cli::Command> NewReleasePublishCommand(std::shared_ptr<Factory> factory,
                                                       cli::RunF<PublishOptions> runF = nullptr);
/// "plix release tag"; runF, when given, runs in place of TagOptions::Execute.
std::unique_ptr<cli::Command> NewReleaseTagCommand(std::shared_ptr<Factory> factory,
                                                   cli::RunF<TagOptions> runF = nullptr);

}  // namespace plix::cmd::release
