#include "files/geological_file.h"

#include "console/text_number.h"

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
  for (int n = 2; n <= count; ++n) {
    GeoRecord r = parseGeoRecord(
        fileBytes.substr(static_cast<std::size_t>(n - 1) * kGeoRecordSize, kGeoRecordSize));
    if (name.find(r.key) != std::string::npos) return r;
  }
  return std::nullopt;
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
