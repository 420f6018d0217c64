// The program's whole state, one record handed to every handler.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "files/instrument_config.h"
#include "instrument/holder.h"
#include "link/instrument_link.h"
#include "platform/dosfs.h"
#include "reduce/readings.h"
#include "reduce/sample_info.h"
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

  std::string versionText = "ver. 1.7";
  MenuRequest restartRequest = MenuRequest::None;  // changed only through the functions below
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

  // Tells the simulator what an operator would have put into the holder; empty (does
  // nothing) when a real instrument is connected.
  std::function<void(HolderContent)> placeInHolder;
  // Likewise: the operator mounts the holder the settings name (each menu cycle), and puts
  // the specimen into position k of a hand-placed holder before pressing its key.
  std::function<void()> mountHolder;
  std::function<void(int)> placeAtPosition;

  // Calls upward into the shell, wired when the program starts, so that lower layers
  // (link check, routines) can redraw the panel and save the settings.
  std::function<void()> drawStatusPanel;
  std::function<void()> saveConfiguration;
};

// The menu cycle ends at its next pass and is prepared anew.
void requestRestart(RunState& st);
bool restartRequested(const RunState& st);
// A new menu cycle starts with nothing requested.
void clearMenuRequest(RunState& st);
// The result on screen holds every position; a restart already requested stays requested.
void markResultComplete(RunState& st);
// The result is no longer complete (a new specimen, a position withdrawn); a restart stays.
void withdrawResultComplete(RunState& st);

}  // namespace tarvo
