// The demagnetization step a specimen's note names, as the operator writes it: "NRM" (or
// "0") for the natural remanence, "AF20" / "A 20" / "AD20mT" for an alternating field in
// millitesla, "T350" / "TD350C" for heating to degrees Celsius. The simulator demagnetizes
// by it and the export and plots label by it, so all of them read a note alike.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

enum class Treatment { None, AlternatingField, Thermal, Unknown };

struct TreatmentStep {
  Treatment kind = Treatment::Unknown;
  double level = 0;  // mT for an alternating field, degrees C for heating; 0 for None
};

// Letters compare without regard to case; blanks around and between the parts are allowed.
// A note that names no step this program knows (empty, "X5", "AF", "AF-5", "AF20x") is
// Unknown.
TreatmentStep parseTreatmentStep(std::string_view note);

// "NRM", "AF 20 mT", "T 350 C" -- for labels; the note itself for Unknown.
std::string describeTreatment(const TreatmentStep& step, std::string_view note);

}  // namespace tarvo
