/*
 * Drives the simulated port on a virtual clock that the tests move by hand, so reply times can be
 * checked exactly and nothing really waits. The cases cover reply timing, the claim on the line,
 * and what closing, a hang-up or a vanished device does to pending replies.
 */
#include "sim/sim_serial.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

struct SimSerialTest : ::testing::Test {
  std::string readAll(SerialPort& port) {
    std::string text;
    while (port.bytesWaiting() > 0) text += static_cast<char>(port.readByte().byte);
    return text;
  }

  VirtualClock clock;
  InstrumentModel model;
  // Declared after the clock and the model because it is built from references to both.
  SimPortProvider ports{model, clock};
};

TEST_F(SimSerialTest, DeliversRepliesWhenTheirTimeComes) {
  auto port = ports.port(1);
  ASSERT_TRUE(port->open());
  EXPECT_TRUE(port->writeByte('a'));
  EXPECT_EQ(port->bytesWaiting(), 0);
  EXPECT_FALSE(port->readByte().ok);
  const double t = port->nextArrivalTime();
  EXPECT_NEAR(t, clock.now() + 0.1, 1e-9);
  // The reply has 11 characters at about 0.52 ms each, so the last falls due some 5.2 ms after the
  // first and 10 ms covers them all.
  clock.set(t + 0.01);
  EXPECT_EQ(readAll(*port), "TK-4 ready\r");
  EXPECT_LT(port->nextArrivalTime(), 0);
  EXPECT_EQ(model.receivedBytes(), "a");

  // A block read takes the bytes that are due, no more than asked, none of those to come.
  port->writeByte('a');
  // A byte takes 10 bit times at 19200 baud. The first is due at once and the fifth after 4 byte
  // times, so 4.5 byte times make exactly five due: two for the first read, three for the second.
  clock.set(port->nextArrivalTime() + 4.5 * 10.0 / 19200.0);
  std::uint8_t block[16];
  EXPECT_EQ(port->readAvailable(block, 2), 2);
  EXPECT_EQ(port->readAvailable(block + 2, 14), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 5), "TK-4 ");
  EXPECT_EQ(port->readAvailable(block, 16), 0);
  model.injectFault(Fault::HangUp);
  EXPECT_EQ(port->readAvailable(block, 16), -1);
}

TEST_F(SimSerialTest, OnePortAtATimeAndOnlyOnTheInstrumentsNumber) {
  EXPECT_EQ(ports.port(2), nullptr);
  auto first = ports.port(1);
  // Making a second port succeeds, since only open() claims the line.
  auto second = ports.port(1);
  ASSERT_TRUE(first->open());
  EXPECT_FALSE(second->open());
  first->close();
  EXPECT_TRUE(second->open());
  EXPECT_EQ(second->bytesWaiting(), 0);
  EXPECT_EQ(first->bytesWaiting(), -1);  // closed
  EXPECT_FALSE(first->writeByte('a'));

  ports.setInstrumentPort(2);
  EXPECT_EQ(ports.port(1), nullptr);
  EXPECT_NE(ports.port(2), nullptr);
}

TEST_F(SimSerialTest, RepliesThatFallDueWhileClosedAreLost) {
  auto port = ports.port(1);
  ASSERT_TRUE(port->open());
  port->writeByte('a');
  port->close();
  clock.advance(1);
  ASSERT_TRUE(port->open());
  EXPECT_EQ(port->bytesWaiting(), 0);
  EXPECT_LT(port->nextArrivalTime(), 0);
}

TEST_F(SimSerialTest, HangUpFailsTheLineUntilItIsOpenedAgain) {
  auto port = ports.port(1);
  ASSERT_TRUE(port->open());
  port->writeByte('g');
  model.injectFault(Fault::HangUp);
  EXPECT_EQ(port->bytesWaiting(), -1);
  EXPECT_TRUE(port->readByte().error);
  EXPECT_FALSE(port->writeByte('a'));
  EXPECT_EQ(port->nextArrivalTime(), clock.now());  // the error is there to be seen now
  clock.advance(20);                                // the measurement's reply goes nowhere
  // Without this close(), open() would return true at once on a port still marked open and never
  // reconnect the model.
  port->close();
  ASSERT_TRUE(port->open());
  EXPECT_EQ(port->bytesWaiting(), 0);
  port->writeByte('a');
  clock.advance(1);
  EXPECT_EQ(readAll(*port), "TK-4 ready\r");
}

TEST_F(SimSerialTest, VanishedDeviceCannotBeOpenedUntilRestored) {
  auto port = ports.port(1);
  ASSERT_TRUE(port->open());
  model.injectFault(Fault::Vanish);
  EXPECT_EQ(port->bytesWaiting(), -1);
  port->close();
  EXPECT_FALSE(port->open());
  model.restore();
  ASSERT_TRUE(port->open());
  EXPECT_EQ(port->bytesWaiting(), 0);
}

}  // namespace
}  // namespace tarvo
