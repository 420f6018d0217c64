// Data file records a test writes: one builder, so that every test's records are made the
// way the program makes them and a field a test does not name keeps one value everywhere.
#pragma once

#include <array>
#include <string>

#include "output/data_record.h"

namespace tarvo {

// A record's fields; by default an unoriented specimen on exponent -4 and the usual
// orientation parameters.
struct RecordFields {
  SpecimenInfo specimen;
  float x = 0, y = 0, z = 0;  // mantissas on the exponent
  float exponent = -4;
  std::array<float, 4> params{12, 0, 12, 90};
  float precision = 0;
};

inline std::string dataRecord(const RecordFields& f) {
  MagnetizationResult r;
  r.X = f.x;
  r.Y = f.y;
  r.Z = f.z;
  r.precision = f.precision;
  return buildDataRecord(f.specimen, r, f.exponent, f.params);
}

// One step of specimen `name`, its vector on exponent -4, oriented by the two specimen angles.
inline std::string stepRecord(const std::string& name, const std::string& note, float x, float y,
                              float z, float angle1 = 0, float angle2 = 0) {
  return dataRecord({.specimen = {name, note, angle1, angle2}, .x = x, .y = y, .z = z});
}

}  // namespace tarvo
