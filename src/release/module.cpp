#include "release/api.h"
#include "release/history.h"

namespace plix::release {
namespace {

Result<std::unique_ptr<Repository>> openRepository(const std::string& path) {
  auto repository = GitRepository::Open(path);
  if (!repository) return Fail(repository.error());
  return std::unique_ptr<Repository>(std::move(*repository));
}

constexpr Api api{
    .OpenRepository = openRepository,
};

}  // namespace
}  // namespace plix::release

extern "C" const void* plix_release_api() { return &plix::release::api; }
