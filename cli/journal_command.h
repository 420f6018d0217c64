// `tarvo journal`: the measurement journal of a folder, read only, as a table or CSV.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/interpretation.h"

namespace tarvo {

// `args` are the words after "journal". Tables go to `out`, messages to `err`. The status:
// 0 when something was listed, 1 when nothing matched, 2 for bad usage, no journal, or a
// file that cannot be read as a journal.
int runJournalCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                      std::ostream& out, std::ostream& err);

std::string journalUsageText();

// An interpretation's CSV fields at full precision, as the journal and the export write
// them; from a lab led by the instrument.
std::vector<std::string> interpretationCsvHead(bool fromLab);
std::vector<std::string> interpretationCsvRow(const Interpretation& i, bool fromLab);

// One CSV field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& s);

}  // namespace tarvo
