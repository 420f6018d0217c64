#include "output/data_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "shell/format_using.h"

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

int countRecords(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  // Only the records a count can reach are read; what lies beyond reads as zeros.
  std::string bytes(static_cast<size_t>(kMaxDataRecords) * kDataRecordSize, '\0');
  size_t have = 0;
  bool failed = false;
  while (have < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (failed) return -1;
  // A last record cut short (a crash during a write, a file copied in part) is not a record:
  // counting it would put the next record behind it and leave the torn one in the file, so
  // it is overwritten instead.
  const size_t whole = have / kDataRecordSize;
  for (int n = 1; n <= kMaxDataRecords; ++n) {
    if (static_cast<size_t>(n) > whole) return n - 1;
    std::string_view name(bytes.data() + static_cast<size_t>(n - 1) * kDataRecordSize, 10);
    if (name.find_first_not_of('\0') == std::string_view::npos) return n - 1;
  }
  return -1;
}

bool writeDataRecordAt(const std::string& hostPath, int recordNumber, std::string_view record) {
  if (recordNumber < 1 || record.size() != static_cast<size_t>(kDataRecordSize)) return false;
  // No O_CREAT: the file was created at start-up, and one that vanished since must show as
  // a failed save rather than a fresh file with a hole where the earlier records were.
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  off_t offset = static_cast<off_t>(recordNumber - 1) * kDataRecordSize;
  bool ok = true;
  while (!record.empty()) {
    ssize_t n = ::pwrite(fd, record.data(), record.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    record.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  ok = ok && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace tarvo
