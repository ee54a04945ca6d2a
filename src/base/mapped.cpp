/*
 * Maps a regular file read-only and ties the mapping to one movable object, whose null pointer
 * with size zero stands for empty content.
 */
#include "base/mapped.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/fd.h"
#include "base/oserror.h"
#include "base/platform.h"

namespace plix {

MappedFile::~MappedFile() {
  // Null after a move or for an empty file: nothing to unmap.
  if (data_ != nullptr) munmap(const_cast<void*>(data_), size_);
}

Result<MappedFile> MappedFile::Open(const std::string& path, bool missingIsEmpty) {
  // The descriptor closes on return; the mapping stays valid without it.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ENOENT && missingIsEmpty) return MappedFile();
    return SystemError("open", path);
  }
  struct stat status {};
  if (fstat(fd.Get(), &status) != 0) return SystemError("stat", path);
  MappedFile file;
  // An empty file maps nothing: mmap refuses a length of zero.
  if (status.st_size == 0) return file;
  if (!S_ISREG(status.st_mode)) return Fail(path + ": not a regular file");
  file.size_ = static_cast<size_t>(status.st_size);
  file.data_ = MapFileForReading(fd.Get(), file.size_);
  if (file.data_ == nullptr) {
    // Keeps size and null pointer consistent before file is destroyed.
    file.size_ = 0;
    return SystemError("mmap", path);
  }
  return file;
}

}  // namespace plix
