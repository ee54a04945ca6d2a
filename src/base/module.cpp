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

Result<std::string> ExecutableDir() {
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
  return path.parent_path().string();
}

Result<const void*> LoadModuleTable(const std::string& module, const std::string& entry) {
  auto dir = ExecutableDir();
  if (!dir) return Fail(dir.error());
#ifdef __APPLE__
  std::string path = *dir + "/libplix_" + module + ".dylib";
#else
  std::string path = *dir + "/libplix_" + module + ".so";
#endif
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Fail("cannot load the " + module + " module: " + dlerror());
  // Modules stay loaded until the process ends; they are loaded once per run.
  using EntryFunction = const void* (*)();
  auto function = reinterpret_cast<EntryFunction>(dlsym(handle, entry.c_str()));
  if (!function) return Fail("cannot load the " + module + " module: " + dlerror());
  return function();
}

}  // namespace plix
