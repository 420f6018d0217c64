/*
 * Gathers device, inode, resolved path and host name into one record, or gives nullopt when stat
 * fails.
 */
#include "platform/file_identity.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

std::optional<FileIdentity> fileIdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<unsigned long long>(st.st_dev);
  id.inode = static_cast<unsigned long long>(st.st_ino);
  char resolved[PATH_MAX];
  id.path = ::realpath(path.c_str(), resolved) ? resolved : path;
  char host[256] = {};
  // The last byte stays zero, so a name cut to fit is still terminated.
  if (::gethostname(host, sizeof host - 1) == 0) id.host = host;
  return id;
}

}  // namespace tarvo
