#pragma once

// git's rules for the names of references (those of "git check-ref-format"),
// for names that come from a repository's files before they reach git.

#include <string_view>

#include "base/error.h"

namespace plix {

/// Checks a full reference name ("refs/tags/v1.0.0") by git's rules; the
/// error says which rule it breaks.
Status CheckRefName(std::string_view name);

/// Checks a tag prefix: the tags it makes (prefix, "v" and a version) must
/// be valid tag names, and it must not begin with "-", so that git can never
/// read a tag name as an option. Errors: "invalid tag prefix "P": why".
Status CheckTagPrefix(std::string_view prefix);

}  // namespace plix
