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

  // Nothing is tracked: no rows, position, typed angles or notice, and nothing parked.
  void resetTrack() { track_ = JournalTrack{}; }
  // The operator typed angle pair `pair` (0..2) as `text`; pair 0 starts a new set.
  void noteAngleText(int pair, const std::string& text);
  // The next specimen takes its angles from where they came, not as typed.
  void dropTypedAngles() { track_.anglesTyped = false; }
  // Specimen row `id` (0: none) is open, with no result, position or typed angles yet.
  void beginSpecimen(RowId id);
  // A resumed run tracks specimen row `id` and nothing else.
  void resumeSpecimen(RowId id) {
    resetTrack();
    track_.specimen = id;
  }
  // No specimen row and no result row are open.
  void leaveSpecimen() { track_.specimen = track_.result = 0; }
  // Position k is being measured: its repetitions count from one.
  void beginPosition(int k) {
    track_.position = k;
    track_.repetition = 0;
  }
  // A reading at position k; its repetition number, counted from one for each position.
  int countReading(int k);
  // The open specimen's result is row `id`.
  void resultRecorded(RowId id) { track_.result = id; }
  // Whether the "### Journal locked" line is on screen.
  void showLockedNotice(bool shown) { track_.lockedShown = shown; }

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
