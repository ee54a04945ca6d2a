#pragma once

#include "base/error.h"
#include "base/streams.h"
#include "conventions/commit.h"

namespace plix::release {

/// The title block of a changelog of all releases; its last line has no line feed.
Status writeHeader(OutStream& out);

/// One release section in Markdown: heading, then breaking changes, features,
/// fixes and patches. Writes nothing when the release has no entries.
Status writeRelease(OutStream& out, const conventions::Release& release);

}  // namespace plix::release
