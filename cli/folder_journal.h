// The journal of a folder as the subcommands read it: read-only, never created.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "journal/journal.h"

namespace tarvo {

struct FolderJournal {
  std::unique_ptr<Journal> journal;  // null when it could not be had
  int status = 0;                    // then 2: the folder has none, or not readable as one
};

// Opens TARVO.JNL of `hostFolder` read-only. On failure, one line on `err`: "COMMAND:
// NONE (PATH)" when there is no journal, "COMMAND: WHY" when it cannot be read.
FolderJournal openFolderJournal(const std::string& hostFolder, const std::string& command,
                                const std::string& none, std::ostream& err);

}  // namespace tarvo
