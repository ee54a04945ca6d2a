#include "release/tags.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace plix::release {

using conventions::Version;

namespace {

/// The three numbers of a version of the plainest form ("v1.2.3", "1.2.3":
/// no leading zeros, nothing after the patch number); nothing for any other
/// form. The full parser gives the same version for these.
using PlainNumbers = std::array<uint64_t, 3>;
std::optional<PlainNumbers> plainNumbers(std::string_view text) {
  // Tens of thousands of tags are read for one release: a plain loop.
  const char* at = text.data();
  const char* end = at + text.size();
  if (at != end && *at == 'v') ++at;
  PlainNumbers numbers{};
  for (size_t part = 0; part < numbers.size(); ++part) {
    if (part > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    const char* start = at;
    uint64_t value = 0;
    for (; at != end && static_cast<unsigned char>(*at - '0') < 10; ++at) {
      value = value * 10 + static_cast<uint64_t>(*at - '0');
    }
    // At most 18 digits, so no overflow counts.
    size_t digits = static_cast<size_t>(at - start);
    if (digits == 0 || digits > 18 || (digits > 1 && *start == '0')) return std::nullopt;
    numbers[part] = value;
  }
  if (at != end) return std::nullopt;
  return numbers;
}

Version versionFrom(const PlainNumbers& numbers) {
  Version version;
  version.Major = numbers[0];
  version.Minor = numbers[1];
  version.Patch = numbers[2];
  return version;
}

/// The version a tag's name gives after the prefix, when it is one.
std::optional<Version> versionOf(std::string_view text) {
  if (auto plain = plainNumbers(text)) return versionFrom(*plain);
  auto parsed = conventions::ParseTolerant(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

TagEntry entryOf(const TagReference& reference, std::optional<Version> version, size_t listing) {
  TagEntry tag;
  tag.Name = reference.Name;
  tag.Target = reference.Target();
  tag.Peeled = reference.Peeled();
  tag.Version = std::move(version);
  tag.Listing = listing;
  return tag;
}

}  // namespace

Status TagIndex::readListing() {
  if (listing_) return {};
  PLIX_TRY(listing, TagListing::Read(reader_->Handle()));
  listing_ = std::move(listing);
  return {};
}

Status TagIndex::Load() {
  if (loaded_) return {};
  PLIX_CHECK(readListing());
  PLIX_CHECK(listing_->List());
  tags_.reserve(listing_->Bound());
  listing_->ForEach([this](const TagReference& reference) {
    // Tags that are not versions (latest, release-5), or not of the selected
    // prefix, are never a previous release.
    std::optional<Version> version;
    if (reference.Name.starts_with(prefix_)) version = versionOf(reference.Name.substr(prefix_.size()));
    tags_.push_back(entryOf(reference, std::move(version), tags_.size()));
  });
  loaded_ = true;
  return {};
}

Result<TagEntry*> TagIndex::Greatest() {
  if (!loaded_) {
    PLIX_CHECK(readListing());
    std::optional<TagReference> best;
    Version bestVersion;
    size_t bestListing = 0;
    size_t listing = 0;
    PLIX_TRY(ordered, listing_->Pass([&](const TagReference& reference) {
      size_t place = listing++;
      if (!reference.Name.starts_with(prefix_)) return;
      std::string_view text = reference.Name.substr(prefix_.size());
      // Listing order: among equal versions the first stays. Most tags are
      // plain versions, compared without building one.
      bool greater = false;
      if (auto plain = plainNumbers(text)) {
        PlainNumbers current{bestVersion.Major, bestVersion.Minor, bestVersion.Patch};
        greater = !best || (bestVersion.Pre.empty() ? *plain > current : !(*plain < current));
        if (greater) bestVersion = versionFrom(*plain);
      } else if (auto version = conventions::ParseTolerant(text)) {
        greater = !best || version->GT(bestVersion);
        if (greater) bestVersion = std::move(*version);
      }
      if (!greater) return;
      best = reference;
      bestListing = place;
    }));
    // Otherwise (packed-refs out of order, no version above 0.0.0, or the
    // greatest ends at no commit) the full rule decides.
    if (ordered && best && bestVersion.Compare(Version{}) > 0) {
      greatest_ = entryOf(*best, std::move(bestVersion), bestListing);
      if (Commit(*greatest_)) return &*greatest_;
    }
  }
  PLIX_CHECK(Load());
  return Previous(Version{});
}

const std::vector<size_t>& TagIndex::byName() {
  if (sortedByName_) return byName_;
  byName_.resize(tags_.size());
  for (size_t i = 0; i < tags_.size(); ++i) byName_[i] = i;
  std::stable_sort(byName_.begin(), byName_.end(),
                   [this](size_t a, size_t b) { return tags_[a].Name < tags_[b].Name; });
  sortedByName_ = true;
  return byName_;
}

const std::vector<size_t>& TagIndex::byVersion() {
  if (sortedByVersion_) return byVersion_;
  for (size_t i = 0; i < tags_.size(); ++i) {
    if (!tags_[i].Version) continue;
    byVersion_.push_back(i);
    if (tags_[i].Version->Compare(Version{}) <= 0) atMostZero_.push_back(i);
  }
  std::stable_sort(byVersion_.begin(), byVersion_.end(),
                   [this](size_t a, size_t b) { return tags_[a].Version->LT(*tags_[b].Version); });
  sortedByVersion_ = true;
  return byVersion_;
}

TagEntry* TagIndex::Find(const std::string& name) {
  const std::vector<size_t>& names = byName();
  auto found = std::lower_bound(names.begin(), names.end(), name,
                                [this](size_t index, std::string_view bound) { return tags_[index].Name < bound; });
  return found == names.end() || tags_[*found].Name != name ? nullptr : &tags_[*found];
}

std::optional<git_oid> TagIndex::Commit(TagEntry& tag) {
  if (tag.Commit) return *tag.Commit;
  // A commit already read is a lightweight tag's; otherwise the one read of
  // each object tells an annotated tag from a commit and, for a commit, fills
  // the cache. Tags of tags are followed down to what the last one names.
  constexpr int kMaxChain = 64;
  // What packed-refs says an annotated tag ends at saves reading the tag.
  git_oid current = git::OidIsZero(tag.Peeled) ? tag.Target : tag.Peeled;
  tag.Commit = current;
  for (int depth = 0; depth < kMaxChain; ++depth) {
    if (commits_->Find(current) != nullptr) break;
    // An object that cannot be read (beyond a shallow history) is taken for a
    // commit: the walk reports it when it gets there.
    git::OdbObjectPtr object = reader_->TryRead(current);
    if (!object) break;
    std::string_view data(static_cast<const char*>(git_odb_object_data(object.get())),
                          git_odb_object_size(object.get()));
    git_object_t type = git_odb_object_type(object.get());
    if (type == GIT_OBJECT_COMMIT) {
      (void)commits_->Add(current, object.get());
      break;
    }
    git_oid target{};
    if (type != GIT_OBJECT_TAG || !data.starts_with("object ") || data.size() < 7 + GIT_OID_HEXSZ ||
        git_oid_fromstrn(&target, data.data() + 7, GIT_OID_HEXSZ) != 0) {
      tag.Commit = std::optional<git_oid>();  // a tree, a blob, or a broken tag
      return std::nullopt;
    }
    current = target;
    tag.Commit = current;
  }
  return *tag.Commit;
}

TagEntry* TagIndex::Previous(const Version& version) {
  const std::vector<size_t>& ordered = byVersion();
  auto versionOf = [this](size_t index) -> const Version& { return *tags_[index].Version; };
  // Candidates are the tags below version, or all of them for the zero version.
  auto end = ordered.end();
  if (!version.Empty()) {
    end = std::lower_bound(ordered.begin(), end, version,
                           [&](size_t index, const Version& bound) { return versionOf(index).LT(bound); });
  }
  // Tags that do not end at a commit are no release; below them, the next greatest counts.
  while (end != ordered.begin()) {
    const Version& greatest = versionOf(*(end - 1));
    if (greatest.Empty()) break;
    // A scan keeps the first tag it meets of the greatest version: once that is
    // the best, only a greater one could replace it.
    auto first = std::lower_bound(ordered.begin(), end, greatest,
                                  [&](size_t index, const Version& bound) { return versionOf(index).LT(bound); });
    for (auto it = first; it != end; ++it) {
      if (Commit(tags_[*it])) return &tags_[*it];
    }
    end = first;
  }
  if (end == ordered.begin()) return nullptr;
  // All candidates are 0.0.0 or below it. A best of 0.0.0 counts as no best,
  // so any candidate after it takes its place: follow the scan itself.
  TagEntry* best = nullptr;
  Version bestVersion;
  for (size_t index : atMostZero_) {
    const Version& candidate = versionOf(index);
    if (!version.Empty() && !candidate.LT(version)) continue;
    if (!Commit(tags_[index])) continue;
    if (bestVersion.Empty() || candidate.GT(bestVersion)) {
      best = &tags_[index];
      bestVersion = candidate;
    }
  }
  return best;
}

}  // namespace plix::release
