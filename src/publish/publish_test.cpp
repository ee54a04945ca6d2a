#include "publish/publish.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/env.h"

namespace plix::publish {
namespace {

using ::testing::HasSubstr;

TEST(ResolveTarget, FromTheRemoteInEveryFormAndFromTheSettings) {
  struct Case {
    const char* remote;
    Settings settings;
    HostKind kind;
    const char* api;
    const char* project;
  } cases[] = {
      {"https://github.com/acme/app.git", {}, HostKind::GitHub, "https://api.github.com", "acme/app"},
      {"git@github.com:acme/app.git", {}, HostKind::GitHub, "https://api.github.com", "acme/app"},
      {"https://x-access-token:secret@github.com/acme/app", {}, HostKind::GitHub, "https://api.github.com", "acme/app"},
      {"ssh://git@github.example.com:2222/acme/app",
       {},
       HostKind::GitHub,
       "https://github.example.com/api/v3",
       "acme/app"},
      {"https://gitlab.com/group/sub/app.git", {}, HostKind::GitLab, "https://gitlab.com/api/v4", "group/sub/app"},
      {"https://gitlab-ci-token:xyz@gitlab.example.com:8443/group/app.git",
       {},
       HostKind::GitLab,
       "https://gitlab.example.com:8443/api/v4",
       "group/app"},
      {"git@codeberg.org:me/app.git", {}, HostKind::Gitea, "https://codeberg.org/api/v1", "me/app"},
      // A server whose name says nothing: the settings name the host; the API follows the remote's server.
      {"https://git.example.com/me/app.git",
       {.Host = "gitea"},
       HostKind::Gitea,
       "https://git.example.com/api/v1",
       "me/app"},
      // Gitea under a sub-path, a local remote: the settings say everything.
      {"/srv/git/app.git",
       {.Host = "gitea", .API = "https://example.com/git/api/v1/", .Project = "me/app"},
       HostKind::Gitea,
       "https://example.com/git/api/v1",
       "me/app"},
      {"git@gitlab.example.com:a/b.git",
       {.Project = "other/group/c"},
       HostKind::GitLab,
       "https://gitlab.example.com/api/v4",
       "other/group/c"},
  };
  for (const Case& c : cases) {
    auto target = ResolveTarget(c.remote, c.settings);
    ASSERT_TRUE(target) << c.remote << ": " << target.error().Text();
    EXPECT_EQ(target->Kind, c.kind) << c.remote;
    EXPECT_EQ(target->API, c.api) << c.remote;
    EXPECT_EQ(target->Project, c.project) << c.remote;
  }
}

TEST(ResolveTarget, SaysWhyThereIsNoRelease) {
  struct Case {
    const char* remote;
    Settings settings;
    const char* says;
  } cases[] = {
      {"https://dev.azure.com/org/proj/_git/app", {}, "Azure DevOps has no release object"},
      {"git@bitbucket.org:team/app.git", {}, "Bitbucket has no release object"},
      {"https://user:hunter22@git.example.com/me/app.git",
       {},
       "the remote URL \"https://git.example.com/me/app.git\" is not one of a repository on GitHub, GitLab or Gitea"},
      {"/srv/git/app.git", {.Host = "gitlab"}, "give the API address in .plix.yaml"},
      {"https://github.com/acme/app/extra", {}, "the project \"acme/app/extra\" is not one of GitHub"},
      {"https://github.com/acme/app", {.Host = "forgejo"}, "unknown host \"forgejo\""},
  };
  for (const Case& c : cases) {
    auto target = ResolveTarget(c.remote, c.settings);
    ASSERT_FALSE(target) << c.remote;
    EXPECT_THAT(target.error().Text(), HasSubstr(c.says));
    EXPECT_THAT(target.error().Text(), ::testing::Not(HasSubstr("hunter22")));
  }
}

TEST(TokenFor, TheHostsOwnVariablesAndHeaders) {
  test::ScopedEnv env({{"GH_TOKEN", std::nullopt},
                       {"GITHUB_TOKEN", "gh-2"},
                       {"GITLAB_TOKEN", std::nullopt},
                       {"CI_JOB_TOKEN", "job-1"},
                       {"GITLAB_CI", std::nullopt},
                       {"GITEA_TOKEN", std::nullopt}});
  auto github = TokenFor(HostKind::GitHub);
  ASSERT_TRUE(github);
  EXPECT_EQ(github->Header + github->Value, "Authorization: Bearer gh-2");
  EXPECT_EQ(github->Variable, "GITHUB_TOKEN");
  {
    test::ScopedEnv first("GH_TOKEN", "gh-1");
    EXPECT_EQ(TokenFor(HostKind::GitHub)->Value, "gh-1");
  }
  // A job token counts only inside GitLab CI.
  auto gitlab = TokenFor(HostKind::GitLab);
  ASSERT_FALSE(gitlab);
  EXPECT_EQ(gitlab.error().Text(),
            "no token to publish on GitLab: set GITLAB_TOKEN (or CI_JOB_TOKEN inside GitLab CI) in the environment");
  {
    test::ScopedEnv ci("GITLAB_CI", "true");
    EXPECT_EQ(TokenFor(HostKind::GitLab)->Header, "JOB-TOKEN: ");
    test::ScopedEnv personal("GITLAB_TOKEN", "glpat-1");
    EXPECT_EQ(TokenFor(HostKind::GitLab)->Header + TokenFor(HostKind::GitLab)->Value, "PRIVATE-TOKEN: glpat-1");
  }
  auto gitea = TokenFor(HostKind::Gitea);
  ASSERT_FALSE(gitea);
  EXPECT_EQ(gitea.error().Text(), "no token to publish on Gitea: set GITEA_TOKEN in the environment");
  test::ScopedEnv set("GITEA_TOKEN", "tea");
  EXPECT_EQ(TokenFor(HostKind::Gitea)->Header, "Authorization: token ");
}

}  // namespace
}  // namespace plix::publish
