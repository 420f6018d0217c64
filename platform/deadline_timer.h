// A wait's deadline as a descriptor to poll. poll() and ppoll() let a timeout run late by a
// thousandth of its length (0.7 ms on a 0.7 s pause); a timer descriptor fires on time, so
// a wait ends at its deadline in a single sleep.
#pragma once

namespace tarvo {

class DeadlineTimer {
 public:
  DeadlineTimer();
  ~DeadlineTimer();
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  // The descriptor to poll for input (readable once the timer has fired), or -1 when the
  // system gave none: the caller then passes the time as poll's own timeout.
  int fd() const { return fd_; }
  // Fires `seconds` from now; disarms for an endless wait (infinity). A timer that fired
  // and was not set again stays readable, so each wait sets it.
  void set(double seconds);

 private:
  int fd_ = -1;
  bool armed_ = false;
};

}  // namespace tarvo
