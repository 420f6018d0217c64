#include "platform/poll_waiter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <limits>

#include "platform/deadline_timer.h"
#include "platform/serial_posix.h"
#include "platform/terminal_restore.h"

namespace tarvo {
namespace {

// The keyboard is a pipe, the serial line a pseudo-terminal; waits are real but short.
class PollWaiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installSignalHandlers();
    ASSERT_EQ(pipe(keyboard_), 0);
    drainSignalWake();
  }
  void TearDown() override {
    for (int fd : keyboard_) {
      if (fd >= 0) ::close(fd);
    }
    clearTerminationRequest();
    takeResizeRequest();
  }
  // Real seconds a wait for `timeout` seconds took.
  double timedWait(PollWaiter& waiter, double timeout) {
    double start = clock_.now();
    waiter.waitUntil(start + timeout, true);
    return clock_.now() - start;
  }

  MonotonicClock clock_;
  int keyboard_[2] = {-1, -1};
};

constexpr double kShort = 0.03;
constexpr double kNoDeadlineSeconds = std::numeric_limits<double>::infinity();
constexpr double kLong = 5.0;  // a wait that must end long before this

TEST_F(PollWaiterTest, BlocksUntilTheDeadlineWhenNothingHappens) {
  PollWaiter waiter(clock_, keyboard_[0]);
  double took = timedWait(waiter, kShort);
  EXPECT_GE(took, kShort);
  EXPECT_LT(took, kShort + 0.3);
  EXPECT_LT(timedWait(waiter, -1.0), 0.01);  // a deadline already past
}

