#include "output/report_file.h"

#include "platform/file_io.h"

namespace tarvo {

bool appendReportBytes(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  long long before = fileSize(fd);
  if (before < 0) return false;
  if (writeAll(fd, bytes) && syncFile(fd)) return true;
  // Best effort: a disk that refused the block may refuse this too.
  if (truncateFile(fd, before)) syncFile(fd);
  return false;
}

}  // namespace tarvo
