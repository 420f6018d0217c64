// A process of this program's own, started beside it to work in the background: its
// output goes to a log file, never to the terminal, and nothing of it is waited for.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

// Starts this program's own executable with `args` (after the program name), stdin from
// /dev/null, stdout and stderr appended to `logPath`. Returns its process id, or 0 with
// *error when it could not be started.
int startBackgroundSelf(const std::vector<std::string>& args, const std::string& logPath,
                        std::string* error);

// Asks it to end (SIGTERM) and collects it; never waits more than a moment.
void stopBackgroundProcess(int pid);

// This process's parent: a background process ends when its parent is gone.
int parentProcessId();
int ownProcessId();

}  // namespace tarvo
