#pragma once

// The operating system calls that differ between Linux and macOS, each with
// both forms side by side: the rest of the tree uses only POSIX calls and
// these, so a port to another system starts here.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "base/error.h"

namespace plix {

/// How the file of a shared library ends. Linux: ".so". macOS: ".dylib".
#ifdef __APPLE__
inline constexpr char kSharedLibrarySuffix[] = ".dylib";
#else
inline constexpr char kSharedLibrarySuffix[] = ".so";
#endif

/// The path of the running program's file (symbolic links resolved).
/// Linux: /proc/self/exe. macOS: _NSGetExecutablePath, then its real path.
Result<std::string> ExecutablePath();

/// The per-user cache folder. Linux: $XDG_CACHE_HOME (absolute), else
/// $HOME/.cache. macOS: $HOME/Library/Caches.
Result<std::string> UserCacheDir();

/// The process's environment block ("NAME=value" entries, NULL-terminated).
/// Linux: environ. macOS: *_NSGetEnviron(), since a shared library cannot
/// refer to environ there.
char** EnvironmentBlock();

/// Makes a pipe whose two ends close on exec; 0, or -1 with errno set.
/// Linux: pipe2(O_CLOEXEC). macOS: pipe, then fcntl(FD_CLOEXEC) on each end.
int MakePipeCloseOnExec(int fds[2]);

/// Makes a connected pair of stream sockets whose ends close on exec and
/// never raise SIGPIPE when written to (see SendNoSignal); 0, or -1 with
/// errno set. Linux: socketpair(SOCK_CLOEXEC). macOS: socketpair, then
/// fcntl(FD_CLOEXEC) and setsockopt(SO_NOSIGPIPE) on each end.
int MakeSocketPair(int fds[2]);

/// Sends without blocking and without raising SIGPIPE when the peer is gone
/// (the send fails with EPIPE instead). Linux: send(MSG_NOSIGNAL |
/// MSG_DONTWAIT). macOS: send(MSG_DONTWAIT) on a socket from MakeSocketPair,
/// which carries SO_NOSIGPIPE.
ssize_t SendNoSignal(int fd, const void* data, size_t size);

/// Removes a pending, blocked signal of this thread without handling it.
/// Linux: sigtimedwait with a zero timeout. macOS (no sigtimedwait): sigwait,
/// which returns at once for a signal known to be pending.
void DiscardPendingSignal(int signal);

/// In a child just forked from parent, before exec: arranges that the child
/// gets signal when parent ends, and ends the child at once when parent is
/// gone already. Async-signal-safe. Linux: prctl(PR_SET_PDEATHSIG), then a
/// check of getppid. macOS has no such request: a watcher process forked from
/// the child polls for the parent's end and then sends the child signal; it
/// ends with the child.
void ArrangeParentDeathSignal(pid_t parent, int signal);

/// Maps size bytes of zeroed memory with every page in place: one call
/// instead of a page fault for each page, which on virtual machines costs
/// more than filling the page. nullptr when it fails; munmap releases it.
/// Linux: mmap(MAP_POPULATE). macOS (no MAP_POPULATE): mmap, then
/// madvise(MADV_WILLNEED).
void* MapPopulated(size_t size);

/// Maps size bytes of the file fd for reading, with every page in place;
/// nullptr when it fails; munmap releases it. Linux: mmap(MAP_POPULATE).
/// macOS: mmap, then madvise(MADV_WILLNEED).
const void* MapFileForReading(int fd, size_t size);

/// Opens the folder at relative, a path of plain names (no link, no "." or
/// ".." part) beneath the folder open as top, for reading as a folder;
/// following no symbolic link and never leaving top. The descriptor, or -1
/// with errno set. Linux: one openat2 call with RESOLVE_BENEATH and
/// RESOLVE_NO_SYMLINKS, so that the kernel holds the walk beneath top; where
/// the kernel lacks openat2 (before 5.6) or a sandbox refuses it, and on
/// macOS: openat with O_NOFOLLOW and O_DIRECTORY, one part at a time.
int OpenFolderBeneath(int top, const std::string& relative);

}  // namespace plix
