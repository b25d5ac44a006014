// Preloaded into the programs under test: a file system without unnamed
// files (every O_TMPFILE open fails with EOPNOTSUPP, as on vfat and exFAT),
// and two fixed points in a run where a test takes over.
//   KLV_SHIM_STOP_AT_WRITE=1     the process stops itself (SIGSTOP) after its
//                                first write to a regular file other than 0-2
//   KLV_SHIM_KILL_AFTER_RENAME=X the process is killed outright (SIGKILL)
//                                right after a rename onto a name ending in X
//   KLV_SHIM_SYNC_LOG=FILE       each fsync and syncfs adds its name as a line to FILE
//   KLV_SHIM_SYNCFS_FAILS=1      syncfs fails with EIO, as after a lost write-back
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int IsTmpfile(long long flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

static int Refused(void) {
  errno = EOPNOTSUPP;
  return -1;
}

static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

// The mode argument is there only with O_CREAT or O_TMPFILE.
#define MODE_OF(flags, last) \
  mode_t mode = 0;           \
  if ((flags & O_CREAT) != 0 || IsTmpfile(flags)) { \
    va_list args;            \
    va_start(args, last);    \
    mode = va_arg(args, mode_t); \
    va_end(args);            \
  }

#define OPEN_SHIM(name)                                                    \
  int name(const char* path, int flags, ...) {                             \
    MODE_OF(flags, flags)                                                  \
    if (IsTmpfile(flags)) return Refused();                                \
    int (*next)(const char*, int, ...) = Next(#name);                      \
    return next(path, flags, mode);                                        \
  }
#define OPENAT_SHIM(name)                                                  \
  int name(int dir, const char* path, int flags, ...) {                    \
    MODE_OF(flags, flags)                                                  \
    if (IsTmpfile(flags)) return Refused();                                \
    int (*next)(int, const char*, int, ...) = Next(#name);                 \
    return next(dir, path, flags, mode);                                   \
  }

OPEN_SHIM(open)
OPEN_SHIM(open64)
OPENAT_SHIM(openat)
OPENAT_SHIM(openat64)

long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2 && IsTmpfile((long long)((const struct open_how*)a[2])->flags)) return Refused();
  long (*next)(long, ...) = Next("syscall");
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

static atomic_int stopped;

ssize_t write(int fd, const void* bytes, size_t count) {
  ssize_t (*next)(int, const void*, size_t) = Next("write");
  const ssize_t written = next(fd, bytes, count);
  struct stat st;
  if (fd > 2 && getenv("KLV_SHIM_STOP_AT_WRITE") != NULL && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      atomic_exchange(&stopped, 1) == 0) {
    raise(SIGSTOP);
  }
  return written;
}

static void KillAfterRenameOnto(const char* to) {
  const char* end = getenv("KLV_SHIM_KILL_AFTER_RENAME");
  if (end == NULL || *end == '\0') return;
  const size_t n = strlen(to);
  const size_t m = strlen(end);
  if (n >= m && strcmp(to + n - m, end) == 0) raise(SIGKILL);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  int (*next)(int, const char*, int, const char*, unsigned int) = Next("renameat2");
  const int result = next(fromDir, from, toDir, to, flags);
  if (result == 0) KillAfterRenameOnto(to);
  return result;
}

int rename(const char* from, const char* to) {
  int (*next)(const char*, const char*) = Next("rename");
  const int result = next(from, to);
  if (result == 0) KillAfterRenameOnto(to);
  return result;
}

static void LogSync(const char* name) {
  const char* log = getenv("KLV_SHIM_SYNC_LOG");
  if (log == NULL || *log == '\0') return;
  int (*next)(const char*, int, ...) = Next("open");
  const int fd = next(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write a line: threads may sync at once.
  char line[16];
  const size_t n = strlen(name);
  memcpy(line, name, n);
  line[n] = '\n';
  ssize_t (*put)(int, const void*, size_t) = Next("write");
  put(fd, line, n + 1);
  close(fd);
}

int fsync(int fd) {
  LogSync("fsync");
  int (*next)(int) = Next("fsync");
  return next(fd);
}

int syncfs(int fd) {
  LogSync("syncfs");
  if (getenv("KLV_SHIM_SYNCFS_FAILS") != NULL) {
    errno = EIO;
    return -1;
  }
  int (*next)(int) = Next("syncfs");
  return next(fd);
}
