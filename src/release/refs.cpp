#include "release/refs.h"

#include <fmt/format.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/files.h"
#include "release/git.h"

namespace plix::release {
namespace {

constexpr std::string_view kTagsFolder = "refs/tags/";
constexpr std::string_view kSymbolicPrefix = "ref: ";
constexpr std::string_view kLockSuffix = ".lock";
constexpr size_t kHexSize = GIT_OID_HEXSZ;

/// Whether the eight bytes of word are all hexadecimal digits, tested
/// together: packed-refs holds one or two object names per line.
bool allHex(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHigh = kOnes * 0x80;
  if ((word & kHigh) != 0) return false;
  // For bytes below 0x80 the sums carry into no other byte: a byte's top bit
  // tells whether it is at least low, and then whether it is above high.
  auto inRange = [](uint64_t bytes, uint64_t low, uint64_t high) {
    return (bytes + kOnes * (0x80 - low)) & ~(bytes + kOnes * (0x7f - high)) & kHigh;
  };
  uint64_t digits = inRange(word, '0', '9');
  uint64_t letters = inRange(word | (kOnes * 0x20), 'a', 'f');  // A-F folded to a-f
  return (digits | letters) == kHigh;
}

/// The object name at the front of text, when it starts with one.
[[gnu::always_inline]] inline std::string_view takeHex(std::string_view text) {
  constexpr size_t kWord = sizeof(uint64_t);
  static_assert(kHexSize % kWord == 0);
  if (text.size() < kHexSize) return {};
  bool valid = true;
  for (size_t at = 0; at < kHexSize; at += kWord) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, kWord);
    valid &= allHex(word);
  }
  return valid ? text.substr(0, kHexSize) : std::string_view();
}

git_oid oidOf(std::string_view hex) {
  git_oid oid{};
  if (!hex.empty()) (void)git_oid_fromstrn(&oid, hex.data(), hex.size());
  return oid;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// Whether the repository compares file names without case, as libgit2 then
/// orders the loose references.
bool ignoresCase(git_repository* repository) {
  git_config* handle = nullptr;
  if (git_repository_config_snapshot(&handle, repository) != 0) return false;
  std::unique_ptr<git_config, git::Deleter<git_config, git_config_free>> config(handle);
  int value = 0;
  return git_config_get_bool(&value, config.get(), "core.ignorecase") == 0 && value != 0;
}

/// The object the loose reference named name (a full name) names, in
/// hexadecimal, as libgit2 reads it: empty for a symbolic reference that leads
/// nowhere; nothing when the file is not a reference, which libgit2 passes over.
std::optional<std::string> readLoose(git_repository* repository, const std::filesystem::path& file,
                                     const std::string& name) {
  auto content = ReadFile(file.string());
  if (!content) return std::nullopt;
  std::string_view text = *content;
  if (text.starts_with(kSymbolicPrefix)) {
    // Rare: let libgit2 follow it.
    git_reference* handle = nullptr;
    if (git_reference_lookup(&handle, repository, name.c_str()) != 0) return std::nullopt;
    git::ReferencePtr reference(handle);
    git_reference* resolved = nullptr;
    if (git_reference_resolve(&resolved, reference.get()) != 0) return std::string();
    git::ReferencePtr guard(resolved);
    return git::OidText(*git_reference_target(resolved));
  }
  // Forty hexadecimal digits, then the end or a space.
  std::string_view hex = takeHex(text);
  if (hex.empty() || (text.size() > kHexSize && !isSpace(text[kHexSize]))) return std::nullopt;
  return std::string(hex);
}

/// The loose tags, by path; their texts go to texts.
Status readLooseTags(git_repository* repository, const std::filesystem::path& common, std::deque<std::string>& texts,
                     std::vector<TagReference>& tags) {
  std::error_code error;
  std::filesystem::path folder = common / "refs" / "tags";
  std::filesystem::recursive_directory_iterator it(folder, error);
  if (error) return {};  // no loose tags
  std::vector<std::string> paths;
  for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) return Fail(fmt::format("{}: {}", folder.string(), error.message()));
    if (it->is_directory(error)) continue;
    std::string name = std::string(kTagsFolder) + it->path().lexically_relative(folder).generic_string();
    if (name.ends_with(kLockSuffix)) continue;
    paths.push_back(std::move(name));
  }
  if (paths.size() > 1 && ignoresCase(repository)) {
    std::ranges::sort(paths, [](const std::string& a, const std::string& b) {
      int order = strcasecmp(a.c_str(), b.c_str());
      return order != 0 ? order < 0 : a < b;
    });
  } else {
    std::ranges::sort(paths);
  }
  for (std::string& path : paths) {
    auto target = readLoose(repository, common / path, path);
    if (!target) continue;
    TagReference tag;
    tag.Name = texts.emplace_back(path.substr(kTagsFolder.size()));
    tag.TargetText = texts.emplace_back(std::move(*target));
    tags.push_back(tag);
  }
  return {};
}

