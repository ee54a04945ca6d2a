#include "release/check.h"

#include <fmt/format.h>
#include <git2.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.h"
#include "base/distance.h"
#include "base/json.h"
#include "base/text.h"
#include "release/git.h"
#include "release/history.h"
#include "release/parser.h"
#include "release/reader.h"

namespace plix::release {
namespace {

// The line git writes above the part of a message it cuts off (with the
// comment prefix and a space before it).
constexpr std::string_view kScissors = "------------------------ >8 ------------------------";

using ObjectPtr = std::unique_ptr<git_object, git::Deleter<git_object, git_object_free>>;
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

// A walk over commits the way git's revision walk takes them, with each
// commit object read once. The commits wait in a list ordered by committer
// date, newest first, in the order they were reached among equal dates; a
// commit leaving it puts its parents in. A commit reachable from a hidden one
// is left out: hidden commits pass that on to every ancestor reached, and the
// walk goes on while a commit still to be shown could be reached from them.
// A commit's message is checked when it is read, unless it is hidden by
// then, so that nothing of the object is kept but its findings.
class CommitWalk {
 public:
  struct Node {
    git_oid Id{};
    int64_t Time = 0;  // the committer's
    uint32_t Parents = 0;
    uint32_t ParentCount = 0;
    uint32_t Findings = 0;  // where its findings start in Findings()
    uint32_t FindingCount = 0;
    bool Parsed = false;
    bool Checked = false;
    bool Skipped = false;  // a merge or git's own header, left alone
    // The walk's marks, cleared by Reset:
    bool Seen = false;   // in the list, or has been
    bool Added = false;  // its parents were put in the list
    bool Hidden = false;
  };

  CommitWalk(GitRepository& repository, const CheckRules& rules) : reader_(&repository.Reader()), rules_(&rules) {}

  /// Adds a commit the walk starts from, or one whose ancestors it leaves out.
  void Push(const git_oid& id, bool hide) {
    uint32_t index = lookup(id);
    // A commit hidden once stays hidden, however often it is pushed.
    if (nodes_[index].Hidden) return;
    (hide ? limited_ : pushed_) = true;
    nodes_[index].Hidden = hide;
    starts_.push_back(index);
  }

  /// Hands each commit of the walk to visit, in order, until visit returns false.
  template <class Visit>
  Status Run(Visit visit) {
    if (!pushed_) return {};
    // The starting commits in the reverse of the order they were given, as git takes them.
    for (auto it = starts_.rbegin(); it != starts_.rend(); ++it) {
      PLIX_CHECK(parse(*it));
      if (nodes_[*it].Hidden) hideParents(*it);
      if (!nodes_[*it].Seen) {
        nodes_[*it].Seen = true;
        append(*it);
      }
    }
    if (!limited_) {
      // Nothing is hidden: each commit can be shown as it leaves the list.
      while (head_ != kNone) {
        uint32_t index = pop();
        PLIX_CHECK(addParents(index));
        if (!visit(nodes_[index])) break;
      }
      return {};
    }
    std::vector<uint32_t> shown;
    int slop = kSlop;
    int64_t time = std::numeric_limits<int64_t>::max();
    while (head_ != kNone) {
      uint32_t index = pop();
      PLIX_CHECK(addParents(index));
      if (nodes_[index].Hidden) {
        hideParents(index);
        slop = stillInteresting(time, slop);
        if (slop == 0) break;
        continue;
      }
      time = nodes_[index].Time;
      shown.push_back(index);
    }
    // A commit shown early may have turned out hidden since.
    for (uint32_t index : shown) {
      if (!nodes_[index].Hidden && !visit(nodes_[index])) break;
    }
    return {};
  }

  /// Forgets the starting commits and the marks of the last run; what was read stays.
  void Reset() {
    for (Node& node : nodes_) node.Seen = node.Added = node.Hidden = false;
    starts_.clear();
    cells_.clear();
    head_ = tail_ = freeCells_ = kNone;
    pushed_ = limited_ = false;
  }

  std::vector<Finding>& Findings() { return findings_; }
  /// How many commit objects the walks read.
  size_t Reads() const { return reads_; }

 private:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // How many hidden commits the walk takes after the last one that could
  // still reach a commit to be shown.
  static constexpr int kSlop = 5;

  // An entry of the list: the list is linked, as commits join it near its
  // head in a history without merges and leave it at the head.
  struct Cell {
    uint32_t Node;
    uint32_t Next;
  };

  uint32_t lookup(const git_oid& id) {
    auto [it, added] = byId_.try_emplace(id, static_cast<uint32_t>(nodes_.size()));
    if (added) nodes_.push_back(Node{.Id = id});
    return it->second;
  }

