#pragma once

// How far apart two names are, for suggesting the one meant.

#include <cstddef>
#include <string_view>

namespace plix {

/// The edit distance of a and b with ASCII letters compared case-insensitively,
/// for suggesting a name close to one typed.
size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace plix
