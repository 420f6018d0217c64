/*
 * Reads the words after "ports", asks for the device list with the given paths added, prints it as
 * a table and derives the exit status from the paths the user named. Arguments are settled before
 * any device is looked at, so a help request or bad usage returns without a listing.
 */
#include "cli/ports_command.h"

#include <ostream>

#include "cli/ports_table.h"
#include "platform/command_line.h"
#include "text/escape_text.h"

namespace tarvo {

std::string portsHelpText() {
  return "Usage: tarvo ports [PATH...]\n"
         "Lists the serial devices of this computer (/dev/ttyS* with a UART, /dev/ttyUSB*,\n"
         "/dev/ttyACM*) and each PATH given (e.g. a simulator's link such as /tmp/tk4): the\n"
         "device, its stable name under /dev/serial/by-id (which --com1 and --com2 accept),\n"
         "the driver, the USB vendor:product of an adapter, and whether it is free, locked\n"
         "(by which process), held open by another process, or a terminal (refused).\n"
         "\n"
         "Exit status: 0 the list was made and every PATH given is a serial device;\n"
         "1 no serial device was found, or a PATH given does not exist, is no serial\n"
         "device or is a session's terminal; 2 bad usage.\n";
}

int runPortsCommand(const std::vector<std::string>& args, std::ostream& terminalOut,
                    std::ostream& terminalErr, const SystemRoots& roots) {
  EscapingStream out(terminalOut), err(terminalErr);
  ParsedOptions parsed =
      parseOptions(args, {{"--help"}, {"-h"}}, {.positionals = true, .attachedValues = false});
  std::vector<std::string> paths;
  // What comes before a refused argument is read first: a help or a fault there comes first.
  for (const GivenOption& g : parsed.options) {
    // Only --help and -h are declared, so an option with a name is one of them, and a PATH comes
    // with an empty name. Order decides: an empty PATH before --help gives 2, after it 0.
    if (!g.name.empty()) {
      out << portsHelpText();
      return 0;
    }
    if (g.value.empty()) {
      err << "tarvo ports: an empty PATH\n";
      return 2;
    }
    paths.push_back(g.value);
  }
  if (parsed.error != OptionError::None) {
    err << "tarvo ports: unknown option " << escapeText(parsed.argument) << "\n" << portsHelpText();
    return 2;
  }
  std::vector<SerialDevice> devices = listSerialDevices(roots, paths);
  if (devices.empty()) {
    err << "tarvo ports: no serial devices found\n";
    return 1;
  }
  out << formatPortTable(devices);
  int status = 0;
  for (const SerialDevice& d : devices) {
    // Only a device whose path equals an argument exactly can change the status; a terminal that
    // was merely found by the listing stays a row in the table.
    bool named = false;
    for (const std::string& p : paths) named = named || p == d.path;
    if (!named) continue;
    if (d.state == PortState::Missing || d.state == PortState::NotSerial ||
        d.state == PortState::Terminal) {
      err << "tarvo ports: " << escapeText(d.path) << ": " << portStateText(d) << "\n";
      // The loop goes on, so each bad PATH gets its message.
      status = 1;
    }
  }
  return status;
}

}  // namespace tarvo
