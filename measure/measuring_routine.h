// The measuring routine opened by F1: specimen entry, the routine's keys, Save and Kill.
#pragma once

#include <functional>

#include "state/run_state.h"

namespace tarvo {

// The F1 handler of the main menu.
void startMeasuringRoutine(RunState& st);
// The routine for a specimen already in st (restored, not entered): its keys and the
// instrument prepared as at F1, then `replay` puts back the positions measured before (it
// returns the last of them, 0 for none), and the routine goes on from there.
void resumeMeasuringRoutine(RunState& st, const std::function<int()>& replay);

// Key 7 (Manual holder): two, four, six positions, and round again.
void cyclePositionSet(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                      RunJournal& journaling);
// Key 8: repeat mode before position 1, Save once the result is complete.
void repeatOrSave(RunState& st);
// Key 9: Normal, Short, Long measuring time, and round again.
void cycleMeasuringTime(const Wiring& wiring, const RunSettings& settings,
                        MeasuredSpecimen& measured, InstrumentLink& link);
// Key 10: ends the routine without saving, once confirmed.
void killMeasurement(const Wiring& wiring, MeasuredSpecimen& measured, RunJournal& journaling,
                     MenuRequests& menu);
// The Escape keys during a measurement wait: the first press ends a repetition
// series, otherwise it stops the measurement and offers the keys that can go on from there.
void escapeHandler(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                   InstrumentLink& link, MenuRequests& menu);

// Makes the Escape handler and its repetition-end action the ones the link
// uses; routines that measure (calibration and holder correction too) call it
// before their first "g".
void installEscapeHandler(RunState& st);

// The two header rows of the running routine.
void drawRoutineHeader(const Wiring& wiring, const RunSettings& settings,
                       const MeasuredSpecimen& measured, const InstrumentLink& link);

// Arms the position keys the holder offers (SemiAuto 1-3; Manual 1-2, 3-4, 5-6 by set).
void armOfferedPositionKeys(const Wiring& wiring, const RunSettings& settings,
                            const MeasuredSpecimen& measured);
// Labels key 8 " Save " and arms it.
void offerSave(RunState& st);

}  // namespace tarvo
