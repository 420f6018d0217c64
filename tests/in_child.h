// For tests of calls that would block for good when they regress (opening a FIFO, say): the
// call runs in a forked child under an alarm, so the test fails in seconds instead of
// waiting for the test runner's time-out. Header-only, for any test binary.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tarvo {

inline constexpr int kChildTimedOut = -1;

// The child's exit status (what `body` returned, 0-255), or kChildTimedOut when it was still
// running after `seconds`.
inline int runInChild(const std::function<int()>& body, unsigned seconds = 5) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return kChildTimedOut;
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildTimedOut;
}

}  // namespace tarvo
