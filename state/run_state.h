// The program's whole state, one record handed to every handler.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "instrument/holder.h"
#include "journal/journal.h"
#include "link/instrument_link.h"
#include "platform/dosfs.h"
#include "reduce/readings.h"
#include "reduce/sample_info.h"
#include "settings/instrument_config.h"
#include "state/output_files.h"

namespace tarvo {

enum class InputWay { GeologicalFile = 1, Manual = 2, NonOriented = 3 };

// What the menu cycle is told by the routines it runs. A restart ends the cycle at its next
// pass; a complete result only marks that the specimen on screen has all its positions.
enum class MenuRequest { None, Restart, ResultComplete };

struct GeologicalFileState {
  std::string geologicalPath;      // DOS form, upper case, ending in "\"
  std::string geologicalFileName;  // geologicalPath + name + ".GED"
  std::string hostPath;
  int fd = -1;  // open read-only from selection to termination
};

// What the journal's events of one run refer to; journaling/journal_events.cc keeps it.
struct JournalTrack {
  Journal* parked = nullptr;       // the journal while it is failing (RunState::journal is null)
  RowId specimen = 0, result = 0;  // rows of the open specimen and of its result
  int position = 0, repetition = 0;
  std::array<std::string, 3> angleTexts;  // the angle pairs as typed
  bool anglesTyped = false;
  bool lockedShown = false;  // the "### Journal locked" line is on screen
};

struct RunState {
  Console* console = nullptr;
  Clock* clock = nullptr;
  DosFs* fs = nullptr;

  InstrumentConfig config;
  OutputFiles files;
  InstrumentLink link;
  SpecimenInfo specimen;
  OrientationAngles orientation;
  PositionReadings readings;
  MagnetizationResult result;
  DirectionSet directions;
  RepeatState repeat;
  GeologicalFileState ged;
  // The measurement journal; null when there is none (not opened, refused, or failing).
  Journal* journal = nullptr;
  JournalTrack journalTrack;

  // The fields the routines share (restartRequest, geologicalFileInUse, holderReady,
  // holderStep, manualPositionSet, tectonic, positionCount, specimenOpen, startPending,
  // repeat, and readings/result/directions at a new specimen) change only through the
  // functions below; the others each belong to one file.
  std::string versionText = "ver. 1.7";
  MenuRequest restartRequest = MenuRequest::None;
  bool nonOriented = false;
  bool geologicalFileInUse = false;
  InputWay inputWay = InputWay::Manual;
  bool holderReady = false;
  int holderStep = 1;
  ManualPositionSet manualPositionSet = ManualPositionSet::FourPositions;
  TectonicCorrection tectonic = TectonicCorrection::Tilt;
  std::string speedLetter = " H";
  int positionCount = 4;
  bool specimenOpen = false;
  bool startPending = false;
  int measuringTimeCycle = 0;
  bool repetitionMeanInUse = false;

  // The hooks: the one way the routines (link check, measuring, calibration, holder
  // correction) call out of their layer. wireRunState and wireSimulatedOperator
  // (shell/program.cc) wire them when the program starts; a test may wire its own. A hook
  // left empty does nothing.

  // Tells the simulator what an operator would have put into the holder; does nothing
  // when a real instrument is connected.
  std::function<void(HolderContent)> placeInHolder;
  // Likewise: the operator mounts the holder the settings name (each menu cycle), and puts
  // the specimen into position k of a hand-placed holder before pressing its key.
  std::function<void()> mountHolder;
  std::function<void(int)> placeAtPosition;

  // The shell's status panel and settings file; called through redrawStatusPanel and
  // saveSettings below. saveConfiguration returns false when the file was not written.
  std::function<void()> drawStatusPanel;
  std::function<bool()> saveConfiguration;
};

// Redraws the status panel through its hook.
void redrawStatusPanel(RunState& st);
// Saves the settings through their hook; false when they were not saved (or no hook).
bool saveSettings(RunState& st);

// The menu cycle ends at its next pass and is prepared anew.
void requestRestart(RunState& st);
bool restartRequested(const RunState& st);
// A new menu cycle starts with nothing requested.
void clearMenuRequest(RunState& st);
// The result on screen holds every position; a restart already requested stays requested.
void markResultComplete(RunState& st);
// The result is no longer complete (a new specimen, a position withdrawn); a restart stays.
void withdrawResultComplete(RunState& st);

// The fields below that several routines change, each changed only through these.

// A new specimen is being entered: no readings, no result, no directions, nothing complete.
void openSpecimen(RunState& st);
// The specimen's routine is over (saved, killed, or the panel replaced it).
void closeSpecimen(RunState& st);

// The automatic holder is back at its first side.
void resetHolderStep(RunState& st);
// The automatic holder has turned to its next side, the first after the third.
void advanceHolderStep(RunState& st);
// The holder has been set to its initial position, or needs no setting (SemiAuto).
void setHolderReady(RunState& st, bool ready);

// The positions a hand-placed holder's keys offer.
void selectPositionSet(RunState& st, ManualPositionSet set);
// The position lines of the result: 3 for a holder that turns, 4 by hand; 6 once a hand-placed
// specimen has a fifth position.
void countPositionsOf(RunState& st, HolderType type);
void extendToSixPositions(RunState& st);

// An automatic routine stopped with Escape; F1 starts it again once the menu is back.
void markStartPending(RunState& st);
void clearStartPending(RunState& st);

// The instrument confirmed a repetition series for the next position, counted from one.
void startRepetitionSeries(RunState& st);
// The operator asked for repetitions from the next position on, and its series is started.
void requestRepetitions(RunState& st);
// The series in progress ends; repetitions stay requested for the next position.
void stopRepetitionSeries(RunState& st);
// The next position is measured once: no count of an earlier series carries into it.
void forgetRepetitionCount(RunState& st);
// No repetitions requested and none in progress; `withCount` also drops the last count.
void cancelRepetitions(RunState& st, bool withCount);

void setTectonicCorrection(RunState& st, TectonicCorrection mode);
// None, Tilt, Full, then None again.
void cycleTectonicCorrection(RunState& st);

// Whether the specimens are looked up in a geological file chosen at start-up.
void useGeologicalFile(RunState& st, bool inUse);

}  // namespace tarvo
