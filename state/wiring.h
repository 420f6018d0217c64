// What the program plugs into a run: its console, clock and DOS file system, and the hooks
// through which the routines call out of their layer. Set when the program starts.
#pragma once

#include <functional>

#include "console/console.h"
#include "instrument/holder.h"
#include "platform/clock.h"
#include "platform/dosfs.h"

namespace tarvo {

class Wiring {
 public:
  Console* console() const { return console_; }
  Clock* clock() const { return clock_; }
  DosFs* fs() const { return fs_; }
  void useConsole(Console& console) { console_ = &console; }
  void useClock(Clock& clock) { clock_ = &clock; }
  void useFs(DosFs& fs) { fs_ = &fs; }

  // The hooks: wireRunState and wireSimulatedOperator (shell/program.cc) set them when the
  // program starts; a test may set its own. Calling one left empty does nothing.

  // Tells the simulator what an operator would have put into the holder; does nothing when
  // a real instrument is connected.
  void placeInHolder(HolderContent content) const;
  // Likewise: the operator mounts the holder the settings name (each menu cycle), and puts
  // the specimen into position k of a hand-placed holder before pressing its key.
  void mountHolder() const;
  void placeAtPosition(int k) const;
  // The shell's status panel.
  void drawStatusPanel() const;

  using HolderHook = std::function<void(HolderContent)>;
  using PositionHook = std::function<void(int)>;
  void onPlaceInHolder(HolderHook hook) { placeInHolder_ = std::move(hook); }
  void onMountHolder(std::function<void()> hook) { mountHolder_ = std::move(hook); }
  void onPlaceAtPosition(PositionHook hook) { placeAtPosition_ = std::move(hook); }
  void onDrawStatusPanel(std::function<void()> hook) { drawStatusPanel_ = std::move(hook); }
  const PositionHook& placeAtPositionHook() const { return placeAtPosition_; }
  bool drawsStatusPanel() const { return static_cast<bool>(drawStatusPanel_); }

 private:
  Console* console_ = nullptr;
  Clock* clock_ = nullptr;
  DosFs* fs_ = nullptr;
  HolderHook placeInHolder_;
  std::function<void()> mountHolder_;
  PositionHook placeAtPosition_;
  std::function<void()> drawStatusPanel_;
};

}  // namespace tarvo
