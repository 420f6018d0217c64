// The data file's 82-byte records: 80 characters of fixed fields and CR LF, one per saved
// result, read by the interpretation software.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "output/data_record_layout.h"
#include "reduce/readings.h"
#include "reduce/sample_info.h"

namespace tarvo {

constexpr int kMaxDataRecords = 1000;  // a file with this many names is refused

// The record of one result: name, note, the mantissas X, Y, Z (rounded to two decimals
// first), exponent E, the angles as entered, P1-P4 and the precision. Always exactly 82
// bytes: a precision above 9999 is written as 9999, any other value too wide for its field
// as asterisks.
std::string buildDataRecord(const SpecimenInfo& specimen, const MagnetizationResult& result,
                            float E, const std::array<float, 4>& orientationParams);

// The number of records in the data file at `hostPath`: records are read from 1 up, zeros
// beyond the end, until one whose name field is ten zero bytes. 0 for a missing file; -1
// when records 1 to 1000 all hold a name, when a whole record after the counted ones holds
// any byte but zero (the next records would overwrite it), or when the file cannot be read
// (so an unreadable file is refused rather than written over from record 1).
int countRecords(const std::string& hostPath);

// What writing a record changed in the data file, so that a failed save can put it back.
struct RecordUndo {
  long long oldLength = -1;  // -1: nothing was written
  long long offset = 0;
  std::string overwritten;  // the bytes the record was written over
};

// Writes `record` (82 bytes) as record `recordNumber` (from 1) of the data file open on
// `fd` and syncs it to disk; false on any failure, including a short write. `undo` is
// filled in before the first byte is written.
bool writeDataRecordAt(int fd, int recordNumber, std::string_view record, RecordUndo& undo);

// Puts back what `undo` recorded (the bytes written over, then the old length) and syncs;
// false when the file could not be restored. Nothing to do when nothing was written.
bool undoDataRecord(int fd, const RecordUndo& undo);

}  // namespace tarvo
