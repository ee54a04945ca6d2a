#include "analysis/glob.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/text.h"

namespace plix::analysis {
namespace {

using Segment = Pattern::Segment;
using Alternative = Pattern::Alternative;

// Reads one character of a class at pos (escaped or not) and moves past it.
bool readClassChar(std::string_view pattern, size_t& pos, char32_t& rune) {
  if (pos >= pattern.size()) return false;
  if (pattern[pos] == '\\' && ++pos >= pattern.size()) return false;
  size_t length = 0;
  rune = DecodeRune(pattern, pos, length);
  pos += length;
  return true;
}

// Parses the class that starts with the "[" at pos and tests rune against
// it. Returns false for a malformed class; end is then meaningless.
bool matchClass(std::string_view pattern, size_t pos, char32_t rune, size_t& end, bool& matched) {
  size_t i = pos + 1;
  bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negate) ++i;
  matched = false;
  // A "]" right after the opening bracket is a member, not the end.
  for (bool first = true;; first = false) {
    if (i >= pattern.size()) return false;
    if (pattern[i] == ']' && !first) break;
    char32_t low = 0;
    if (!readClassChar(pattern, i, low)) return false;
    char32_t high = low;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      ++i;
      if (!readClassChar(pattern, i, high) || high < low) return false;
    }
    if (low <= rune && rune <= high) matched = true;
  }
  end = i + 1;
  if (negate) matched = !matched;
  return true;
}

// Whether a segment pattern with `*`, `?`, classes and escapes is well formed.
bool validWild(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '\\') {
      if (i + 1 >= pattern.size()) return false;
      i += 2;
    } else if (pattern[i] == '[') {
      bool matched = false;
      if (!matchClass(pattern, i, 0, i, matched)) return false;
    } else {
      ++i;
    }
  }
  return true;
}

// Matches one name against one segment pattern, backtracking to the last
// star only (enough, since a star never crosses a "/").
bool matchWild(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size()) {
      char c = pattern[p];
      size_t length = 0;
      if (c == '*') {
        starP = ++p;
        starN = n;
        continue;
      }
      if (c == '?') {
        DecodeRune(name, n, length);
        ++p;
        n += length;
        continue;
      }
      if (c == '[') {
        char32_t rune = DecodeRune(name, n, length);
        size_t end = 0;
        bool matched = false;
        if (matchClass(pattern, p, rune, end, matched) && matched) {
          p = end;
          n += length;
          continue;
        }
      } else {
        size_t skip = 1;
        if (c == '\\' && p + 1 < pattern.size()) {
          c = pattern[p + 1];
          skip = 2;
        }
        if (name[n] == c) {
          p += skip;
          ++n;
          continue;
        }
      }
    }
    if (starP == std::string_view::npos) return false;
    size_t length = 0;
    DecodeRune(name, starN, length);
    starN += length;
    n = starN;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The index after the class that starts at pos, or npos when it isn't closed.
size_t skipClass(std::string_view text, size_t pos) {
  size_t end = 0;
  bool matched = false;
  return matchClass(text, pos, 0, end, matched) ? end : std::string_view::npos;
}

// The most text brace expansion may produce for one pattern. Groups in a row
// multiply, so a short pattern could otherwise stand for millions of
// alternatives.
constexpr size_t kExpansionBudget = size_t{1} << 17;

enum class Expansion { Done, Malformed, TooLarge };

// Expands the first top-level brace group of text, recursively, into the
// plain alternatives it stands for. Every string built is charged to budget.
Expansion expandBraces(std::string_view text, std::vector<std::string>& out, size_t& budget) {
  size_t open = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '[') {
      size_t end = skipClass(text, i);
      if (end != std::string_view::npos) i = end - 1;
    } else if (text[i] == '{') {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) {
    out.emplace_back(text);
    return Expansion::Done;
  }
  std::vector<std::string_view> choices;
  size_t start = open + 1;
  int depth = 1;
  size_t i = open + 1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      size_t end = skipClass(text, i);
      if (end != std::string_view::npos) i = end - 1;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      break;
    } else if (c == ',' && depth == 1) {
      choices.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (i >= text.size()) return Expansion::Malformed;
  choices.push_back(text.substr(start, i - start));
  std::string_view prefix = text.substr(0, open), suffix = text.substr(i + 1);
  for (std::string_view choice : choices) {
    size_t cost = prefix.size() + choice.size() + suffix.size() + 1;
    if (cost > budget) return Expansion::TooLarge;
    budget -= cost;
    std::string expanded(prefix);
    expanded.append(choice).append(suffix);
    if (Expansion result = expandBraces(expanded, out, budget); result != Expansion::Done) return result;
  }
  return Expansion::Done;
}

