// `tarvo export magic`: a contribution to the archive, from data files or the journal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvo {

// `args` are the words after "export magic". The status: 0 written; 1 nothing written for a
// finding (unknown steps, nothing selected, no journal, refused by the validator); 2 bad
// usage, unreadable input, or OUTDIR not empty or not writable.
int runExportMagic(const std::vector<std::string>& args, const std::string& hostFolder,
                   std::ostream& out, std::ostream& err);

std::string exportMagicHelpText();

}  // namespace tarvo
