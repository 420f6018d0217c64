#include "output/data_record.h"

#include <cmath>

#include "platform/file_io.h"
#include "text/format_using.h"

namespace tarvo {
namespace {

// `value` through a numeric template; asterisks of the field's width when it overflows.
std::string numberField(const char* tmpl, float value, size_t width) {
  std::string text = formatUsing(tmpl, {static_cast<double>(value)});
  bool overflow = text.size() != width || text[0] == '%';
  return overflow ? std::string(width, '*') : text;
}

std::string textField(const char* tmpl, const std::string& text) {
  return formatUsing(tmpl, {text});
}

// Two decimals, halves upwards, in single precision as the record has always been made.
float twoDecimals(float x) {
  return std::floor(x * 100.0f + 0.5f) / 100.0f;
}

}  // namespace

std::string buildDataRecord(const SpecimenInfo& specimen, const MagnetizationResult& result,
                            float E, const std::array<float, 4>& orientationParams) {
  std::string r;
  r += textField("\\        \\", specimen.name);
  r += textField("\\      \\", specimen.demagNote);
  for (float m : {result.X, result.Y, result.Z}) r += numberField("###.##", twoDecimals(m), 6);
  r += numberField("####", E, 4);
  for (float a : {specimen.specimenAngle1, specimen.specimenAngle2, specimen.foliationAzimuth,
                  specimen.foliationDip, specimen.lineationTrend, specimen.lineationPlunge}) {
    r += numberField("####", a, 4);
  }
  for (float p : orientationParams) r += numberField("###", p, 3);
  // A modulus near zero gives a huge precision; the field holds its largest value then.
  float precision = result.precision >= 9999.5f ? 9999.0f : result.precision;
  r += numberField("####", precision, 4);
  r += "\r\n";
  return r;
}

namespace {

bool allZero(std::string_view bytes) {
  return bytes.find_first_not_of('\0') == std::string_view::npos;
}

// Whole records beyond the first 1000 (which the count never reads) that hold data.
bool dataBeyondTheScan(const std::string& hostPath) {
  int fd = openFile(hostPath, OpenMode::Read, true);
  if (fd < 0) return true;
  bool failed = false;
  bool found = false;
  std::string chunk(static_cast<size_t>(kDataRecordSize) * 64, '\0');
  long long offset = static_cast<long long>(kMaxDataRecords) * kDataRecordSize;
  for (;;) {
    std::size_t n = readAt(fd, chunk.data(), chunk.size(), offset, &failed);
    std::size_t whole = n / kDataRecordSize * kDataRecordSize;
    if (failed || !allZero(std::string_view(chunk.data(), whole))) {
      found = true;
      break;
    }
    if (n < chunk.size()) break;
    offset += static_cast<long long>(n);
  }
  closeFile(fd);
  return found;
}

}  // namespace

int countRecords(const std::string& hostPath) {
  // Only the records a count can reach are read.
  const size_t cap = static_cast<size_t>(kMaxDataRecords) * kDataRecordSize;
  FileRead file = readFileCapped(hostPath, cap);
  if (file.status == FileRead::Missing) return 0;
  if (file.status != FileRead::Ok) return -1;
  // A last record cut short (a crash during a write, a file copied in part) is not a record:
  // counting it would put the next record behind it and leave the torn one in the file, so
  // it is overwritten instead.
  const size_t whole = file.bytes.size() / kDataRecordSize;
  std::string_view bytes(file.bytes);
  int count = -1;
  for (int n = 1; n <= kMaxDataRecords && count < 0; ++n) {
    if (static_cast<size_t>(n) > whole)
      count = n - 1;
    else if (allZero(bytes.substr(static_cast<size_t>(n - 1) * kDataRecordSize, 10)))
      count = n - 1;
  }
  if (count < 0) return -1;
  // Records after the counted ones would be overwritten by the next saves: a file that
  // holds any there (a zero name before good records) is not trusted.
  std::string_view after = bytes.substr(static_cast<size_t>(count) * kDataRecordSize,
                                        (whole - static_cast<size_t>(count)) * kDataRecordSize);
  if (!allZero(after)) return -1;
  if (file.bytes.size() == cap && dataBeyondTheScan(hostPath)) return -1;
  return count;
}

bool writeDataRecordAt(int fd, int recordNumber, std::string_view record, RecordUndo& undo) {
  undo = RecordUndo{};
  if (fd < 0 || recordNumber < 1 || record.size() != static_cast<size_t>(kDataRecordSize))
    return false;
  long long length = fileSize(fd);
  if (length < 0) return false;
  long long offset = static_cast<long long>(recordNumber - 1) * kDataRecordSize;
  // Never past the end: a gap of zeros would end the count at the next start.
  if (length < offset) return false;
  std::string before(record.size(), '\0');
  bool failed = false;
  before.resize(readAt(fd, before.data(), before.size(), offset, &failed));
  if (failed) return false;
  undo = {length, offset, std::move(before)};
  return writeAllAt(fd, record, offset) && syncFile(fd);
}

bool undoDataRecord(int fd, const RecordUndo& undo) {
  if (undo.oldLength < 0) return true;
  // The old bytes first, then the cut: a file that was shorter loses what the record added.
  bool ok = writeAllAt(fd, undo.overwritten, undo.offset);
  ok = truncateFile(fd, undo.oldLength) && ok;
  return syncFile(fd) && ok;
}

}  // namespace tarvo
