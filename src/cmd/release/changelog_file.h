#pragma once

// Changelog files: putting new sections on top of one.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace plix::cmd::release {

/// existing (a Markdown changelog) with sections put on top: below its title
/// block (the lines before the first release heading) and above every older
/// release. A section of the same version as a new one is replaced. The rest
/// of existing is kept byte for byte, but that sections at the top whose
/// version isPreview says was never released are dropped: they were written
/// ahead of this release. Written with existing's line ends (LF or CRLF).
std::string PrependSections(std::string_view existing, std::string_view sections,
                            const std::function<bool(std::string_view version)>& isPreview = nullptr);

}  // namespace plix::cmd::release
