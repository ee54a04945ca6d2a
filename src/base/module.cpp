#include "base/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace plix {

Result<std::string> ExecutablePath() {
#ifdef __APPLE__
  char buffer[PATH_MAX];
  uint32_t size = sizeof buffer;
  if (_NSGetExecutablePath(buffer, &size) != 0) return Fail("cannot find the plix executable");
  std::error_code error;
  auto path = std::filesystem::canonical(buffer, error);
  if (error) return Fail("cannot find the plix executable: " + error.message());
#else
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Fail("cannot find the plix executable: " + error.message());
#endif
  return path.string();
}

Result<std::string> ExecutableDir() {
  PLIX_TRY(path, ExecutablePath());
  return std::filesystem::path(path).parent_path().string();
}

namespace {

std::string moduleFileName(const std::string& module) {
#ifdef __APPLE__
  return "libplix_" + module + ".dylib";
#else
  return "libplix_" + module + ".so";
#endif
}

// A build tree keeps modules beside the binary; an installed prefix keeps them
// in lib/plix beside bin/. Both are found from the binary's real path, so a
// prefix can be moved as a whole.
std::string findModule(const std::string& executableDir, const std::string& module) {
  auto name = moduleFileName(module);
  auto beside = std::filesystem::path(executableDir) / name;
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside.string();
  return (std::filesystem::path(executableDir).parent_path() / "lib" / "plix" / name).string();
}

}  // namespace

Result<const void*> LoadModuleTable(const std::string& module, const std::string& entry) {
  auto dir = ExecutableDir();
  if (!dir) return Fail(dir.error());
  std::string path = findModule(*dir, module);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Fail("cannot load the " + module + " module: " + dlerror());
  // Modules stay loaded until the process ends; they are loaded once per run.
  using EntryFunction = const void* (*)();
  auto function = reinterpret_cast<EntryFunction>(dlsym(handle, entry.c_str()));
  if (!function) return Fail("cannot load the " + module + " module: " + dlerror());
  return function();
}

}  // namespace plix