bool compileSegment(std::string_view raw, Segment& segment) {
  if (raw == "**") {
    segment.kind = Segment::Globstar;
    return true;
  }
  bool wild = false;
  std::string literal;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\\') {
      if (++i >= raw.size()) return false;
      literal += raw[i];
    } else if (c == '*' || c == '?' || c == '[') {
      wild = true;
    } else {
      literal += c;
    }
  }
  if (!wild) {
    segment.kind = Segment::Literal;
    segment.text = std::move(literal);
    return true;
  }
  segment.kind = Segment::Wild;
  segment.text = raw;
  return validWild(raw);
}

bool compileAlternative(std::string_view text, Alternative& alternative) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '\\') {
      if (++i == text.size()) return false;
      continue;
    }
    if (i < text.size() && text[i] != '/') continue;
    Segment segment;
    if (!compileSegment(text.substr(start, std::min(i, text.size()) - start), segment)) return false;
    alternative.push_back(std::move(segment));
    start = i + 1;
  }
  return true;
}

bool matchSegment(const Segment& segment, std::string_view name) {
  if (segment.kind == Segment::Literal) return segment.text == name;
  return matchWild(segment.text, name);
}

// A state of the walk: how far one alternative has got.
struct State {
  uint32_t alt;
  uint32_t seg;
  auto operator<=>(const State&) const = default;
};
using States = std::vector<State>;

// One pattern alternative as the walk uses it.
struct WalkAlt {
  std::vector<Segment> segs;
  size_t owner = 0;  // index of the pattern it came from
  bool absolute = false;
  // From this segment on, only `**` remains: the alternative then matches
  // whatever follows. segs.size() when it never does.
  size_t acceptAllFrom = 0;
};

// Matches many patterns against the tree at once: each directory entry moves
// the set of states of every alternative forward by one segment.
class Walker {
 public:
  Walker(std::vector<WalkAlt> includes, std::vector<WalkAlt> excludes, size_t owners)
      : inc_(std::move(includes)), exc_(std::move(excludes)), results_(owners) {}

  void Walk(bool absolute) {
    States inc;
    for (uint32_t a = 0; a < inc_.size(); ++a) {
      if (inc_[a].absolute == absolute) add(inc_, inc, a, 0);
    }
    if (inc.empty()) return;
    normalize(inc);
    States exc;
    for (uint32_t a = 0; a < exc_.size(); ++a) add(exc_, exc, a, 0);
    normalize(exc);
    std::string root;
    if (absolute) {
      // "/" splits into two empty segments; its entries "/x" start with one.
      root = "/";
      exc = step(exc_, exc, "", true);
      if (acceptsAll(exc)) return;
      if (!anyFinal(exc_, step(exc_, exc, "", true))) collect(inc, root);
    }
    if (acceptsAll(exc)) return;
    walkDir(root, inc, exc);
  }

  std::vector<std::vector<std::string>> Take() { return std::move(results_); }

 private:
  // Adds the state and, as `**` may stand for no segment, those after it.
  static void add(const std::vector<WalkAlt>& alts, States& states, uint32_t alt, size_t seg) {
    const auto& segs = alts[alt].segs;
    states.push_back({alt, static_cast<uint32_t>(seg)});
    while (seg < segs.size() && segs[seg].kind == Segment::Globstar) {
      states.push_back({alt, static_cast<uint32_t>(++seg)});
    }
  }

  static void normalize(States& states) {
    std::sort(states.begin(), states.end());
    states.erase(std::unique(states.begin(), states.end()), states.end());
  }

  // The states after one more segment named name. Without loop, `**` can't
  // take the segment itself (used for symbolic links to directories).
  static States step(const std::vector<WalkAlt>& alts, const States& states, std::string_view name, bool loop) {
    States next;
    for (const State& state : states) {
      const auto& segs = alts[state.alt].segs;
      if (state.seg >= segs.size()) continue;
      const Segment& segment = segs[state.seg];
      if (segment.kind == Segment::Globstar) {
        if (loop) add(alts, next, state.alt, state.seg);
      } else if (matchSegment(segment, name)) {
        add(alts, next, state.alt, state.seg + 1);
      }
    }
    normalize(next);
    return next;
  }

