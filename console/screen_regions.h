// The regions of the screen that several routines write to (the instrument corner's
// messages are console/instrument_corner.h). A literal row or column elsewhere is a place
// in one screen's layout.
#pragma once

namespace tarvo {

// Rows 1-24 are the working screen, the scroll window when no dialogue narrows it.
inline constexpr int kWorkBottom = 24;
// Row 25 is the label line of the function keys, drawn by the Console alone.
inline constexpr int kLabelRow = 25;

// The message area, rows 20-24 below the status panel: questions, typed values and their
// notices. Row 23 holds one-line prompts and notices, and the corner's messages that
// stay after a sequence (a confirmation, the end of the program) from column 52.
inline constexpr int kMessageTop = 20;
inline constexpr int kMessageBottom = 24;
inline constexpr int kMessageRow = 23;

// The status panel of the main menu: its headline, the settings (the holder type on its
// own row, which the holder start-up corrects in place) and the calibration constants.
inline constexpr int kPanelHeadlineRow = 1;
inline constexpr int kPanelSettingsRow = 3;
inline constexpr int kPanelHolderRow = 9;
inline constexpr int kPanelConstantsRow = 15;

// The instrument corner, columns 52-79 of rows 1 and 2: the instrument's replies and the
// progress of a running sequence. Replies are right-aligned against kCornerEnd.
inline constexpr int kCornerColumn = 52;
inline constexpr int kCornerWidth = 28;
inline constexpr int kCornerEnd = kCornerColumn + kCornerWidth;  // the column after it

}  // namespace tarvo
