/*
 * Gathers the release operations in one constant table of function pointers and hands it out
 * through a C function as an untyped pointer.
 */
#include "release/module.h"

#include "release/check.h"
#include "release/history.h"
#include "release/versionfile.h"

namespace plix::release {
namespace {

Result<std::unique_ptr<Repository>> openRepository(const std::string& path, const Selection& selection) {
  PLIX_TRY(repository, GitRepository::Open(path, selection));
  return std::unique_ptr<Repository>(std::move(repository));
}

constexpr Module module{
    .OpenRepository = openRepository,
    .IsKnownVersionFile = IsKnownVersionFile,
    .SetFileVersion = SetFileVersion,
    .ReadFileVersion = ReadFileVersion,
    .CheckCommits = checkCommits,
};

}  // namespace
}  // namespace plix::release

// C linkage keeps the exported name exactly as kModuleEntry spells it.
extern "C" const void* plix_release_module() { return &plix::release::module; }
