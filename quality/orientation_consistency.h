// One orientation per specimen: what is typed now against the specimen's last saved step,
// and angle texts the number rule reads only in part.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The orientation a step is measured with.
struct OrientationEntry {
  // Specimen 1, 2; foliation azimuth, dip; lineation trend, plunge, as the program holds them.
  std::array<double, 6> angles{};
  std::array<double, 4> params{};  // P1-P4
  int tectonicMode = 0;            // 0 none, 1 tilt, 2 full
  double volume = 0;               // ccm
};

// The specimen's last saved step, as the journal keeps it.
struct SavedOrientation {
  std::string name, note;
  OrientationEntry entry;
};

// "### SA01A was saved at AF5 with 120 30 / 30 40; now 12 30 / 30 40": each part that
// differs (the angles, P1-P4, the tectonic mode, the volume), was and now. Empty when the
// name is another specimen's (names compared without case and surrounding blanks) or
// nothing differs.
std::string orientationChangeLine(const std::string& name, const OrientationEntry& now,
                                  const SavedOrientation& last);

// One angle answer ("12O,30") split at its first comma as the entry reads it; for each half
// that the number rule reads only in part, a line naming it:
// "### 12O read as 12: the O is not part of the number".
std::vector<std::string> partlyReadAngleLines(std::string_view answer);

// The answer `=` at an angle prompt: the last saved pair of prompt `index` (0 specimen
// angles, 1 foliation, 2 lineation) as the text it would have been typed as ("120,30").
std::string recalledAngleText(const SavedOrientation& last, int index);

}  // namespace tarvo
