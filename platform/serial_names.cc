/*
 * Resolves the path with realpath, then walks the by-id folder until an entry resolves to the same
 * file. Comparing fully resolved paths lets relative and chained links match.
 */
#include "platform/serial_names.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

namespace tarvo {

namespace {

std::string resolvedPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace

SerialDeviceNames serialDeviceNames(const std::string& path, const std::string& byIdFolder) {
  SerialDeviceNames names;
  std::string resolved = resolvedPath(path);
  names.resolved = resolved.empty() ? path : resolved;
  // Without this return, a dangling by-id link, which also resolves to an empty string, would
  // count as a match.
  if (resolved.empty()) return names;
  DIR* dir = opendir(byIdFolder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string link = byIdFolder + "/" + name;
    if (resolvedPath(link) == resolved) {
      names.byId = link;
      break;
    }
  }
  closedir(dir);
  return names;
}

}  // namespace tarvo
