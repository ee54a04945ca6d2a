#pragma once

// "plix version": prints the build metadata as text, YAML or JSON.

#include <memory>
#include <string>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/factory/factory.h"

namespace plix::cmd::version {

struct Options {
  bool Short = false;
  std::string Output;
  IOStreams Streams;

  /// Accepts an empty output format, "yaml" or "json".
  Status Validate() const;
  /// Prints the build metadata in the chosen form.
  Status Execute() const;
};

/// "plix version": the version and build metadata of the program. runF, when
/// given, runs in place of Options::Execute once the options are valid.
std::unique_ptr<cli::Command> NewVersionCommand(std::shared_ptr<Factory> factory, cli::RunF<Options> runF = nullptr);

}  // namespace plix::cmd::version
