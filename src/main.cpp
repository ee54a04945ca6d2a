// The process entry: builds the command tree over the arguments and streams, runs it and reports its failure.

#include <string>
#include <vector>

#include "base/check.h"
#include "base/signals.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/handlers/extension.h"
#include "cmd/root/root.h"

namespace {

// Errors that come back before a command ran (a failed extension start, the
// framework's own errors) are repeated as they are, one line each.
int reportPlain(const plix::Error& err) { return plix::fatal(err.Text() + "\n", 1); }

}  // namespace

// The only place that ends the process: every failure comes back here as a
// value, so the destructors of whatever the command held have run.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  plix::cmd::PrefixExtensionHandler handler({"plix"});
  plix::IOStreams streams = plix::SystemStreams();
  auto root = plix::cmd::NewPlixCommandWithArgs(&handler, args, streams.In, streams.Out, streams.ErrOut);
  if (!root) return reportPlain(root.error());
  auto status = (*root)->Execute(std::vector<std::string>(args.begin() + 1, args.end()));
  // A command's own error comes first; one that ends quietly leaves the
  // place to a failed write, which would otherwise go unseen.
  plix::Status written = plix::FinishOutput(streams);
  if (!written && (status || status.error().Is(plix::ErrExit))) status = written;
  if (!status && plix::cli::IsUsageError(status.error())) return reportPlain(status.error());
  int code = plix::ReportFailure(status);
  // A run that a signal interrupted (and that undid its work) ends as the signal would have.
  if (!status) {
    if (int signal = plix::InterruptingSignal(status.error())) plix::EndBySignal(signal);
  }
  return code;
}
