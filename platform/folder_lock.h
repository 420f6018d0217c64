// A lock on a folder, so that two programs working in one folder never both run: an flock
// on a lock file there, held while the lock object lives. The kernel drops it when the
// process ends, however it ends, so a stale file never locks anyone out.
#pragma once

#include <string>

namespace tarvo {

class FolderLock {
 public:
  enum class Status { Held, InUse, Failed };

  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept;

  // Takes the lock on `lockPath` (created when missing) without waiting and writes our
  // PID into it. InUse when another open holds it: `*ownerPid` is then the PID written in
  // the file, 0 when it holds none yet. Failed when it cannot be taken or the PID cannot be
  // written: the file a symbolic link, a directory or anything but a regular file, or not
  // to be created or written. `*message` names the file and says why in every case but Held.
  Status acquire(const std::string& lockPath, std::string* message = nullptr,
                 int* ownerPid = nullptr);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace tarvo
