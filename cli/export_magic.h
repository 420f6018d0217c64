// `tarvo export magic`: a contribution to the archive, from data files or the journal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvo {

// `args` are the words after "export magic". The status, the one `tarvo check --magic` gives
// for what is written: 0 written and valid; 1 written with required columns still empty, or
// nothing written for a finding (unknown steps, nothing selected, refused by the
// validator); 2 bad usage, no journal, unreadable input, or OUTDIR not empty or not
// writable; 3 written and valid, with consumer warnings.
int runExportMagic(const std::vector<std::string>& args, const std::string& hostFolder,
                   std::ostream& out, std::ostream& err);

std::string exportMagicHelpText();

}  // namespace tarvo
