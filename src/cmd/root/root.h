#pragma once

// The root of plix's command tree, with every built-in command attached.

#include <memory>
#include <string>
#include <vector>

#include "base/streams.h"
#include "cli/command.h"
#include "cmd/handlers/extension.h"

namespace plix::cmd {

/// The root command with every built-in sub-command attached.
std::unique_ptr<cli::Command> NewPlixCommand(std::shared_ptr<InStream> in, std::shared_ptr<OutStream> out,
                                             std::shared_ptr<OutStream> errOut);

/// The root command; when args name no built-in command, first tries to hand
/// the process to an extension executable (which does not come back on
/// success). Fails when an extension was found but could not be started.
Result<std::unique_ptr<cli::Command>> NewPlixCommandWithArgs(ExtensionHandler* handler,
                                                             const std::vector<std::string>& args,
                                                             std::shared_ptr<InStream> in,
                                                             std::shared_ptr<OutStream> out,
                                                             std::shared_ptr<OutStream> errOut);

}  // namespace plix::cmd
