// Configuration files: any input is read without a crash, a refusal always
// names the file (and a place when it has one) before the reason, and what is
// accepted holds only values the commands can use: scopes and types that read
// back from a commit header, pre-release qualities that make valid versions,
// each type either a feature or a fix.
#include <cstdint>
#include <set>
#include <string>

#include "base/ascii.h"
#include "base/text.h"
#include "config/parse.h"
#include "conventions/semver.h"
#include "property.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto file = plix::config::Parse(text, "f.yaml");
  if (!file) {
    Require(file.error().Text().starts_with("f.yaml:"), "an error names the file first");
    return 0;
  }
  Require(file->Path == "f.yaml", "the file keeps its name");
  for (const std::string& scope : file->Commit.Scopes) {
    Require(!scope.empty() && plix::conventions::CheckScope(scope).has_value(), "a scope reads back from a header");
  }

  const plix::config::ReleaseSettings& release = file->Release;
  const plix::conventions::CommitConventions conventions = release.Conventions();
  std::set<std::string> sorted;
  for (const auto* types : {&conventions.FeatureTypes, &conventions.BugfixTypes}) {
    for (const std::string& type : *types) {
      Require(plix::conventions::CheckType(type).has_value(), "a type reads back from a header");
      Require(!conventions.IsRelease(type), "a release is neither a feature nor a fix");
      Require(sorted.insert(plix::ToLowerASCII(type)).second, "a type is a feature or a fix, not both");
    }
  }
  for (const std::string& type : conventions.HiddenTypes) {
    Require(plix::conventions::CheckType(type).has_value(), "a hidden type reads back from a header");
  }
  for (const auto* names : {&conventions.ProductionBranches, &conventions.DevelopBranches}) {
    for (const std::string& name : *names) Require(!name.empty(), "a branch has a name");
  }
  for (const std::string* quality :
       {&conventions.ProductionQuality, &conventions.DevelopQuality, &conventions.FeatureQuality,
        &conventions.ReleaseQuality, &conventions.BugFixQuality, &conventions.SupportQuality,
        &conventions.HotfixQuality, &conventions.DefaultQuality}) {
    Require(quality->empty() || plix::conventions::NewPRVersion(*quality).has_value(),
            "a quality is a pre-release identifier");
  }
  // The record holds what the file says, and the built-in value where it says nothing.
  if (release.Types && release.Types->Features) {
    Require(conventions.FeatureTypes == *release.Types->Features, "the feature types are the file's");
  } else {
    Require(conventions.FeatureTypes == plix::conventions::options.FeatureTypes, "the feature types are built in");
  }
  if (release.Branches && release.Branches->Production) {
    Require(conventions.ProductionBranches == *release.Branches->Production, "the production branches are the file's");
  } else {
    Require(conventions.ProductionBranches == plix::conventions::options.ProductionBranches,
            "the production branches are built in");
  }
  return 0;
}
