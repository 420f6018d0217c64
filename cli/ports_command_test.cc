/*
 * Holds the serial-device listing to its text and to its exit statuses. The first test gives
 * hand-built records to the formatter and compares the whole table. The second calls the command
 * with system roots under a temporary folder, so its outcome does not hang on the devices of the
 * machine running it.
 */
#include "cli/ports_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "cli/ports_table.h"

namespace tarvo {
namespace {

// The first column is set by "/tmp/tk4 -> /dev/pts/3", 22 characters, so with the gap of two BY-ID
// begins after 24. A change to the longest cell of a column moves every row.
TEST(PortTable, OneRowPerDeviceInColumns) {
  SerialDevice usb;
  usb.path = usb.device = "/dev/ttyUSB0";
  usb.byId = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0";
  usb.driver = "ftdi_sio";
  usb.usbId = "0403:6001";
  usb.usbName = "FTDI FT232R";
  usb.state = PortState::Locked;
  usb.pid = 812;
  usb.program = "tarvo";
  SerialDevice uart;
  uart.path = uart.device = "/dev/ttyS0";
  uart.driver = "serial8250";
  SerialDevice pty;
  pty.path = "/tmp/tk4";
  pty.device = "/dev/pts/3";
  pty.state = PortState::InUse;
  pty.pid = 90;
  SerialDevice bad;
  bad.path = bad.device = "/dev/ttyACM0";
  bad.state = PortState::BadLock;
  bad.lockFile = "/var/lock/LCK..ttyACM0";
  SerialDevice stale = uart;
  stale.path = stale.device = "/dev/ttyS1";
  stale.state = PortState::StaleLock;
  stale.pid = 4;
  stale.lockFile = "/var/lock/LCK..ttyS1";
  // clang-format off
  EXPECT_EQ(formatPortTable({usb, uart, pty, bad, stale}), R"(PATH                    BY-ID                          DRIVER      USB                    STATE
/dev/ttyUSB0            usb-FTDI_FT232R_A1-if00-port0  ftdi_sio    0403:6001 FTDI FT232R  locked by PID 812 (tarvo)
/dev/ttyS0              -                              serial8250  -                      free
/tmp/tk4 -> /dev/pts/3  -                              -           -                      in use by PID 90
/dev/ttyACM0            -                              -           -                      refused: unreadable lock file /var/lock/LCK..ttyACM0
/dev/ttyS1              -                              serial8250  -                      free: stale lock of ended PID 4, /var/lock/LCK..ttyS1
)");
  // clang-format on
}

TEST(PortsCommand, ExitStatusTellsUsageFindingsAndSuccess) {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char dir[] = "/tmp/tarvo-ports-test.XXXXXX";
  const std::string root = mkdtemp(dir);
  // The four folders are named but not created, which gives the command nothing to find.
  SystemRoots empty{root + "/dev", root + "/sys", root + "/proc", root + "/lock"};
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // what stdout starts with
    const char* err;  // what stderr holds
  };
  // Arguments are judged from left to right and the first decisive one wins: --help before --bogus
  // gives 0, the reverse gives 2. After "--" even "--help" is a PATH.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tarvo ports", ""},
      {{"--bogus"}, 2, "", "unknown option --bogus"},
      {{""}, 2, "", "an empty PATH"},
      {{}, 1, "", "no serial devices found"},
      {{root + "/gone"}, 1, "PATH", "gone: does not exist"},
      {{"--", "--help"}, 1, "PATH", "--help: does not exist"},
      {{"--help=1"}, 2, "", "unknown option --help=1"},
      {{"--bogus", "--help"}, 2, "", "unknown option --bogus"},
      {{"--help", "--bogus"}, 0, "Usage: tarvo ports", ""},
      {{"", "--help"}, 2, "", "an empty PATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    std::ostringstream out, err;
    EXPECT_EQ(runPortsCommand(c.args, out, err, empty), c.status);
    EXPECT_EQ(out.str().rfind(c.out, 0), 0u) << out.str();
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarvo
