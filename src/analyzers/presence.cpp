/*
 * Decides whether an expected file is present in an analyzer's file set and builds the finding
 * when it is not. RunFileExists and RunFileExistsWhen are the entry points: both use FindExpected
 * to pick the entry that counts and noteFound to record a differing form, and both fall back to
 * ReportMissing. Names are compared by equalFold, which ignores letter case beyond ASCII, except
 * where FindExpected looks for the exact name. ReportMissing adds an entry to the file set, so the
 * presence checks must come before it.
 */
#include "analyzers/presence.h"

#include <fmt/ranges.h>
#include <locale.h>
#include <wctype.h>

#include "analysis/glob.h"
#include "analysis/paths.h"
#include "base/ascii.h"
#include "base/text.h"

namespace plix::analyzers {
namespace {

// Moves pos past the rune it returns; the caller must make sure pos is still inside text.
char32_t nextRune(std::string_view text, size_t& pos) {
  size_t length = 0;
  char32_t rune = DecodeRune(text, pos, length);
  pos += length;
  return rune;
}

// The case mappings of the C.UTF-8 locale, made once; ASCII only where the
// system has no such locale.
locale_t utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// Two ASCII letters are settled without the locale, so plain names compare correctly even where
// C.UTF-8 is absent.
bool sameLetter(char32_t a, char32_t b) {
  if (a == b) return true;
  if (a < 0x80 && b < 0x80) {
    return ToLowerASCII(static_cast<char>(a)) == ToLowerASCII(static_cast<char>(b));
  }
  locale_t locale = utf8Locale();
  // Without the locale, non-ASCII letters match only when identical.
  if (locale == static_cast<locale_t>(0)) return false;
  // Lowercase alone is not enough: the two Greek small sigmas differ in lowercase but share one
  // capital.
  return towlower_l(static_cast<wint_t>(a), locale) == towlower_l(static_cast<wint_t>(b), locale) ||
         towupper_l(static_cast<wint_t>(a), locale) == towupper_l(static_cast<wint_t>(b), locale);
}

// Equal under simple case folding.
bool equalFold(std::string_view a, std::string_view b) {
  // Separate indices are needed because matching letters can differ in byte length.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (!sameLetter(nextRune(a, i), nextRune(b, j))) return false;
  }
  // Both texts must be used up, so "README" does not equal "README.md".
  return i == a.size() && j == b.size();
}

}  // namespace

bool HasFile(const analysis::FileSet& set) {
  bool found = false;
  // Returning false stops the walk at the first entry.
  set.Iterate([&](const analysis::File&) {
    found = true;
    return false;
  });
  return found;
}

bool HasFiles(const analysis::FileSet& set, const std::string& path, const std::vector<std::string>& names) {
  std::vector<std::string> wanted;
  for (const std::string& name : names) wanted.push_back(analysis::JoinPath(path, name));
  std::vector<bool> found(wanted.size(), false);
  size_t left = wanted.size();
  set.Iterate([&](const analysis::File& file) {
    for (size_t i = 0; i < wanted.size(); ++i) {
      // The found flag keeps two entries that differ only in case, such as Dockerfile and
      // dockerfile, from lowering left twice for one name.
      if (!found[i] && equalFold(file.Name(), wanted[i])) {
        found[i] = true;
        --left;
      }
    }
    return left > 0;
  });
  return left == 0;
}

void ReportMissing(analysis::Context& context, const Expected& expected) {
  const analysis::Analyzer& analyzer = *context.Analyzer;
  analysis::FileSet& set = *context.FileSet;
  // The zero-size entry exists only to give the finding a position.
  analysis::Pos pos = set.AddFile(expected.Name, set.Base(), 0).Base();
  analysis::Diagnostic diagnostic;
  diagnostic.Pos = pos;
  diagnostic.Category = analyzer.Category;
  diagnostic.ID = analyzer.ID;
  diagnostic.Message = analyzer.Description;
  diagnostic.Action = analyzer.Action;
  if (!expected.FixMessage.empty()) {
    diagnostic.Fix.Message = expected.FixMessage;
    diagnostic.Fix.Edits.push_back({pos, analysis::NoPos, LongText(expected.FixContent)});
  }
  context.Report(std::move(diagnostic));
}

std::vector<std::string> DocumentPatterns(const std::vector<std::string>& names,
                                          const std::vector<std::string>& extensions,
                                          const std::vector<std::string>& folders) {
  // Doubled braces print as literal ones: names {README} with extensions "" and ".md" give
  // "{README}{,.md}".
  std::string file = fmt::format("{{{}}}{{{}}}", fmt::join(names, ","), fmt::join(extensions, ","));
  std::vector<std::string> patterns;
  for (const std::string& folder : folders) patterns.push_back(analysis::AnyCase(analysis::JoinPath(folder, file)));
  return patterns;
}

const analysis::File* FindExpected(const analysis::Context& context, const Expected& expected) {
  const std::string beside = expected.Beside.empty() ? "" : analysis::JoinPath(context.Path, expected.Beside);
  const analysis::File* first = nullptr;
  const analysis::File* exact = nullptr;
  context.FileSet->Iterate([&](const analysis::File& file) {
    // Skips the Beside entry, so it becomes neither exact nor first.
    if (!beside.empty() && equalFold(file.Name(), beside)) return true;
    bool inside = false;
    // This comparison respects case: "readme.md" is only a fallback for "README.md", and the walk
    // goes on in search of the exact name.
    if (analysis::RelativeToRoot(context.Path, file.Name(), inside) == expected.Name) {
      exact = &file;
      return false;
    }
    if (first == nullptr) first = &file;
    return true;
  });
  return exact != nullptr ? exact : first;
}

namespace {

// Notes the file that counted when it is another form than the expected one.
void noteFound(analysis::Context& context, const Expected& expected, const analysis::File* file) {
  // Null happens when the set holds only the Beside entry, as with .git alone in
  // GitattributesExists.
  if (file == nullptr) return;
  bool inside = false;
  std::string relative = analysis::RelativeToRoot(context.Path, file->Name(), inside);
  if (relative != expected.Name) context.Found = std::move(relative);
}

}  // namespace

Result<analysis::RunResult> RunFileExists(analysis::Context& context, const Expected& expected) {
  if (!HasFile(*context.FileSet)) {
    ReportMissing(context, expected);
    return analysis::RunResult::Of(false);
  }
  noteFound(context, expected, FindExpected(context, expected));
  return analysis::RunResult::Of(true);
}

Result<analysis::RunResult> RunFileExistsWhen(analysis::Context& context, const Expected& expected) {
  // Passing when the file is there, whether or not the Beside one is, is
  // what HasFiles of both, or not of the Beside one, comes to.
  if (const analysis::File* file = FindExpected(context, expected)) {
    noteFound(context, expected, file);
    return analysis::RunResult::Of(true);
  }
  // The expected file is known to be missing here, so only the Beside file decides: absent passes,
  // present is reported.
  if (!HasFiles(*context.FileSet, context.Path, {expected.Beside})) return analysis::RunResult::Of(true);
  ReportMissing(context, expected);
  return analysis::RunResult::Of(false);
}

}  // namespace plix::analyzers
