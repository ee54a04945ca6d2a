/*
 * Hands a sign-in address to the browser through a short-lived HTML page in an owner-only folder.
 * Writing sweeps out expired pages, creates the new one and sets its access time to zero. Watching
 * polls that same time and deletes the page once it has changed or the page has expired. Both
 * steps resolve and check the folder anew, so they must run with the same environment to agree on
 * it.
 */
#include "login/consolepage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "base/fd.h"
#include "base/files.h"
#include "base/json.h"
#include "base/oserror.h"
#include "base/platform.h"

namespace plix::login {
namespace {

constexpr const char* kPagePrefix = "console-";
constexpr const char* kPageSuffix = ".html";

/// How often the watcher looks at the page's access time.
constexpr std::chrono::milliseconds kWatchInterval{100};

// Single quotes pass through unchanged, so the result belongs only in text or double-quoted
// attributes. For example, a=1&b="x" becomes a=1&amp;b=&quot;x&quot;.
std::string escapeHTML(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

bool isPageName(const std::string& name) { return name.starts_with(kPagePrefix) && name.ends_with(kPageSuffix); }

// Age counts from the modification time, so a page written at 12:00 is expired from 12:15 on.
bool expired(const struct stat& info) {
  auto written = std::chrono::system_clock::from_time_t(info.st_mtime);
  return std::chrono::system_clock::now() >= written + kSigninTokenLife;
}

/// Removes the expired pages of earlier runs whose watcher did not get to them.
void sweep(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    struct stat info;
    // Looking the name up relative to the open directory, without following links, judges the
    // entry itself. An entry that vanished in the meantime is skipped.
    if (!isPageName(name) || fstatat(dirfd(dir.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (expired(info)) unlinkat(dirfd(dir.get()), name.c_str(), 0);
  }
}

}  // namespace

// The address is escaped twice in different ways: as HTML for the refresh and the link, as a JSON
// string for the script. The refresh and the link still work where scripts are off.
std::string ConsolePageHTML(const std::string& url) {
  std::string attribute = escapeHTML(url);
  // DumpJSON escapes <, > and &, so the address cannot end the script.
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0;url=" +
         attribute + "\">\n<title>AWS console</title></head>\n<body><script>location.replace(" + DumpJSON(url) +
         ");</script>\n<p><a href=\"" + attribute + "\">Continue to the AWS console</a></p></body></html>\n";
}

Result<std::string> ConsolePageFolder() {
  std::string base;
  // An unset, empty or relative value falls back to the cache folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    base = runtime;
  } else {
    PLIX_TRY(cache, UserCacheDir());
    base = cache;
  }
  PLIX_CHECK(CreateFolders(base));
  std::string folder = base + "/plix-console";
  // An existing entry is accepted here because its type, owner and mode are checked below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return SystemError("mkdir", folder);
  struct stat info;
  // lstat does not follow a symbolic link, so a link under this name fails the directory test.
  if (lstat(folder.c_str(), &info) != 0) return SystemError("stat", folder);
  // The mask 077 covers group and others: 0700 leaves 0 and passes, 0755 leaves 055 and is
  // refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return Fail("refusing the folder " + folder + ": it must be a folder of this user that only they can enter");
  }
  return folder;
}

Result<std::string> WriteConsolePage(const std::string& url) {
  PLIX_TRY(folder, ConsolePageFolder());
  sweep(folder);
  // mkstemps replaces the six X's in place, so path then holds the real name; the suffix length
  // tells it where they end.
  std::string path = folder + "/" + kPagePrefix + "XXXXXX" + kPageSuffix;
  // mkstemps creates the file owner-only (0600) under a name nobody could take first.
  UniqueFd fd(mkstemps(path.data(), static_cast<int>(std::string_view(kPageSuffix).size())));
  if (!fd.Valid()) return SystemError("create", path);
  std::string html = ConsolePageHTML(url);
  if (!WriteAll(fd.Get(), html)) {
    // Keep errno before unlink can overwrite it.
    int error = errno;
    unlink(path.c_str());
    return SystemError("write", path, error);
  }
  // An access time far in the past moves on the first read under every
  // access-time policy but noatime (relatime updates an atime older than the
  // mtime); the watcher takes that move for the browser's read.
  const struct timespec times[2] = {{0, 0}, {0, UTIME_OMIT}};
  // UTIME_OMIT keeps the modification time, which the expiry is counted from.
  if (futimens(fd.Get(), times) != 0) {
    int error = errno;
    unlink(path.c_str());
    return SystemError("set the access time of", path, error);
  }
  return path;
}

Status WatchConsolePage(const std::string& path) {
  PLIX_TRY(folder, ConsolePageFolder());
  std::string name = path.substr(path.rfind('/') + 1);
  if (FolderOf(path) != folder || !isPageName(name)) return Fail("not a console page: " + path);
  for (;;) {
    struct stat info;
    // A page that is already gone needs no more watching, so this is success.
    if (lstat(path.c_str(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) return Fail("not a console page: " + path);
    // Zero is the mark set at writing; any other value ends the wait.
    if (info.st_atime != 0 || expired(info)) break;
    std::this_thread::sleep_for(kWatchInterval);
  }
  // A sweep by another run may have removed the page since the check.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return SystemError("remove", path);
  return {};
}

}  // namespace plix::login
