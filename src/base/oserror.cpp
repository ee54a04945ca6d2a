/*
 * Words errno values through strerror, either after an operation and path or alone.
 */
#include "base/oserror.h"

#include <cstring>

#include "base/ascii.h"
#include "base/text.h"

namespace plix {

std::unexpected<Error> SystemError(const std::string& operation, const std::string& path, int code) {
  return Fail(operation + " " + path + ": " + std::strerror(code));
}

std::string SystemErrorText(int code) {
  // "No such file" becomes "no such file": its second letter is no capital.
  std::string text = std::strerror(code);
  // Acronyms such as "EOF" keep their capitals.
  if (!text.empty() && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) text[0] = ToLowerASCII(text[0]);
  return text;
}

}  // namespace plix
