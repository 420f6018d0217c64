// The lab database's schema and its versions.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

// Oldest first: version N is the first N scripts applied.
const std::vector<std::string>& labMigrations();

}  // namespace tarvo
