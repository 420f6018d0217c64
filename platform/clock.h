// Time for waits, time-outs and the report date. Waits read elapsed time from the
// monotonic clock so that a wait across midnight still ends on time.
#pragma once

namespace tarvo {

struct CalendarDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary origin; never goes backwards.
  virtual double now() const = 0;
  // The local calendar date, for the report header.
  virtual CalendarDate today() const = 0;
  // Wall-clock time, seconds since 1970-01-01 UTC, for timestamps kept in files. May jump;
  // never use it to time a wait.
  virtual double utcSeconds() const = 0;
};

class MonotonicClock : public Clock {
 public:
  double now() const override;
  CalendarDate today() const override;
  double utcSeconds() const override;
};

// A clock that moves only when told to: waits of many seconds take no real time in tests.
class VirtualClock : public Clock {
 public:
  double now() const override { return now_; }
  CalendarDate today() const override { return date_; }
  // Moves with advance() and set() as the monotonic time does, from a settable origin.
  double utcSeconds() const override { return utcOrigin_ + now_; }
  void advance(double seconds) { now_ += seconds; }
  void set(double t) {
    if (t > now_) now_ = t;
  }
  void setDate(CalendarDate d) { date_ = d; }
  // Makes utcSeconds() read `t` now.
  void setUtc(double t) { utcOrigin_ = t - now_; }

 private:
  double now_ = 1000.0;
  CalendarDate date_{2026, 12, 22};
  double utcOrigin_ = 1797897600.0 - 1000.0;  // 2026-12-22T00:00:00Z at the start
};

}  // namespace tarvo
