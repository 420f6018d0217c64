// Taking a specimen's orientation data from the geological file by its name.
#pragma once

#include <string>

#include "state/run_state.h"

namespace tarvo {

// Looks `name` up in the open geological file. Found: fills the specimen angles, the
// tectonic angles and the tectonic correction mode of `st`, shows them and returns true.
// Not found: shows "### Record not found", sets the mode to Full and returns false.
bool lookupSpecimen(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured,
                    const DataFiles& files, const std::string& name);

}  // namespace tarvo
