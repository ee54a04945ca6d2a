#pragma once

// "plix commit": composes a conventional commit message from questions or flags and commits with it.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/factory/factory.h"
#include "config/config.h"
#include "conventions/commit.h"
#include "prompt/prompt.h"

namespace plix::cmd::commit {

/// The answers, one field per question of the same name.
struct response {
  std::string Type;
  std::string Scope;
  std::string Description;
  std::string Issue;
  std::string Breaking;
  std::string Notes;
};

struct Options {
  bool Add = false;
  bool Push = false;
  bool DryRun = false;
  /// Working directory for git (the global --repository value); "" and "."
  /// mean the current directory.
  std::string RepositoryPath = ".";
  /// Remote to push to; empty leaves the choice to git.
  std::string Remote;
  /// Commit with the message kept from the last failed commit.
  bool Retry = false;
  /// Answers given as flags; only those named in Answered were given.
  response Answers;
  std::set<std::string> Answered;
  /// Extra arguments for "git commit", after the command's own.
  std::vector<std::string> GitArgs;
  /// The scopes the scope question offers (from the configuration file);
  /// empty asks for a free text.
  std::vector<std::string> Scopes;
  /// The feature and fix types the type question offers (from the
  /// configuration file's release section).
  conventions::CommitConventions Conventions = conventions::options;
  /// The types the team allows, offered in this order (commit.types); unset
  /// for the built-in ones.
  std::optional<std::vector<config::CommitType>> Types;
  IOStreams Streams;

  /// Asks for the parts of the message that no flag gave on the terminal,
  /// prints the message, commits it with git and optionally pushes. A failed
  /// commit keeps the message for a retry.
  Status Execute() const;

 private:
  /// The message: the kept one when retrying, else composed from the answers.
  Result<std::string> commitMessage() const;
  Result<std::string> composeMessage() const;
  /// The error for a failed commit, after keeping its message.
  Error keepForRetry(const std::string& message, const Error& failure) const;
};

/// "plix commit" (alias "cm"): creates a commit with a conventional-commit
/// message. runF, when given, runs in place of Options::Execute.
std::unique_ptr<cli::Command> NewCommitCommand(std::shared_ptr<Factory> factory, cli::RunF<Options> runF = nullptr);

/// The six questions, in the order they are asked. With scopes, the scope
/// question is a choice of them or a text of the user's own. The type
/// question offers types in their order, else the feature and fix types of
/// conventions first, then the other built-in ones.
std::vector<prompt::Question> newSurvey(const std::vector<std::string>& scopes = {},
                                        const conventions::CommitConventions& conventions = conventions::options,
                                        const std::optional<std::vector<config::CommitType>>& types = std::nullopt);

/// The choices of the type question: "feat     | new feature", ...; the
/// entries of types (commit.types) in their order when it is set.
std::vector<std::string> typeChoices(const conventions::CommitConventions& conventions,
                                     const std::optional<std::vector<config::CommitType>>& types = std::nullopt);

/// The types a header may have: types (commit.types) when set, else the
/// ones the type question offers with "build" and "ci"; then the feature,
/// fix and hidden types of conventions and its release type, which the
/// release commands read (and "release bump" writes).
std::vector<std::string> AllowedTypes(const conventions::CommitConventions& conventions,
                                      const std::optional<std::vector<config::CommitType>>& types);

/// The type keyword of a type answer: "fix      | bug fix" gives "fix".
std::string splitScope(const std::string& answer);

/// Issue references as "#12, #13": each comma-separated piece trimmed and
/// given exactly one leading "#"; an empty answer stays empty.
std::string splitIssues(const std::string& answer);

/// Writes the conventional-commit message (without a final line break).
Status writeMessage(OutStream& writer, const response& answers);

}  // namespace plix::cmd::commit
