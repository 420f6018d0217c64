// How the analysis programs labs use will read the data file's 82-byte records: each
// program's known rules as a table, applied to the records as written. Pure: no files.
#pragma once

#include <array>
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

// The lines of a data file's bytes as the analysis programs take them: text lines ended by
// CR LF, each an 80-character record or an empty line (kept as ""), or why they are neither.
// Zero bytes after the last line (room our writer leaves) end the file; an unended last
// line is a torn tail.
DataFileRecords splitDataLines(std::string_view bytes);

enum class Verdict { ReadsRight, Misreads, Drops, RejectsFile };  // in rising severity

// What a reader makes of a record's note.
enum class StepKind { None, Nrm, Af, Thermal, Text };  // Text: kept as written, no treatment
struct ReadStep {
  StepKind kind = StepKind::None;
  double level = 0;  // mT for Af, degrees C for Thermal
  std::string text;  // the note as kept, for Text
};
std::string stepText(const ReadStep& s);  // "NRM", "AF 20 mT", "T 100 C", "\"T100\""

// The systems a reader's directions are compared in: the record's own direction, or for
// Tilt the geographic one where the record has no tectonic angles.
enum ReaderSystem { kSpecimenSystem, kGeographicSystem, kTiltSystem };
inline constexpr int kReaderSystems = 3;

// One reader's verdict on one record, as if the record stood alone in a file.
struct ReaderVerdict {
  Verdict verdict = Verdict::ReadsRight;
  std::string how;  // why, for anything but ReadsRight (and a remark sometimes for it)
  std::vector<std::string> advice;  // what would make every reader read it right
  ReadStep step;                    // what it makes of the note; None when it reads no step
  // The angle in degrees between the reader's direction and the record's own, per system;
  // empty where it computes none of the record alone (rejected, skipped, averaged).
  std::array<std::optional<float>, kReaderSystems> offDeg;
  int averagedWith = 0;  // the first line of the same name and step, 0 for none
};

struct Reader {
  std::string name;
  std::string measured;    // the version its rules were measured on, empty when not measured
  std::string fileRemark;  // what it assumes of every file, empty when nothing
};
const std::vector<Reader>& analysisReaders();

// One reader's verdict on a whole file.
struct FileVerdict {
  int rejectedAt = 0;  // the first line that makes it reject the whole file, 0 for none
  std::string why;     // that line's reason
  int misread = 0, dropped = 0;
};

// The verdict of every reader (in analysisReaders() order) for each line ("" an empty line).
std::vector<std::vector<ReaderVerdict>> checkRecords(const std::vector<std::string>& records);
// Each reader's verdict on the file of those lines.
std::vector<FileVerdict> fileVerdicts(const std::vector<std::vector<ReaderVerdict>>& records);

const char* verdictText(Verdict v);

// A reader's advice over a file's lines, each piece once in the order first given. A piece
// that another gives with its reason first ("why: remedy") is that one: a remedy is said once.
std::vector<std::string> distinctAdvice(const std::vector<std::string>& given);

// The note in the form every reader reads right, when `note` is one some reader rejects or
// misreads; nullopt when every reader reads it as written.
std::optional<std::string> noteAllReadersRead(std::string_view note);

}  // namespace tarvo
