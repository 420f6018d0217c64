// Appending a block to the text report so that it either reaches the disk whole or
// leaves the report as it was.
#pragma once

#include <string_view>

namespace tarvo {

// Appends `bytes` to the report open for appending on `fd`, flushes them to the disk and
// returns true. On any failure (short write, full disk, failed sync) the report is cut
// back to its length before the call, as far as the file system allows, and the result
// is false, so a retry cannot leave half a block behind.
bool appendReportBytes(int fd, std::string_view bytes);

}  // namespace tarvo
