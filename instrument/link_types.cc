/*
 * Maps a measuring time to a three-character tag, a revolution count and a numeric code.
 */
#include "instrument/link_types.h"

namespace tarvo {

const char* measuringTimeTag(MeasuringTime t) {
  switch (t) {
    case MeasuringTime::Normal:
      return "   ";
    case MeasuringTime::Short:
      return "-ST";
    case MeasuringTime::Long:
      return "-LT";
    case MeasuringTime::Unset:
      break;
  }
  // Unset and any value outside the enum end here.
  return "-??";
}

int revolutionCount(MeasuringTime t) {
  switch (t) {
    case MeasuringTime::Short:
      return 440;
    case MeasuringTime::Long:
      return 1760;
    // Unset counts as Normal: 880, twice Short and half Long.
    default:
      return 880;
  }
}

int measuringTimeCode(MeasuringTime t) {
  switch (t) {
    case MeasuringTime::Short:
      return 25;
    case MeasuringTime::Long:
      return 24;
    // Unset shares Normal's code, though its tag differs.
    default:
      return 26;
  }
}

}  // namespace tarvo
