// The program's whole state: its parts, each owning its fields, reached through accessors.
// A routine takes the parts it uses; the routines of the menu cycle take the whole.
#pragma once

#include "link/instrument_link.h"
#include "state/data_files.h"
#include "state/measured_specimen.h"
#include "state/menu_requests.h"
#include "state/run_journal.h"
#include "state/run_settings.h"
#include "state/wiring.h"

namespace tarvo {

class RunState {
 public:
  Wiring& wiring() { return wiring_; }
  const Wiring& wiring() const { return wiring_; }
  RunSettings& settings() { return settings_; }
  const RunSettings& settings() const { return settings_; }
  MeasuredSpecimen& specimen() { return specimen_; }
  const MeasuredSpecimen& specimen() const { return specimen_; }
  DataFiles& files() { return files_; }
  const DataFiles& files() const { return files_; }
  InstrumentLink& link() { return link_; }
  const InstrumentLink& link() const { return link_; }
  RunJournal& journaling() { return journaling_; }
  const RunJournal& journaling() const { return journaling_; }
  MenuRequests& menu() { return menu_; }
  const MenuRequests& menu() const { return menu_; }

 private:
  Wiring wiring_;
  RunSettings settings_;
  MeasuredSpecimen specimen_;
  DataFiles files_;
  InstrumentLink link_;
  RunJournal journaling_;
  MenuRequests menu_;
};

// A new specimen is being entered: no readings, no result, no directions, nothing complete.
void openSpecimen(MeasuredSpecimen& specimen, MenuRequests& menu);

// Waits for the instrument's reply as a reading of the repetition series in progress (see
// awaitReply); the reply that ends the series ends it here.
const DeviceReply& awaitSeriesReply(InstrumentLink& link, MeasuredSpecimen& specimen);

}  // namespace tarvo
