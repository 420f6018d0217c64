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
