#include <cstdio>
#include <string>
#include <vector>

#include "base/check.h"
#include "base/streams.h"
#include "cmd/handlers/extension.h"
#include "cmd/root/root.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  plix::cmd::PrefixExtensionHandler handler({"plix"});
  plix::IOStreams streams = plix::SystemStreams();
  auto root = plix::cmd::NewPlixCommandWithArgs(&handler, args, streams.In, streams.Out, streams.ErrOut);
  auto status = root->Execute(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!status) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", status.error().Text().c_str());
    return 1;
  }
  return 0;
}
