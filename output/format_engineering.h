// Engineering notation for magnetizations and intensities: a mantissa with n decimals and
// an exponent that is a multiple of three.
#pragma once

#include <string>

namespace tarvo {

// `value` in engineering notation with `n` decimals; always n + 6 characters wide.
// A value that is not finite gives "NaN" / "Inf" / "-Inf" right-aligned in that width.
std::string formatEngineering(float value, int n);

}  // namespace tarvo
