// Which file a path names on which computer: what tells a journal apart from a copy of it.
#pragma once

#include <optional>
#include <string>

namespace tarvo {

struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  std::string path;  // absolute, symbolic links resolved
  std::string host;  // the computer's name
};

// Nullopt when the path cannot be looked at.
std::optional<FileIdentity> fileIdentityOf(const std::string& path);

}  // namespace tarvo
