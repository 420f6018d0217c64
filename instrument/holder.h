// The instrument's holders as both sides of the line know them: the holder types, the
// specimen shapes they take, what an operator puts into one, and the pair of components a
// reading of one position carries.
#pragma once

#include <array>

namespace tarvo {

enum class HolderType { Auto = 0, SemiAuto = 1, Manual = 2 };
enum class SpecimenShape { Cylinder = 0, Cube = 1 };

// What an operator would have put into the holder; only the simulator acts on it.
enum class HolderContent { Standard, Empty, NewSpecimen };

using ComponentPair = std::array<float, 2>;

}  // namespace tarvo
