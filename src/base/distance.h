#pragma once

// How far apart two names are, and the one "did you mean" policy: which names
// are close enough to one typed to be offered in its place.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plix {

/// The edit distance of a and b with ASCII letters compared case-insensitively,
/// for suggesting a name close to one typed.
size_t EditDistance(std::string_view a, std::string_view b);

/// Whether name is close enough to typed to be the one meant, ASCII letters
/// compared without regard to case: a letter off in a short word (two in one
/// of five letters or more), typed the start of name ("ver" for "version"),
/// or name, of three letters or more, the start of typed ("feature" for "feat").
bool IsCloseName(std::string_view typed, std::string_view name);

/// The closest of names that IsCloseName offers for typed (the first listed
/// among equally close ones); empty when none is.
std::string_view ClosestName(std::string_view typed, const std::vector<std::string>& names);

}  // namespace plix
