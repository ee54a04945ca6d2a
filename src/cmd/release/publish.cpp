// "release publish": the code host's release for a version tag, with the
// tag's changelog section as its notes. libcurl comes with the publishing
// module, loaded only here.
#include <fmt/format.h>

#include <charconv>

#include "base/process.h"
#include "base/text.h"
#include "cmd/release/release.h"
#include "cmd/release/repository.h"
#include "conventions/semver.h"
#include "publish/module.h"

namespace plix::cmd::release {
namespace {

/// The version a tag of prefix names, if it names one.
std::optional<conventions::Version> tagVersion(const std::string& tag, const std::string& prefix) {
  if (!tag.starts_with(prefix)) return std::nullopt;
  // Only the part behind the prefix is parsed: with "api/", the tag "api/v1.2.0" leaves "v1.2.0".
  // An empty prefix leaves the whole tag.
  auto version = conventions::ParseTolerant(std::string_view(tag).substr(prefix.size()));
  if (!version) return std::nullopt;
  return *version;
}

/// The greatest version tag on HEAD.
Result<std::string> headTag(const IOStreams& streams, const std::string& repository, const std::string& prefix) {
  PLIX_TRY(listed, GitOutput(streams, repository, {"tag", "--points-at", "HEAD"}));
  std::string best;
  std::optional<conventions::Version> bestVersion;
  for (const std::string& line : Split(listed, "\n")) {
    auto version = tagVersion(line, prefix);
    // Tags that name no version under the prefix are passed over. The comparison is by version and
    // not by text, so with v1.9.0 and v1.10.0 on HEAD the second wins. It is strict, so of two
    // equal versions the one listed first stays.
    if (version && (!bestVersion || version->GT(*bestVersion))) {
      best = line;
      bestVersion = version;
    }
  }
  if (best.empty()) {
    return Fail(
        "HEAD carries no version tag; tag it first (plix release tag or plix release bump) or name the release "
        "with --tag");
  }
  return best;
}

/// The changelog section of tag without its heading: the release's notes.
std::string notesOf(const std::string& section) {
  std::string_view text = section;
  if (text.starts_with("#")) {
    // Only the first line goes, and only when it is a heading: "## v1.2.0\n\n- fix" becomes "-
    // fix" once the blank lines are skipped too. A heading with no line after it leaves empty
    // notes.
    size_t end = text.find('\n');
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  while (text.starts_with("\n") || text.starts_with("\r\n")) text.remove_prefix(text.starts_with("\n") ? 1 : 2);
  return std::string(text);
}

/// "90s", "2m", "1h" or a number of seconds.
Result<std::chrono::seconds> parseTimeout(const std::string& text) {
  std::string_view digits = text;
  long unit = 1;
  if (digits.ends_with('s')) {
    digits.remove_suffix(1);
  } else if (digits.ends_with('m')) {
    digits.remove_suffix(1);
    unit = 60;
  } else if (digits.ends_with('h')) {
    digits.remove_suffix(1);
    unit = 3600;
  }
  long value = 0;
  // The number must reach to the end of what the suffix left, so "1h30m" is refused: parsing
  // "1h30" stops at the h.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The limit is one day in the unit given: 86400 for seconds, 1440 for minutes, 24 for hours.
  // Dividing the limit, instead of multiplying the value first, keeps a huge number from
  // overflowing.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value <= 0 ||
      value > 24 * 3600 / unit) {
    return Fail(fmt::format("invalid timeout {}: give a duration such as 90s or 2m", Quote(text)));
  }
  return std::chrono::seconds(value * unit);
}

/// Fails unless remote has tag, and as the same object as here.
Status checkTagOnRemote(const IOStreams& streams, const std::string& repository, const std::string& remote,
                        const std::string& tag) {
  // The full ref name keeps a branch of the same name from being taken for the tag.
  std::string ref = "refs/tags/" + tag;
  PLIX_TRY(local, GitOutput(streams, repository, {"rev-parse", "--verify", "--quiet", ref}));
  auto listed = GitOutput(streams, repository, {"ls-remote", "--tags", "--", remote, ref});
  if (!listed) return Fail(listed.error().Wrap(fmt::format("reading the tags of the remote {}", remote)));
  std::string there;
  for (const std::string& line : Split(*listed, "\n")) {
    // A line is an object id, a tab and the ref. Matching from the tab on accepts this ref alone,
    // not a longer name with the same ending or a peeled "^{}" entry.
    if (line.ends_with("\t" + ref)) there = line.substr(0, line.find('\t'));
  }
  if (there.empty()) {
    return Fail(
        fmt::format("the tag {} is not on the remote {}; push it first (git push {} {}) or release with "
                    "plix release bump --push --publish",
                    tag, remote, remote, ref));
  }
  // For an annotated tag both sides give the id of the tag object, not of the commit. A tag made
  // anew on the same commit therefore still counts as different. The local id is trimmed because
  // git ends it with a newline.
  if (there != TrimSpace(local)) {
    return Fail(
        fmt::format("the tag {} on the remote {} is not the local one; publish the tag the remote has", tag, remote));
  }
  return {};
}

}  // namespace

// Only standard output is captured; git's messages still reach the caller's error stream. The text
// comes back untrimmed, and when git fails its output is dropped and the error returned.
Result<std::string> GitOutput(const IOStreams& streams, const std::string& dir, const std::vector<std::string>& args) {
  auto out = std::make_shared<StringOutStream>();
  IOStreams captured{.In = streams.In, .Out = out, .ErrOut = streams.ErrOut};
  PLIX_CHECK(RunExecCommand(captured, "git", dir, args));
  return out->Text();
}

// The options are checked before the repository is opened, and the changelog is written before the
// publishing module is loaded. A bad timeout or an unknown tag thus fails before the remote is
// asked for anything.
Status PublishOptions::Execute() const {
  PLIX_TRY(selection, publishSelection(*this));
  PLIX_TRY(timeout, parseTimeout(Timeout));
  PLIX_TRY(open, openRepository(*Modules, RepositoryPath, selection));

  std::string tag = Tag;
  if (tag.empty()) {
    PLIX_TRY(found, headTag(Streams, RepositoryPath, TagPrefix));
    tag = found;
  } else {
    // A tag that is named need only exist; it may lie outside the prefix or be no version at all.
    PLIX_TRY(exists, open.Repo->HasTag(tag));
    if (!exists) return Fail(fmt::format("no tag {} in the repository", Quote(tag)));
  }

  std::string links = CommitURL;
  if (CommitURLFromOrigin) {
    auto derived = open.Repo->RemoteCommitURL("origin");
    if (!derived) return Fail(derived.error().Wrap("commit-url: auto"));
    links = *derived;
  }
  StringOutStream section;
  // The notes are text whatever --format says; that choice goes to the module with the request.
  PLIX_CHECK(open.Repo->WriteChangelog(section, {.Tag = tag, .CommitURL = links, .Format = "text"}));
  // Empty when --tag names no version under the prefix; the release then does not count as a
  // pre-release. With v2.0.0-rc.1 the Pre part is filled and it does.
  auto version = tagVersion(tag, TagPrefix);

  PLIX_TRY(module, Modules->Module<publish::Module>(publish::kModuleName, publish::kModuleEntry));
  PLIX_TRY(url, GitOutput(Streams, RepositoryPath, {"remote", "get-url", "--", Remote}));
  publish::Settings settings;
  if (Settings) settings = {.Host = Settings->Host, .API = Settings->API, .Project = Settings->Project};
  auto target = module->ResolveTarget(TrimSpace(url), settings);
  if (!target) return Fail(target.error().Wrap("remote " + Remote));
  // This runs for a dry run as well, so a tag that was not pushed is reported there too.
  PLIX_CHECK(checkTagOnRemote(Streams, RepositoryPath, Remote, tag));

  publish::Request request{
      .Where = *target,
      .What = {.Tag = tag,
               .Title = Title.empty() ? tag : Title,
               .Notes = notesOf(section.Text()),
               .Prerelease = version && !version->Pre.empty(),
               .Draft = Draft},
      .Force = Force,
      .DryRun = DryRun,
      .Format = Format,
      .Timeout = timeout,
  };
  return module->Publish(request, *Streams.Out);
}

// Title, Draft, Force and DryRun are not copied and keep the defaults of PublishOptions. The Force
// of a bump is about the version files and must not turn into leave to update a release plix did
// not publish.
PublishOptions PublishOptionsAfterBump(const BumpOptions& bump, const std::string& tag) {
  PublishOptions options;
  options.RepositoryPath = bump.RepositoryPath;
  options.TagPrefix = bump.TagPrefix;
  options.Paths = bump.Paths;
  options.History = bump.History;
  options.Conventions = bump.Conventions;
  options.CommitURL = bump.CommitURL;
  options.CommitURLFromOrigin = bump.CommitURLFromOrigin;
  options.Settings = bump.PublishSettings;
  options.Remote = bump.Remote;
  // With the tag named, Execute does not search HEAD for one.
  options.Tag = tag;
  options.Streams = bump.Streams;
  options.Modules = bump.Modules;
  return options;
}

}  // namespace plix::cmd::release
