#include "output/report_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvo {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool appendReportBytes(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  struct stat before {};
  if (::fstat(fd, &before) != 0) return false;
  if (writeAll(fd, bytes) && ::fsync(fd) == 0) return true;
  // Best effort: a disk that refused the block may refuse this too.
  if (::ftruncate(fd, before.st_size) == 0) ::fsync(fd);
  return false;
}

}  // namespace tarvo
