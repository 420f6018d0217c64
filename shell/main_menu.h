// The main loop: each cycle re-validates the settings, lays out the function keys,
// prepares the instrument and waits until a handler asks for the next cycle.
#pragma once

#include "state/run_state.h"

namespace tarvo {

// Draws the panel, checks the link once, then runs cycles until the program terminates.
[[noreturn]] void runMainMenu(RunState& st);

// One cycle: prepareMenuCycle, then the wait until the restart request is 1.
void runMenuCycle(RunState& st);

// The cycle up to its wait: restart request and repeat state cleared, forced dialogues
// for out-of-range settings, the function keys labelled and armed, the automatic holder
// initialised and the speed sent when the link is up.
void prepareMenuCycle(RunState& st);

// One pass of the wait: re-offers " Start" to an open automatic-holder routine that was
// stopped, clears the last reply's noReply, relabels and re-arms F10. Returns true when
// the wait is over; otherwise it has waited for input once (a step boundary).
bool menuWaitPass(RunState& st);

}  // namespace tarvo
