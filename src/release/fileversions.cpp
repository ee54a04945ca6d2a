/*
 * Works out the greatest version that a selection's files hold and refuses a release below it.
 * ReadFilesVersion makes one pass over the files and gathers the version, its holders and any
 * disagreement; CheckNotBelowFiles compares against that result and words the error.
 */
#include "release/fileversions.h"

#include <fmt/format.h>

#include <vector>

#include "base/text.h"

namespace plix::release {

std::optional<FilesVersion> ReadFilesVersion(const Selection& selection) {
  std::optional<FilesVersion> result;
  std::vector<std::string> each;
  std::vector<std::string> holders;
  std::optional<conventions::Version> first;
  bool agree = true;
  for (const auto& [file, text] : selection.FileVersions) {
    // A text that is no version (a pattern's group may hold anything) sets no floor.
    auto version = conventions::ParseTolerant(text);
    if (!version) continue;
    each.push_back(fmt::format("{} holds {}", file, text));
    if (!first) first = *version;
    // Comparing with the first version is enough: if all equal it, they equal each other.
    agree = agree && version->EQ(*first);
    // A strictly greater version starts the holders afresh, and the file itself is added just
    // below; an equal one only joins them. 2.2.0, 2.3.0, 2.3.0 ends with the last two files.
    if (!result || version->GT(result->Greatest)) {
      result = FilesVersion{.Greatest = *version};
      holders.clear();
    }
    if (version->EQ(result->Greatest)) holders.push_back(file);
  }
  if (!result) return result;
  // Three holders read as "a, b and c".
  if (holders.size() > 1) {
    std::string last = holders.back();
    holders.pop_back();
    result->Holders = Join(holders, ", ") + " and " + last;
  } else {
    result->Holders = holders.front();
  }
  if (!agree) result->Disagreement = Join(each, ", ");
  return result;
}

Status CheckNotBelowFiles(const Selection& selection, const conventions::Version& version, bool chosen, bool force) {
  auto files = ReadFilesVersion(selection);
  // An equal version passes. Force counts only together with a chosen version.
  if (!files || !version.LT(files->Greatest) || (chosen && force)) return {};
  std::string floor = fmt::format("{}, the version {} {}", files->Greatest.String(), files->Holders,
                                  files->Holders.find(" and ") == std::string::npos ? "holds" : "hold");
  if (chosen) {
    return Fail(
        fmt::format("the version {} is below {}; add --force to release it all the same", version.String(), floor));
  }
  return Fail(fmt::format("the recommended version {} is below {}; choose the version with --version", version.String(),
                          floor));
}

}  // namespace plix::release
