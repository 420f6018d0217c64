#include "platform/serial_posix.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace tarvo {
namespace {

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
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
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

  for (std::uint8_t b : {std::uint8_t{'g'}, std::uint8_t{'\n'}, std::uint8_t{27}})
    EXPECT_TRUE(port.writeByte(b));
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
  EXPECT_FALSE(port.writeByte('g'));
}

TEST(PosixSerialPort, MissingOrNonTerminalDevicesAreNotAvailable) {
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
  unsetenv("TARVO_COM1");
  EXPECT_EQ(DeviceSerialPortProvider::defaultDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(DeviceSerialPortProvider::defaultDevicePath(2), "/dev/ttyACM0");
  unsetenv("TARVO_COM2");
  EXPECT_EQ(DeviceSerialPortProvider::defaultDevicePath(2), "/dev/ttyS1");
}

}  // namespace
}  // namespace tarvo
