// The instrument corner, columns 52-79 of rows 1 and 2 (and of the message row for the
// notices that outlast a sequence): every routine writes it through these, so the way a
// reply, a progress line or a notice sits there is decided here once.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace tarvo {

// 28 blanks from column 52 of `row`, in the current colour.
void blankCorner(Console& c, int row);

// `text` at column 52 of `row` in `colour`, optionally followed by a line end; colour 7 after.
void cornerMessage(Console& c, int row, std::string_view text, int colour, bool lineEnd = true);

// A progress message of a running sequence: row 2, bright white, with a line end.
void showProgress(Console& c, std::string_view text);

// The last 28 characters of `text`: as much of a reply as the corner holds.
std::string cornerTail(std::string_view text);
// cornerTail(text) padded on the left to the corner's full width.
std::string rightAligned(std::string_view text);

// cornerTail(text) ending at column 79 of `row` in `colour`, the cells before it left as
// they are; colour 7 after.
void showRightAligned(Console& c, int row, std::string_view text, int colour);

// A complete reply: "Ok" on row 2 and a 0.7 s pause to read it, anything else on row 1 (its
// line-end bytes as blanks); right-aligned in light green; colour 7 after.
void showReply(Console& c, std::string_view text);

// A measurement reply arriving. The first byte lays out the dots it overwrites; then each
// pass shows `received` (at most its last 27 bytes): its newest byte in light green in its
// place, or all of it in light red once `cut` dropped bytes from its front.
void showMeasurementDots(Console& c);
void echoMeasurement(Console& c, std::string_view received, bool cut);

// A wait that ended without a line: `notice` in light red on row 1 and the message row's
// corner blanked (row 2 too when `measurementWait`, whose <Esc> hint has nothing left to
// stop), then a tone.
void showNoMessage(Console& c, std::string_view notice, bool measurementWait);

// A measurement reply out of form. The operator is told on row 2 in light red; with
// `componentsUsed` also by a tone and a 5 s pause in which `stop`, armed on Escape, may end
// the measurement. Without components, `warned` false leaves the row as it is.
void showWrongFormat(Console& c, bool warned, bool componentsUsed, const KeyHandler& stop);

}  // namespace tarvo
