// A test's way to give the run a configuration no dialogue would leave, such as a damaged
// file's value: the configuration in force, changed by `change`, adopted as a whole.
#pragma once

#include "settings/instrument_config.h"
#include "state/run_settings.h"

namespace tarvo {

template <class Change>
void seedConfig(RunSettings& settings, Change change) {
  InstrumentConfig cfg = settings.config();
  change(cfg);
  settings.adopt(cfg);
}

}  // namespace tarvo
