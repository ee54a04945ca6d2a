// Property: a refusal names the file first; each scope reads back from the header plix commit writes.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/streams.h"
#include "cmd/commit/commit.h"
#include "config/parse.h"
#include "property.h"
#include "release/parser.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto file = plix::config::Parse(text, "f.yaml");
  if (!file) {
    Require(file.error().Text().starts_with("f.yaml:"), "an error names the file first");
    return 0;
  }
  Require(file->Path == "f.yaml", "the file keeps its name");
  const auto& scopes = file->Commit.Scopes;
  if (scopes.empty()) return 0;
  auto survey = plix::cmd::commit::newSurvey(scopes);
  auto question = std::find_if(survey.begin(), survey.end(), [](const auto& q) { return q.Name == "scope"; });
  Require(question != survey.end(), "the survey asks for the scope");
  for (const std::string& scope : scopes) {
    Require(std::find(question->Options.begin(), question->Options.end(), scope) != question->Options.end(),
            "the survey offers every scope");
    plix::StringOutStream message;
    Require(plix::cmd::commit::writeMessage(message, {.Type = "feat", .Scope = scope, .Description = "d"}).has_value(),
            "a message is written");
    auto summary = plix::release::summarizeMessage(message.Text());
    Require(summary.Matches && summary.Type == "feat" && summary.Scope == scope && summary.Description == "d",
            "the header written with a scope reads back with that scope");
  }
  return 0;
}
