/*
 * Works out which position comes next, how many are left and how long they will take, as numbers
 * and as short display lines. progressOf finds this in one pass over the positions, and
 * minutesSeconds formats the time.
 */
#include "quality/progress.h"

#include <cmath>
#include <numeric>

namespace tarvo {
namespace {

// The mean of the last few times: a run's first position includes warming up.
constexpr std::size_t kTimesAveraged = 6;

}  // namespace

std::string minutesSeconds(double seconds) {
  // Taking 1e-9 off first keeps rounding noise from adding a second: 48.0000000001 stays 0:48,
  // while 48.2 becomes 0:49.
  const long long s = seconds <= 0 ? 0 : static_cast<long long>(std::ceil(seconds - 1e-9));
  std::string ss = std::to_string(s % 60);
  return std::to_string(s / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
}

Progress progressOf(const ProgressInput& in) {
  Progress p;
  p.of = static_cast<int>(in.orientations.size());
  for (int k = 1; k <= p.of; ++k) {
    const bool done = k - 1 < static_cast<int>(in.done.size()) && in.done[k - 1];
    if (done) continue;
    ++p.remaining;
    // Positions count from 1, so 0 can stand for none found yet; only the first one not done is
    // taken.
    if (p.next == 0) {
      p.next = k;
      p.orientation = in.orientations[k - 1];
    }
  }
  double each = in.defaultSeconds;
  if (!in.measuredSeconds.empty()) {
    const std::size_t n = std::min(in.measuredSeconds.size(), kTimesAveraged);
    each = std::accumulate(in.measuredSeconds.end() - n, in.measuredSeconds.end(), 0.0) / n;
    p.measured = true;
  }
  // Four left at the default 12 s give 48, shown as "about 0:48".
  p.remainingSeconds = p.remaining * each;
  if (p.next == 0) {
    p.lines = {"All positions measured"};
    return p;
  }
  p.lines.push_back("Next: position " + std::to_string(p.next) + " of " + std::to_string(p.of));
  if (!p.orientation.empty()) p.lines.push_back(p.orientation.substr(0, 28));
  p.lines.push_back(std::to_string(p.remaining) + " left, " + (p.measured ? "" : "about ") +
                    minutesSeconds(p.remainingSeconds) + " to go");
  return p;
}

}  // namespace tarvo
