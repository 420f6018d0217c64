#include "state/run_state.h"

#include "reduce/vector_reduction.h"

namespace tarvo {

void requestRestart(RunState& st) {
  st.restartRequest = MenuRequest::Restart;
}

bool restartRequested(const RunState& st) {
  return st.restartRequest == MenuRequest::Restart;
}

void clearMenuRequest(RunState& st) {
  st.restartRequest = MenuRequest::None;
}

void markResultComplete(RunState& st) {
  if (!restartRequested(st)) st.restartRequest = MenuRequest::ResultComplete;
}

void withdrawResultComplete(RunState& st) {
  if (st.restartRequest == MenuRequest::ResultComplete) st.restartRequest = MenuRequest::None;
}

void redrawStatusPanel(RunState& st) {
  if (st.drawStatusPanel) st.drawStatusPanel();
}

bool saveSettings(RunState& st) {
  return st.saveConfiguration && st.saveConfiguration();
}

void openSpecimen(RunState& st) {
  st.specimenOpen = true;
  clearReadings(st.readings, st.result);
  st.directions = DirectionSet{};
  withdrawResultComplete(st);
}

void closeSpecimen(RunState& st) {
  st.specimenOpen = false;
}

void resetHolderStep(RunState& st) {
  st.holderStep = 1;
}

void advanceHolderStep(RunState& st) {
  st.holderStep = st.holderStep % 3 + 1;
}

void setHolderReady(RunState& st, bool ready) {
  st.holderReady = ready;
}

void selectPositionSet(RunState& st, ManualPositionSet set) {
  st.manualPositionSet = set;
}

void countPositionsOf(RunState& st, HolderType type) {
  st.positionCount = type == HolderType::Manual ? 4 : 3;
}

void extendToSixPositions(RunState& st) {
  st.positionCount = 6;
}

void markStartPending(RunState& st) {
  st.startPending = true;
}

void clearStartPending(RunState& st) {
  st.startPending = false;
}

void startRepetitionSeries(RunState& st) {
  st.repeat.active = true;
  st.repeat.count = 1;
}

void requestRepetitions(RunState& st) {
  st.repeat.requested = true;
  startRepetitionSeries(st);
}

void stopRepetitionSeries(RunState& st) {
  st.repeat.active = false;
}

void forgetRepetitionCount(RunState& st) {
  st.repeat.count = 0;
}

void cancelRepetitions(RunState& st, bool withCount) {
  st.repeat.requested = false;
  stopRepetitionSeries(st);
  if (withCount) forgetRepetitionCount(st);
}

void setTectonicCorrection(RunState& st, TectonicCorrection mode) {
  st.tectonic = mode;
}

void cycleTectonicCorrection(RunState& st) {
  switch (st.tectonic) {
    case TectonicCorrection::None:
      st.tectonic = TectonicCorrection::Tilt;
      break;
    case TectonicCorrection::Tilt:
      st.tectonic = TectonicCorrection::Full;
      break;
    case TectonicCorrection::Full:
      st.tectonic = TectonicCorrection::None;
      break;
  }
}

const DeviceReply& awaitSeriesReply(RunState& st) {
  const DeviceReply& reply = awaitReply(st.link, st.repeat.count);
  if (reply.seriesEnd) stopRepetitionSeries(st);
  return reply;
}

void useGeologicalFile(RunState& st, bool inUse) {
  st.geologicalFileInUse = inUse;
}

}  // namespace tarvo
