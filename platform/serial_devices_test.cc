/*
 * Runs the device listing, the by-id lookup, the latency timer and the lock-file parser against a
 * made-up tree of plain files, directories and links, so no serial hardware is needed. The fixture
 * points each path in SystemRoots below one temporary folder; a test fills that folder through the
 * helpers, passes the roots or a folder below them to the function, and checks the result. The
 * folder is made before each test and removed after it, so tests share nothing. The parser test
 * works on literals and needs no tree.
 */
#include "platform/serial_devices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// A made-up /dev, /sys, /proc and lock directory in a temporary folder.
class FakeSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tarvo-sysfs-test.XXXXXX";
    // mkdtemp fills in the X's in place and returns the same buffer, so the template has to be a
    // writable array; root_ keeps a copy once the array is gone.
    root_ = mkdtemp(dir);
    roots_.dev = root_ + "/dev";
    roots_.sys = root_ + "/sys";
    roots_.proc = root_ + "/proc";
    roots_.lockDir = root_ + "/lock";
    fs::create_directories(roots_.lockDir);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // next step reads it.
    std::ofstream(path) << text;
  }
  // A tty: its /dev entry and its class entry, the device link to `deviceDir` below
  // sys/devices (when given) with `driver`.
  void tty(const std::string& name, const std::string& deviceDir = "",
           const std::string& driver = "") {
    write(roots_.dev + "/" + name, "");
    const std::string cls = roots_.sys + "/class/tty/" + name;
    fs::create_directories(cls);
    // Stops with a bare class entry: without a device directory there is nowhere to hang a driver
    // link.
    if (deviceDir.empty()) return;
    const std::string dev = roots_.sys + "/devices/" + deviceDir;
    fs::create_directories(dev);
    fs::create_directory_symlink(dev, cls + "/device");
    if (!driver.empty()) {
      fs::create_directories(roots_.sys + "/bus/drivers/" + driver);
      // As in the real sysfs, the last part of the link's target is the driver's name.
      fs::create_directory_symlink(roots_.sys + "/bus/drivers/" + driver, dev + "/driver");
    }
  }
  void process(int pid, const std::string& comm) {
    write(roots_.proc + "/" + std::to_string(pid) + "/comm", comm + "\n");
  }
  void lock(const std::string& name, const std::string& content) {
    // Matches portLockName(): a path outside /dev/ keeps only what follows its last slash, so
    // <root>/dev/ttyUSB0 gives LCK..ttyUSB0.
    write(roots_.lockDir + "/LCK.." + name, content);
  }
  std::string dev(const std::string& name) const { return roots_.dev + "/" + name; }

  std::string root_;
  SystemRoots roots_;
};

