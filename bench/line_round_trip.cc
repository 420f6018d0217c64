// The floor under the reply-to-command figures of bench/run.sh: one byte from the
// instrument's end of a pseudo-terminal to a reader that does nothing but send a byte
// back, and that byte's return. The reader waits as the program does (PollWaiter on a
// PosixSerialPort), so what is left is the kernel's delivery over the pseudo-terminal
// and the wake-ups at both ends: the program's own work is what a measured latency adds
// to this.
//
// Usage: line_round_trip [EXCHANGES]   prints "round trip ms: median M min A max B"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/poll_waiter.h"
#include "platform/pty.h"
#include "platform/serial_posix.h"

namespace {

constexpr std::uint8_t kStop = 'q';

// The zero-work program: every byte is answered with one byte, at once.
void answer(const std::string& path, bool* opened) {
  tarvo::MonotonicClock clock;
  tarvo::PosixSerialPort port(path);
  *opened = port.open();
  if (!*opened) return;
  tarvo::PollWaiter waiter(clock, -1);
  waiter.watchSerial(&port);
  std::uint8_t buffer[64];
  for (;;) {
    waiter.waitUntil(std::numeric_limits<double>::infinity(), true);
    int n = port.readAvailable(buffer, sizeof buffer);
    if (n < 0) return;
    if (n == 0) continue;
    if (!port.writeByte(buffer[n - 1]) || buffer[n - 1] == kStop) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int exchanges = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  tarvo::PseudoTerminal pty;
  std::string error;
  if (!pty.open(&error)) {
    std::fprintf(stderr, "line_round_trip: %s\n", error.c_str());
    return 1;
  }
  bool opened = false;
  std::thread reader(answer, pty.slavePath(), &opened);
  tarvo::MonotonicClock clock;
  std::vector<double> trips;
  std::uint8_t byte = 'g';
  for (int i = 0; i <= exchanges; ++i) {
    // A pause first, so that the reader is asleep as the program is before a reply.
    std::vector<tarvo::WatchedFd> none;
    tarvo::waitForDescriptors(none, 0.01);
    if (i == exchanges) byte = kStop;
    const double sent = clock.now();
    if (pty.write(&byte, 1) != 1) break;
    std::uint8_t back = 0;
    int got = 0;
    while (got == 0) {
      std::vector<tarvo::WatchedFd> fds{{pty.masterFd(), true, false}};
      tarvo::waitForDescriptors(fds, 1.0);
      if (!fds[0].readable && clock.now() - sent > 1.0) break;
      got = pty.read(&back, 1);
      if (got < 0) break;
    }
    if (got != 1) break;
    if (i > 0 && byte != kStop) trips.push_back((clock.now() - sent) * 1000);  // a warm-up first
  }
  reader.join();
  if (!opened || trips.empty()) {
    std::fprintf(stderr, "line_round_trip: no exchange over %s\n", pty.slavePath().c_str());
    return 1;
  }
  std::sort(trips.begin(), trips.end());
  std::printf("round trip ms: median %.3f min %.3f max %.3f\n", trips[trips.size() / 2],
              trips.front(), trips.back());
  return 0;
}
