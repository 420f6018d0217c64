// The data file's records read as saved steps. A record knows no time, positions, holder or
// volume, and its numbers are as rounded when written; the step leaves those empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "step/saved_step.h"

namespace tarvo {

// One 80- or 82-byte record, number `record` (from 1) of `dataFile`. A field that holds no
// number (asterisks for a value too wide when saved, or junk) is named in unreadableField.
SavedStep stepOfRecord(std::string_view record, int number, const std::string& dataFile);

// The name of the step's first field that held no number, as an export's header names it;
// null when every one did.
const char* unreadableFieldName(const SavedStep& step);

// Every whole record of a data file's bytes, in file order, up to the first whose name field
// is ten zero bytes. Lenient: for showing what a file holds, not for checking it.
std::vector<SavedStep> stepsOfDataFile(std::string_view bytes, const std::string& dataFile);

}  // namespace tarvo