TEST_F(FakeSystem, ListsDevicesWithTheirNamesDriversAndHolders) {
  tty("ttyS0", "platform/serial8250", "serial8250");
  write(roots_.sys + "/class/tty/ttyS0/type", "0\n");  // no UART behind it
  tty("ttyS1", "pnp0/00:01", "serial");
  write(roots_.sys + "/class/tty/ttyS1/type", "4\n");
  tty("ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio");
  // The IDs sit two levels above the tty's device directory (1-2, then 1-2:1.0, then ttyUSB0), so
  // the lookup has to climb to find them.
  write(roots_.sys + "/devices/usb1/1-2/idVendor", "0403\n");
  write(roots_.sys + "/devices/usb1/1-2/idProduct", "6001\n");
  write(roots_.sys + "/devices/usb1/1-2/manufacturer", "FTDI\n");
  write(roots_.sys + "/devices/usb1/1-2/product", "FT232R USB UART\n");
  fs::create_directories(roots_.dev + "/serial/by-id");
  fs::create_symlink(dev("ttyUSB0"), roots_.dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
  tty("ttyACM0", "usb1/1-3/1-3:1.0", "cdc_acm");
  tty("ttyACM1", "usb1/1-4/1-4:1.0", "cdc_acm");
  tty("ttyUSB1", "usb1/1-5/1-5:1.0/ttyUSB1", "pl2303");
  write(dev("console"), "");  // not a serial line name

  process(777, "tarvo");
  // Seven blanks and three digits make the ten characters that takePortLock() writes with %10d.
  // 777 has an entry under the made-up proc, 999999 below has none.
  lock("ttyUSB0", "       777\n");
  lock("ttyS1", "    999999\n");  // its process has ended
  lock("ttyUSB1", "garbage");
  process(4242, "ModemManager");
  fs::create_directories(roots_.proc + "/4242/fd");
  // Stands for an open descriptor 7 of process 4242. ttyACM0 gets no lock file, so this link is
  // the only sign that it is in use.
  fs::create_symlink(dev("ttyACM0"), roots_.proc + "/4242/fd/7");

  std::map<std::string, SerialDevice> byName;
  // Keyed by file name, since the full paths contain the random folder name.
  for (const SerialDevice& d : listSerialDevices(roots_)) byName[fs::path(d.path).filename()] = d;
  // Six ttys were made; ttyS0 drops out, and console is never a candidate.
  ASSERT_EQ(byName.size(), 5u) << "ttyS0 has no UART";
  EXPECT_EQ(byName.count("ttyS0"), 0u);

  const SerialDevice& usb = byName["ttyUSB0"];
  EXPECT_EQ(usb.byId, roots_.dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
  EXPECT_EQ(usb.driver, "ftdi_sio");
  EXPECT_EQ(usb.usbId, "0403:6001");
  EXPECT_EQ(usb.usbName, "FTDI FT232R USB UART");
  EXPECT_EQ(usb.state, PortState::Locked);
  EXPECT_EQ(usb.pid, 777);
  EXPECT_EQ(usb.program, "tarvo");

  EXPECT_EQ(byName["ttyS1"].state, PortState::StaleLock);
  EXPECT_EQ(byName["ttyS1"].pid, 999999);
  EXPECT_EQ(byName["ttyS1"].driver, "serial");
  EXPECT_EQ(byName["ttyUSB1"].state, PortState::BadLock);
  EXPECT_EQ(byName["ttyUSB1"].lockFile, roots_.lockDir + "/LCK..ttyUSB1");

  const SerialDevice& acm = byName["ttyACM0"];
  EXPECT_EQ(acm.state, PortState::InUse);
  EXPECT_EQ(acm.pid, 4242);
  EXPECT_EQ(acm.program, "ModemManager");
  EXPECT_EQ(acm.driver, "cdc_acm");
  // The counterpart of ttyACM0: same driver, but neither a lock file nor an open descriptor.
  EXPECT_EQ(byName["ttyACM1"].state, PortState::Free);
}

TEST_F(FakeSystem, NamedPathsAreFollowedOrReportedAsUnusable) {
  tty("ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio");
  fs::create_symlink(dev("ttyUSB0"), root_ + "/tk4");
  write(root_ + "/plain.txt", "x");
  std::vector<SerialDevice> list =
      listSerialDevices(roots_, {root_ + "/tk4", root_ + "/gone", root_ + "/plain.txt"});
  // Four candidates, one found in dev and three named, give three entries. The indexes below
  // follow path order: dev/ttyUSB0, gone, plain.txt.
  ASSERT_EQ(list.size(), 3u) << "the link names a listed device: shown once";
  EXPECT_EQ(list[0].device, fs::canonical(dev("ttyUSB0")).string());
  EXPECT_EQ(list[1].state, PortState::Missing);
  EXPECT_EQ(list[2].state, PortState::NotSerial);
}

TEST_F(FakeSystem, ByIdNamesStandForTheirLinks) {
  const std::string byId = roots_.dev + "/serial/by-id";
  fs::create_directories(byId);
  write(dev("ttyUSB0"), "");
  fs::create_symlink(dev("ttyUSB0"), byId + "/usb-X-if00-port0");
  EXPECT_EQ(resolvePortName("usb-X-if00-port0", byId), byId + "/usb-X-if00-port0");
  EXPECT_EQ(resolvePortName("usb-gone", byId), "usb-gone") << "opened as given: not available";
  EXPECT_EQ(resolvePortName("/dev/ttyS0", byId), "/dev/ttyS0");
  // The device is passed fully resolved, so the match also holds when the temporary folder is
  // itself reached through a link.
  EXPECT_EQ(byIdNameOf(fs::canonical(dev("ttyUSB0")).string(), byId), byId + "/usb-X-if00-port0");
}

TEST_F(FakeSystem, UsbLatencyTimerIsSetToOneWhereThereIsOne) {
  const std::string timer = roots_.sys + "/bus/usb-serial/devices/ttyUSB0/latency_timer";
  write(timer, "16\n");
  EXPECT_TRUE(setUsbLatencyTimer(roots_.sys, "ttyUSB0"));
  std::ifstream in(timer);
  // Read with >>, which drops white space, so a newline after the 1 makes no difference.
  std::string value;
  in >> value;
  EXPECT_EQ(value, "1");
  EXPECT_FALSE(setUsbLatencyTimer(roots_.sys, "ttyACM0")) << "no timer: left alone";
}

TEST(LockFilePid, TextBinaryAndGarbage) {
  // Six blanks, four digits and the newline make the 11 bytes.
  EXPECT_EQ(lockFilePid("      1234\n", 11), 1234);
  int binary = 4321;
  EXPECT_EQ(lockFilePid(reinterpret_cast<const char*>(&binary), sizeof binary), 4321);
  EXPECT_EQ(lockFilePid("garbage", 7), 0);
  EXPECT_EQ(lockFilePid("", 0), 0);
  // A negative number must not get through as a PID, because kill() would take it for a process
  // group.
  EXPECT_EQ(lockFilePid("-5\n", 3), 0);
}

}  // namespace
}  // namespace tarvo
