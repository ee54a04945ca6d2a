// Property: a refusal names the file first; every accepted scope, type, quality and branch works in a command.
// Each scope is offered by the commit survey and reads back from the header plix
// commit writes; types read back and are a feature or a fix, not both; qualities
// make valid versions.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "base/ascii.h"
#include "base/streams.h"
#include "base/text.h"
#include "cmd/commit/commit.h"
#include "config/parse.h"
#include "conventions/semver.h"
#include "property.h"
#include "release/parser.h"

using plix::fuzz::Require;

// A refused file ends the run after the check of its error. An accepted one is carried on into the
// code that uses it: first the scopes go through the survey, the message writer and the parser,
// then the release settings are checked as the conventions they produce.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto file = plix::config::Parse(text, "f.yaml");
  if (!file) {
    Require(file.error().Text().starts_with("f.yaml:"), "an error names the file first");
    return 0;
  }
  Require(file->Path == "f.yaml", "the file keeps its name");
  const auto& scopes = file->Commit.Scopes;
  // A file without scopes makes no claim about the survey, so the survey is not built for it.
  if (!scopes.empty()) {
    auto survey = plix::cmd::commit::newSurvey(scopes);
    // The question is looked up by name, not by position, and must be found before its options are
    // read.
    auto question = std::find_if(survey.begin(), survey.end(), [](const auto& q) { return q.Name == "scope"; });
    Require(question != survey.end(), "the survey asks for the scope");
    for (const std::string& scope : scopes) {
      Require(std::find(question->Options.begin(), question->Options.end(), scope) != question->Options.end(),
              "the survey offers every scope");
      // A new stream for every scope, so that the text parsed below holds one message and not
      // those of earlier scopes too.
      plix::StringOutStream message;
      Require(
          plix::cmd::commit::writeMessage(message, {.Type = "feat", .Scope = scope, .Description = "d"}).has_value(),
          "a message is written");
      auto summary = plix::release::summarizeMessage(message.Text());
      // Comparing every part, not just the scope, catches a scope whose characters would shift the
      // border between type, scope and description.
      Require(summary.Matches && summary.Type == "feat" && summary.Scope == scope && summary.Description == "d",
              "the header written with a scope reads back with that scope");
    }
  }

  const plix::config::ReleaseSettings& release = file->Release;
  const plix::conventions::CommitConventions conventions = release.Conventions();
  // Shared by both lists and filled with lower-cased names, so a type fails if it appears in both,
  // twice in one, or in two spellings: "Feat" and "feat" both become "feat", and the second insert
  // reports false.
  std::set<std::string> sorted;
  for (const auto* types : {&conventions.FeatureTypes, &conventions.BugfixTypes}) {
    for (const std::string& type : *types) {
      Require(plix::conventions::CheckType(type).has_value(), "a type reads back from a header");
      Require(!conventions.IsRelease(type), "a release is neither a feature nor a fix");
      Require(sorted.insert(plix::ToLowerASCII(type)).second, "a type is a feature or a fix, not both");
    }
  }
  // Hidden types are not added to the set above: a type may be hidden and also be a feature or a
  // fix.
  for (const std::string& type : conventions.HiddenTypes) {
    Require(plix::conventions::CheckType(type).has_value(), "a hidden type reads back from a header");
  }
  for (const auto* names : {&conventions.ProductionBranches, &conventions.DevelopBranches}) {
    for (const std::string& name : *names) Require(!name.empty(), "a branch has a name");
  }
  // Pointers let one loop visit the separate fields without copying the strings.
  for (const std::string* quality :
       {&conventions.ProductionQuality, &conventions.DevelopQuality, &conventions.FeatureQuality,
        &conventions.ReleaseQuality, &conventions.BugFixQuality, &conventions.SupportQuality,
        &conventions.HotfixQuality, &conventions.DefaultQuality}) {
    // An empty quality is allowed; any other has to parse as a pre-release identifier by itself.
    Require(quality->empty() || plix::conventions::NewPRVersion(*quality).has_value(),
            "a quality is a pre-release identifier");
  }
  // The record holds what the file says, and the built-in value where it says nothing.
  if (release.Types && release.Types->Features) {
    // A list in the file replaces the built-in one and is not added to it, so the two must be
    // equal as wholes, order included.
    Require(conventions.FeatureTypes == *release.Types->Features, "the feature types are the file's");
  } else {
    // Reached both when the file has no types at all and when it has types but no feature list.
    Require(conventions.FeatureTypes == plix::conventions::options.FeatureTypes, "the feature types are built in");
  }
  // Branches follow the same rule as types: the group and the list inside it are both optional.
  if (release.Branches && release.Branches->Production) {
    Require(conventions.ProductionBranches == *release.Branches->Production, "the production branches are the file's");
  } else {
    Require(conventions.ProductionBranches == plix::conventions::options.ProductionBranches,
            "the production branches are built in");
  }
  return 0;
}
