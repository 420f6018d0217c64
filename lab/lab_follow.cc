#include "lab/lab_follow.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace tarvo {

int followJournal(Journal& journal, const FollowOptions& o, const FollowHooks& hooks) {
  std::unique_ptr<PgConnection> c;
  // A version that cannot be read counts as a change: the push then finds out.
  std::optional<long long> seen = journal.dataVersion();
  bool pending = true;  // the backlog of before the follower started
  double retry = o.firstRetry;
  int pushes = 0;
  std::string lastError;
  while (!hooks.stop()) {
    std::optional<long long> now = journal.dataVersion();
    if (!now || now != seen) {
      seen = now;
      pending = true;
    }
    if (!pending) {
      hooks.sleep(o.checkEvery);
      continue;
    }
    if (!c || !c->ok() || c->broken()) c = std::make_unique<PgConnection>(o.connection);
    std::string error;
    if (!c->ok()) {
      error = "cannot connect: " + c->error();
    } else {
      PushReport r = pushJournal(journal, *c, o.push);
      if (r.ok) {
        ++pushes;
        pending = false;
        retry = o.firstRetry;
        if (r.sent || !lastError.empty())
          hooks.log(c->server() + ": every row is there (" + std::to_string(r.sent) + " sent, " +
                    std::to_string(r.alreadyThere) + " already there)");
        lastError.clear();
        continue;
      }
      error = r.error;
    }
    std::string server = c->server();
    if (c->broken()) c.reset();
    // The same fault again is told once, not at every try.
    if (error != lastError)
      hooks.log((server.empty() ? std::string() : server + ": ") + error + "; trying again");
    lastError = error;
    hooks.sleep(retry);
    retry = std::min(retry * 2, o.longestRetry);
  }
  return pushes;
}

}  // namespace tarvo
