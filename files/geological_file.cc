#include "files/geological_file.h"

#include <memory>

#include "platform/file_io.h"
#include "text/text_number.h"

namespace tarvo {
namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

// Bytes `from` (1-based) to `from + width - 1`; what the record lacks reads as blanks.
std::string field(std::string_view record, std::size_t from, std::size_t width) {
  std::string out(width, ' ');
  for (std::size_t i = 0; i < width; ++i) {
    std::size_t at = from - 1 + i;
    if (at < record.size()) out[i] = record[at];
  }
  return out;
}

float numberAt(std::string_view record, std::size_t from, std::size_t width) {
  return textToNumber(field(record, from, width));
}

// Whether the name key at the start of `record` (12 bytes, trailing blanks removed, upper
// case) occurs in the upper-cased `name`.
bool keyOccursIn(const char* record, std::string_view name) {
  std::size_t length = 12;
  while (length > 0 && record[length - 1] == ' ') --length;
  if (length > name.size()) return false;
  for (std::size_t at = 0; at + length <= name.size(); ++at) {
    std::size_t i = 0;
    while (i < length && upper(record[i]) == name[at + i]) ++i;
    if (i == length) return true;
  }
  return false;
}

// The first of the whole records in `records` whose key occurs in the upper-cased `name`.
// Keys are compared where they lie: only the match is parsed, so a search costs about what
// reading the records does.
std::optional<GeoRecord> firstMatch(std::string_view records, std::string_view name) {
  for (std::size_t at = 0; at + kGeoRecordSize <= records.size(); at += kGeoRecordSize) {
    const char* rec = records.data() + at;
    if (keyOccursIn(rec, name)) return parseGeoRecord(std::string_view(rec, kGeoRecordSize));
  }
  return std::nullopt;
}

}  // namespace

int geoRecordCount(std::size_t fileLength) {
  return static_cast<int>(fileLength / kGeoRecordSize);
}

std::array<float, 4> geoHeaderParameters(std::string_view fileBytes) {
  std::array<float, 4> p{};
  if (fileBytes.size() < kGeoRecordSize) return p;
  for (std::size_t k = 0; k < 4; ++k) p[k] = numberAt(fileBytes, 51 + 3 * k, 3);
  return p;
}

GeoRecord parseGeoRecord(std::string_view record64) {
  GeoRecord r;
  std::string key = field(record64, 1, 12);
  key.erase(key.find_last_not_of(' ') + 1);
  r.key = upperCased(key);
  r.angle1 = numberAt(record64, 13, 4);
  r.angle2 = numberAt(record64, 17, 4);
  for (std::size_t s = 0; s < 2; ++s) {
    std::size_t base = 21 + 18 * s;  // set 1 from byte 21, set 2 from byte 39
    r.letters[s][0] = upper(field(record64, base, 1)[0]);
    r.letters[s][1] = upper(field(record64, base + 1, 1)[0]);
    for (std::size_t k = 0; k < 4; ++k) r.angles[s][k] = numberAt(record64, base + 2 + 4 * k, 4);
  }
  return r;
}

std::optional<GeoRecord> findGeoRecord(std::string_view fileBytes, std::string_view specimenName) {
  std::string name = upperCased(specimenName);
  int count = geoRecordCount(fileBytes.size());
  if (count < 2) return std::nullopt;
  return firstMatch(fileBytes.substr(kGeoRecordSize), name);
}

std::optional<GeoRecord> searchGeoFile(int fd, std::string_view specimenName) {
  if (fd < 0) return std::nullopt;
  std::string name = upperCased(specimenName);
  constexpr std::size_t kSliceBytes = kGeoSliceRecords * kGeoRecordSize;
  std::unique_ptr<char[]> slice(new char[kSliceBytes]);
  // A read error ends the search like the end of the file: a file cut short or removed
  // while in use reads as ending there.
  long long offset = kGeoRecordSize;
  for (;;) {
    std::size_t got = readAt(fd, slice.get(), kSliceBytes, offset);
    std::size_t whole = got - got % kGeoRecordSize;
    if (whole == 0) return std::nullopt;
    std::optional<GeoRecord> found = firstMatch(std::string_view(slice.get(), whole), name);
    if (found || got < kSliceBytes) return found;
    offset += static_cast<long long>(whole);
  }
}

GeoApplied applyGeoRecord(const GeoRecord& record) {
  GeoApplied a;
  a.angle1 = record.angle1;
  a.angle2 = record.angle2;
  if (a.angle1 == 0 && a.angle2 == 0) a.angle1 = 1;
  int foliation = record.letters[0][0] == 'B' ? 0 : record.letters[1][0] == 'B' ? 1 : -1;
  if (foliation < 0) return a;  // a lineation is never taken without a foliation
  const auto& f = record.angles[static_cast<std::size_t>(foliation)];
  a.foliationAzimuth = f[0];
  a.foliationDip = f[1];
  a.mode = TectonicCorrection::Tilt;
  int other = 1 - foliation;
  int lineation = record.letters[static_cast<std::size_t>(foliation)][1] == 'F' ? foliation
                  : record.letters[static_cast<std::size_t>(other)][1] == 'F'   ? other
                                                                                : -1;
  if (lineation < 0) return a;
  const auto& l = record.angles[static_cast<std::size_t>(lineation)];
  a.lineationTrend = l[2];
  a.lineationPlunge = l[3];
  a.mode = TectonicCorrection::Full;
  return a;
}

}  // namespace tarvo
