// Placeholder until the template formatter is written.
#include "shell/format_using.h"
namespace tarvo {
std::string formatUsing(std::string_view, const std::vector<UsingItem>&, int) { return {}; }
}  // namespace tarvo
