// Numbers written as text, in the C locale's printf forms; the one place for them.
#pragma once

#include <string>

namespace tarvo {

// `v` with `decimals` digits after the point ("%.*f"): fixedText(2.345, 1) is "2.3".
std::string fixedText(double v, int decimals);

// `v` as a mantissa with `decimals` digits after the point and an "E" exponent ("%.*E"):
// scientificText(1234, 3) is "1.234E+03".
std::string scientificText(double v, int decimals);

// `v` to `digits` significant digits, fixed or with an "e" exponent, whichever is shorter,
// trailing zeros dropped ("%.*g"): generalText(0.5, 6) is "0.5".
std::string generalText(double v, int digits = 6);

// The shortest text that reads back as exactly `v`: shortestText(0.1) is "0.1".
std::string shortestText(double v);
std::string shortestText(float v);

}  // namespace tarvo
