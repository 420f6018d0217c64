// The result area of the running routine: specimen header, one line per measured
// position, and the mean, modulus, precision and directions once the result is complete.
#pragma once

#include "output/result_lines.h"
#include "reduce/vector_reduction.h"
#include "state/run_state.h"

namespace tarvo {

// Row of the specimen name, and of the "M(x)" column header.
int resultBaseRow(const RunSettings& settings, const MeasuredSpecimen& measured,
                  const DataFiles& files);
int columnHeaderRow(const Wiring& wiring, const RunSettings& settings,
                    const MeasuredSpecimen& measured, const DataFiles& files,
                    const InstrumentLink& link);

// The routine header, the specimen and angle rows, the column header.
void drawResultHeader(const Wiring& wiring, const RunSettings& settings,
                      const MeasuredSpecimen& measured, const DataFiles& files,
                      const InstrumentLink& link);
// The reply status, the exponent and tags, and every position that holds data.
// With the manual holder's position 5 in, the area first grows to six lines and
// moves up a row.
void drawPositionLines(const Wiring& wiring, const RunSettings& settings,
                       MeasuredSpecimen& measured, const DataFiles& files,
                       const InstrumentLink& link);
// Mean, modulus and precision; then the directions, computed here into st.specimen().directions().
void drawResultBlock(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                     const DataFiles& files, const InstrumentLink& link);
// One repetition's line beside the result area.
void printRepetitionLine(const Wiring& wiring, const RunSettings& settings, int count, int k,
                         float c1, float c2, int range);

// Carries out what storing a position asks of the screen, in order: header,
// position lines, Save withdrawn, and the result block once complete.
void showStoreOutcome(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                      const DataFiles& files, const InstrumentLink& link, RunJournal& journaling,
                      MenuRequests& menu, const StoreOutcome& outcome);

}  // namespace tarvo
