// Putting the terminal back on every way out, and the signals that ask the program to end.
//
// SIGTERM and SIGHUP only set a flag (and wake the wait loop through a self-pipe): the
// program sees terminationRequested() at its next step boundary and ends through its own
// exit, closing its files there, outside signal context. A second SIGTERM or SIGHUP while
// the first is pending restores the terminal and ends the process with the signal's
// default action, for a program that no longer listens. Crash signals (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE) restore the terminal and re-raise. SIGINT is not handled here: the
// terminal runs in raw mode, so Ctrl-C is an ordinary key and never raises it.
#pragma once

#include <termios.h>

#include <string_view>

namespace tarvo {

// Installs the signal handlers, the self-pipe and the atexit hook; later calls do nothing.
// Call it before curses starts, so curses leaves SIGTERM and SIGWINCH to these handlers.
void installSignalHandlers();

// Says how to put the terminal back. `restore` runs in normal context (on normal exit and
// from atexit). The crash path may only make raw system calls, so it sets the termios
// `saved` on `termiosFd` and writes `resetBytes` (leave the alternate screen, show the
// cursor, plain attributes) to `outFd`. Registering arms the restore again.
void registerTerminalRestore(void (*restore)(), int termiosFd, const termios& saved, int outFd,
                             std::string_view resetBytes);

// Restores the terminal once; later calls (and the crash path) do nothing.
void restoreTerminal();

// True once SIGTERM or SIGHUP arrived (or requestTermination was called).
bool terminationRequested();
// Asks the program to end as SIGTERM would, e.g. when the terminal has hung up.
void requestTermination();
// Forgets a termination request; for tests.
void clearTerminationRequest();

// A descriptor that becomes readable when a handled signal arrives; a wait polls it so a
// signal ends the wait at once. -1 before installSignalHandlers.
int signalWakeFd();
// Empties the self-pipe after a wake.
void drainSignalWake();

// True once after each SIGWINCH: the terminal has a new size.
bool takeResizeRequest();

}  // namespace tarvo
