// A folder of output files written as a whole: the files go into a temporary folder beside
// the target, which takes the target's name only once every file is on the disk.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarvo {

enum class FolderState { Missing, Empty, NotEmpty, NotAFolder, Unreadable };
FolderState folderState(const std::string& hostPath);

// Writes `files` (name, bytes) into a new folder at `hostPath`, replacing a folder already
// there only after the new one is complete. False, with why in *error and the old folder
// (if any) left as it was, on any failure; no temporary folder is left behind.
bool writeFolderAtomically(const std::string& hostPath,
                           const std::vector<std::pair<std::string, std::string>>& files,
                           std::string* error);

}  // namespace tarvo
