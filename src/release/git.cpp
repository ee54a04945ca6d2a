#include "release/git.h"

#include <mutex>

namespace plix::release::git {

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // History is only read. Checking every object's hash is work git itself
    // skips when reading, and the reader keeps its own index of what it read,
    // so libgit2's object cache would only hold a second copy.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    git_libgit2_opts(GIT_OPT_ENABLE_CACHING, 0);
  });
}

Error LastError(int code, const char* notFound) {
  if (notFound != nullptr && (code == GIT_ENOTFOUND || code == GIT_EUNBORNBRANCH)) return Error(notFound);
  const git_error* error = git_error_last();
  if (error == nullptr || error->message == nullptr) return Error("git error " + std::to_string(code));
  return Error(error->message);
}

std::string OidText(const git_oid& oid) {
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &oid);
  return text;
}

}  // namespace plix::release::git
