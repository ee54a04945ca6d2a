#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "prompt/prompt.h"

namespace plix::cmd::commit {

struct Options {
  bool Add = false;
  bool Push = false;
  bool DryRun = false;
  /// Working directory for git; "" and "." mean the current directory.
  std::string RepositoryPath;
  /// Remote to push to; empty leaves the choice to git.
  std::string Remote;
  IOStreams Streams;

  /// Asks for the parts of the message on the terminal, prints the message,
  /// commits it with git and optionally pushes.
  Status Execute() const;
};

/// The answers, one field per question of the same name.
struct response {
  std::string Type;
  std::string Scope;
  std::string Description;
  std::string Issue;
  std::string Breaking;
  std::string Notes;
};

/// "plix commit" (alias "cm"): creates a commit with a conventional-commit
/// message. runF, when given, runs in place of Options::Execute.
std::unique_ptr<cli::Command> NewCommitCommand(const IOStreams& streams, cli::RunF<Options> runF = nullptr);

/// The six questions, in the order they are asked.
std::vector<prompt::Question> newSurvey();

/// The type keyword of a type answer: "fix      | bug fix" gives "fix".
std::string splitScope(const std::string& answer);

/// Issue references as "#12, #13": each comma-separated piece trimmed and
/// given exactly one leading "#"; an empty answer stays empty.
std::string splitIssues(const std::string& answer);

/// Writes the conventional-commit message (without a final line break).
Status writeMessage(OutStream& writer, const response& answers);

}  // namespace plix::cmd::commit
