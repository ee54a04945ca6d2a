#include "release/check.h"

#include <fmt/format.h>
#include <git2.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "base/ascii.h"
#include "base/distance.h"
#include "base/json.h"
#include "base/text.h"
#include "release/git.h"
#include "release/history.h"
#include "release/parser.h"

namespace plix::release {
namespace {

// The line git writes above the part of a message it cuts off (with the
// comment prefix and a space before it).
constexpr std::string_view scissors = "------------------------ >8 ------------------------";

using RevwalkPtr = std::unique_ptr<git_revwalk, git::Deleter<git_revwalk, git_revwalk_free>>;
using ConfigPtr = std::unique_ptr<git_config, git::Deleter<git_config, git_config_free>>;

// The entry of choices closest to typed, when one is close enough to be meant:
// a letter or, in longer words, two off, or one word the start of the other.
std::string_view suggestion(std::string_view typed, const std::vector<std::string>& choices) {
  std::string_view best;
  size_t bestDistance = 0;
  for (const std::string& choice : choices) {
    size_t distance = EditDistance(typed, choice);
    size_t longest = std::max(typed.size(), choice.size());
    bool typo = distance <= (longest >= 5 ? 2 : 1);
    // "feature" is meant as "feat", however many letters it adds.
    bool extended = std::min(typed.size(), choice.size()) >= 3 &&
                    (typed.starts_with(choice) || std::string_view(choice).starts_with(typed));
    if (!typo && !extended) continue;
    if (best.empty() || distance < bestDistance) {
      best = choice;
      bestDistance = distance;
    }
  }
  return best;
}

std::string unknown(std::string_view what, std::string_view value, const std::vector<std::string>& choices) {
  std::string_view meant = suggestion(value, choices);
  if (!meant.empty()) return fmt::format("unknown {} {} (did you mean {}?)", what, Quote(value), Quote(meant));
  return fmt::format("unknown {} {}: expected one of {}", what, Quote(value), Join(choices, ", "));
}

// Characters, not bytes: a byte that continues a UTF-8 sequence is not counted.
size_t characters(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool containsFolded(const std::vector<std::string>& list, std::string_view value) {
  return std::ranges::any_of(list, [&](const std::string& entry) { return EqualFold(entry, value); });
}

// Whether a header may have type: one the commit command offers, or one the
// conventions sort commits by.
bool knownType(const CheckRules& rules, std::string_view type) {
  const conventions::CommitConventions& conventions = rules.Conventions;
  return conventions.IsFeature(type) || conventions.IsBugfix(type) || conventions.IsHidden(type) ||
         conventions.IsRelease(type) || containsFolded(rules.Types, type);
}

// Every type a header may have, for suggesting one: the offered types first.
std::vector<std::string> allowedTypes(const CheckRules& rules) {
  std::vector<std::string> types = rules.Types;
  const conventions::CommitConventions& conventions = rules.Conventions;
  for (const std::vector<std::string>* list :
       {&conventions.FeatureTypes, &conventions.BugfixTypes, &conventions.HiddenTypes}) {
    for (const std::string& type : *list) {
      if (!containsFolded(types, type)) types.push_back(type);
    }
  }
  if (!conventions.ReleaseType.empty() && !containsFolded(types, conventions.ReleaseType)) {
    types.push_back(conventions.ReleaseType);
  }
  return types;
}

// What a commit message file needs of the repository git runs its hook in.
struct MessageFileContext {
  // The prefix of the comment lines git strips: core.commentChar. With
  // "auto" git picks a character per message that the file does not tell;
  // "#" is its first choice.
  std::string Comment = "#";
  // A merge is being concluded: the message is a merge commit's.
  bool Merging = false;
};

MessageFileContext messageFileContext(const std::string& path) {
  MessageFileContext context;
  git::Init();
  git_repository* handle = nullptr;
  // As git finds the repository a hook runs in: $GIT_DIR first, else upwards from path.
  if (git_repository_open_ext(&handle, path.c_str(), GIT_REPOSITORY_OPEN_FROM_ENV, nullptr) < 0) return context;
  git::RepositoryPtr repository(handle);
  context.Merging = git_repository_state(repository.get()) == GIT_REPOSITORY_STATE_MERGE;
  git_config* config = nullptr;
  if (git_repository_config_snapshot(&config, repository.get()) < 0) return context;
  ConfigPtr guard(config);
  const char* value = nullptr;
  if (git_config_get_string(&value, config, "core.commentChar") == 0 && value != nullptr && *value != '\0' &&
      std::string_view(value) != "auto") {
    context.Comment = value;
  }
  return context;
}

// The version tags' commits, for finding the newest one reachable from HEAD.
Result<std::unordered_set<git_oid, git::OidHash, git::OidEq>> taggedCommits(GitRepository& repository) {
  TagIndex& tags = repository.Tags();
  PLIX_CHECK(tags.Load());
  std::unordered_set<git_oid, git::OidHash, git::OidEq> commits;
  for (TagEntry& tag : tags.Tags()) {
    if (!tag.Version) continue;
    if (auto commit = tags.Commit(tag)) commits.insert(*commit);
  }
  return commits;
}

Result<RevwalkPtr> newWalk(GitRepository& repository, unsigned sorting) {
  git_revwalk* handle = nullptr;
  if (int code = git_revwalk_new(&handle, repository.Handle()); code < 0) return Fail(git::LastError(code));
  RevwalkPtr walk(handle);
  git_revwalk_sorting(walk.get(), sorting);
  return walk;
}

// Sets walk up for range as git log reads it.
Status pushRange(GitRepository& repository, git_revwalk* walk, const std::string& range) {
  if (!range.empty()) {
    if (range.find("..") != std::string::npos) {
      if (int code = git_revwalk_push_range(walk, range.c_str()); code < 0) {
        return Fail(fmt::format("bad range {}: {}", Quote(range), git::LastError(code).Text()));
      }
      return {};
    }
    git_object* object = nullptr;
    if (int code = git_revparse_single(&object, repository.Handle(), range.c_str()); code < 0) {
      return Fail(fmt::format("bad range {}: {}", Quote(range), git::LastError(code, "revision not found").Text()));
    }
    git_oid id = *git_object_id(object);
    git_object_free(object);
    if (int code = git_revwalk_push(walk, &id); code < 0) {
      return Fail(fmt::format("bad range {}: {}", Quote(range), git::LastError(code).Text()));
    }
    return {};
  }
  if (int code = git_revwalk_push_head(walk); code < 0) return Fail(git::LastError(code, "reference not found"));
  PLIX_TRY(tagged, taggedCommits(repository));
  if (tagged.empty()) return {};
  // Newest first, so the first tagged commit met is the latest release.
  PLIX_TRY(search, newWalk(repository, GIT_SORT_TIME));
  if (int code = git_revwalk_push_head(search.get()); code < 0) return Fail(git::LastError(code));
  git_oid id;
  for (;;) {
    int code = git_revwalk_next(&id, search.get());
    if (code == GIT_ITEROVER) return {};
    if (code < 0) return Fail(git::LastError(code));
    if (tagged.contains(id)) break;
  }
  if (int code = git_revwalk_hide(walk, &id); code < 0) return Fail(git::LastError(code));
  return {};
}

void addFinding(CheckReport& report, std::vector<Finding>& found, const git_oid* id) {
  if (found.empty()) return;
  ++report.Broken;
  std::string hash = id != nullptr ? git::OidText(*id) : std::string();
  for (Finding& finding : found) {
    finding.Hash = hash;
    report.Findings.push_back(std::move(finding));
  }
  found.clear();
}

}  // namespace

bool isGitHeader(std::string_view header) {
  for (std::string_view prefix : {"fixup! ", "squash! ", "amend! "}) {
    if (header.starts_with(prefix)) return true;
  }
  for (std::string_view prefix : {"Revert \"", "Reapply \""}) {
    if (header.size() > prefix.size() && header.starts_with(prefix) && header.ends_with('"')) return true;
  }
  return false;
}

bool checkMessage(std::string_view message, unsigned parents, const CheckRules& rules, std::vector<Finding>& findings) {
  // Only the header is checked, so only the header is read.
  MessageSummary summary = summarizeMessage(message.substr(0, message.find('\n')));
  if (!rules.Strict && (parents > 1 || isGitHeader(summary.Header))) return false;
  auto add = [&](std::string rule, std::string text) {
    findings.push_back({.Header = std::string(summary.Header), .Rule = std::move(rule), .Message = std::move(text)});
  };
  if (!summary.Matches) {
    // A header that only lacks its description reads as one once given some.
    std::string completed = std::string(summary.Header) + " x";
    MessageSummary trial = summarizeMessage(completed);
    if (trial.Matches && trial.Description == "x") {
      add("description", fmt::format("no description after {}", Quote(summary.Header)));
    } else {
      add("header-format", "not a conventional header: expected \"type(scope): description\"");
    }
  } else {
    if (!knownType(rules, summary.Type)) add("type", unknown("type", summary.Type, allowedTypes(rules)));
    if (rules.ScopesOnly && !rules.Scopes.empty() && !summary.Scope.empty() && !contains(rules.Scopes, summary.Scope)) {
      add("scope", unknown("scope", summary.Scope, rules.Scopes));
    }
  }
  if (size_t length = characters(summary.Header); rules.HeaderMaxLength > 0 && length > rules.HeaderMaxLength) {
    add("header-max-length", fmt::format("header is {} characters long, more than {}: shorten the description", length,
                                         rules.HeaderMaxLength));
  }
  return true;
}

std::string cleanMessage(std::string_view text, std::string_view comment) {
  std::string cleaned;
  bool started = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line.starts_with(comment)) {
      std::string_view rest = line.substr(comment.size());
      // Everything from the scissors line on is cut off, the line included.
      if (rest.starts_with(' ') && rest.substr(1) == scissors) break;
      continue;
    }
    if (!started && TrimSpace(line).empty()) continue;
    started = true;
    cleaned += line;
    cleaned += '\n';
  }
  return cleaned;
}

