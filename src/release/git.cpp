#include "release/git.h"

#include <fmt/format.h>

#include <charconv>
#include <mutex>

namespace plix::release::git {

namespace {

constexpr size_t kPackWindowSize = size_t{1} << 20;
constexpr size_t kPackMappedLimit = size_t{2} << 20;

}  // namespace

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // History is only read. Checking every object's hash is work git itself
    // skips when reading, and the reader keeps its own index of what it read,
    // so libgit2's object cache would only hold a second copy.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    git_libgit2_opts(GIT_OPT_ENABLE_CACHING, 0);
    // The reader passes through a pack once, newest objects first. Small
    // windows onto it, and few of them mapped at a time, keep the process's
    // memory near what it reads now instead of the size of what it passed.
    git_libgit2_opts(GIT_OPT_SET_MWINDOW_SIZE, kPackWindowSize);
    git_libgit2_opts(GIT_OPT_SET_MWINDOW_MAPPED_LIMIT, kPackMappedLimit);
  });
}

Error LastError(int code, const char* notFound) {
  if (notFound != nullptr && (code == GIT_ENOTFOUND || code == GIT_EUNBORNBRANCH)) return Error(notFound);
  const git_error* error = git_error_last();
  if (error == nullptr || error->message == nullptr) return Error("git error " + std::to_string(code));
  return Error(error->message);
}

namespace {

std::string_view trimmed(std::string_view text) {
  const char* space = " \t\n\v\f\r";
  size_t start = text.find_first_not_of(space);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(space) - start + 1);
}

// Parses a decimal number at the front of text and drops it from text.
bool takeNumber(std::string_view& text, int64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

}  // namespace

Signature ParseSignature(std::string_view line) {
  Signature signature;
  size_t emailStart = line.rfind('<');
  size_t emailEnd = line.rfind('>');
  if (emailStart == std::string_view::npos || emailEnd == std::string_view::npos || emailEnd < emailStart) {
    signature.Name = trimmed(line);
    return signature;
  }
  signature.Name = trimmed(line.substr(0, emailStart));
  signature.Email = trimmed(line.substr(emailStart + 1, emailEnd - emailStart - 1));
  std::string_view rest = trimmed(line.substr(emailEnd + 1));
  int64_t seconds = 0;
  if (!takeNumber(rest, seconds)) return signature;
  signature.When.Seconds = seconds;
  rest = trimmed(rest);
  if (rest.size() < 5 || (rest[0] != '+' && rest[0] != '-')) return signature;
  int64_t zone = 0;
  std::string_view digits = rest.substr(1, 4);
  if (!takeNumber(digits, zone) || !digits.empty()) return signature;
  int64_t hours = zone / 100, minutes = zone % 100;
  if (hours > 14 || minutes > 59) return signature;
  signature.When.OffsetMinutes = static_cast<int>((hours * 60 + minutes) * (rest[0] == '-' ? -1 : 1));
  return signature;
}

Result<CommitFields> ReadCommitFields(const git_oid& oid, std::string_view data, std::vector<git_oid>* parents) {
  CommitFields fields;
  // Headers up to the first empty line, then the message. Continuation
  // lines (of signatures, for one) begin with a space and are skipped.
  size_t pos = 0;
  while (pos < data.size() && data[pos] != '\n') {
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(pos, end - pos);
    pos = end + 1;
    if (line.starts_with("tree ")) {
      if (git_oid_fromstrn(&fields.Tree, line.data() + 5, line.size() - 5) < 0) {
        return Fail(fmt::format("commit {} has a malformed tree", OidText(oid)));
      }
    } else if (line.starts_with("parent ")) {
      git_oid parent{};
      if (git_oid_fromstrn(&parent, line.data() + 7, line.size() - 7) < 0) {
        return Fail(fmt::format("commit {} has a malformed parent", OidText(oid)));
      }
      if (fields.ParentCount++ == 0) fields.Parent = parent;
      if (parents != nullptr) parents->push_back(parent);
    } else if (line.starts_with("author ")) {
      fields.Author = line.substr(7);
    } else if (line.starts_with("committer ")) {
      fields.Committer = line.substr(10);
    }
  }
  if (pos < data.size()) fields.Message = data.substr(pos + 1);
  return fields;
}

std::string OidText(const git_oid& oid) {
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &oid);
  return text;
}

}  // namespace plix::release::git
