// The plain records of the instrument link: measuring time, one parsed reply, repeat mode.
#pragma once

#include <string>

namespace tarvo {

enum class MeasuringTime { Normal = 0, Short = 1, Long = 2, Unset = 3 };

// Tag shown and written for a measuring time: "   ", "-ST", "-LT", "-??".
const char* measuringTimeTag(MeasuringTime t);
// Revolution count of a measuring time (Normal 880, Short 440, Long 1760).
int revolutionCount(MeasuringTime t);
// Command byte that selects a measuring time (Normal 26, Short 25, Long 24).
int measuringTimeCode(MeasuringTime t);

struct DeviceReply {
  std::string text;
  bool noReply = false;
  bool failed = false;
  bool noData = false;
  bool seriesEnd = false;
  int range = 0;
  float r1 = 0;
  float r2 = 0;
};

struct RepeatState {
  bool requested = false;
  bool active = false;
  int count = 0;
  int limit = 10;
};

}  // namespace tarvo