Status checkRange(GitRepository& repository, const std::string& range, const CheckRules& rules, CheckReport& report) {
  PLIX_TRY(walk, newWalk(repository, GIT_SORT_NONE));
  PLIX_CHECK(pushRange(repository, walk.get(), range));
  git_odb* odb = nullptr;
  if (int code = git_repository_odb(&odb, repository.Handle()); code < 0) return Fail(git::LastError(code));
  git::OdbPtr database(odb);
  std::vector<Finding> found;
  git_oid id;
  for (;;) {
    int code = git_revwalk_next(&id, walk.get());
    if (code == GIT_ITEROVER) break;
    if (code < 0) return Fail(git::LastError(code));
    git_odb_object* handle = nullptr;
    if (int read = git_odb_read(&handle, odb, &id); read < 0) return Fail(git::LastError(read));
    git::OdbObjectPtr object(handle);
    CommitFields fields;
    PLIX_CHECK(ReadCommitFields(id, handle, fields));
    ++report.Checked;
    if (!checkMessage(fields.Message, fields.ParentCount, rules, found)) ++report.Skipped;
    addFinding(report, found, &id);
  }
  return {};
}

Status writeCheckReport(OutStream& out, const CheckReport& report, const std::string& format) {
  if (format == "json") {
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& finding : report.Findings) {
      findings.push_back(
          {{"hash", finding.Hash}, {"header", finding.Header}, {"rule", finding.Rule}, {"message", finding.Message}});
    }
    out.Write(DumpJSON(findings, 2) + "\n");
    return {};
  }
  std::string text;
  const std::vector<Finding>& findings = report.Findings;
  for (size_t i = 0; i < findings.size(); ++i) {
    // A commit's findings are together: its line, then one line for each.
    if (i == 0 || findings[i].Hash != findings[i - 1].Hash) {
      std::string shortHash = findings[i].Hash.substr(0, 8);
      text += (shortHash.empty() ? "" : shortHash + " ") + EscapeControls(findings[i].Header) + "\n";
    }
    text += "    " + findings[i].Message + "\n";
  }
  // A message that passes says nothing: the hook runs on every commit.
  if (report.Messages && report.Broken == 0) return {};
  std::string_view noun = report.Messages ? "message" : report.Checked == 1 ? "commit" : "commits";
  text += fmt::format("{} of {} {} {} the conventions", report.Broken, report.Checked, noun,
                      report.Broken == 1 || (report.Broken == 0 && report.Checked == 1) ? "breaks" : "break");
  if (report.Skipped > 0) text += fmt::format(" ({} merge, fixup or revert left alone)", report.Skipped);
  out.Write(text + "\n");
  return {};
}

Result<size_t> checkCommits(const std::string& path, const CheckRequest& request, OutStream& out) {
  PLIX_CHECK(headerPattern());
  CheckReport report;
  if (request.Message) {
    report.Messages = true;
    report.Checked = 1;
    std::string cleaned;
    std::string_view message = *request.Message;
    unsigned parents = 1;
    if (request.CleanUp) {
      MessageFileContext context = messageFileContext(path);
      cleaned = cleanMessage(message, context.Comment);
      message = cleaned;
      if (context.Merging) parents = 2;
    }
    std::vector<Finding> found;
    // An empty message is git's to refuse, with its own words.
    if (!(request.CleanUp && TrimSpace(message).empty()) && !checkMessage(message, parents, request.Rules, found)) {
      report.Skipped = 1;
    }
    addFinding(report, found, nullptr);
  } else {
    PLIX_TRY(repository, GitRepository::Open(path, {.TagPrefix = request.TagPrefix}));
    PLIX_CHECK(checkRange(*repository, request.Range, request.Rules, report));
  }
  PLIX_CHECK(writeCheckReport(out, report, request.Format));
  return report.Broken;
}

}  // namespace plix::release
