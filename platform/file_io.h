// Host-file operations on plain descriptors, for the data file, the report, the
// configuration and the geological file. Paths are host paths (see DosFs::toHost). Every
// call is retried when a signal interrupts it, so callers never see EINTR.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

enum class OpenMode {
  Read,                 // read only
  ReadNonBlocking,      // read only; a FIFO under the name cannot hold the open
  ReadWriteCreate,      // read and write, created when missing
  ReadWriteExisting,    // read and write, never created
  AppendCreate,         // every write at the end, created when missing
  WriteExisting,        // write only, never created
  WriteTruncateCreate,  // write only, emptied, created when missing
};

// Opens `hostPath`; -1 on failure, also when `regularOnly` and it is not a regular file
// (a directory, a device, a FIFO). Created files get mode 0644 less the umask.
int openFile(const std::string& hostPath, OpenMode mode, bool regularOnly);

// Closes `fd` when it is open and sets it to -1; false when the close reports an error
// (a write that failed late, on some file systems).
bool closeFile(int& fd);

// Writes all of `bytes`, at the file position or at `offset`; false on any failure,
// a short write included.
bool writeAll(int fd, std::string_view bytes);
bool writeAllAt(int fd, std::string_view bytes, long long offset);

// Reads from `offset` on until `size` bytes are in `buffer` or the file ends; the count
// read. A failed read ends it too, and sets `*failed` when given.
std::size_t readAt(int fd, char* buffer, std::size_t size, long long offset,
                   bool* failed = nullptr);

// Flushes the file's data to the disk; false when the disk did not take it.
bool syncFile(int fd);

// Which file a descriptor or a name refers to, to tell a file that was removed or replaced
// under its name from the one still open.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(int fd);
std::optional<FileIdentity> fileIdentity(const std::string& hostPath);  // nullopt: no file

// The file's length in bytes; -1 when it cannot be found out.
long long fileSize(int fd);
bool isRegularFile(int fd);

// Cuts the file back (or extends it with zeros) to `size` bytes.
bool truncateFile(int fd, long long size);

// The first `cap` bytes of a file (all of it when shorter). Only a regular file is read: a
// FIFO, a device or a socket under the name is refused without being opened for reading, so
// it can neither hold the call nor be changed by the open.
struct FileRead {
  enum Status {
    Ok,
    Missing,     // nothing under the name
    Refused,     // there, but it cannot be opened (permissions, a file where a directory is, ...)
    Failed,      // opened, but a read failed (a directory reads so)
    NotRegular,  // a FIFO, a device or a socket
  };
  Status status = Failed;
  std::string bytes;
};
FileRead readFileCapped(const std::string& hostPath, std::size_t cap);

// Replaces the file as a whole: a temporary file beside it ("<path>.tmp") is written,
// synced and renamed over it, then the directory is synced so the rename lasts. False on
// any failure; up to the rename the old file is left as it was and the temporary one is
// removed.
bool replaceFileAtomically(const std::string& hostPath, std::string_view bytes);

// The same for a file written piece by piece, so that a long one is never held whole:
// write() appends to "<path>.tmp", commit() syncs it and renames it over the file. A writer
// destroyed without a commit that worked removes the temporary file and leaves the old one.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string hostPath);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  bool write(std::string_view bytes);  // false once any write failed
  bool commit();

 private:
  std::string path_, temp_;
  int fd_ = -1;
  bool ok_ = false;
};

// Deletes the file; false when it cannot be deleted.
bool removeFile(const std::string& hostPath);

// For tests, a disk that fails on cue: the `nth` next call of `call` from now (1: the very
// next) fails as a full or broken disk would; a write stores its first `partialBytes`
// before it fails. Only that one call fails.
enum class FileCall { Write, Sync };
void failFileCall(FileCall call, int nth, std::size_t partialBytes = 0);
void clearFileCallFailure();  // also the kill below

// For kill tests, in a forked child: the `nth` next write or sync from now (counted together)
// ends the process at once with kKilledAtFileCallStatus, as a kill or a power cut would; a
// write stores its first `partialBytes` first.
inline constexpr int kKilledAtFileCallStatus = 137;
void endProcessAtFileCall(int nth, std::size_t partialBytes = 0);

}  // namespace tarvo
