/*
 * Thin wrappers over the platform's file calls. Three hand an open descriptor to the caller, who
 * must close it; the write test and the first-line reader close their own.
 */
#include "files/file_access.h"

#include <string_view>

namespace tarvo {

int openRecordFile(const std::string& hostPath) {
  return openFile(hostPath, OpenMode::ReadWriteCreate, true);
}

int reopenRecordFile(const std::string& hostPath) {
  return openFile(hostPath, OpenMode::ReadWriteExisting, true);
}

int openAppendFile(const std::string& hostPath) {
  return openFile(hostPath, OpenMode::AppendCreate, true);
}

bool writeTestFile(const std::string& hostPath) {
  int fd = openFile(hostPath, OpenMode::WriteTruncateCreate, false);
  if (fd < 0) return false;
  bool closed = closeFile(fd);
  // Runs even when closing failed, so that no test file is left behind.
  bool removed = removeFile(hostPath);
  return closed && removed;
}

std::optional<std::string> readFirstLine(const std::string& hostPath, std::size_t limit) {
  int fd = openFile(hostPath, OpenMode::Read, true);
  if (fd < 0) return std::nullopt;
  std::string line;
  char buffer[256];
  long long offset = 0;
  bool failed = false;
  while (line.size() < limit) {
    std::size_t n = readAt(fd, buffer, sizeof buffer, offset, &failed);
    if (failed || n == 0) break;
    offset += static_cast<long long>(n);
    std::string_view chunk(buffer, n);
    std::size_t end = chunk.find_first_of("\r\n");
    // Without a line end `end` is npos, and the whole chunk is taken.
    line.append(chunk.substr(0, end));
    if (end != std::string_view::npos) break;
  }
  closeFile(fd);
  if (failed) return std::nullopt;
  // Whole chunks can overshoot: with a limit of 300, two chunks give 512 bytes.
  if (line.size() > limit) line.resize(limit);
  return line;
}

}  // namespace tarvo
