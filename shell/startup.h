// Everything between the program's start and its main menu: start values, the title
// screen, the configuration, the choice of the data file and its report, the input way and
// the file summary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/run_state.h"

namespace tarvo {

// Runs the start-up dialogues. Returns with the data file and the report open
// (st.files().output().open), or without any files when the operator answered "!" at the path
// question. May end the program (ProgramTerminated) at its exit answers.
void runStartup(RunState& st);

// A path answer made into a directory path: upper case; empty means `currentDirectory`
// (kept as shown); a lone letter is a drive ("A" -> "A:"); always ending in "\".
std::string normaliseDosPath(std::string_view answer, std::string_view currentDirectory);

// A data-file name the program accepts: 1 to 8 characters, none of them a path separator,
// a drive colon or a control character.
bool isAcceptableDataName(std::string_view name);

// File names laid out several to a row in 16-column cells, at most `maxRows` rows; when
// names are left over, the last row says how many.
std::vector<std::string> listingRows(const std::vector<std::string>& names, int maxRows);

}  // namespace tarvo
