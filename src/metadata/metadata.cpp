/*
 * Collects what the program knows about its own build and renders it as JSON or YAML. Get copies
 * the compiled-in settings and adds the runtime, compiler and platform, which the preprocessor
 * settles while this file is compiled. ToJSON and ToYAML each take a finished Info and build their
 * tree from it without changing it. The two use different key names and treat empty values
 * differently, so a new field has to be added to both by hand.
 */
#include "metadata/metadata.h"

#include "base/json.h"
#include "metadata/build_settings.h"

// Two steps are needed because # does not expand its argument: the outer macro expands it first,
// so that PLIX_STRINGIFY(__GLIBCXX__) gives the number and not the text "__GLIBCXX__".
#define PLIX_STRINGIFY_(x) #x
#define PLIX_STRINGIFY(x) PLIX_STRINGIFY_(x)

namespace plix::metadata {
namespace {

// Gives the language standard and, when it is one of the two known ones, the standard library with
// its version number. Those library macros exist only after a standard header has been included,
// which the includes above see to.
std::string runtime() {
  std::string standard = LanguageStandardName(__cplusplus);
#if defined(__GLIBCXX__)
  return standard + " libstdc++ " + PLIX_STRINGIFY(__GLIBCXX__);
#elif defined(_LIBCPP_VERSION)
  return standard + " libc++ " + PLIX_STRINGIFY(_LIBCPP_VERSION);
#else
  return standard;
#endif
}

// Clang defines __GNUC__ as well, so it has to be tested first or it would be reported as gcc.
// Both version macros are string literals and join the text before them at compile time.
std::string compiler() {
#if defined(__clang__)
  return "clang " __clang_version__;
#elif defined(__GNUC__)
  return "gcc " __VERSION__;
#else
  return "c++";
#endif
}

// Joins system and processor as in "linux/amd64" or "darwin/arm64"; a part that is not recognized
// becomes "unknown", so the slash is there in every case.
std::string platform() {
#if defined(__APPLE__)
  std::string os = "darwin";
#elif defined(__linux__)
  std::string os = "linux";
#else
  std::string os = "unknown";
#endif
#if defined(__x86_64__)
  return os + "/amd64";
#elif defined(__aarch64__)
  return os + "/arm64";
#else
  return os + "/unknown";
#endif
}

using ordered_json = nlohmann::ordered_json;

// Leaves the key out altogether when value is empty, instead of writing an empty string.
void putText(ordered_json& object, const char* key, const std::string& value) {
  if (!value.empty()) object[key] = value;
}

}  // namespace

std::string LanguageStandardName(long cplusplus) {
  // Compilers that implement a standard before it is published report a value
  // between the previous standard's and the next one's (g++ 12 -std=c++2b
  // gives 202100), so each standard covers the range above its predecessor.
  struct Standard {
    // The value of the standard before this one, itself excluded: 202002 is still C++20, 202003
    // would already be C++23.
    long after;
    const char* name;
  };
  // Must stay sorted from newest to oldest, as the first bound that the value exceeds decides.
  // 202302 does not exceed the first bound but does exceed 202002, which gives C++23; 199711
  // exceeds none and falls through to C++98.
  static constexpr Standard kStandards[] = {{202302L, "C++26"}, {202002L, "C++23"}, {201703L, "C++20"},
                                            {201402L, "C++17"}, {201103L, "C++14"}, {199711L, "C++11"}};
  for (const Standard& standard : kStandards)
    if (cplusplus > standard.after) return standard.name;
  return "C++98";
}

// Project.ID, Project.Authors and License.Text are not set here and stay empty.
Info Get() {
  Info info;
  info.Project.Company = PLIX_SETTING_COMPANY;
  info.Project.Product = PLIX_SETTING_PRODUCT;
  info.Project.Name = PLIX_SETTING_PROJECT_NAME;
  info.Project.Copyright = PLIX_SETTING_COPYRIGHT;
  info.Project.RepositoryURI = PLIX_SETTING_REPOSITORY_URI;
  info.Project.License.Name = PLIX_SETTING_LICENSE_NAME;
  info.Project.License.SPDX = PLIX_SETTING_LICENSE_SPDX;
  info.Project.License.URI = PLIX_SETTING_LICENSE_URI;
  info.Build.Name = PLIX_SETTING_BUILD_NAME;
  info.Build.BuildID = PLIX_SETTING_BUILD_ID;
  info.Build.BuildOn = PLIX_SETTING_BUILD_ON;
  info.Build.BuildFor = PLIX_SETTING_BUILD_FOR;
  info.Build.BuildDateUTC = PLIX_SETTING_BUILD_DATE_UTC;
  info.Build.PullRequestID = PLIX_SETTING_PULL_REQUEST_ID;
  info.Build.BuildURL = PLIX_SETTING_BUILD_URL;
  info.Version.Version = PLIX_SETTING_VERSION;
  info.Version.SemanticVersion = PLIX_SETTING_SEMANTIC_VERSION;
  info.Version.CommitVersion = PLIX_SETTING_COMMIT;
  info.Version.Branch = PLIX_SETTING_BRANCH;
  info.Version.Runtime = runtime();
  info.Version.Compiler = compiler();
  info.Version.Platform = platform();
  return info;
}

std::string ToJSON(const Info& info) {
  // An ordered_json keeps its keys in the order of insertion, so the order of the statements below
  // is the order of the output.
  ordered_json project;
  // Assigned directly and not through putText, so the key is there even when the ID is empty.
  project["id"] = info.Project.ID;
  putText(project, "company", info.Project.Company);
  putText(project, "product", info.Project.Product);
  putText(project, "name", info.Project.Name);
  if (!info.Project.Authors.empty()) project["authors"] = info.Project.Authors;
  putText(project, "copyright", info.Project.Copyright);
  putText(project, "repository", info.Project.RepositoryURI);
  // A default-constructed value is null; starting from an object makes a license without any text
  // print as {}.
  ordered_json license = ordered_json::object();
  putText(license, "name", info.Project.License.Name);
  putText(license, "spdx", info.Project.License.SPDX);
  putText(license, "uri", info.Project.License.URI);
  putText(license, "text", info.Project.License.Text);
  project["license"] = license;

  ordered_json build = ordered_json::object();
  putText(build, "name", info.Build.Name);
  putText(build, "buildId", info.Build.BuildID);
  putText(build, "buildOn", info.Build.BuildOn);
  putText(build, "buildFor", info.Build.BuildFor);
  putText(build, "buildDateUtc", info.Build.BuildDateUTC);
  putText(build, "pullRequestId", info.Build.PullRequestID);
  putText(build, "buildUrl", info.Build.BuildURL);

  ordered_json version = ordered_json::object();
  putText(version, "ver", info.Version.Version);
  putText(version, "semver", info.Version.SemanticVersion);
  putText(version, "commit", info.Version.CommitVersion);
  putText(version, "branch", info.Version.Branch);
  putText(version, "runtime", info.Version.Runtime);
  putText(version, "compiler", info.Version.Compiler);
  putText(version, "platform", info.Version.Platform);

  ordered_json root;
  root["project"] = project;
  root["build"] = build;
  root["version"] = version;
  return DumpJSON(root);
}

// The keys are the field names in lower case, such as "semanticversion" where ToJSON writes
// "semver".
YamlNode ToYAML(const Info& info) {
  auto text = [](const std::string& value) { return YamlNode::Text(value); };
  // Starts as a sequence so that a project without authors still shows an empty list.
  YamlNode authors = YamlNode::Sequence();
  for (const auto& author : info.Project.Authors) authors.Items.push_back(text(author));
  YamlNode license = YamlNode::Map();
  license.Add("name", text(info.Project.License.Name))
      .Add("spdx", text(info.Project.License.SPDX))
      .Add("uri", text(info.Project.License.URI))
      .Add("text", text(info.Project.License.Text));
  YamlNode project = YamlNode::Map();
  project.Add("id", text(info.Project.ID))
      .Add("company", text(info.Project.Company))
      .Add("product", text(info.Project.Product))
      .Add("name", text(info.Project.Name))
      .Add("authors", authors)
      .Add("copyright", text(info.Project.Copyright))
      .Add("repositoryuri", text(info.Project.RepositoryURI))
      .Add("license", license);
  YamlNode build = YamlNode::Map();
  build.Add("name", text(info.Build.Name))
      .Add("buildid", text(info.Build.BuildID))
      .Add("buildon", text(info.Build.BuildOn))
      .Add("buildfor", text(info.Build.BuildFor))
      .Add("builddateutc", text(info.Build.BuildDateUTC))
      .Add("pullrequestid", text(info.Build.PullRequestID))
      .Add("buildurl", text(info.Build.BuildURL));
  YamlNode version = YamlNode::Map();
  version.Add("version", text(info.Version.Version))
      .Add("semanticversion", text(info.Version.SemanticVersion))
      .Add("commitversion", text(info.Version.CommitVersion))
      .Add("branch", text(info.Version.Branch))
      .Add("runtime", text(info.Version.Runtime))
      .Add("compiler", text(info.Version.Compiler))
      .Add("platform", text(info.Version.Platform));
  YamlNode root = YamlNode::Map();
  root.Add("project", project).Add("build", build).Add("version", version);
  return root;
}

}  // namespace plix::metadata
