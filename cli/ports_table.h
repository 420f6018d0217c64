// The table `tarvo ports` prints: one row per serial device, columns as wide as their
// longest entry.
#pragma once

#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace tarvo {

// What a device's state means to the operator, e.g. "locked by PID 812 (tarvo)".
std::string portStateText(const SerialDevice& d);
std::string formatPortTable(const std::vector<SerialDevice>& devices);

}  // namespace tarvo