/// Reads one line of packed-refs at the front of text, with its peeled line
/// when one follows, and drops them from text; name is the full name. False
/// when the line is not as git writes it.
bool takePackedLine(std::string_view& text, std::string_view& name, TagReference& tag) {
  tag.TargetText = takeHex(text);
  if (tag.TargetText.empty() || text.size() == kHexSize || text[kHexSize] != ' ') return false;
  const char* start = text.data() + kHexSize + 1;
  const char* end = text.data() + text.size();
  const auto* lineEnd = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
  if (lineEnd == nullptr) return false;
  name = std::string_view(start, static_cast<size_t>(lineEnd - start));
  if (name.ends_with('\r')) name.remove_suffix(1);
  text = std::string_view(lineEnd + 1, static_cast<size_t>(end - lineEnd - 1));
  tag.PeeledText = {};
  if (!text.starts_with('^')) return true;
  tag.PeeledText = takeHex(text.substr(1));
  if (tag.PeeledText.empty()) return false;
  text.remove_prefix(kHexSize + 1);
  if (text.empty()) return true;
  // Anything up to the end of the line is passed over, as in libgit2.
  size_t peeledEnd = text.front() == '\n' ? 0 : text.find('\n');
  if (peeledEnd == std::string_view::npos) return false;
  text.remove_prefix(peeledEnd + 1);
  return true;
}

/// packed-refs after its header lines.
std::string_view packedEntries(std::string_view text) {
  while (text.starts_with('#')) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return text;  // the parse then fails on it
    text.remove_prefix(end + 1);
  }
  return text;
}

/// Calls line(at, tag) for each tag of packed-refs (whole) in file order,
/// at being where its line starts, while it returns true; outOfOrder() hears
/// of each line whose name is not above the one before. A broken file lists
/// nothing, as in libgit2.
template <class Line, class OutOfOrder>
Status forEachPackedTag(std::string_view whole, Line&& line, OutOfOrder&& outOfOrder) {
  std::string_view text = packedEntries(whole);
  std::string_view name;
  std::string_view previous;
  bool first = true;
  TagReference tag;
  while (!text.empty()) {
    size_t at = static_cast<size_t>(text.data() - whole.data());
    if (!takePackedLine(text, name, tag)) return Fail("corrupted packed references file");
    if (!first && !(previous < name)) outOfOrder();
    first = false;
    previous = name;
    if (!name.starts_with(kTagsFolder)) continue;
    tag.Name = name.substr(kTagsFolder.size());
    if (!line(at, tag)) break;
  }
  return {};
}

}  // namespace

git_oid TagReference::Target() const { return oidOf(TargetText); }
git_oid TagReference::Peeled() const { return oidOf(PeeledText); }

Result<TagListing> TagListing::Read(git_repository* repository) {
  TagListing listing;
  std::filesystem::path common = git_repository_commondir(repository);
  PLIX_CHECK(readLooseTags(repository, common, listing.looseTexts_, listing.loose_));
  for (const TagReference& tag : listing.loose_) listing.shadowing_.push_back(tag.Name);
  std::ranges::sort(listing.shadowing_);
  PLIX_TRY(file, MappedFile::Open((common / "packed-refs").string(), true));
  listing.packedFile_ = std::move(file);
  return listing;
}

Status TagListing::List() {
  if (listed_) return {};
  std::string_view whole = packedFile_.Text();
  packed_.clear();  // of a listing that failed before
  // Room for as many lines as the file could hold (a line takes at least 43
  // bytes): room never written to takes no memory.
  packed_.reserve(whole.size() / (kHexSize + 3) + 1);
  bool ordered = true;
  PLIX_CHECK(forEachPackedTag(
      whole,
      [&](size_t at, const TagReference& tag) {
        packed_.push_back({at, static_cast<uint32_t>(tag.Name.size())});
        return true;
      },
      [&] { ordered = false; }));
  listed_ = true;
  if (ordered) return {};
  // Written sorted by git; put in order of name whatever wrote it, the last
  // of equal names winning as in libgit2's table.
  auto byName = [this](const PackedLine& a, const PackedLine& b) { return packedName(a) < packedName(b); };
  std::ranges::stable_sort(packed_, byName);
  std::ranges::reverse(packed_);
  auto sameName = [this](const PackedLine& a, const PackedLine& b) { return packedName(a) == packedName(b); };
  packed_.erase(std::unique(packed_.begin(), packed_.end(), sameName), packed_.end());
  std::ranges::reverse(packed_);
  return {};
}

Result<bool> TagListing::Pass(const Visit& visit) const {
  for (const TagReference& tag : loose_) visit(tag);
  bool ordered = true;
  PLIX_CHECK(forEachPackedTag(
      packedFile_.Text(),
      [&](size_t, const TagReference& tag) {
        if (ordered && !shadowed(tag.Name)) visit(tag);
        return ordered;
      },
      [&] { ordered = false; }));
  return ordered;
}

std::string_view TagListing::packedName(const PackedLine& line) const {
  return packedFile_.Text().substr(line.At + kHexSize + 1 + kTagsFolder.size(), line.NameSize);
}

TagReference TagListing::packedTag(const PackedLine& line) const {
  std::string_view text = packedFile_.Text();
  TagReference tag;
  tag.TargetText = text.substr(line.At, kHexSize);
  tag.Name = packedName(line);
  // The line ends after the name (and a carriage return); a peeled line may follow.
  size_t end = text.find('\n', line.At + kHexSize + 1 + kTagsFolder.size() + line.NameSize);
  if (end != std::string_view::npos && text.substr(end + 1).starts_with('^')) {
    tag.PeeledText = text.substr(end + 2, kHexSize);
  }
  return tag;
}

void TagListing::ForEach(const Visit& visit) const {
  for (const TagReference& tag : loose_) visit(tag);
  for (const PackedLine& line : packed_) {
    // A loose reference shadows the packed one of its name.
    if (!shadowed(packedName(line))) visit(packedTag(line));
  }
}

}  // namespace plix::release
