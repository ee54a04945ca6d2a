// Property: a raw commit object's fields are one-line views into it and the message is its tail.
// For the seeds, git_test.cpp checks the fields are what git cat-file shows.
#include <cstdint>
#include <string_view>

#include "property.h"
#include "release/git.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view object(reinterpret_cast<const char*>(data), size);
  git_oid oid{};
  auto fields = plix::release::git::ReadCommitFields(oid, object);
  if (!fields) return 0;
  auto inside = [&](std::string_view view) {
    return view.empty() || (view.data() >= object.data() && view.data() + view.size() <= object.data() + size);
  };
  for (std::string_view line : {fields->Author, fields->Committer}) {
    Require(inside(line), "a signature is a view into the object");
    Require(line.find('\n') == std::string_view::npos, "a signature is one line");
  }
  Require(inside(fields->Message), "the message is a view into the object");
  Require(fields->Message.empty() || fields->Message.data() + fields->Message.size() == object.data() + size,
          "the message runs to the end of the object");
  Require(fields->ParentCount > 0 || git_oid_is_zero(&fields->Parent), "no parent is read without a parent line");
  return 0;
}
