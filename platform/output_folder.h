// A folder of output files written as a whole: the files go into a temporary folder beside
// the target, which takes the target's name only once every file is on the disk.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace tarvo {

enum class FolderState { Missing, Empty, NotEmpty, NotAFolder, Unreadable };
FolderState folderState(const std::string& hostPath);

// Writes `files` (name, bytes) into a new folder at `hostPath`, replacing a folder already
// there only after the new one is complete. False, with why in *error and the old folder
// (if any) left as it was, on any failure; no temporary folder is left behind.
bool writeFolderAtomically(const std::string& hostPath,
                           const std::vector<std::pair<std::string, std::string>>& files,
                           std::string* error);

// The same for files written piece by piece, so that none is held whole: write() appends to
// a file of a temporary folder beside the target (the first write of a name makes it);
// commit() syncs them and puts the folder in the target's place. Destroyed without a
// commit that worked, it removes the temporary folder and leaves the target as it was.
class FolderWriter {
 public:
  explicit FolderWriter(std::string hostPath);
  ~FolderWriter();
  FolderWriter(const FolderWriter&) = delete;
  FolderWriter& operator=(const FolderWriter&) = delete;
  bool write(const std::string& name, std::string_view bytes);  // false once any failed
  bool commit();
  const std::string& error() const { return error_; }  // why the last false

 private:
  struct File {
    std::string name;
    std::unique_ptr<AtomicFileWriter> writer;
    std::string pending;  // written in large pieces
  };
  bool flush(File& f);

  std::string target_, temp_, error_;
  std::vector<File> files_;
  bool ok_ = false;
};

}  // namespace tarvo
