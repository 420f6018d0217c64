// The geological file (".GED"): 64-byte text records; record 1 holds the orientation
// parameters of the data set, every further record one sample's name key, specimen angles
// and two sets of tectonic data: parsing of the file's bytes, and the search of an open file.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/instrument_config.h"

namespace tarvo {

constexpr std::size_t kGeoRecordSize = 64;

// Where each field stands in a record, bytes counted from 1 (docs/FORMATS.md shows the
// record byte by byte). Bytes no field names are passed over.
struct GeoSpan {
  std::size_t from, width;
};
// Record 1: P1 at bytes 51-53, P2, P3, P4 in the three-byte fields after it.
inline constexpr GeoSpan kGeoHeaderParameter{51, 3};
// Every further record: the name key, the specimen angles, and two tectonic sets, each two
// type letters and four angles.
inline constexpr GeoSpan kGeoKey{1, 12};
inline constexpr GeoSpan kGeoSpecimenAngle1{13, 4};
inline constexpr GeoSpan kGeoSpecimenAngle2{17, 4};
inline constexpr std::size_t kGeoSetFrom[2] = {21, 39};
inline constexpr std::size_t kGeoSetAngleWidth = 4;
inline constexpr std::size_t kGeoSetWidth = 2 + 4 * kGeoSetAngleWidth;
static_assert(kGeoSetFrom[1] == kGeoSetFrom[0] + kGeoSetWidth);
static_assert(kGeoSpecimenAngle2.from + kGeoSpecimenAngle2.width == kGeoSetFrom[0]);
static_assert(kGeoSetFrom[1] + kGeoSetWidth - 1 <= kGeoRecordSize);
static_assert(kGeoHeaderParameter.from + 4 * kGeoHeaderParameter.width - 1 <= kGeoRecordSize);

// The number of records in a file of `fileLength` bytes; an incomplete last one is ignored.
int geoRecordCount(std::size_t fileLength);

// P1-P4 from record 1 (bytes 51-62, three each); zeros for a file shorter than one record.
std::array<float, 4> geoHeaderParameters(std::string_view fileBytes);

struct GeoRecord {
  std::string key;  // bytes 1-12, trailing blanks removed, upper case
  float angle1 = 0, angle2 = 0;
  std::array<std::array<char, 2>, 2> letters{};  // per set: type letters, upper case
  std::array<std::array<float, 4>, 2> angles{};  // per set: angles 1-4
};

// One sample record; bytes missing from a short record read as blanks.
GeoRecord parseGeoRecord(std::string_view record64);

// The first record from number 2 on whose key occurs in `specimenName` (compared in upper
// case); an empty key occurs in every name.
std::optional<GeoRecord> findGeoRecord(std::string_view fileBytes, std::string_view specimenName);

// Records read at a time by searchGeoFile: the file is read a slice at a time, so its size
// never decides how much memory a lookup takes.
constexpr std::size_t kGeoSliceRecords = 4096;

// findGeoRecord over the open file `fd`, read from record 2 on in slices. A read error ends
// the search like the end of the file.
std::optional<GeoRecord> searchGeoFile(int fd, std::string_view specimenName);

// What a found record gives the specimen: its angles ((0, 0) becomes (1, 0)), the foliation
// from the set whose first letter is "B", the lineation from the set (that one first)
// whose second letter is "F", and the correction mode that follows.
struct GeoApplied {
  float angle1 = 0, angle2 = 0;
  float foliationAzimuth = 0, foliationDip = 0, lineationTrend = 0, lineationPlunge = 0;
  TectonicCorrection mode = TectonicCorrection::None;
};

GeoApplied applyGeoRecord(const GeoRecord& record);

}  // namespace tarvo
