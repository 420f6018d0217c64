// The program's version line: printed by --version, recorded with every run in the journal
// and named as the software of every export.
#pragma once

namespace tarvo {

inline constexpr const char* kProgramVersionLine = "TARVO ver. 1.7";

}  // namespace tarvo