// The wait's timeout is the time left to the nanosecond, rounded up: a timeout in whole
// milliseconds would end a pause up to 1 ms after its deadline.
TEST(PollWaiterTimeout, IsTheTimeLeftNeverShortOfIt) {
  struct Row {
    double seconds;
    bool limited;
    time_t sec;
    long nsec;
  };
  const Row rows[] = {
      {0.0002, true, 0, 200000}, {0.7, true, 0, 700000000},
      {1.5, true, 1, 500000000}, {2.9999999999, true, 3, 0},
      {0.0, true, 0, 0},         {-3.0, true, 0, 0},
      {1e12, true, 1000000, 0},  {kNoDeadlineSeconds, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    timespec t{-1, -1};
    ASSERT_EQ(timeLeft(row.seconds, &t), row.limited);
    if (!row.limited) continue;
    EXPECT_EQ(t.tv_sec, row.sec);
    // Within a few nanoseconds of the exact value, and never below it.
    EXPECT_GE(t.tv_nsec, row.nsec);
    EXPECT_LE(t.tv_nsec, row.nsec + 2);
  }
}

// A fired deadline must not stay readable into the next wait, which would then return at
// once: setting the timer again, or for an endless wait, clears it.
TEST(DeadlineTimerTest, FiresOnceAndIsClearedByTheNextWait) {
  DeadlineTimer timer;
  ASSERT_GE(timer.fd(), 0);
  auto readable = [&](int ms) {
    pollfd p{timer.fd(), POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  };
  EXPECT_FALSE(readable(0));
  timer.set(0.0001);
  EXPECT_TRUE(readable(1000));
  timer.set(kNoDeadlineSeconds);
  EXPECT_FALSE(readable(0));
  timer.set(0.0001);
  EXPECT_TRUE(readable(1000));
  timer.set(60);
  EXPECT_FALSE(readable(0));
  timer.set(-1);  // a deadline already past fires at once
  EXPECT_TRUE(readable(1000));
}

TEST_F(PollWaiterTest, KeyboardInputEndsTheWait) {
  PollWaiter waiter(clock_, keyboard_[0]);
  ASSERT_EQ(write(keyboard_[1], "x", 1), 1);
  EXPECT_LT(timedWait(waiter, kLong), 0.5);
}

TEST_F(PollWaiterTest, SerialInputEndsTheWaitAndAHungUpLineDoesNotSpin) {
  int master = -1;
  int slave = -1;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  PosixSerialPort port(name);
  ASSERT_TRUE(port.open());
  PollWaiter waiter(clock_, keyboard_[0]);
  waiter.watchSerial(&port);

  ASSERT_EQ(write(master, "G", 1), 1);
  EXPECT_LT(timedWait(waiter, kLong), 0.5);
  port.readByte();

  ::close(master);
  EXPECT_LT(timedWait(waiter, kLong), 0.5);  // the hang-up wakes the reader once
  EXPECT_GE(timedWait(waiter, kShort), kShort);
  port.close();
  ::close(slave);
  EXPECT_GE(timedWait(waiter, kShort), kShort);  // a closed line is not polled
}

// Only a wait that neither the keyboard nor a signal ended says the keyboard is quiet, so
// the pass may skip asking the terminal for keys before it reads the line.
TEST_F(PollWaiterTest, TheKeyboardIsQuietOnlyAfterAWaitTheLineOrTheDeadlineEnded) {
  int master = -1;
  int slave = -1;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  PosixSerialPort port(name);
  ASSERT_TRUE(port.open());
  PollWaiter waiter(clock_, keyboard_[0]);
  waiter.watchSerial(&port);
  std::uint8_t buffer[16];
  char key = 0;
  struct Row {
    const char* what;
    bool key, byte, signal, quiet;
  } rows[] = {
      {"the deadline", false, false, false, true},
      {"a serial byte", false, true, false, true},
      {"a key", true, false, false, false},
      {"a key and a serial byte", true, true, false, false},
      {"a resize", false, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.key) {
      ASSERT_EQ(write(keyboard_[1], "x", 1), 1);
    }
    if (r.byte) {
      ASSERT_EQ(write(master, "G", 1), 1);
      // A byte takes a moment to cross the pseudo-terminal.
      pollfd p{slave, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 1000), 1);
    }
    if (r.signal) raise(SIGWINCH);
    timedWait(waiter, r.key || r.byte || r.signal ? kLong : kShort);
    EXPECT_EQ(waiter.keyboardQuiet(), r.quiet);
    if (r.key) {
      ASSERT_EQ(read(keyboard_[0], &key, 1), 1);
    }
    if (r.byte) port.readAvailable(buffer, sizeof buffer);
    takeResizeRequest();
  }
  port.close();
  ::close(master);
  ::close(slave);
}

// A line with no descriptor that knows when its next byte comes, as the built-in simulator.
class ScheduledLine : public SerialPort {
 public:
  explicit ScheduledLine(double at) : at_(at) {}
  bool open() override { return true; }
  void close() override {}
  bool isOpen() const override { return true; }
  int bytesWaiting() override { return 0; }
  ReadResult readByte() override { return {}; }
  bool writeByte(std::uint8_t) override { return true; }
  double nextArrivalTime() const override { return at_; }

 private:
  double at_;
};

TEST_F(PollWaiterTest, ALineWithoutADescriptorEndsTheWaitWhenItsByteComes) {
  PollWaiter waiter(clock_, keyboard_[0]);
  ScheduledLine line(clock_.now() + kShort);
  waiter.watchSerial(&line);
  double took = timedWait(waiter, kLong);
  EXPECT_GE(took, kShort - 0.001);
  EXPECT_LT(took, 0.5);
  ScheduledLine none(-1);  // nothing scheduled: the deadline as before
  waiter.watchSerial(&none);
  EXPECT_GE(timedWait(waiter, kShort), kShort);
}

TEST_F(PollWaiterTest, ResizeEndsTheWait) {
  PollWaiter waiter(clock_, keyboard_[0]);
  raise(SIGWINCH);
  EXPECT_LT(timedWait(waiter, kLong), 0.5);
  EXPECT_TRUE(takeResizeRequest());
  EXPECT_FALSE(takeResizeRequest());
}

TEST_F(PollWaiterTest, TerminationEndsOneWaitAndRunsTheHandlerOnce) {
  PollWaiter waiter(clock_, keyboard_[0]);
  int calls = 0;
  waiter.setTerminationHandler([&] { ++calls; });
  requestTermination();
  EXPECT_LT(timedWait(waiter, kLong), 0.5);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(terminationRequested());
  // A loop that has not looked at the request yet must not spin.
  EXPECT_GE(timedWait(waiter, kShort), kShort);
  EXPECT_EQ(calls, 1);
}

TEST_F(PollWaiterTest, AVanishedTerminalAsksTheProgramToEnd) {
  PollWaiter waiter(clock_, keyboard_[0]);
  ::close(keyboard_[1]);
  keyboard_[1] = -1;
  EXPECT_LT(timedWait(waiter, kLong), 0.5);
  EXPECT_TRUE(terminationRequested());
  EXPECT_LT(timedWait(waiter, kLong), 0.5);      // the request ends one wait
  EXPECT_GE(timedWait(waiter, kShort), kShort);  // then the dead terminal is left alone
}

}  // namespace
}  // namespace tarvo
