// The names a serial device goes by: the device a path resolves to, and the stable name
// under /dev/serial/by-id that points at it, which survives a USB adapter being plugged
// into another socket.
#pragma once

#include <string>

namespace tarvo {

struct SerialDeviceNames {
  std::string resolved;  // the path with every link followed; the path itself when it cannot be
  std::string byId;      // /dev/serial/by-id/... pointing at it; empty when none does
};

// `byIdFolder` is for tests; the program uses the system's.
SerialDeviceNames serialDeviceNames(const std::string& path,
                                    const std::string& byIdFolder = "/dev/serial/by-id");

}  // namespace tarvo
