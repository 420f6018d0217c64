// What the routines tell the measurement journal, one call at each point where something
// happens, so the routines stay readable. Every call does nothing without a journal
// (st.journal null). A write that fails shows one "###" line and the program goes on
// without the journal; it is tried again when the next specimen begins.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "instrument/link_types.h"
#include "journal/journal.h"
#include "reduce/vector_reduction.h"
#include "state/run_state.h"

namespace tarvo {

// ---- The run ----

// Opens TARVO.JNL in the working folder and records the run's start. A file that cannot be
// used gets one "###" line and a key to go on; then null, and the program runs without it.
std::unique_ptr<Journal> openRunJournal(RunState& st, const RunStart& run);
// The data folder and files chosen at start-up.
void journalRunFiles(RunState& st);
// The program ends: a specimen still open was killed, then the run's end. The journal is
// no longer reachable from `st` afterwards.
void journalRunEnds(RunState& st);

// ---- Instrument events ----

void journalCalibration(RunState& st, const DeviceReply& reply, float gain, float phase,
                        bool accepted);
void journalHolderCorrection(RunState& st, HolderType holder,
                             const std::array<ComponentPair, 3>& pairs, bool accepted);

// The settings as the settings screen shows them, by name; taken before a command and
// compared after it.
using SettingTexts = std::vector<std::pair<std::string, std::string>>;
SettingTexts settingTexts(const RunState& st);
void journalSettingChanges(RunState& st, const SettingTexts& before);
// The texts a setting change gives the holder type and the specimen shape.
std::string holderTypeText(HolderType type);
std::string specimenShapeText(SpecimenShape shape);

void journalConfigSave(RunState& st, const std::string& bytes, bool ok);

// ---- Specimens and readings ----

// The answer typed to an angle question, as typed: pair 0 the specimen angles, 1 the
// foliation, 2 the lineation.
void noteEnteredAngles(RunState& st, int pair, const std::string& text);
// The specimen entry is over: the specimen and everything in force for it.
void journalSpecimenBegins(RunState& st);
// The operator chose another position set for the specimen under measurement.
void journalPositionSet(RunState& st);
// Position k is started; its replies are counted from one.
void journalPositionBegins(RunState& st, int k);
// One reply of position k; `conv` null when it carried no data.
void journalReading(RunState& st, int k, const DeviceReply& reply, const ConvertedReading* conv,
                    bool stored);
// The result on screen is complete.
void journalResult(RunState& st);
void journalSpecimenKilled(RunState& st);
// A specimen an earlier run left open goes on in this run: its row takes the readings.
void journalSpecimenResumed(RunState& st, RowId specimen);
// The Save recorded the specimen's end; later events belong to no specimen until the next.
void journalSpecimenLeft(RunState& st);

// ---- Idle waits ----

// The deadline for an idle wait's step: soon while the journal has writes waiting for
// another program's lock or a checkpoint to make, else none.
double journalIdleDeadline(const RunState& st);
// An idle wait's step ran out with nothing pressed: the journal's waiting writes and
// checkpoint, and the "###" line while another program keeps it locked.
void journalIdle(RunState& st);

// ---- Saves ----

// A Save is about to write `record` and `block`: its "begun" entry, with both files' host
// paths, lengths before and the record number; the entry's row, or 0 when the journal
// cannot take it (the Save then goes on without the journal).
RowId journalSaveBegins(RunState& st, const std::string& record, const std::string& block);
// A later step of that Save; Done also marks the specimen saved, in the same write. Nothing
// for row 0.
void journalSaveStep(RunState& st, RowId save, SaveState state, const std::string& why = "");

// The journal's rows of the specimen under measurement and of its latest result; 0 for none.
RowId journalSpecimenId(const RunState& st);
RowId journalResultId(const RunState& st);

}  // namespace tarvo
