// Commit messages: the full parse never fails hard, and the summary used for
// counting agrees with it on everything that decides a commit's place.
#include <cstdint>
#include <string_view>

#include "property.h"
#include "release/parser.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  plix::release::CommitObject object;
  object.Message = message;
  object.Hash = "0123456789abcdef0123456789abcdef01234567";
  object.Author = {"A U Thor", "author@example.com", {}};
  object.Committer = object.Author;

  plix::release::ParsedCommit parsed = plix::release::parseCommit(object);
  plix::release::MessageSummary summary = plix::release::summarizeMessage(message);
  Require(summary.Matches == !parsed.Error.has_value(), "the summary and the parse agree the header matches");
  if (summary.Matches) {
    Require(summary.Type == parsed.Commit.Type, "the summary and the parse agree on the type");
    Require(summary.Scope == parsed.Commit.Scope, "the summary and the parse agree on the scope");
    Require(summary.Description == parsed.Commit.Description, "the summary and the parse agree on the description");
    Require(summary.Breaking == parsed.Commit.Breaking, "the summary and the parse agree on a breaking change");
  }
  return 0;
}
