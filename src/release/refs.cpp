#include "release/refs.h"

#include <fmt/format.h>
#include <strings.h>

#include <algorithm>
#include <array>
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

constexpr std::array<bool, 256> kHexDigits = [] {
  std::array<bool, 256> digits{};
  for (unsigned char c : std::string_view("0123456789abcdefABCDEF")) digits[c] = true;
  return digits;
}();

/// The object name at the front of text, when it starts with one.
std::string_view takeHex(std::string_view text) {
  if (text.size() < kHexSize) return {};
  bool valid = true;
  for (size_t i = 0; i < kHexSize; ++i) valid &= kHexDigits[static_cast<unsigned char>(text[i])];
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
  size_t peeledEnd = text.find('\n');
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

}  // namespace

git_oid TagReference::Target() const { return oidOf(TargetText); }
git_oid TagReference::Peeled() const { return oidOf(PeeledText); }

Result<TagListing> TagListing::Read(git_repository* repository) {
  TagListing listing;
  std::filesystem::path common = git_repository_commondir(repository);
  PLIX_CHECK(readLooseTags(repository, common, listing.looseTexts_, listing.loose_));
  for (const TagReference& tag : listing.loose_) listing.shadowing_.push_back(tag.Name);
  std::ranges::sort(listing.shadowing_);
  PLIX_CHECK(listing.readPacked((common / "packed-refs").string()));
  return listing;
}

Status TagListing::readPacked(const std::string& path) {
  PLIX_TRY(file, MappedFile::Open(path, true));
  packedFile_ = std::move(file);
  std::string_view whole = packedFile_.Text();
  std::string_view text = packedEntries(whole);
  // Room for as many lines as the file could hold (a line takes at least 43
  // bytes): room never written to takes no memory.
  packed_.reserve(text.size() / (kHexSize + 3) + 1);
  std::string_view name;
  std::string_view previous;
  bool ordered = true;
  TagReference tag;
  while (!text.empty()) {
    size_t at = static_cast<size_t>(text.data() - whole.data());
    // A broken file lists nothing, as in libgit2.
    if (!takePackedLine(text, name, tag)) return Fail("corrupted packed references file");
    ordered = ordered && (packedLines_ == 0 || previous < name);
    ++packedLines_;
    previous = name;
    if (!name.starts_with(kTagsFolder)) continue;
    packed_.push_back({at, static_cast<uint32_t>(name.size() - kTagsFolder.size())});
  }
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

void TagListing::ForEach(const std::function<void(const TagReference&)>& visit) const {
  for (const TagReference& tag : loose_) visit(tag);
  for (const PackedLine& line : packed_) {
    // A loose reference shadows the packed one of its name.
    if (!shadowing_.empty() && std::ranges::binary_search(shadowing_, packedName(line))) continue;
    visit(packedTag(line));
  }
}

}  // namespace plix::release
