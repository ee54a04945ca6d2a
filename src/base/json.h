#pragma once

// JSON text as plix writes it.

#include <nlohmann/json.hpp>
#include <string>

namespace plix {

/// JSON text of value: indented by indent spaces (one line when negative),
/// with <, > and & written as \u003c, \u003e and \u0026 so the text is safe
/// inside HTML, and bytes that are not UTF-8 replaced by U+FFFD.
std::string DumpJSON(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace plix
