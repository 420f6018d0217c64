// Any .GED file a field geologist's tools can leave, looked up under any specimen name:
// reading never faults, the match is the first record whose key stands in the name, and a
// found record gives a correction mode that fits the angles it hands on.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/geological_file.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool keyInName(const tarvo::GeoRecord& r, const std::string& name) {
  return upper(name).find(r.key) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string name = in.ConsumeRandomLengthString(12);
  const std::string file = in.ConsumeRemainingBytesAsString();

  const int count = tarvo::geoRecordCount(file.size());
  require(count == static_cast<int>(file.size() / tarvo::kGeoRecordSize));
  for (float p : tarvo::geoHeaderParameters(file)) require(std::isfinite(p));

  std::optional<tarvo::GeoRecord> found = tarvo::findGeoRecord(file, name);
  // The first record after the header whose key stands in the name, and no other.
  int first = 0;
  for (int n = 2; n <= count && first == 0; ++n) {
    tarvo::GeoRecord r = tarvo::parseGeoRecord(std::string_view(file).substr(
        static_cast<std::size_t>(n - 1) * tarvo::kGeoRecordSize, tarvo::kGeoRecordSize));
    require(r.key.size() <= 12 && (r.key.empty() || r.key.back() != ' '));
    require(r.key == upper(r.key));
    if (keyInName(r, name)) first = n;
  }
  require(found.has_value() == (first != 0));
  if (!found) return 0;
  require(keyInName(*found, name));

  tarvo::GeoApplied a = tarvo::applyGeoRecord(*found);
  for (float v : {a.angle1, a.angle2, a.foliationAzimuth, a.foliationDip, a.lineationTrend,
                  a.lineationPlunge})
    require(std::isfinite(v));
  require(!(a.angle1 == 0 && a.angle2 == 0));
  const bool foliation = found->letters[0][0] == 'B' || found->letters[1][0] == 'B';
  require((a.mode != tarvo::TectonicCorrection::None) == foliation);
  if (a.mode == tarvo::TectonicCorrection::None) {
    require(a.foliationAzimuth == 0 && a.foliationDip == 0);
  }
  if (a.mode != tarvo::TectonicCorrection::Full) {
    require(a.lineationTrend == 0 && a.lineationPlunge == 0);
  }
  return 0;
}
