// Opening the serial line named in the configuration, checking that an instrument answers
// on it, and the operator's change between COM1 and COM2.
#pragma once

#include <string>

#include "state/run_state.h"

namespace tarvo {

// Opens the configured port (offering the other one while a port is missing), asks the
// instrument for an answer and sets the link's linkOk(); with a link, sets the instrument up and
// selects the Normal measuring time.
void checkLink(const Wiring& wiring, RunSettings& settings, InstrumentLink& link);

// The F2 handler while there is no link: asks to change to the other port ("Y" saves it),
// then checks the link again.
void changePort(RunState& st);

// The port number as the screens show it: the last character of its decimal form.
std::string portDigit(float port);

}  // namespace tarvo
