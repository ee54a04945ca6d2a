#pragma once

// Base64 encoding and decoding.

#include <string>
#include <string_view>

#include "base/error.h"

namespace plix {

/// Decodes standard Base64 (with padding). Line breaks (CR, LF) are skipped;
/// any other fault fails with "illegal base64 data at input byte N", N being
/// the offset of the fault in text.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace plix
