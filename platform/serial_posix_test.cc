/*
 * Drives the serial port against pseudo-terminals, so line settings, byte traffic, locking and
 * refusals are checked without hardware. The fixture opens a pty pair and gives the slave's path
 * to the port, while the test writes and reads on the master. Lock files go to a temporary
 * directory named through an environment variable, which must be set before a port opens. The
 * later tests cover a terminal claimed by another session, process status lines, devices that
 * cannot be opened, and default device paths.
 */
#include "platform/serial_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/pty.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A private lock directory, so the tests neither need nor touch the system's.
class LockDir {
 public:
  LockDir() { setenv("TARVO_LOCK_DIR", path_.c_str(), 1); }
  ~LockDir() { unsetenv("TARVO_LOCK_DIR"); }
  const std::string& path() const { return path_; }

 private:
  TempDir tmp_{"tarvo-lock-test"};
  // Must stay below tmp_: members are initialised in declaration order, and this one reads the
  // directory that tmp_ names.
  std::string path_ = tmp_.path().string();
};

// A pseudo-terminal pair: the port under test opens the slave by its path, the test
// plays the instrument on the master.
class PtyPair : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[64];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  // Waits (briefly) until the port has `n` bytes waiting.
  int waitFor(PosixSerialPort& port, int n) {
    int got = 0;
    // Up to 50 tries 2 ms apart, about 100 ms in all. A count of -1 ends the loop at once and is
    // returned, so the caller's comparison fails instead of waiting.
    for (int i = 0; i < 50 && (got = port.bytesWaiting()) >= 0 && got < n; ++i) usleep(2000);
    return got;
  }
  // Reads what the port sent, until `n` bytes have come or the line stays quiet.
  std::string readMaster(size_t n) {
    std::string s;
    pollfd p{master_, POLLIN, 0};
    while (s.size() < n && poll(&p, 1, 100) == 1 && (p.revents & POLLIN)) {
      char buf[64];
      ssize_t got = ::read(master_, buf, sizeof buf);
      if (got <= 0) break;
      s.append(buf, static_cast<size_t>(got));
    }
    return s;
  }

  // The lock file this port takes, e.g. LCK..pts_3 for /dev/pts/3.
  std::string lockFile() const {
    // For /dev/pts/3, substr(5, 3) is pts and substr(9) is 3. The offsets hold only for paths
    // under /dev/pts/, which the lock test asserts first.
    return locks_.path() + "/LCK.." + path_.substr(5, 3) + "_" + path_.substr(9);
  }

  LockDir locks_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST_F(PtyPair, OpensRawAt19200And8N1WithoutFlowControl) {
  PosixSerialPort port(path_);
  ASSERT_TRUE(port.open());
  termios t{};
  ASSERT_EQ(tcgetattr(port.fd(), &t), 0);
  EXPECT_EQ(cfgetispeed(&t), B19200);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  // CSIZE masks a field of several bits, so it is compared whole; testing for a nonzero result
  // would also accept CS6 or CS7.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  // With ICRNL a carriage return would arrive as a newline; with IXON the bytes 0x11 and 0x13
  // would be swallowed as flow control.
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(PtyPair, CarriesBytesBothWaysUntranslated) {
  PosixSerialPort port(path_);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(port.bytesWaiting(), 0);
  EXPECT_FALSE(port.readByte().ok);
  EXPECT_FALSE(port.readByte().error);

  const std::string reply = "G 1234 -0567 3\r\x11\x13\x03";  // CR, XON, XOFF, Ctrl-C kept
  ASSERT_EQ(::write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  ASSERT_EQ(waitFor(port, static_cast<int>(reply.size())), static_cast<int>(reply.size()));
  std::string got;
  while (got.size() < reply.size()) {
    ReadResult r = port.readByte();
    ASSERT_TRUE(r.ok);
    got.push_back(static_cast<char>(r.byte));
  }
  EXPECT_EQ(got, reply);
  EXPECT_EQ(port.bytesWaiting(), 0);

  // All that has arrived in one read, never more than asked for.
  ASSERT_EQ(::write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  ASSERT_EQ(waitFor(port, static_cast<int>(reply.size())), static_cast<int>(reply.size()));
  std::uint8_t block[64];
  // The reply has 18 bytes: 4 come first, then a request for 60 returns the 14 left, and a further
  // read returns 0.
  ASSERT_EQ(port.readAvailable(block, 4), 4);
  int rest = port.readAvailable(block + 4, static_cast<int>(sizeof block) - 4);
  ASSERT_EQ(rest, static_cast<int>(reply.size()) - 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), reply.size()), reply);
  EXPECT_EQ(port.readAvailable(block, static_cast<int>(sizeof block)), 0);

  for (std::uint8_t b : {std::uint8_t{'g'}, std::uint8_t{'\n'}, std::uint8_t{27}})
    EXPECT_TRUE(port.writeByte(b));
  // With output processing on, the newline would reach the master as CR LF.
  EXPECT_EQ(readMaster(3), "g\n\x1b");
}

TEST_F(PtyPair, IsHeldForOneProgramAtATime) {
  PosixSerialPort first(path_);
  PosixSerialPort second(path_);
  ASSERT_TRUE(first.open());
  EXPECT_FALSE(second.open());
  EXPECT_FALSE(second.isOpen());
  first.close();
  EXPECT_TRUE(second.open());  // released on close
}

TEST_F(PtyPair, HangUpIsAnError) {
  PosixSerialPort port(path_);
  ASSERT_TRUE(port.open());
  ::close(master_);
  master_ = -1;
  EXPECT_EQ(port.bytesWaiting(), -1);
  ReadResult r = port.readByte();
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error);
  std::uint8_t block[8];
  EXPECT_EQ(port.readAvailable(block, 8), -1);
  EXPECT_FALSE(port.writeByte('g'));
}

