// The DOS view of the file system: the operator types and sees DOS paths (drive letters,
// "\" separators, upper case); this turns them into host paths and back. "C:" is "/" unless
// mapped otherwise; other drives exist only when mapped. Names resolve case-insensitively,
// component by component: an exact match wins, then the first case-insensitive match in
// sorted order; a component that does not exist is kept as written.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class DosFs {
 public:
  // `hostCwd` is the host's current directory (absolute).
  explicit DosFs(std::string hostCwd);

  // Maps drive `letter` (A-Z, any case) to the host directory `hostDir`.
  void mapDrive(char letter, std::string hostDir);
  bool driveMapped(char letter) const;

  // The current directory in DOS form, e.g. "C:\home\lab\data".
  std::string currentDirectory() const;

  // Host path of a DOS path; nullopt when its drive is not mapped.
  std::optional<std::string> toHost(std::string_view dosPath) const;

  // Names of the files (not directories) in the DOS directory `dosDir` matching `pattern`
  // ("*.TK4", "*.GED", "*.*"; case-insensitive), sorted; nullopt when the directory cannot
  // be listed (missing, unreadable, unmapped drive).
  std::optional<std::vector<std::string>> listFiles(std::string_view dosDir,
                                                    std::string_view pattern) const;

  // Creates the directory; false when it cannot be created.
  bool makeDirectory(std::string_view dosPath) const;

  const std::string& hostCwd() const { return hostCwd_; }

  // Host directory of drive `letter`'s root; nullopt when the drive is not mapped.
  std::optional<std::string> driveRoot(char letter) const;

 private:
  // The drive whose root holds the current directory (the closest one), with the part of
  // the current directory below that root; nullopt when no drive holds it.
  std::optional<char> currentDrive(std::string* rest) const;

  std::string hostCwd_;
  std::map<char, std::string> drives_;
};

// Case-insensitive DOS wildcard match ("*" and "?").
bool matchesPattern(std::string_view name, std::string_view pattern);

}  // namespace tarvo
