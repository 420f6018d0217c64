// The quality checks of the measuring routine on screen and in the journal: rows 16-22 of
// the instrument corner's column, which the result area (columns 1-43) and the repetition
// lines (rows 4-15) leave blank: first what to place in the holder next, how many positions
// remain and the time still to go, then the result's checks.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "state/run_state.h"

namespace tarvo {

inline constexpr int kProgressTopRow = 16;
inline constexpr int kNotesBottomRow = 22;

// `text` broken at blanks into lines of at most `width` characters (a word longer than
// that is cut).
std::vector<std::string> wrapWords(const std::string& text, std::size_t width);

// `lines` broken into rows of 79 columns, whole lines only: when they do not all fit, the
// last row says "*** and N more: " + `elsewhere` instead.
std::vector<std::string> fitToRows(const std::vector<std::string>& lines, std::size_t rows,
                                   const std::string& elsewhere);

// fitToRows printed from column 1 into `rows` in order (each blanked first); the cursor and
// colour are left as they were.
void printInRows(Console& c, const std::vector<std::string>& lines, const std::vector<int>& rows,
                 const std::string& elsewhere);

// The next position, those remaining and the time to go, from row 16; the rows below blank.
void showPositionProgress(const Wiring& wiring, const RunSettings& settings,
                          const MeasuredSpecimen& measured);

// The progress, and below it the complete result's checks (the readings' verdict, a weak
// specimen) and `extra` (a re-measure).
void showResultChecks(const Wiring& wiring, const RunSettings& settings,
                      const MeasuredSpecimen& measured, const RunJournal& journaling,
                      const std::string& extra = "");

// The series of position k ended with its reading stored (`reading` its journal row;
// `startedAt` when its key was pressed, on the run's clock): the try it replaces is
// rejected, the new one kept and timed, tries that lost their slots are set aside, and at a
// complete result the checks are journaled and, with automatic re-measure on and a hand-placed
// holder, the worst position is set due for measuring again.
void endOfPositionSeries(RunState& st, int k, RowId reading, double startedAt);

// A resumed specimen's replay is over, `inUse[k]` the journal row of the reading it put in
// position k's slot: the tries the journal holds are taken up as the live path left them,
// a used try no slot holds any more is set aside, and a position held without a try (its
// row lost to the kill) gets one.
void takeUpReplayedTries(RunState& st, const std::array<RowId, 7>& inUse);
// The same for the checks: a result complete after the replay whose check the journal
// lacks (the kill fell before it was written) gets it as a live result does.
void takeUpMissingCheck(RunState& st);

// The operator pressed position key k again: its try in use is to be rejected, once the
// new one is stored.
void rejectRepeatedPosition(RunState& st, int k);
// Position k is measured again for the checks: the same, with the verdict's why.
void rejectNoisyPosition(RunState& st, int k);

// A position key pressed while the holder still moves: a line to wait for it (the beep is
// the caller's); blanked once a position starts.
void showHolderMoving(Console& c);
void clearHolderMoving(Console& c);

}  // namespace tarvo
