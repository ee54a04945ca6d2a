#pragma once

// The drawing shown by the version command.

namespace plix::cmd::version {

/// The drawing on the version page.
extern const char* const Picture;

}  // namespace plix::cmd::version
