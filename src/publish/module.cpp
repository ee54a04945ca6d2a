// The entry of the publishing module: its one exported symbol. No exception
// leaves the module; one that escapes a library becomes an error value.
#include "publish/module.h"

#include <exception>

namespace plix::publish {
namespace {

Status publishCaught(const Request& request, OutStream& out) {
  try {
    return Publish(request, out);
  } catch (const std::exception& error) {
    return Fail(std::string("publishing the release: ") + error.what());
  }
}

Result<Target> resolveCaught(std::string_view remoteURL, const Settings& settings) {
  try {
    return ResolveTarget(remoteURL, settings);
  } catch (const std::exception& error) {
    return Fail(std::string("finding the code host: ") + error.what());
  }
}

constexpr Module kModule{
    .Publish = publishCaught,
    .ResolveTarget = resolveCaught,
};

}  // namespace
}  // namespace plix::publish

extern "C" __attribute__((visibility("default"))) const void* plix_publish_module() { return &plix::publish::kModule; }
