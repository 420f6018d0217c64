// How the analysis programs labs use will read the data file's 82-byte records: each
// program's known rules as a table, applied to the records as written. Pure: no files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/data_record_layout.h"

namespace tarvo {

// The records of a data file's bytes, or why the bytes are no data file.
struct DataFileRecords {
  std::vector<std::string> records;  // 80 characters each, CR LF removed
  std::size_t tornTail = 0;          // bytes after the last whole record
  std::string error;                 // empty when the bytes are a data file
};
DataFileRecords splitDataFile(std::string_view bytes);

// Every field in record order (the record's layout): name, note, then the numeric ones.
const std::vector<RecordField>& recordFields();
// The field's text with the blanks around it removed.
std::string fieldText(std::string_view record, const RecordField& f);

enum class Verdict { ReadsRight, Misreads, Drops, RejectsFile };  // in rising severity

struct ReaderVerdict {
  Verdict verdict = Verdict::ReadsRight;
  std::string how;  // why, for anything but ReadsRight (and a remark sometimes for it)
};

struct Reader {
  std::string name;
  std::string fileRemark;  // what it assumes of every file, empty when nothing
};
const std::vector<Reader>& analysisReaders();

// The verdict of every reader (in analysisReaders() order) for each record.
std::vector<std::vector<ReaderVerdict>> checkRecords(const std::vector<std::string>& records);

const char* verdictText(Verdict v);

}  // namespace tarvo
