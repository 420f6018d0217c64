// How specimen names compare, wherever a name picks out a specimen (the plots, the export,
// the simulator's rocks): blanks around the name, which pad the data record's field, and
// the case of letters do not count.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// The name without the blanks around it, upper-cased: equal keys are the same specimen.
std::string specimenNameKey(std::string_view name);

bool sameSpecimenName(std::string_view a, std::string_view b);

}  // namespace tarvo
