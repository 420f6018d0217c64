// One specimen's description and its directions.
#pragma once

#include <string>

namespace tarvo {

struct SpecimenInfo {
  std::string name;       // 1-10 characters, upper case
  std::string demagNote;  // 0-8 characters, upper case
  float specimenAngle1 = 0, specimenAngle2 = 0;
  float foliationAzimuth = 0, foliationDip = 0;
  float lineationTrend = 0, lineationPlunge = 0;
};

// Rotation angles derived from the specimen angles and P1-P4 when the entry ends.
struct OrientationAngles {
  float a = 0, b = 0, c = 0;  // radians
  float dd = 0;               // foliation dip direction, degrees
};

struct DirectionPair {
  float dec = 0;
  float inc = 0;
};

struct DirectionSet {
  DirectionPair specimen, geographic, tilt, full;
  bool hasGeographic = false, hasTilt = false, hasFull = false;
};

}  // namespace tarvo
