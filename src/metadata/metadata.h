#pragma once

// What plix knows about its own build (version, build, project, license), as the version command shows it.

#include <string>
#include <vector>

#include "base/yaml.h"

namespace plix::metadata {

struct LicenseInfo {
  std::string Name;
  std::string SPDX;
  std::string URI;
  std::string Text;
};

struct ProjectInfo {
  std::string ID;
  std::string Company;
  std::string Product;
  std::string Name;
  std::vector<std::string> Authors;
  std::string Copyright;
  std::string RepositoryURI;
  LicenseInfo License;
};

struct BuildInfo {
  std::string Name;
  std::string BuildID;
  std::string BuildOn;
  std::string BuildFor;
  std::string BuildDateUTC;
  std::string PullRequestID;
  std::string BuildURL;
};

struct VersionInfo {
  std::string Version;
  std::string SemanticVersion;
  std::string CommitVersion;
  std::string Branch;
  std::string Runtime;
  std::string Compiler;
  std::string Platform;
};

/// What the program knows about its own build.
struct Info {
  ProjectInfo Project;
  BuildInfo Build;
  VersionInfo Version;
};

/// The build metadata, from the settings compiled into the program.
Info Get();

/// The name of the C++ standard a value of __cplusplus stands for, "C++23" and so on.
std::string LanguageStandardName(long cplusplus);

/// One line of JSON: empty texts left out except "id"; <, > and & escaped.
std::string ToJSON(const Info& info);

/// Every key, empty ones included, in field order.
YamlNode ToYAML(const Info& info);

}  // namespace plix::metadata
