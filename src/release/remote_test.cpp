#include "release/remote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plix::release {
namespace {

TEST(CommitURLForRemoteTest, ForgesInEveryRemoteForm) {
  struct Case {
    std::string url, prefix;
  };
  const std::vector<Case> cases = {
      {"https://github.com/OWNER/REPO.git", "https://github.com/OWNER/REPO/commit/"},
      {"https://github.com/OWNER/REPO", "https://github.com/OWNER/REPO/commit/"},
      {"https://x-access-token:s3cret@github.com/o/r.git/", "https://github.com/o/r/commit/"},
      {"git@github.com:o/r.git", "https://github.com/o/r/commit/"},
      {"ssh://git@github.com/o/r.git", "https://github.com/o/r/commit/"},
      {"ssh://git@github.com:22/o/r", "https://github.com/o/r/commit/"},
      {"git://github.com/o/r.git", "https://github.com/o/r/commit/"},
      {"  https://GitHub.com/o/r.git\n", "https://github.com/o/r/commit/"},
      {"https://github.example.com/o/r.git", "https://github.example.com/o/r/commit/"},
      {"https://gitlab.example.com/group/sub/r.git", "https://gitlab.example.com/group/sub/r/-/commit/"},
      {"https://oauth2:glpat-x@gitlab.com/g/r.git", "https://gitlab.com/g/r/-/commit/"},
      {"git@gitlab.com:group/sub/r.git", "https://gitlab.com/group/sub/r/-/commit/"},
      {"http://gitlab.local:8080/g/r.git", "http://gitlab.local:8080/g/r/-/commit/"},
      {"ssh://git@gitlab.local:2222/g/r.git", "https://gitlab.local/g/r/-/commit/"},
      {"https://user@bitbucket.org/team/r.git", "https://bitbucket.org/team/r/commits/"},
      {"git@bitbucket.org:team/r.git", "https://bitbucket.org/team/r/commits/"},
      {"https://bitbucket.example.com/scm/PROJ/r.git", "https://bitbucket.example.com/projects/PROJ/repos/r/commits/"},
      {"ssh://git@bitbucket.example.com:7999/PROJ/r.git",
       "https://bitbucket.example.com/projects/PROJ/repos/r/commits/"},
      {"https://org@dev.azure.com/org/Project%20X/_git/r", "https://dev.azure.com/org/Project%20X/_git/r/commit/"},
      {"git@ssh.dev.azure.com:v3/org/proj/r", "https://dev.azure.com/org/proj/_git/r/commit/"},
      {"https://org.visualstudio.com/proj/_git/r", "https://org.visualstudio.com/proj/_git/r/commit/"},
      {"https://org.visualstudio.com/DefaultCollection/proj/_git/r",
       "https://org.visualstudio.com/DefaultCollection/proj/_git/r/commit/"},
      {"org@vs-ssh.visualstudio.com:v3/Org/proj/r", "https://org.visualstudio.com/proj/_git/r/commit/"},
  };
  for (const auto& c : cases) {
    auto prefix = commitURLForRemote(c.url);
    ASSERT_TRUE(prefix) << c.url << ": " << prefix.error().Text();
    EXPECT_EQ(*prefix, c.prefix) << c.url;
  }
}

TEST(CommitURLForRemoteTest, OtherURLsAreNamedWithoutCredentials) {
  struct Case {
    std::string url, shown;
  };
  const std::vector<Case> cases = {
      {"/srv/git/r.git", "/srv/git/r.git"},
      {"file:///srv/git/r.git", "file:///srv/git/r.git"},
      {"../r", "../r"},
      {"https://git.example.com/o/r.git", "https://git.example.com/o/r.git"},
      {"https://ci:token@git.example.com/o/r.git", "https://git.example.com/o/r.git"},
      {"https://github.com/o", "https://github.com/o"},
      {"https://github.com/o/r/extra", "https://github.com/o/r/extra"},
      {"https://dev.azure.com/org/proj/r", "https://dev.azure.com/org/proj/r"},
      {"git@ssh.dev.azure.com:v2/org/proj/r", "git@ssh.dev.azure.com:v2/org/proj/r"},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto prefix = commitURLForRemote(c.url);
    ASSERT_FALSE(prefix) << c.url << " gave " << *prefix;
    EXPECT_EQ(prefix.error().Text(), "the remote URL \"" + c.shown +
                                         "\" is not one of a repository on GitHub, GitLab, Bitbucket or Azure DevOps");
  }
}

}  // namespace
}  // namespace plix::release
