// The export's tables written and checked in one pass over their stores: each row is
// checked as it is written, so that neither the tables nor their text are held whole.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "magic/data_model.h"
#include "magic/magic_export.h"
#include "magic/magic_validator.h"

namespace tarvo {

struct MagicWrittenCheck {
  std::vector<MagicFinding> findings;  // as validateMagicContribution gives them
  std::vector<char> emptyField;        // per finding: it names a row's field, and that is empty
  std::vector<MagicFinding> warnings;  // as magicConsumerWarnings gives them
};

// Hands over each table's text in kMagicTableOrder, a line at a time: write(table, bytes),
// table an index into `tables`; the text is writeMagicTable's of the same table. The values
// an in() rule looks in are read in a pass over the named table's store before the table
// that names them. False, with why in *error, when a store cannot be read back or write
// returns false.
bool writeMagicTables(std::vector<MagicExportTable>& tables,
                      const std::function<bool(std::size_t, std::string_view)>& write,
                      MagicWrittenCheck& check, std::string* error,
                      const MagicDataModel& model = magicDataModel());

}  // namespace tarvo
