#include "analysis/oserror.h"

#include <cstring>

namespace plix::analysis {

std::string SystemErrorText(int code) {
  std::string text = std::strerror(code);
  // Acronyms such as "EOF" keep their capitals.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace plix::analysis
