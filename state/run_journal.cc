/*
 * Tracks the rows and counters a run's journal events refer to.
 */
#include "state/run_journal.h"

namespace tarvo {

void RunJournal::noteAngleText(int pair, const std::string& text) {
  if (pair == 0) track_.angleTexts = {};
  track_.angleTexts[static_cast<std::size_t>(pair)] = text;
  track_.anglesTyped = true;
}

void RunJournal::beginSpecimen(RowId id) {
  track_.anglesTyped = false;
  track_.position = track_.repetition = 0;
  track_.result = 0;
  track_.specimen = id;
}

int RunJournal::countReading(int k) {
  // After beginSpecimen the position is 0, so readings at 1, 1, 2 return 1, 2, 1.
  if (track_.position != k) beginPosition(k);
  return ++track_.repetition;
}

}  // namespace tarvo
