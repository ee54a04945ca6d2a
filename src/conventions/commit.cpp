#include "conventions/commit.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/text.h"

namespace plix::conventions {
namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string Time::Date() const {
  int64_t local = Seconds + int64_t{OffsetMinutes} * 60;
  int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  int64_t year = 0;
  unsigned month = 0, day = 0;
  civilFromDays(days, year, month, day);
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::string SemanticVersion::MarshalJSON() const { return "\"" + String() + "\""; }

Status SemanticVersion::UnmarshalJSON(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
    return Fail(fmt::format("version must be a JSON string, not {}", json));
  }
  // Version texts hold no characters that JSON escapes.
  auto version = Parse(json.substr(1, json.size() - 2));
  if (!version) return Fail(version.error());
  static_cast<Version&>(*this) = std::move(*version);
  return {};
}

bool ScopeLess(const Commit& a, const Commit& b) { return a.Scope < b.Scope; }

void SortByScope(Commits& commits) { std::stable_sort(commits.begin(), commits.end(), ScopeLess); }

namespace {

bool anyFold(const std::vector<std::string>& types, std::string_view type) {
  return std::ranges::any_of(types, [&](const std::string& entry) { return EqualFold(entry, type); });
}

}  // namespace

bool CommitConventions::IsFeature(std::string_view type) const { return anyFold(FeatureTypes, type); }
bool CommitConventions::IsBugfix(std::string_view type) const { return anyFold(BugfixTypes, type); }
bool CommitConventions::IsHidden(std::string_view type) const { return anyFold(HiddenTypes, type); }
bool CommitConventions::IsRelease(std::string_view type) const { return EqualFold(ReleaseType, type); }

Status CheckScope(std::string_view scope) {
  // A header "type(scope): ..." is read by the header pattern first, and only
  // when it does not read it, in the Conventional Commits form. The pattern
  // takes the scope's leading run of word characters and "/" as the whole
  // scope when a colon (or "!:") follows that run; the Conventional Commits
  // form takes anything up to the closing parenthesis on the line.
  if (scope.find_first_of("()\r\n") != std::string_view::npos) {
    return Fail("must be one line without parentheses");
  }
  size_t run = 0;
  while (run < scope.size() && (IsWordChar(scope[run]) || scope[run] == '/')) ++run;
  std::string_view rest = scope.substr(run);
  if (rest.starts_with(':') || rest.starts_with("!:")) {
    return Fail(fmt::format("would read back as {}: a colon must not follow its leading letters and digits",
                            Quote(scope.substr(0, run))));
  }
  return {};
}

Status CheckType(std::string_view type) {
  if (type.empty() || !std::ranges::all_of(type, IsWordChar)) {
    return Fail("must be ASCII letters, digits and \"_\"");
  }
  return {};
}

}  // namespace plix::conventions
