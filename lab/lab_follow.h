// A follower: pushes a journal to the lab whenever it changes, for as long as it runs. The
// measuring program starts one beside itself; the lab server being down, slow or refusing
// touches only the follower, which tries again with a growing pause.
#pragma once

#include <functional>
#include <string>

#include "journal/journal.h"
#include "lab/lab_push.h"

namespace tarvo {

struct FollowOptions {
  std::string connection;    // libpq's connection string
  PushOptions push;          // batch size, instrument name
  double checkEvery = 1;     // s between looks at the journal's data version
  double firstRetry = 1;     // s after the first failure, doubled after each further one
  double longestRetry = 60;  // s, at most
};

struct FollowHooks {
  std::function<bool()> stop;                   // true: the follow ends
  std::function<void(double seconds)> sleep;    // waits; may return early when stopping
  std::function<void(const std::string&)> log;  // one line of what happened
};

// Pushes now, then whenever another program committed to the journal (its data version
// moved) or the last push failed, until hooks.stop(). Returns the pushes that succeeded.
int followJournal(Journal& journal, const FollowOptions& options, const FollowHooks& hooks);

}  // namespace tarvo
