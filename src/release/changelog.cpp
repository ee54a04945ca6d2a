#include "release/changelog.h"

#include <array>
#include <string_view>
#include <utility>

namespace plix::release {
namespace {

void appendEntry(std::string& text, const conventions::Commit& commit, const std::string& commitURL) {
  text += "* ";
  if (!commit.Scope.empty()) {
    text += "**";
    text += commit.Scope;
    text += ":** ";
  }
  text += commit.Description;
  text += " [";
  text += commit.ShortHash;
  text += "](";
  text += commitURL;
  text += commit.Hash;
  text += ")\n";
}

}  // namespace

Status writeHeader(OutStream& out) {
  out.Write(
      "# CHANGE LOG\n"
      "\n"
      "> All notable changes to this project will be documented in this file. See\n"
      "> [Conventional Commits](https://www.conventionalcommits.org) for commit guidelines.");
  return {};
}

Status writeRelease(OutStream& out, const conventions::Release& release) {
  const std::array<std::pair<std::string_view, const conventions::Commits*>, 4> sections{{
      {"### BREAKING CHANGES", &release.Breaking},
      {"### Features", &release.Features},
      {"### Bug Fixes", &release.Fixes},
      {"### Patches", &release.Patches},
  }};
  bool empty = true;
  for (const auto& [heading, commits] : sections) empty = empty && commits->empty();
  if (empty) return {};

  // One write per release keeps large changelogs cheap.
  std::string text = "## v" + release.Version.String() + " [" + release.Date.Date() + "]\n";
  for (const auto& [heading, commits] : sections) {
    if (commits->empty()) continue;
    text += '\n';
    text += heading;
    text += "\n\n";
    const bool breaking = commits == &release.Breaking;
    for (const auto& commit : *commits) {
      appendEntry(text, commit, release.CommitURL);
      if (breaking) {
        text += '\n';
        text += commit.Footer;
        text += '\n';
      }
    }
  }
  out.Write(text);
  return {};
}

}  // namespace plix::release
