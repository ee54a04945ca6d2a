#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace plix {

/// Replaces the file at path with content, atomically: readers see the old
/// file or the new one, never a part. The new file gets exactly mode (no
/// umask applies).
Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode);

}  // namespace plix