  static bool anyFinal(const std::vector<WalkAlt>& alts, const States& states) {
    for (const State& state : states)
      if (state.seg == alts[state.alt].segs.size()) return true;
    return false;
  }

  bool acceptsAll(const States& exc) const {
    for (const State& state : exc) {
      const WalkAlt& alt = exc_[state.alt];
      if (state.seg >= alt.acceptAllFrom && state.seg < alt.segs.size()) return true;
    }
    return false;
  }

  bool live(const States& inc) const {
    for (const State& state : inc)
      if (state.seg < inc_[state.alt].segs.size()) return true;
    return false;
  }

  void collect(const States& inc, const std::string& path) {
    size_t last = SIZE_MAX;
    for (const State& state : inc) {
      const WalkAlt& alt = inc_[state.alt];
      // States are sorted by alternative, and an owner's alternatives are
      // adjacent, so one check against the last owner removes repeats.
      if (state.seg != alt.segs.size() || alt.owner == last) continue;
      results_[alt.owner].push_back(path);
      last = alt.owner;
    }
  }

  static std::string childPath(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (dir == "/") return "/" + std::string(name);
    std::string path = dir;
    path += '/';
    path.append(name);
    return path;
  }

  struct Entry {
    std::string name;
    unsigned char type;
  };

  static unsigned char typeOf(mode_t mode) {
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISLNK(mode)) return DT_LNK;
    return DT_REG;
  }

  void walkDir(const std::string& dir, const States& inc, const States& exc) {
    // When every open state wants one literal name, look those names up
    // instead of reading the directory.
    bool literalOnly = true;
    std::vector<std::string> literals;
    for (const State& state : inc) {
      const auto& segs = inc_[state.alt].segs;
      if (state.seg >= segs.size()) continue;
      const Segment& segment = segs[state.seg];
      if (segment.kind != Segment::Literal) literalOnly = false;
      if (segment.kind == Segment::Literal) literals.push_back(segment.text);
    }
    std::vector<Entry> entries;
    if (literalOnly) {
      std::sort(literals.begin(), literals.end());
      literals.erase(std::unique(literals.begin(), literals.end()), literals.end());
      for (auto& name : literals) {
        struct stat info;
        if (lstat(childPath(dir, name).c_str(), &info) == 0) entries.push_back({name, typeOf(info.st_mode)});
      }
    } else {
      DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
      // An unreadable directory simply holds no matches.
      if (handle == nullptr) return;
      while (dirent* entry = readdir(handle)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), entry->d_type});
      }
      closedir(handle);
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
    for (const Entry& entry : entries) visit(dir, entry, inc, exc);
  }

  void visit(const std::string& dir, const Entry& entry, const States& inc, const States& exc) {
    States excNext = step(exc_, exc, entry.name, true);
    // The entry and everything below it are excluded: skip the whole subtree.
    if (acceptsAll(excNext)) return;
    States incNext = step(inc_, inc, entry.name, true);
    std::string path = childPath(dir, entry.name);
    if (!anyFinal(exc_, excNext)) collect(incNext, path);

    unsigned char type = entry.type;
    if (type == DT_UNKNOWN) {
      struct stat info;
      if (lstat(path.c_str(), &info) != 0) return;
      type = typeOf(info.st_mode);
    }
    if (type == DT_LNK) {
      States down = step(inc_, inc, entry.name, false);
      struct stat info;
      if (!live(down) || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
      walkDir(path, down, excNext);
    } else if (type == DT_DIR && live(incNext)) {
      walkDir(path, incNext, excNext);
    }
  }

  std::vector<WalkAlt> inc_;
  std::vector<WalkAlt> exc_;
  std::vector<std::vector<std::string>> results_;
};

size_t acceptAllFrom(const std::vector<Segment>& segs) {
  size_t from = segs.size();
  while (from > 0 && segs[from - 1].kind == Segment::Globstar) --from;
  return from;
}

}  // namespace

