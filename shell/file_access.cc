/*
 * Opens host files as raw descriptors, tests whether a path can be written, and reads the first
 * line of a text file. The openers and the line reader go through openRegular, which gives -1 for
 * anything but a regular file. A descriptor returned by an opener belongs to the caller, who ends
 * its use with closeFile.
 */
#include "shell/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvo {

namespace {

int openRegular(const std::string& hostPath, int flags) {
  int fd;
  do {
    fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int openRecordFile(const std::string& hostPath) {
  return openRegular(hostPath, O_RDWR | O_CREAT);
}

int openAppendFile(const std::string& hostPath) {
  return openRegular(hostPath, O_WRONLY | O_APPEND | O_CREAT);
}

void closeFile(int& fd) {
  if (fd >= 0) ::close(fd);
  // Back at -1, the variable makes a repeated call do nothing, even if the descriptor number has
  // been reused.
  fd = -1;
}

// A file already under this name is emptied and then deleted, so hostPath must name something
// expendable.
bool writeTestFile(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool closed = ::close(fd) == 0;
  bool removed = ::unlink(hostPath.c_str()) == 0;
  return closed && removed;
}

std::optional<std::string> readFirstLine(const std::string& hostPath, std::size_t limit) {
  int fd = openRegular(hostPath, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string line;
  char buffer[256];
  bool failed = false;
  while (line.size() < limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    std::size_t end = chunk.find_first_of("\r\n");
    line.append(chunk.substr(0, end));
    if (end != std::string_view::npos) break;
  }
  ::close(fd);
  if (failed) return std::nullopt;
  // A chunk can overshoot: with limit 10, a 40-character line is appended whole and cut here.
  if (line.size() > limit) line.resize(limit);
  return line;
}

}  // namespace tarvo
