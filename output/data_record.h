// The measurement data file: fixed 82-byte records, one per saved specimen.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "reduce/readings.h"
#include "reduce/specimen_info.h"

namespace tarvo {

constexpr int kDataRecordLength = 82;
constexpr int kMaxDataRecords = 1000;

// One record (exactly kDataRecordLength bytes) for the specimen and its reduced result;
// `E` is the common exponent of the mantissas.
std::string buildDataRecord(const SpecimenInfo& info, const MagnetizationResult& result, float E,
                            const std::array<float, 4>& orientationParams);

// The number of records in use (0..999): the first record, from 1, whose name is blank.
// A missing file gives 0; -1 when records 1..1000 all hold a name (not a data file).
int countRecords(const std::string& hostPath);

// Writes `record` as record `recordNumber` (from 1) and flushes it to the disk.
// False on any failure.
bool writeDataRecordAt(const std::string& hostPath, int recordNumber, std::string_view record);

}  // namespace tarvo
