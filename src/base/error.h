#pragma once

// Errors as values: Error, Result and Status, and the macros that pass a failure up.

#include <expected>
#include <string>
#include <utility>

namespace plix {

/// An error value: the text a user sees, plus an identity for the few errors
/// that callers must recognise (the exit error, "not found" cases).
class Error {
 public:
  Error() = default;
  explicit Error(std::string text, std::string kind = {}) : text_(std::move(text)), kind_(std::move(kind)) {}

  const std::string& Text() const { return text_; }
  /// The identity of a distinguished error; empty for ordinary ones.
  const std::string& Kind() const { return kind_; }
  bool Is(const Error& other) const { return !kind_.empty() && kind_ == other.kind_; }

  /// Adds context: the text becomes "message: cause" and the cause's identity is kept.
  Error Wrap(const std::string& message) const { return Error(message + ": " + text_, kind_); }

 private:
  std::string text_;
  std::string kind_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace plix

#define PLIX_CONCAT_INNER_(a, b) a##b
#define PLIX_CONCAT_(a, b) PLIX_CONCAT_INNER_(a, b)

/// Declares var from the value of a Result expression, or returns its error
/// from the enclosing function: `PLIX_TRY(content, file.ReadAll());`.
#define PLIX_TRY(var, expr)                                                                                            \
  auto PLIX_CONCAT_(plixTried_, __LINE__) = (expr);                                                                    \
  if (!PLIX_CONCAT_(plixTried_, __LINE__)) return ::plix::Fail(std::move(PLIX_CONCAT_(plixTried_, __LINE__)).error()); \
  auto var = std::move(*PLIX_CONCAT_(plixTried_, __LINE__))

/// Returns the error of a Status or Result expression from the enclosing
/// function; goes on when it succeeded.
#define PLIX_CHECK(expr)                                                                                 \
  do {                                                                                                   \
    if (auto plixChecked_ = (expr); !plixChecked_) return ::plix::Fail(std::move(plixChecked_).error()); \
  } while (false)
