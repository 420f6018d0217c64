// Placeholder until the number reader is written.
#include "shell/text_number.h"
namespace tarvo {
float textToNumber(std::string_view) { return 0; }
std::optional<float> parseTypedNumber(std::string_view) { return 0.0f; }
}  // namespace tarvo
