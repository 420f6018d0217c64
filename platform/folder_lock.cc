#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarvo {

namespace {

// Gives 0 for an empty file, for text that is not a number and for a value outside 1 to 2^30 - 1;
// acquire then says "another process".
int readPid(int fd) {
  char buf[32] = {};
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  buf[n] = '\0';
  long pid = std::strtol(buf, nullptr, 10);
  return pid > 0 && pid < 1L << 30 ? static_cast<int>(pid) : 0;
}

int openRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    // Without this the old descriptor would be overwritten while still open, and its lock would
    // stay held.
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FolderLock::Status FolderLock::acquire(const std::string& lockPath, std::string* message,
                                       int* ownerPid) {
  release();
  if (ownerPid) *ownerPid = 0;
  auto fail = [&](const std::string& why) {
    if (message) *message = lockPath + why;
    return Status::Failed;
  };
  // Never through a symbolic link: the PID written below would land in whatever file the
  // link names, and a lock on that file guards some other folder, or none.
  int fd = openRetrying(lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  int openError = errno;
  bool readOnly = false;
  if (fd < 0 && (openError == EACCES || openError == EROFS || openError == EPERM)) {
    // A lock file we may not write: another holder is still told apart from a folder that
    // cannot be locked.
    fd = openRetrying(lockPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    readOnly = fd >= 0;
  }
  if (fd < 0) {
    if (openError == ELOOP) return fail(" is a symbolic link, not a lock file");
    if (openError == EISDIR) return fail(" is a directory, not a lock file");
    return fail(std::string(" cannot be opened for writing: ") + std::strerror(openError));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(" is not a regular file, not a lock file");
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    if (err == EWOULDBLOCK) {
      int pid = readPid(fd);
      if (ownerPid) *ownerPid = pid;
      if (message)
        *message = lockPath + " is held by " +
                   (pid > 0 ? "process " + std::to_string(pid) : std::string("another process"));
      ::close(fd);
      return Status::InUse;
    }
    ::close(fd);
    return fail(std::string(": ") + std::strerror(err));
  }
  if (readOnly) {
    // Held, but the PID a refused program reads would be an old one: not a lock to run on.
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return fail(std::string(" cannot be opened for writing: ") + std::strerror(openError));
  }
  // The PID is only for the message of the one refused; a failure to write it does not
  // weaken the lock.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    ssize_t w = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)w;
  }
  fd_ = fd;
  return Status::Held;
}

void FolderLock::release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tarvo
