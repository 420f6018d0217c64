// The engineering notation of the modulus: a mantissa of n significant digits and a power
// of ten that is a multiple of three, e.g. " 1.500E-03".
#pragma once

#include <string>

namespace tarvo {

// `value` with `n` (>= 1) significant digits: sign position, digits with one point, "E",
// exponent sign, two exponent digits; n + 6 characters for n = 4. A value that is not
// finite gives "NaN", "Inf" or "-Inf" right-aligned in n + 6 characters.
std::string formatEngineering(float value, int n);

}  // namespace tarvo