// The PID is right-aligned in ten characters: 1234 gives six blanks, four digits and a newline, 11
// bytes in all.
std::string lockContent(pid_t pid) {
  char s[16];
  std::snprintf(s, sizeof s, "%10d\n", static_cast<int>(pid));
  return s;
}

void writeLock(const std::string& path, const std::string& content) {
  // The temporary stream is destroyed at the end of the statement, so the content is flushed and
  // closed before a port looks at it.
  std::ofstream(path) << content;
}

pid_t deadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Reaping matters: an ended child that nobody waited for still occupies its PID and could pass
  // for a live holder.
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(PtyPair, LockFileHoldsThePortForOneLiveProgram) {
  ASSERT_EQ(path_.rfind("/dev/pts/", 0), 0u) << path_;
  PosixSerialPort port(path_);
  {
    SCOPED_TRACE("own lock: our PID in ten characters, gone on close and on the signal path");
    ASSERT_TRUE(port.open());
    EXPECT_EQ(readFile(lockFile()), lockContent(getpid()));
    port.close();
    EXPECT_FALSE(std::filesystem::exists(lockFile()));
    ASSERT_TRUE(port.open());
    // Called while the port is still open, so the close below has to cope with a lock file that is
    // already gone.
    removeHeldPortLocks();
    EXPECT_FALSE(std::filesystem::exists(lockFile()));
    port.close();
  }
  {
    SCOPED_TRACE("another live program's lock, and one still being written, are kept");
    for (const std::string& content : {lockContent(getppid()), std::string()}) {
      writeLock(lockFile(), content);
      EXPECT_FALSE(port.open());
      EXPECT_EQ(readFile(lockFile()), content);
    }
    std::filesystem::remove(lockFile());
  }
  {
    SCOPED_TRACE("a lock whose holder has ended is stale: removed and taken");
    writeLock(lockFile(), lockContent(deadPid()));
    ASSERT_TRUE(port.open());
    EXPECT_EQ(readFile(lockFile()), lockContent(getpid()));
    port.close();
    EXPECT_FALSE(std::filesystem::exists(lockFile()));
  }
  {
    SCOPED_TRACE("a lock without a PID, however old, is kept and named");
    writeLock(lockFile(), "garbage");
    std::filesystem::last_write_time(
        lockFile(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_FALSE(port.open());
    EXPECT_EQ(readFile(lockFile()), "garbage");
    EXPECT_NE(port.openProblem().find(lockFile()), std::string::npos) << port.openProblem();
    std::filesystem::remove(lockFile());
  }
  {
    SCOPED_TRACE("another live program's lock names its PID");
    writeLock(lockFile(), lockContent(getppid()));
    EXPECT_FALSE(port.open());
    EXPECT_NE(port.openProblem().find("locked by PID " + std::to_string(getppid())),
              std::string::npos)
        << port.openProblem();
    std::filesystem::remove(lockFile());
  }
  {
    SCOPED_TRACE("no lock directory: the port opens without a lock");
    // This block comes last because the variable stays changed while lockFile() still names the
    // original directory. The LockDir destructor clears the variable afterwards.
    setenv("TARVO_LOCK_DIR", (locks_.path() + "/missing").c_str(), 1);
    EXPECT_TRUE(port.open());
    port.close();
  }
}

// A pseudo-terminal that a child process in a session of its own has taken as its
// controlling terminal, as a terminal window's shell does.
class ControllingChild {
 public:
  // The child reports through one pipe, 0 for success and 1 for failure, and then blocks on the
  // other until the destructor releases it, so the terminal stays claimed for this object's
  // lifetime.
  explicit ControllingChild(int slaveFd) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    // The child must drop its copy of the write end, or its read would never see end of file and
    // the destructor would wait forever.
    if (pid_ == 0) {
      ::close(release_[1]);
      char byte = 0;
      // Only a session leader without a controlling terminal can take one, so setsid has to come
      // first.
      if (setsid() < 0 || ioctl(slaveFd, TIOCSCTTY, 0) != 0) byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(2);
      (void)!read(release_[0], &byte, 1);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char byte = 1;
    ok_ = ::read(ready[0], &byte, 1) == 1 && byte == 0;
    ::close(ready[0]);
  }
  // Closing the write end ends the child's blocking read; waiting before that would deadlock.
  ~ControllingChild() {
    ::close(release_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool ok_ = false;
};

TEST(PosixSerialPort, ControllingTerminalOfASessionIsNotAvailable) {
  LockDir locks;
  PseudoTerminal window;
  ASSERT_TRUE(window.open());
  const std::string windowPath = window.slavePath();
  PosixSerialPort port(windowPath);
  ASSERT_TRUE(port.open());  // nobody's terminal yet: a fine line
  port.close();

  // Its number now belongs to a terminal window: its line settings must stay as they are.
  int held = ::open(windowPath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(held, &t), 0);
  // A speed other than the port's 19200, so a refused open that still changed the settings would
  // show below.
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  ASSERT_EQ(tcsetattr(held, TCSANOW, &t), 0);
  ControllingChild shell(held);
  ASSERT_TRUE(shell.ok());
  EXPECT_FALSE(port.open());  // the reopen of a line that went away
  EXPECT_FALSE(PosixSerialPort(windowPath).open());
  ASSERT_EQ(tcgetattr(held, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_FALSE(std::filesystem::exists(locks.path() + "/" + portLockName(windowPath)));

  PseudoTerminal fresh;
  ASSERT_TRUE(fresh.open());
  PosixSerialPort other(fresh.slavePath());
  EXPECT_TRUE(other.open());
  ::close(held);
}

TEST(PosixSerialPort, ReadsTheTerminalOfAProcessAfterItsCommandName) {
  struct Case {
    const char* line;
    bool ok;
    long long tty;
  };
  // The wanted number is the fifth value after the last closing parenthesis: S, 1, 1234, 1234,
  // 34817 in the first line. Stopping at the first parenthesis would break on the second line's
  // name.
  const Case cases[] = {
      {"1234 (bash) S 1 1234 1234 34817 1234 4194560", true, 34817},
      {"77 (a) b) (c d) R 1 77 77 0 -1", true, 0},  // name with ")" and blanks
      {"5 (x)", false, 0},
      {"no parenthesis 1 2 3 4 5", false, 0},
  };
  for (const Case& c : cases) {
    long long tty = -5;
    EXPECT_EQ(statTtyNumber(c.line, &tty), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(tty, c.tty) << c.line;
    }
  }
  EXPECT_EQ(portLockName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(portLockName("/dev/pts/12"), "LCK..pts_12");
}

TEST(PosixSerialPort, MissingOrNonTerminalDevicesAreNotAvailable) {
  // One path that does not exist, one that opens but is no terminal, and an empty one. After the
  // failed open the calls must report errors, not an idle line.
  for (const char* path : {"/dev/nonexistent-tarvo-port", "/dev/null", ""}) {
    PosixSerialPort port(path);
    EXPECT_FALSE(port.open()) << path;
    EXPECT_EQ(port.bytesWaiting(), -1) << path;
    EXPECT_TRUE(port.readByte().error) << path;
    EXPECT_FALSE(port.writeByte('g')) << path;
  }
}

TEST(DeviceSerialPortProvider, NamesTheDevicesOfComOneAndTwo) {
  DeviceSerialPortProvider provider("/dev/ttyUSB0", "");
  std::unique_ptr<SerialPort> com1 = provider.port(1);
  ASSERT_NE(com1, nullptr);
  EXPECT_EQ(static_cast<PosixSerialPort&>(*com1).path(), "/dev/ttyUSB0");
  EXPECT_EQ(provider.port(2), nullptr);  // no device given: no such port
  EXPECT_EQ(provider.port(3), nullptr);

  setenv("TARVO_COM2", "/dev/ttyACM0", 1);
  // Cleared in case the surrounding environment sets it, since the fallback is expected here: port
  // 1 gives ttyS0, port 2 ttyS1.
  unsetenv("TARVO_COM1");
  EXPECT_EQ(DeviceSerialPortProvider::defaultDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(DeviceSerialPortProvider::defaultDevicePath(2), "/dev/ttyACM0");
  unsetenv("TARVO_COM2");
  EXPECT_EQ(DeviceSerialPortProvider::defaultDevicePath(2), "/dev/ttyS1");
}

}  // namespace
}  // namespace tarvo
