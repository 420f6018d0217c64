// The link's measuring time and the revolution count it implies, which sets the time-out of
// a reading. Only these operations change them.
#pragma once

#include "instrument/link_types.h"
#include "link/instrument_link.h"

namespace tarvo {

// A new run: no measuring time known, the revolution count of a Normal one.
void resetMeasuringTime(InstrumentLink& link);
// The time chosen before is no longer known, until a reply confirms a new one.
void forgetMeasuringTime(InstrumentLink& link);

// When a request for a measuring time takes the revolution count of the time asked for:
// only with the instrument's confirmation, with any reply, or even with none.
enum class RevolutionsTaken { OnConfirmation, OnAnyReply, Always };

// Asks the instrument for measuring time `t` and waits for its answer; a reply that names
// `t` makes it the link's measuring time.
const DeviceReply& requestMeasuringTime(InstrumentLink& link, MeasuringTime t,
                                        RevolutionsTaken revolutions);

}  // namespace tarvo
