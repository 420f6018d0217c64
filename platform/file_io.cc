/*
 * Wraps the POSIX file calls so that interrupted and partial transfers are carried on and failures
 * come back as return values. Writes and syncs first pass two countdowns, shared by the whole
 * process, with which a test makes the nth call fail or ends the process at it. AtomicFileWriter
 * is built on the same wrappers, so those tests reach it too: it fills a temporary file beside the
 * target, and commit() syncs, closes and renames it, then syncs the directory.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tarvo {

namespace {

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return O_RDONLY;
    case OpenMode::ReadNonBlocking:
      // With O_NONBLOCK, opening a FIFO for reading returns at once instead of waiting for a
      // writer.
      return O_RDONLY | O_NONBLOCK;
    case OpenMode::ReadWriteCreate:
      return O_RDWR | O_CREAT;
    case OpenMode::ReadWriteExisting:
      return O_RDWR;
    case OpenMode::AppendCreate:
      return O_WRONLY | O_APPEND | O_CREAT;
    case OpenMode::WriteExisting:
      return O_WRONLY;
    case OpenMode::WriteTruncateCreate:
      return O_WRONLY | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

int openRetrying(const std::string& path, int flags) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by exec; the mode 0644 counts only
    // when the flags create a file.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The rename itself reaches the disk only with its directory.
bool syncDirectoryOf(const std::string& path) {
  int dir = openRetrying(directoryOf(path), O_RDONLY | O_DIRECTORY);
  if (dir < 0) return false;
  bool synced = syncFile(dir);
  closeFile(dir);
  return synced;
}

struct InjectedFailure {
  FileCall call = FileCall::Write;
  int callsLeft = 0;  // 0: none pending
  std::size_t partialBytes = 0;
};
InjectedFailure injected;

// The write or sync a kill test ends the process at; 0: none.
int killCallsLeft = 0;
std::size_t killPartialBytes = 0;

// Counts writes and syncs together, whatever their descriptor. At zero it stays quiet, so it fires
// once per endProcessAtFileCall().
bool killedHere() {
  return killCallsLeft > 0 && --killCallsLeft == 0;
}

// _exit runs no atexit handlers or destructors and flushes no stdio buffers, much as a kill would
// leave things.
[[noreturn]] void endAsKilled() {
  ::_exit(kKilledAtFileCallStatus);
}

// True when this call is the one a test asked to fail.
bool injectedFailure(FileCall call) {
  // Calls of the other kind do not count. With callsLeft 3 for Write, two writes pass (3 to 2 to
  // 1) and the third reaches 0 and fails.
  if (injected.callsLeft == 0 || injected.call != call) return false;
  return --injected.callsLeft == 0;
}

std::optional<FileIdentity> identityOf(const struct stat& info) {
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace

void failFileCall(FileCall call, int nth, std::size_t partialBytes) {
  // Replaces a failure still pending; an `nth` of zero or less leaves none.
  injected = {call, nth > 0 ? nth : 0, partialBytes};
}

void clearFileCallFailure() {
  injected = {};
  killCallsLeft = 0;
}

void endProcessAtFileCall(int nth, std::size_t partialBytes) {
  killCallsLeft = nth > 0 ? nth : 0;
  killPartialBytes = partialBytes;
}

int openFile(const std::string& hostPath, OpenMode mode, bool regularOnly) {
  int fd = openRetrying(hostPath, openFlags(mode));
  // closeFile() sets `fd` to -1, so a refused file returns the same value as a failed open.
  if (fd >= 0 && regularOnly && !isRegularFile(fd)) closeFile(fd);
  return fd;
}

bool closeFile(int& fd) {
  if (fd < 0) return true;
  // Not retried: on Linux the descriptor is gone even when close reports EINTR.
  bool closed = ::close(fd) == 0;
  fd = -1;
  return closed;
}

bool writeAll(int fd, std::string_view bytes) {
  if (killedHere()) {
    // The countdown is at zero by now, so the nested call writes the partial bytes instead of
    // ending here again.
    writeAll(fd, bytes.substr(0, std::min(killPartialBytes, bytes.size())));
    endAsKilled();
  }
  if (injectedFailure(FileCall::Write)) {
    writeAll(fd, bytes.substr(0, injected.partialBytes));
    errno = ENOSPC;
    return false;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure; carrying on could loop without progress.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool writeAllAt(int fd, std::string_view bytes, long long offset) {
  if (killedHere()) {
    writeAllAt(fd, bytes.substr(0, std::min(killPartialBytes, bytes.size())), offset);
    endAsKilled();
  }
  if (injectedFailure(FileCall::Write)) {
    writeAllAt(fd, bytes.substr(0, injected.partialBytes), offset);
    errno = ENOSPC;
    return false;
  }
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
    // The offset moves with the bytes: if 4 of 10 bytes go out at 100, the other 6 go to 104.
    // pwrite leaves the descriptor's own position alone.
    offset += n;
  }
  return true;
}

std::size_t readAt(int fd, char* buffer, std::size_t size, long long offset, bool* failed) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, buffer + got, size - got,
                        static_cast<off_t>(offset + static_cast<long long>(got)));
    if (n < 0 && errno == EINTR) continue;
    // Set on an error but not cleared on success, so the caller starts it as false. A short count
    // without it means the end of the file.
    if (n < 0 && failed) *failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool syncFile(int fd) {
  if (killedHere()) endAsKilled();
  if (injectedFailure(FileCall::Sync)) {
    errno = EIO;
    return false;
  }
  return ::fsync(fd) == 0;
}

std::optional<FileIdentity> fileIdentity(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return identityOf(info);
}

std::optional<FileIdentity> fileIdentity(const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) return std::nullopt;
  return identityOf(info);
}

long long fileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

bool isRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool truncateFile(int fd, long long size) {
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

FileRead readFileCapped(const std::string& hostPath, std::size_t cap) {
  FileRead result;
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) {
    result.status = errno == ENOENT ? FileRead::Missing : FileRead::Refused;
    return result;
  }
  // Directories pass this check and the next; on Linux their read then fails with EISDIR, so with
  // a cap above zero they end as Failed, not NotRegular.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    result.status = FileRead::NotRegular;
    return result;
  }
  // Non-blocking, and checked again once open: a FIFO put under the name since the stat
  // cannot hold the open either.
  int fd = openRetrying(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.status = errno == ENOENT ? FileRead::Missing : FileRead::Refused;
    return result;
  }
  if (::fstat(fd, &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
    closeFile(fd);
    result.status = FileRead::NotRegular;
    return result;
  }
  // The buffer grows with the bytes: callers' caps are far above the files they expect, and
  // zeroing a cap's worth for every small file is most of the time a subcommand takes.
  std::size_t have = 0;
  bool failed = false;
  // A file longer than `cap` gives its first `cap` bytes with status Ok.
  while (have < cap) {
    if (have == result.bytes.size())
      result.bytes.resize(std::min(cap, std::max<std::size_t>(64 * 1024, 2 * have)));
    ssize_t n = ::read(fd, result.bytes.data() + have, result.bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  closeFile(fd);
  // Drops the unread tail of the buffer; bytes read before an error are kept.
  result.bytes.resize(have);
  result.status = failed ? FileRead::Failed : FileRead::Ok;
  return result;
}

bool replaceFileAtomically(const std::string& hostPath, std::string_view bytes) {
  AtomicFileWriter writer(hostPath);
  return writer.write(bytes) && writer.commit();
}

AtomicFileWriter::AtomicFileWriter(std::string hostPath)
    : path_(std::move(hostPath)), temp_(path_ + ".tmp") {
  // O_EXCL makes the open fail if the temporary name exists, even as a symbolic link, so the bytes
  // go to a newly created file.
  int flags = O_WRONLY | O_CREAT | O_EXCL;
  fd_ = openRetrying(temp_, flags);
  if (fd_ < 0 && errno == EEXIST && removeFile(temp_)) {
    fd_ = openRetrying(temp_, flags);  // left over from an interrupted replace
  }
  ok_ = fd_ >= 0;
}

// An open descriptor here means commit() was not reached, so the temporary file is dropped and the
// target stays as it was.
AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    closeFile(fd_);
    removeFile(temp_);
  }
}

bool AtomicFileWriter::write(std::string_view bytes) {
  // One failed write sticks: later writes are skipped and commit() refuses.
  ok_ = ok_ && writeAll(fd_, bytes);
  return ok_;
}

bool AtomicFileWriter::commit() {
  if (fd_ < 0) return false;
  // Synced before the rename, so that after a crash the target's name does not stand for contents
  // that had not reached the disk.
  bool ok = ok_ && syncFile(fd_);
  // closeFile() comes first in the condition so that it runs even when the sync failed.
  ok = closeFile(fd_) && ok;
  fd_ = -1;
  if (!ok || ::rename(temp_.c_str(), path_.c_str()) != 0) {
    removeFile(temp_);
    return false;
  }
  // By now the rename is done: false here means the new contents are in place but the directory
  // sync failed.
  return syncDirectoryOf(path_);
}

bool removeFile(const std::string& hostPath) {
  return ::unlink(hostPath.c_str()) == 0;
}

}  // namespace tarvo
