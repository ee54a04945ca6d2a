#pragma once

// The interface of the publishing module (libplix_publish), which holds
// libcurl and TLS. The release commands load it only when something is
// published, so no other run maps either.

#include "publish/publish.h"

namespace plix::publish {

/// The module's table of operations.
struct Module {
  /// Publish (see publish.h); errors stay inside the module and come back as values.
  Status (*Publish)(const Request& request, OutStream& out);
  /// ResolveTarget (see publish.h).
  Result<Target> (*ResolveTarget)(std::string_view remoteURL, const Settings& settings);
};

inline constexpr const char* kModuleName = "publish";
inline constexpr const char* kModuleEntry = "plix_publish_module";

}  // namespace plix::publish
