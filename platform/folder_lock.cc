/*
 * Takes an exclusive flock without waiting and keeps its descriptor in fd_, the only state, where
 * -1 means no lock. acquire stores the descriptor only once the lock is granted and closes it on
 * each refusal, so release and the move assignment can go by fd_ alone.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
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
  // A second open conflicts with our own lock too, so taking the same path again would be refused
  // without this.
  release();
  if (ownerPid) *ownerPid = 0;
  int fd;
  do {
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (message) *message = lockPath + ": " + std::strerror(errno);
    return Status::Failed;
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
    if (message) *message = lockPath + ": " + std::strerror(err);
    ::close(fd);
    return Status::Failed;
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
