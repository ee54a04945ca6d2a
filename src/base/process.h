#pragma once

// Running other programs as a shell would: looking them up on the PATH and wiring their streams.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/streams.h"

namespace plix {

/// Finds an executable the way a shell does: a name with a slash is checked
/// as it stands, any other is searched in the PATH's folders in order.
Result<std::string> LookPath(const std::string& name);

/// A prepared, not yet started, child process.
struct ExecCommand {
  std::string Name;
  std::vector<std::string> Args;
  IOStreams Streams;
  /// Working directory; "" and "." both mean this process's current directory.
  std::string Dir;
  /// Extra "NAME=value" entries added to the inherited environment.
  std::vector<std::string> Env;

  /// Starts the child and waits for it; a non-zero exit status is an error.
  Status Run() const;
};

ExecCommand NewExecCommand(const IOStreams& streams, const std::string& name, const std::string& dir,
                           const std::vector<std::string>& args);

/// Runs name with args in dir, wired to the three streams, and waits for it.
Status RunExecCommand(const IOStreams& streams, const std::string& name, const std::string& dir,
                      const std::vector<std::string>& args);

/// The process environment as "NAME=value" entries.
std::vector<std::string> Environ();

}  // namespace plix
