// Using a saved profile's credentials: the AWS console signed in as its role,
// and a command run with them in its environment. Credentials that are about
// to expire are renewed by a login first, as --if-expired does.

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "awsclient/awsclient.h"
#include "base/platform.h"
#include "base/process.h"
#include "base/spawn.h"
#include "base/text.h"
#include "login/consolepage.h"
#include "login/login.h"
#include "login/session.h"
#include "login/workflow.h"

namespace plix::login {
namespace {

/// How long the browser opener may take to say that it failed; one still
/// running then has handed the address on and is left to itself.
constexpr std::chrono::seconds kOpenerWait{5};

/// The profile's credentials from the credentials file while the session
/// record says they hold for margin more; else the credentials of a new login
/// with the profile's saved settings.
Result<awsfiles::Credentials> profileCredentials(Options& options, const std::string& minValid) {
  if (options.Profile.empty()) return Fail("--profile is required: the profile whose credentials to use");
  PLIX_TRY(margin, ParseDuration(minValid));
  PLIX_CHECK(fillLocations(options));
  PLIX_CHECK(completeFromSavedProfile(options));
  auto sessionFile = SessionFile();
  if (sessionFile && UsesKeyring(options)) {
    PLIX_TRY(store, keyring::SecretStore::Open());
    PLIX_TRY(stored, storedCredentials(store, options, *sessionFile, margin));
    if (stored) return *stored;
  } else if (sessionFile) {
    auto record = FindSession(*sessionFile, filesKey(options.Profile));
    auto section = awsfiles::getConfigSection(options.CredentialsFile, options.Profile);
    if (record && StillValid(*record, filesSettings(options), margin) && section &&
        !section->Get("aws_access_key_id").empty()) {
      return awsfiles::Credentials{section->Get("aws_access_key_id"), section->Get("aws_secret_access_key"),
                                   section->Get("aws_session_token"), record->Credentials.Expiration};
    }
  }
  if (auto complete = requireSettings(options); !complete) {
    return Fail(complete.error().Wrap("the credentials of profile " + Quote(options.Profile) +
                                      " are expired or were not saved by plix"));
  }
  return signIn(options, sessionFile);
}

/// The program that opens an address in the user's default browser.
const char* browserOpener() {
#ifdef __APPLE__
  return "open";
#else
  return "xdg-open";
#endif
}

/// path as a file:// URL, bytes outside the unreserved set and "/" percent-encoded.
std::string fileURL(const std::string& path) {
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
      url += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      url += hex;
    }
  }
  return url;
}

/// Starts this program again to remove the page once the browser has read
/// it; it outlives this run, so the opener can take its time.
Status watchPage(const std::string& page) {
  PLIX_TRY(plix, ExecutablePath());
  SpawnOptions spawn{.Path = plix, .Argv = {"plix", "login", "aws", "console", "--watch-page", page}, .Env = Environ()};
  spawn.In = spawn.Out = spawn.Err = ChildStdio::Null();
  spawn.NewProcessGroup = true;
  PLIX_TRY(watcher, Spawn(spawn));
  watcher.Detach();
  return {};
}

/// Opens url in the default browser. The address is a secret: it goes into
/// an owner-only page whose own address goes to the opener, never on a
/// command line, and no error shows it.
Status openInBrowser(const std::string& url) {
  const char* opener = browserOpener();
  auto path = LookPath(opener);
  if (!path) return Fail(path.error().Wrap("cannot open the console (use --print and open the address yourself)"));
  PLIX_TRY(page, WriteConsolePage(url));
  if (auto watching = watchPage(page); !watching) {
    unlink(page.c_str());
    return watching;
  }
  SpawnOptions spawn{.Path = *path, .Argv = {opener, fileURL(page)}, .Env = Environ()};
  spawn.In = spawn.Out = spawn.Err = ChildStdio::Null();
  auto child = Spawn(spawn);
  if (!child) {
    unlink(page.c_str());
    return Fail(child.error());
  }
  auto status = child->Wait(std::chrono::steady_clock::now() + kOpenerWait);
  if (!status) {
    child->Detach();
    return {};
  }
  if (*status != 0) {
    unlink(page.c_str());
    return Fail(std::string(opener) + " could not open the console: " + WaitStatusText(*status));
  }
  return {};
}

}  // namespace

std::vector<std::string> ExecEnvironment(std::vector<std::string> inherited, const awsfiles::Credentials& credentials,
                                         const std::string& region) {
  // The command's AWS tools must use these credentials, not another profile.
  std::erase_if(inherited, [](const std::string& entry) {
    return entry.starts_with("AWS_PROFILE=") || entry.starts_with("AWS_DEFAULT_PROFILE=");
  });
  std::vector<std::string> set = {"AWS_ACCESS_KEY_ID=" + credentials.AccessKeyId,
                                  "AWS_SECRET_ACCESS_KEY=" + credentials.SecretAccessKey,
                                  "AWS_SESSION_TOKEN=" + credentials.SessionToken,
                                  "AWS_CREDENTIAL_EXPIRATION=" + FormatTime(credentials.Expiration)};
  if (!region.empty()) {
    set.push_back("AWS_REGION=" + region);
    set.push_back("AWS_DEFAULT_REGION=" + region);
  }
  return MergeEnvironment(std::move(inherited), set);
}

Status Console(const Options& given, const SessionUseOptions& use, OutStream& out) {
  if (!use.WatchPage.empty()) return WatchConsolePage(use.WatchPage);
  Options options = given;
  PLIX_TRY(credentials, profileCredentials(options, use.MinValid));
  PLIX_TRY(partition, awsclient::PartitionOf(options.RoleArn));
  PLIX_TRY(token, awsclient::getSigninToken(partition, credentials));
  auto url = awsclient::ConsoleLoginUrl(partition, token, options.Region);
  if (use.Print) return writeOut(out, url + "\n");
  return openInBrowser(url);
}

Status Exec(const Options& given, const SessionUseOptions& use) {
  if (use.Command.empty()) return Fail("no command to run: plix login aws exec --profile NAME -- COMMAND [ARGS...]");
  Options options = given;
  PLIX_TRY(credentials, profileCredentials(options, use.MinValid));
  PLIX_TRY(path, LookPath(use.Command.front()));
  // Whatever the login wrote must reach the terminal before the command's output.
  std::fflush(nullptr);
  return Fail(ReplaceProcess(path, use.Command, ExecEnvironment(Environ(), credentials, options.Region)));
}

}  // namespace plix::login
