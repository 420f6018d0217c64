// Formatted output through templates: "#" numeric fields with an optional point, a leading
// "+" for an always-shown sign, "^^^^" for exponential form, "&" and "\  \" string fields.
// Used alike by the screens, the report, the data file and the configuration file.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo {

// A column move between two items (the console's tabTo).
struct UsingTab {
  int column;
};

// One item for a template: a number (a single-precision value, widened exactly), a text,
// or a column move.
using UsingItem = std::variant<double, std::string, UsingTab>;

// Formats `items` through `tmpl`, one item per field, literal text in order. `startColumn`
// is the screen or line column the output starts at (1-based); a column move that finds
// the output already past its column starts a new line ("\n") and moves there.
std::string formatUsing(std::string_view tmpl, const std::vector<UsingItem>& items,
                        int startColumn = 1);

}  // namespace tarvo
