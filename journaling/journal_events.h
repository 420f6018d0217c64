// What the routines tell the measurement journal, one call at each point where something
// happens, so the routines stay readable. Every call does nothing without a journal
// (st.journaling().journal() null). A write that fails shows one "###" line and the program goes on
// without the journal; it is tried again when the next specimen begins.
#pragma once

#include <array>
#include <memory>
#include <optional>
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
std::unique_ptr<Journal> openRunJournal(const Wiring& wiring, RunJournal& journaling,
                                        const RunStart& run);
// The data folder and files chosen at start-up.
void journalRunFiles(RunState& st);
// The program ends: a specimen still open was killed, then the run's end. The journal is
// no longer reachable from `st` afterwards.
void journalRunEnds(const Wiring& wiring, RunJournal& journaling);

// ---- Instrument events ----

void journalCalibration(const Wiring& wiring, const RunSettings& settings, RunJournal& journaling,
                        const DeviceReply& reply, float gain, float phase, bool accepted);
void journalHolderCorrection(const Wiring& wiring, RunJournal& journaling, HolderType holder,
                             const std::array<ComponentPair, 3>& pairs, bool accepted);

// The settings as the settings screen shows them, by name; taken before a command and
// compared after it.
using SettingTexts = std::vector<std::pair<std::string, std::string>>;
SettingTexts settingTexts(const RunSettings& settings);
void journalSettingChanges(const Wiring& wiring, const RunSettings& settings,
                           RunJournal& journaling, const SettingTexts& before);
// The texts a setting change gives the holder type and the specimen shape.
std::string holderTypeText(HolderType type);
std::string specimenShapeText(SpecimenShape shape);

void journalConfigSave(const Wiring& wiring, RunJournal& journaling, const std::string& bytes,
                       bool ok);

// ---- Specimens and readings ----

// The answer typed to an angle question, as typed: pair 0 the specimen angles, 1 the
// foliation, 2 the lineation.
void noteEnteredAngles(RunJournal& journaling, int pair, const std::string& text);
// A specimen's start with the instrument `c` has in force (volume, holder, shape, speed,
// calibration, holder remanence); the specimen's own fields are left empty.
SpecimenStart specimenStartOn(const InstrumentConfig& c);
// The specimen entry is over: the specimen and everything in force for it.
void journalSpecimenBegins(const Wiring& wiring, const RunSettings& settings,
                           const MeasuredSpecimen& measured, const DataFiles& files,
                           RunJournal& journaling);
// The operator chose another position set for the specimen under measurement.
void journalPositionSet(const Wiring& wiring, const RunSettings& settings,
                        const MeasuredSpecimen& measured, RunJournal& journaling);
// Position k is started; its replies are counted from one.
void journalPositionBegins(RunJournal& journaling, int k);
// One reply of position k; `conv` null when it carried no data. Its row, 0 when none.
RowId journalReading(const Wiring& wiring, RunJournal& journaling, int k, const DeviceReply& reply,
                     const ConvertedReading* conv, bool stored);
// Position k's series has ended with its pair stored: one more try, used, with `reading`
// the row of its stored reading (0: none) and its departure once judged. Its row, or 0.
RowId journalPositionTry(const Wiring& wiring, const MeasuredSpecimen& measured,
                         RunJournal& journaling, int k, RowId reading,
                         std::optional<double> departure);
// Try `id` (0: none, nothing done) is set aside, and why.
void journalTryRejected(const Wiring& wiring, RunJournal& journaling, RowId id,
                        const std::string& why, std::optional<double> departure);
// The checks of the specimen's result: its readings' verdict and how weak it is.
void journalSpecimenCheck(const Wiring& wiring, RunJournal& journaling, const SpecimenCheck& c);
// The result on screen is complete.
void journalResult(const Wiring& wiring, const MeasuredSpecimen& measured, RunJournal& journaling);
void journalSpecimenKilled(const Wiring& wiring, RunJournal& journaling);
// A specimen an earlier run left open goes on in this run: its row takes the readings.
void journalSpecimenResumed(RunJournal& journaling, RowId specimen);
// The Save recorded the specimen's end; later events belong to no specimen until the next.
void journalSpecimenLeft(RunJournal& journaling);

// ---- Idle waits ----

// The deadline for an idle wait's step: soon while the journal has writes waiting for
// another program's lock or a checkpoint to make, else none.
double journalIdleDeadline(const Wiring& wiring, const RunJournal& journaling);
// An idle wait's step ran out with nothing pressed: the journal's waiting writes and
// checkpoint, and the "###" line while another program keeps it locked.
void journalIdle(const Wiring& wiring, RunJournal& journaling);

// ---- Saves ----

// A Save is about to write `record` and `block`: its "begun" entry, with both files' host
// paths, lengths before and the record number; the entry's row, or 0 when the journal
// cannot take it (the Save then goes on without the journal).
RowId journalSaveBegins(const Wiring& wiring, const DataFiles& files, RunJournal& journaling,
                        const std::string& record, const std::string& block);
// A later step of that Save; Done also marks the specimen saved, in the same write. Nothing
// for row 0.
void journalSaveStep(const Wiring& wiring, RunJournal& journaling, RowId save, SaveState state,
                     const std::string& why = "");

// The journal's rows of the specimen under measurement and of its latest result; 0 for none.
RowId journalSpecimenId(const RunJournal& journaling);
RowId journalResultId(const RunJournal& journaling);

}  // namespace tarvo
