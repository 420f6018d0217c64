// What the journal's events of one run refer to; journaling/journal_events.cc keeps it.
#pragma once

#include <array>
#include <string>

#include "journal/journal.h"

namespace tarvo {

struct JournalTrack {
  Journal* parked = nullptr;       // the journal while it is failing (journal() is null)
  RowId specimen = 0, result = 0;  // rows of the open specimen and of its result
  int position = 0, repetition = 0;
  std::array<std::string, 3> angleTexts;  // the angle pairs as typed
  bool anglesTyped = false;
  bool lockedShown = false;  // the "### Journal locked" line is on screen
};

class RunJournal {
 public:
  // The measurement journal; null when there is none (not opened, refused, or failing).
  Journal* journal() const { return journal_; }
  const JournalTrack& track() const { return track_; }
  JournalTrack& editTrack() { return track_; }

  // A run's journal is written from here on (null: none).
  void attach(Journal* journal) { journal_ = journal; }
  // A write failed: the journal is set aside until a retry succeeds.
  void park() {
    track_.parked = journal_;
    journal_ = nullptr;
  }
  // The journal set aside has taken its waiting writes and is written again.
  void unpark() {
    journal_ = track_.parked;
    track_.parked = nullptr;
  }
  // The run's journal is written no more.
  void detach() {
    journal_ = nullptr;
    track_ = JournalTrack{};
  }

 private:
  Journal* journal_ = nullptr;
  JournalTrack track_;
};

}  // namespace tarvo
