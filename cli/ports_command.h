// `tarvo ports [PATH...]`: the machine's serial devices and who has them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace tarvo {

std::string portsHelpText();
// `args` are those after "ports". The table goes to `out`, messages to `err`; the exit
// status is 0, 1 when nothing usable was found, 2 for bad usage (see portsHelpText).
int runPortsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const SystemRoots& roots = {});

}  // namespace tarvo
