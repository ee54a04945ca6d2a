#include "base/streams.h"

#include <cerrno>
#include <cstring>

#include "base/check.h"

namespace plix {

void OutStream::failed(int errnum) {
  if (!writeStatus_) return;
  std::string text = std::string("write error: ") + std::strerror(errnum);
  // The reader of a pipe has gone: nothing is wrong that a message could
  // mend, so the run ends with status 1 and says nothing (when SIGPIPE is not
  // ignored, the signal has already ended the process, as it does coreutils).
  writeStatus_ = Fail(errnum == EPIPE ? Error(text, ErrExit.Kind()) : Error(text));
}

void FileOutStream::Write(std::string_view text) {
  if (!WriteStatus() || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed(errno);
}

void FileOutStream::Flush() {
  if (!WriteStatus()) return;
  if (std::fflush(file_) != 0) failed(errno);
}

int FileOutStream::Fd() const { return fileno(file_); }

IOStreams SystemStreams() {
  static auto in = std::make_shared<FdInStream>(0);
  static auto out = std::make_shared<FileOutStream>(stdout);
  static auto err = std::make_shared<FileOutStream>(stderr);
  return IOStreams{in, out, err};
}

Status FinishOutput(const IOStreams& streams) {
  Status result;
  for (const auto& stream : {streams.Out, streams.ErrOut}) {
    if (!stream) continue;
    stream->Flush();
    if (result && !stream->WriteStatus()) {
      result = stream == streams.Out ? stream->WriteStatus() : Fail(ErrExit);
    }
  }
  return result;
}

}  // namespace plix
