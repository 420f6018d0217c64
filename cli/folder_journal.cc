/*
 * Finds and opens a folder's journal for the subcommands, turning each failure into one line on
 * `err` and an exit status they can return as it is.
 */
#include "cli/folder_journal.h"

#include <filesystem>
#include <ostream>
#include <system_error>

namespace tarvo {

FolderJournal openFolderJournal(const std::string& hostFolder, const std::string& command,
                                const std::string& none, std::ostream& err) {
  FolderJournal found;
  std::string path = journalPathIn(hostFolder);
  // With an error_code, exists() does not throw; a failed lookup counts as absent.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    err << command << ": " << none << " (" << path << ")\n";
    found.status = 1;
    return found;
  }
  JournalOpen opened = Journal::openReadOnly(path);
  if (opened.status != JournalStatus::Ok) {
    err << command << ": " << opened.message << "\n";
    found.status = 2;
    return found;
  }
  found.journal = std::move(opened.journal);
  return found;
}

}  // namespace tarvo
