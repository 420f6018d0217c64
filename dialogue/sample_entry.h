// The specimen data entry that opens every measuring routine: name, demagnetization note
// and the orientation angles, typed in, looked up in the geological file, or omitted.
#pragma once

#include <utility>

#include "state/run_state.h"

namespace tarvo {

// The label before the specimen angle answer, chosen by the orientation parameters P3
// and P2 (P3 = 9 has none).
std::string specimenAngleLabel(float p2, float p3);

// Prints " : " and reads one line: "a,b" gives (a, b), "a" gives (a, 0), an empty line
// (0, 0); each part is read by the text-to-number rule, so "abc" gives 0.
std::pair<float, float> readAnglePair(Console& c);
// The two numbers of an angle answer: before and after the first comma, each by the
// text-to-number rule; without a comma the second is 0.
std::pair<float, float> parseAnglePair(std::string_view line);

// Runs the dialogue and fills st.specimen().info(). Clears the function keys and the readings, sets
// the specimen-open flag, and ends with a cleared screen and the angles converted to
// st.specimen().orientation(). The result header and the routine's keys are the caller's: they
// belong to the routine that draws them.
void specimenEntry(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured,
                   const DataFiles& files, RunJournal& journaling, MenuRequests& menu);

}  // namespace tarvo
