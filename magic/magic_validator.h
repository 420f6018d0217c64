// Checks a MagIC contribution against the data model, the way the archive would before it
// takes an upload: tables and columns the model knows, required columns, types, ranges,
// controlled vocabularies, method codes, references between tables and unique values.
#pragma once

#include <string>
#include <vector>

#include "magic/contribution.h"
#include "magic/data_model.h"

namespace tarvo {

struct MagicFinding {
  std::string table;
  int row = -1;        // 0-based data row, -1 for the table as a whole
  std::string column;  // empty for the table or the row as a whole
  std::string why;
};

// One line for a person: "measurements row 3, treat_ac_field: 7 above max(5)". Rows count
// from 1 there, as a person counts the data rows of a table.
std::string toText(const MagicFinding& f);

// Every finding, table by table in the contribution's order, then row by row; none for a
// valid contribution.
std::vector<MagicFinding> validateMagicContribution(const MagicContribution& c,
                                                    const MagicDataModel& model = magicDataModel());

}  // namespace tarvo