  // Reads the commit on first use and checks its message if it may be shown.
  Status parse(uint32_t index) {
    if (nodes_[index].Checked || (nodes_[index].Parsed && nodes_[index].Hidden)) return {};
    git_oid id = nodes_[index].Id;
    PLIX_TRY(object, reader_->Read(id));
    ++reads_;
    parentIds_.clear();
    CommitFields fields{.Parents = &parentIds_};
    PLIX_CHECK(ReadCommitFields(id, object.get(), fields));
    if (!nodes_[index].Parsed) {
      auto first = static_cast<uint32_t>(parents_.size());
      for (const git_oid& parent : parentIds_) parents_.push_back(lookup(parent));
      Node& node = nodes_[index];
      node.Time = git::ParseSignature(fields.Committer).When.Seconds;
      node.Parents = first;
      node.ParentCount = fields.ParentCount;
      node.Parsed = true;
    }
    Node& node = nodes_[index];
    if (node.Hidden) return {};
    auto first = static_cast<uint32_t>(findings_.size());
    node.Skipped = !checkMessage(fields.Message, fields.ParentCount, *rules_, findings_);
    node.Findings = first;
    node.FindingCount = static_cast<uint32_t>(findings_.size()) - first;
    node.Checked = true;
    return {};
  }

  // Puts the parents of a commit leaving the list in; a hidden commit's
  // parents are hidden too and go in even when they were in before, so that
  // the mark reaches their ancestors.
  Status addParents(uint32_t index) {
    if (nodes_[index].Added) return {};
    nodes_[index].Added = true;
    bool hidden = nodes_[index].Hidden;
    for (uint32_t i = 0; i < nodes_[index].ParentCount; ++i) {
      uint32_t parent = parents_[nodes_[index].Parents + i];
      if (hidden) {
        nodes_[parent].Hidden = true;
        PLIX_CHECK(parse(parent));
        hideParents(parent);
        nodes_[parent].Seen = true;
        insertByDate(parent);
        continue;
      }
      PLIX_CHECK(parse(parent));
      if (!nodes_[parent].Seen) {
        nodes_[parent].Seen = true;
        insertByDate(parent);
      }
    }
    return {};
  }

  // Hides every ancestor of a hidden commit that was read already, and the
  // parents of those, as far as the marks are not there yet.
  void hideParents(uint32_t index) {
    const Node& node = nodes_[index];
    stack_.assign(parents_.begin() + node.Parents, parents_.begin() + node.Parents + node.ParentCount);
    while (!stack_.empty()) {
      uint32_t next = stack_.back();
      stack_.pop_back();
      while (!nodes_[next].Hidden) {
        Node& ancestor = nodes_[next];
        ancestor.Hidden = true;
        if (!ancestor.Parsed || ancestor.ParentCount == 0) break;
        const uint32_t* parents = &parents_[ancestor.Parents];
        stack_.insert(stack_.end(), parents + 1, parents + ancestor.ParentCount);
        next = parents[0];
      }
    }
  }

  // Whether the walk must go on after a hidden commit left the list: kSlop
  // while a commit in it is to be shown or not older than the last commit
  // shown, else one less than slop; 0 ends the walk.
  int stillInteresting(int64_t time, int slop) const {
    if (head_ == kNone) return 0;
    if (time <= nodes_[cells_[head_].Node].Time) return kSlop;
    for (uint32_t cell = head_; cell != kNone; cell = cells_[cell].Next) {
      const Node& node = nodes_[cells_[cell].Node];
      if (!node.Hidden || node.Time > time) return kSlop;
    }
    return slop - 1;
  }

  uint32_t newCell(uint32_t node, uint32_t next) {
    if (freeCells_ == kNone) {
      cells_.push_back({node, next});
      return static_cast<uint32_t>(cells_.size() - 1);
    }
    uint32_t cell = freeCells_;
    freeCells_ = cells_[cell].Next;
    cells_[cell] = {node, next};
    return cell;
  }

  void append(uint32_t node) {
    uint32_t cell = newCell(node, kNone);
    (tail_ == kNone ? head_ : cells_[tail_].Next) = cell;
    tail_ = cell;
  }

  // Before the first commit older than node, after those of its date.
  void insertByDate(uint32_t node) {
    int64_t time = nodes_[node].Time;
    uint32_t previous = kNone;
    uint32_t next = head_;
    while (next != kNone && nodes_[cells_[next].Node].Time >= time) {
      previous = next;
      next = cells_[next].Next;
    }
    uint32_t cell = newCell(node, next);
    (previous == kNone ? head_ : cells_[previous].Next) = cell;
    if (next == kNone) tail_ = cell;
  }

  uint32_t pop() {
    uint32_t cell = head_;
    head_ = cells_[cell].Next;
    if (head_ == kNone) tail_ = kNone;
    cells_[cell].Next = freeCells_;
    freeCells_ = cell;
    return cells_[cell].Node;
  }