Result<Pattern> Pattern::Compile(std::string_view text) {
  Pattern pattern;
  pattern.text_ = text;
  std::vector<std::string> expanded;
  size_t budget = kExpansionBudget;
  Expansion expansion = expandBraces(text, expanded, budget);
  if (expansion == Expansion::TooLarge) return Fail("pattern " + Quote(text) + " stands for too many alternatives");
  bool ok = expansion == Expansion::Done;
  for (size_t i = 0; ok && i < expanded.size(); ++i) {
    Alternative alternative;
    ok = compileAlternative(expanded[i], alternative);
    pattern.alternatives_.push_back(std::move(alternative));
  }
  if (!ok) return Fail("syntax error in pattern " + Quote(text));
  return pattern;
}

bool Pattern::Match(std::string_view path) const {
  std::vector<std::string_view> names;
  for (size_t start = 0;;) {
    size_t end = path.find('/', start);
    names.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const Alternative& alternative : alternatives_) {
    // Positions reached in the alternative after each name, as flags.
    std::vector<char> at(alternative.size() + 1, 0), next(alternative.size() + 1);
    auto reach = [&](std::vector<char>& states, size_t seg) {
      states[seg] = 1;
      while (seg < alternative.size() && alternative[seg].kind == Segment::Globstar) states[++seg] = 1;
    };
    reach(at, 0);
    for (std::string_view name : names) {
      std::fill(next.begin(), next.end(), 0);
      for (size_t seg = 0; seg < alternative.size(); ++seg) {
        if (!at[seg]) continue;
        if (alternative[seg].kind == Segment::Globstar) {
          reach(next, seg);
        } else if (matchSegment(alternative[seg], name)) {
          reach(next, seg + 1);
        }
      }
      at.swap(next);
    }
    if (at[alternative.size()]) return true;
  }
  return false;
}

std::string EscapePattern(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (std::string_view("*?[]{},\\").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string AnyCase(std::string_view pattern) {
  std::string folded;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      folded.append(pattern.substr(i, 2));
      ++i;
    } else if (size_t end = c == '[' ? skipClass(pattern, i) : std::string_view::npos; end != std::string_view::npos) {
      // A class already says which letters it takes.
      folded.append(pattern.substr(i, end - i));
      i = end - 1;
    } else if (char lower = ToLowerASCII(c); lower >= 'a' && lower <= 'z') {
      folded += '[';
      folded += static_cast<char>(lower - 'a' + 'A');
      folded += lower;
      folded += ']';
    } else {
      folded += c;
    }
  }
  return folded;
}

Result<bool> Match(std::string_view pattern, std::string_view path) {
  PLIX_TRY(compiled, Pattern::Compile(pattern));
  return compiled.Match(path);
}

Result<std::vector<std::string>> Glob(std::string_view pattern) {
  PLIX_TRY(lists, GlobAll({std::string(pattern)}, {}));
  return std::move(lists.front());
}

Result<std::vector<std::vector<std::string>>> GlobAll(const std::vector<std::string>& includes,
                                                      const std::vector<std::string>& excludes) {
  std::vector<WalkAlt> inc, exc;
  bool absolute = false, relative = false;
  for (size_t owner = 0; owner < includes.size(); ++owner) {
    if (includes[owner].empty()) continue;  // names no path
    PLIX_TRY(pattern, Pattern::Compile(includes[owner]));
    for (const Alternative& alternative : pattern.Alternatives()) {
      WalkAlt alt;
      alt.owner = owner;
      bool rooted =
          alternative.size() > 1 && alternative.front().kind == Segment::Literal && alternative.front().text.empty();
      // A walked path never has an empty segment, so repeated and trailing
      // slashes are dropped; the root is marked instead.
      for (const Segment& segment : alternative) {
        if (segment.kind != Segment::Literal || !segment.text.empty()) alt.segs.push_back(segment);
      }
      alt.absolute = rooted;
      (rooted ? absolute : relative) = true;
      inc.push_back(std::move(alt));
    }
  }
  for (const std::string& text : excludes) {
    PLIX_TRY(pattern, Pattern::Compile(text));
    for (const Alternative& alternative : pattern.Alternatives()) {
      WalkAlt alt;
      alt.segs = alternative;
      alt.acceptAllFrom = acceptAllFrom(alt.segs);
      exc.push_back(std::move(alt));
    }
  }
  Walker walker(std::move(inc), std::move(exc), includes.size());
  if (absolute) walker.Walk(true);
  if (relative) walker.Walk(false);
  return walker.Take();
}

}  // namespace plix::analysis
