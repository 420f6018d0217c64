#include "cli/folder_journal.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "text/escape_text.h"

namespace tarvo {

FolderJournal openFolderJournal(const std::string& hostFolder, const std::string& command,
                                const std::string& none, std::ostream& err) {
  FolderJournal found;
  std::string path = journalPathIn(hostFolder);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    err << command << ": " << none << " (" << escapeText(path) << ")\n";
    found.status = 2;  // bad input, as every subcommand counts it
    return found;
  }
  // Opening a FIFO under the name would wait for a writer forever.
  if (!std::filesystem::is_regular_file(path, ec)) {
    err << command << ": " << escapeText(path) << ": not a regular file\n";
    found.status = 2;
    return found;
  }
  JournalOpen opened = Journal::openReadOnly(path);
  if (opened.status != JournalStatus::Ok) {
    err << command << ": " << escapeText(opened.message) << "\n";
    found.status = 2;
    return found;
  }
  found.journal = std::move(opened.journal);
  return found;
}

}  // namespace tarvo
