#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace plix {

/// A writable stream. Streams backed by a file descriptor hand it to child
/// processes; others receive a child's output through a pipe.
class OutStream {
 public:
  virtual ~OutStream() = default;
  virtual void Write(std::string_view text) = 0;
  virtual void Flush() {}
  /// The file descriptor behind the stream, or -1.
  virtual int Fd() const { return -1; }
  /// The first write error ("write error: <reason>"); writes after it are
  /// dropped, so long writers may stop early. A closed pipe gives a quiet error.
  const Status& WriteStatus() const { return writeStatus_; }

 protected:
  /// Keeps the failure with errno errnum unless an earlier one is kept.
  void failed(int errnum);

 private:
  Status writeStatus_;
};

/// A readable stream; only ever handed on to child processes.
class InStream {
 public:
  virtual ~InStream() = default;
  virtual int Fd() const { return -1; }
  /// Everything left to read (used when the stream has no descriptor).
  virtual std::string ReadAll() { return {}; }
};

/// Writes through a stdio FILE so that output is buffered and flushed at exit.
class FileOutStream : public OutStream {
 public:
  explicit FileOutStream(std::FILE* file) : file_(file) {}
  void Write(std::string_view text) override;
  void Flush() override;
  int Fd() const override;

 private:
  std::FILE* file_;
};

class FdInStream : public InStream {
 public:
  explicit FdInStream(int fd) : fd_(fd) {}
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

/// Collects what is written; for tests and for output that is built before it is shown.
class StringOutStream : public OutStream {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class StringInStream : public InStream {
 public:
  explicit StringInStream(std::string text) : text_(std::move(text)) {}
  std::string ReadAll() override { return std::exchange(text_, {}); }

 private:
  std::string text_;
};

/// The three streams of a command. Copying the record shares the streams.
struct IOStreams {
  std::shared_ptr<InStream> In;
  std::shared_ptr<OutStream> Out;
  std::shared_ptr<OutStream> ErrOut;
};

/// The process's standard input, output and error.
IOStreams SystemStreams();

/// Flushes the output streams at the end of a run and returns the first write
/// error of standard output, else a quiet error when standard error failed
/// (there is nowhere left to say so).
Status FinishOutput(const IOStreams& streams);

}  // namespace plix
