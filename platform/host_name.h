// The computer's name, as records of where something was written name it.
#pragma once

#include <string>

namespace tarvo {

// Empty when it cannot be had.
std::string hostName();

}  // namespace tarvo