  const ObjectReader* reader_;
  const CheckRules* rules_;
  std::deque<Node> nodes_;  // grows without moving what it holds
  std::unordered_map<git_oid, uint32_t, git::OidHash, git::OidEq> byId_;
  std::vector<uint32_t> parents_;  // node indices, each node's together
  std::vector<git_oid> parentIds_;
  std::vector<uint32_t> stack_;
  std::vector<Finding> findings_;
  std::vector<uint32_t> starts_;
  std::vector<Cell> cells_;
  uint32_t head_ = kNone;
  uint32_t tail_ = kNone;
  uint32_t freeCells_ = kNone;
  bool pushed_ = false;
  bool limited_ = false;
  size_t reads_ = 0;
};

// The commit object names, tags followed to it, as git log takes a revision.
Result<git_oid> commitOf(git_object* object) {
  git_object* peeled = nullptr;
  if (int code = git_object_peel(&peeled, object, GIT_OBJECT_COMMIT); code < 0) {
    if (code == GIT_ENOTFOUND || code == GIT_EINVALIDSPEC || code == GIT_EPEEL) {
      return Fail("object is not a committish");
    }
    return Fail(git::LastError(code));
  }
  ObjectPtr commit(peeled);
  return *git_object_id(commit.get());
}

// A commit the walk starts from, or one whose ancestors it leaves out.
struct Revision {
  git_oid Commit{};
  bool Hide = false;
};

// Reads one revision argument of git log into revisions: "A..B" (what B
// reaches and A does not), a revision, or with words "^A" (leaving out what A
// reaches).
Status readRevision(git_repository* repository, const std::string& text, bool words, std::vector<Revision>& revisions) {
  if (text.find("..") != std::string::npos) {
    git_revspec spec{};
    if (int code = git_revparse(&spec, repository, text.c_str()); code < 0) return Fail(git::LastError(code));
    ObjectPtr from(spec.from);
    ObjectPtr to(spec.to);
    if (!to) return Fail("invalid revspec: range not provided");
    if ((spec.flags & GIT_REVSPEC_MERGE_BASE) != 0) return Fail("symmetric differences (A...B) are not supported");
    PLIX_TRY(hidden, commitOf(from.get()));
    PLIX_TRY(shown, commitOf(to.get()));
    revisions.push_back({hidden, true});
    revisions.push_back({shown, false});
    return {};
  }
  bool hide = words && text.starts_with('^');
  git_object* handle = nullptr;
  if (int code = git_revparse_single(&handle, repository, text.c_str() + (hide ? 1 : 0)); code < 0) {
    return Fail(git::LastError(code, "revision not found"));
  }
  ObjectPtr object(handle);
  PLIX_TRY(commit, commitOf(object.get()));
  revisions.push_back({commit, hide});
  return {};
}

// The revisions range names: "A..B" or one revision as git log reads it, or
// else, as git log reads its arguments, words of those and "^A".
Result<std::vector<Revision>> readRange(GitRepository& repository, const std::string& range) {
  std::vector<Revision> revisions;
  Status whole = readRevision(repository.Handle(), range, false, revisions);
  if (whole) return revisions;
  std::vector<std::string> words = Split(range, " ");
  std::erase(words, "");
  if (words.size() < 2 && !range.starts_with('^')) return Fail(whole.error());
  revisions.clear();
  for (const std::string& word : words) PLIX_CHECK(readRevision(repository.Handle(), word, true, revisions));
  return revisions;
}

// Starts walk at the commits of range; empty: HEAD, leaving out the newest
// version tag's commit and its ancestors.
Status startWalk(GitRepository& repository, CommitWalk& walk, const std::string& range) {
  if (!range.empty()) {
    auto revisions = readRange(repository, range);
    if (!revisions) return Fail(fmt::format("bad range {}: {}", Quote(range), revisions.error().Text()));
    for (const Revision& revision : *revisions) walk.Push(revision.Commit, revision.Hide);
    return {};
  }
  PLIX_TRY(head, repository.Reader().Head());
  walk.Push(head, false);
  PLIX_TRY(tagged, taggedCommits(repository));
  if (tagged.empty()) return {};
  // The first tagged commit the walk from HEAD meets is the latest release.
  // The commits on the way are read once: the walk below reuses them.
  std::optional<git_oid> latest;
  PLIX_CHECK(walk.Run([&](const CommitWalk::Node& node) {
    if (tagged.contains(node.Id)) latest = node.Id;
    return !latest;
  }));
  walk.Reset();
  walk.Push(head, false);
  if (latest) walk.Push(*latest, true);
  return {};
}

// Moves the findings of one commit or message into report.
void addFinding(CheckReport& report, std::span<Finding> found, const git_oid* id) {
  if (found.empty()) return;
  ++report.Broken;
  std::string hash = id != nullptr ? git::OidText(*id) : std::string();
  for (Finding& finding : found) {
    finding.Hash = hash;
    report.Findings.push_back(std::move(finding));
  }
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
      if (rest.starts_with(' ') && rest.substr(1) == kScissors) break;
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
  CommitWalk walk(repository, rules);
  PLIX_CHECK(startWalk(repository, walk, range));
  PLIX_CHECK(walk.Run([&](const CommitWalk::Node& node) {
    ++report.Checked;
    if (node.Skipped) ++report.Skipped;
    // The walk may still be reading, and adding findings, as it hands out commits.
    addFinding(report, std::span(walk.Findings()).subspan(node.Findings, node.FindingCount), &node.Id);
    return true;
  }));
  report.Reads = walk.Reads();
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
