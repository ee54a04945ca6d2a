#include "base/streams.h"

namespace plix {

void FileOutStream::Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), file_); }

void FileOutStream::Flush() { std::fflush(file_); }

int FileOutStream::Fd() const { return fileno(file_); }

IOStreams SystemStreams() {
  static auto in = std::make_shared<FdInStream>(0);
  static auto out = std::make_shared<FileOutStream>(stdout);
  static auto err = std::make_shared<FileOutStream>(stderr);
  return IOStreams{in, out, err};
}

}  // namespace plix
