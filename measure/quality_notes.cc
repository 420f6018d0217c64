/*
 * Judges a specimen's readings, tells the operator on screen and keeps the outcome in the journal.
 * When a position's series ends, endOfPositionSeries settles which try of that position counts,
 * then draws the progress alone or, once the result is complete, the progress with the checks. A
 * position to be repeated passes first through rejectRepeatedPosition or rejectNoisyPosition,
 * while its old values are still in their slots; the reason noted there is journalled when the new
 * series ends. takeUpReplayedTries and takeUpMissingCheck bring tries and check into line for
 * readings that are already journalled. Drawing leaves the cursor where it was.
 */
#include "measure/quality_notes.h"

#include <cmath>

#include "console/instrument_corner.h"
#include "console/screen_regions.h"
#include "journaling/journal_events.h"
#include "journaling/quality_checks.h"
#include "quality/progress.h"
#include "quality/reading_judgement.h"
#include "quality/weak_specimen.h"

namespace tarvo {

namespace {

// Position k owns slots 2k-1 and 2k, so position 2 is looked up in slot 3. Without the common
// exponent E no slot counts as measured, whatever it holds.
bool measured(const PositionReadings& r, int k) {
  return r.E != kEmptySlot && r.a(2 * k - 1) != kEmptySlot;
}

// Which two components position k reads, as its result line's columns name them.
std::string readsText(HolderType holder, int k) {
  // Manual positions 1 to 4 alternate, odd ones reading x and z, even ones y and z, and 5 and 6
  // read x and y. With the other holders positions 1, 2 and 3 take the three texts in order.
  int kind = holder == HolderType::Manual ? (k <= 4 ? (k % 2 == 1 ? 0 : 1) : 2) : k - 1;
  static const char* const kReads[] = {"reads M(x) and M(z)", "reads M(y) and M(z)",
                                       "reads M(x) and M(y)"};
  // The clamp keeps the index inside the table for a k outside the holder's positions.
  return kReads[std::clamp(kind, 0, 2)];
}

// Lines from `top` to `bottom` of the corner, each blanked first; colour 7 after.
void cornerLines(Console& c, int top, int bottom, const std::vector<std::string>& lines,
                 int colour) {
  // Rows without a line are still blanked, which removes older notes; lines that do not fit above
  // `bottom` are dropped without a sign.
  int row = c.cursorRow(), column = c.cursorColumn();
  for (int r = top; r <= bottom; ++r) {
    c.setColour(kNormal);
    blankCorner(c, r);
    std::size_t i = static_cast<std::size_t>(r - top);
    if (i < lines.size()) cornerMessage(c, r, lines[i], colour, false);
  }
  c.setColour(kNormal);
  c.moveCursor(row, column);
}

struct ResultChecks {
  ReadingsVerdict readings;
  WeakVerdict weak;
};

// The readings are judged against their own mean, the weakness against the remanence and the noise
// of the holder in use. Nothing is drawn or journalled here, so the result can go to either.
ResultChecks checksOf(const RunSettings& settings, const MeasuredSpecimen& m,
                      const RunJournal& journaling) {
  ResultChecks out;
  const QualitySettings& q = settings.quality();
  out.readings = judgeReadings(m.readings(), m.result(), q);
  const HolderType holder = holderTypeOf(settings.config());
  const InstrumentConfig& cfg = settings.config();
  std::vector<ComponentPair> pairs;
  if (holder == HolderType::Manual) {
    pairs.push_back(cfg.standardHolderRemanence);
  } else {
    // Semi-automatic and automatic holders share this list of pairs; the manual holder has a
    // single pair.
    pairs.assign(cfg.autoHolderRemanence.begin(), cfg.autoHolderRemanence.end());
  }
  // The modulus is stored scaled by the common exponent: 2.5 with E = -3 is 0.0025.
  const double moment = m.result().modulus * std::pow(10.0, m.readings().E);
  out.weak =
      judgeWeakness(moment, holderMoment(pairs), holderNoise(journaling.journal(), holder, q), q);
  return out;
}

// The result's checks kept as the specimen's check.
void journalChecks(RunState& st, const ResultChecks& checks) {
  SpecimenCheck kept;
  kept.holderRatio = checks.weak.holderRatio;
  kept.noiseRatio = checks.weak.noiseRatio;
  kept.weak = checks.weak.weak;
  kept.readingsVerdict = checks.readings.why;
  journalSpecimenCheck(st.wiring(), st.journaling(), kept);
}

// An empty text wraps to no lines at all, so a check with nothing to say takes up no row. The
// order matters where rows run short, since cornerLines drops from the end.
std::vector<std::string> checkLines(const ResultChecks& checks, const std::string& extra) {
  std::vector<std::string> lines;
  for (const std::string& text : {checks.readings.line, extra, checks.weak.line})
    for (std::string& l : wrapWords(text, kCornerWidth)) lines.push_back(std::move(l));
  return lines;
}

}  // namespace

// Runs of spaces count as one, and `width` must be above zero or the cutting of a long word would
// not end. With width 5, "ab cdefghij k" gives "ab", "cdefg" and "hij k": the long word closes the
// line before it, and its remainder is joined by the next word.
std::vector<std::string> wrapWords(const std::string& text, std::size_t width) {
  std::vector<std::string> out;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    while (word.size() > width) {
      if (!line.empty()) out.push_back(std::move(line));
      // A moved-from string has no guaranteed content, so it is emptied before it is used again.
      line.clear();
      out.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += " " + word;
    } else {
      out.push_back(std::move(line));
      line = word;
    }
  }
  if (!line.empty()) out.push_back(std::move(line));
  return out;
}

// A message is shown whole or not at all. With 3 rows and messages that need 1, 2 and 1 rows, the
// first is kept; the second would need rows 2 and 3 and leave none for the notice, so "*** and 2
// more: " follows. The notice counts messages, not rows, and is not wrapped itself.
std::vector<std::string> fitToRows(const std::vector<std::string>& lines, std::size_t rows,
                                   const std::string& elsewhere) {
  std::vector<std::vector<std::string>> broken;
  std::size_t needed = 0;
  for (const std::string& l : lines) {
    broken.push_back(wrapWords(l, 79));
    needed += broken.back().size();
  }
  std::vector<std::string> out;
  const bool all = needed <= rows;
  for (std::size_t i = 0; i < broken.size(); ++i) {
    // Without room for all, one row is kept for saying where the rest is.
    if (!all && out.size() + broken[i].size() + 1 > rows) {
      if (rows > 0)
        out.push_back("*** and " + std::to_string(broken.size() - i) + " more: " + elsewhere);
      break;
    }
    for (std::string& part : broken[i]) out.push_back(std::move(part));
  }
  return out;
}

// `rows` need not be adjacent. Only rows that receive a line are blanked; the rest keep what they
// show.
void printInRows(Console& c, const std::vector<std::string>& lines, const std::vector<int>& rows,
                 const std::string& elsewhere) {
  const std::vector<std::string> broken = fitToRows(lines, rows.size(), elsewhere);
  int row = c.cursorRow(), column = c.cursorColumn();
  for (std::size_t i = 0; i < rows.size() && i < broken.size(); ++i) {
    c.moveCursor(rows[i], 1);
    c.print(std::string(79, ' '));
    c.moveCursor(rows[i], 1);
    c.print(broken[i]);
  }
  c.moveCursor(row, column);
}

namespace {

// Entry k-1 of both lists describes position k, so the two must grow together.
std::vector<std::string> progressLines(const RunSettings& settings, const MeasuredSpecimen& m) {
  const HolderType holder = holderTypeOf(settings.config());
  ProgressInput in;
  const int n = m.positionsMeasured(holder);
  for (int k = 1; k <= n; ++k) {
    in.orientations.push_back(readsText(holder, k));
    in.done.push_back(measured(m.readings(), k));
  }
  in.measuredSeconds = m.positionSeconds();
  in.defaultSeconds = holder == HolderType::Auto ? 25 : 12;
  return progressOf(in).lines;
}

// The progress, then the checks (light red) right below it, in rows 16-22.
void drawNotes(Console& c, const std::vector<std::string>& progress,
               const std::vector<std::string>& checks) {
  // The checks begin wherever the progress ends: three progress lines fill rows 16 to 18 and leave
  // 19 to 22. An empty list of checks still blanks those rows.
  const int firstCheck = kProgressTopRow + static_cast<int>(progress.size());
  cornerLines(c, kProgressTopRow, firstCheck - 1, progress, kNormal);
  cornerLines(c, firstCheck, kNotesBottomRow, checks, kLightRed);
}

}  // namespace

void showPositionProgress(const Wiring& wiring, const RunSettings& settings,
                          const MeasuredSpecimen& m) {
  drawNotes(*wiring.console(), progressLines(settings, m), {});
}

// Until the result is complete no check is made, `extra` is not shown either, and checks left on
// screen are wiped.
void showResultChecks(const Wiring& wiring, const RunSettings& settings, const MeasuredSpecimen& m,
                      const RunJournal& journaling, const std::string& extra) {
  std::vector<std::string> lines;
  if (m.result().complete) lines = checkLines(checksOf(settings, m, journaling), extra);
  drawNotes(*wiring.console(), progressLines(settings, m), lines);
}

// Call it once the new reading is in its slots and the result has been reduced again, because both
// are read here. `startedAt` must come from the same clock as `now`; without a clock the position
// is not timed.
void endOfPositionSeries(RunState& st, int k, RowId reading, double startedAt) {
  MeasuredSpecimen& m = st.specimen();
  const Wiring& w = st.wiring();
  if (w.clock() != nullptr) m.timePosition(w.clock()->now() - startedAt);
  // Position 1 back on a smaller scale empties the later positions: their tries are void.
  for (int j = 1; j <= 6; ++j) {
    // A used try whose slot is now empty has lost its reading; position k itself is settled
    // further down.
    if (j == k || m.usedTry(j) == 0 || measured(m.readings(), j)) continue;
    journalTryRejected(w, st.journaling(), m.usedTry(j),
                       "discarded: position 1 came back on another scale", std::nullopt);
    m.dropUsedTry(j);
  }
  const bool complete = m.result().complete;
  std::vector<double> departures;
  if (complete) departures = positionDepartures(m.readings(), m.result());
  std::optional<double> departure;
  // There is no departure before the mean is complete, nor for a position beyond the list; the try
  // is then journalled without one.
  if (k <= static_cast<int>(departures.size())) departure = departures[k - 1];
  if (m.usedTry(k) != 0) {
    // The slots already hold the new values, so the old try's reason and departure come from what
    // replaceUsedTry noted beforehand. The old try is rejected before the new one is counted,
    // while usedTry(k) still gives its id.
    const MeasuredSpecimen::Replacement& r = m.replacement(k);
    journalTryRejected(w, st.journaling(), m.usedTry(k), r.why.empty() ? "measured again" : r.why,
                       r.departure);
    m.dropUsedTry(k);
  }
  m.countTry(k, journalPositionTry(w, m, st.journaling(), k, reading, departure));
  if (!complete) return showPositionProgress(w, st.settings(), m);

  ResultChecks checks = checksOf(st.settings(), m, st.journaling());
  RemeasureDecision decision;
  // The try just counted is among m.tries(), so the decision takes it into account. With the
  // automatic holder no single position is proposed for remeasuring.
  if (holderTypeOf(st.settings().config()) != HolderType::Auto)
    decision = decideRemeasure(checks.readings, m.tries(), st.settings().quality());
  journalChecks(st, checks);
  if (decision.position != 0) m.dueForRemeasure(decision.position);
  drawNotes(*w.console(), progressLines(st.settings(), m), checkLines(checks, decision.line));
}

// `inUse[k]` is the journalled reading that fills position k, 0 for none; index 0 is not read.
// Example: tries 1 and 2 are both marked used, with readings 7 and 9, and inUse is 9. Try 1 is
// then rejected as "measured again", try 2 stays in use and the count is 2.
void takeUpReplayedTries(RunState& st, const std::array<RowId, 7>& inUse) {
  Journal* journal = st.journaling().journal();
  const RowId specimen = st.journaling().track().specimen;
  if (journal == nullptr || specimen == 0) return;
  MeasuredSpecimen& m = st.specimen();
  const Wiring& w = st.wiring();
  const std::vector<StoredTry> stored = journal->positionTries(specimen);
  std::vector<double> departures;
  if (m.result().complete) departures = positionDepartures(m.readings(), m.result());
  for (int k = 1; k <= 6; ++k) {
    const bool held = measured(m.readings(), k) && inUse[k] != 0;
    int count = 0;
    RowId used = 0;
    for (const StoredTry& t : stored) {
      if (t.tried.position != k) continue;
      // Rejected tries count too, so the highest number ever given is carried on.
      count = std::max(count, t.tried.tryNumber);
      if (t.tried.verdict != TryVerdict::Used) continue;
      if (held && t.tried.reading == inUse[k]) {
        used = t.id;
      } else {
        // Killed after the slot changed and before its try was settled.
        journalTryRejected(
            w, st.journaling(), t.id,
            held ? "measured again" : "discarded: position 1 came back on another scale",
            std::nullopt);
      }
    }
    m.takeUpTries(k, count, used);
    // The reading is in use but no try was journalled for it, so the try is added now, after the
    // stored count has been taken up.
    if (!held || used != 0) continue;
    std::optional<double> departure;
    if (k <= static_cast<int>(departures.size())) departure = departures[k - 1];
    m.countTry(k, journalPositionTry(w, m, st.journaling(), k, inUse[k], departure));
  }
}

// Fills in the check of a complete specimen that has none in the journal; a check already kept is
// left as it is. Nothing is drawn.
void takeUpMissingCheck(RunState& st) {
  Journal* journal = st.journaling().journal();
  const RowId specimen = journalSpecimenId(st.journaling());
  if (journal == nullptr || specimen == 0 || !st.specimen().result().complete) return;
  if (journal->specimenCheck(specimen)) return;
  journalChecks(st, checksOf(st.settings(), st.specimen(), st.journaling()));
}

namespace {

// Must run before the new reading overwrites the slots, since the departure is worked out from the
// old values. The journal is not touched yet: the try stays in use until endOfPositionSeries
// rejects it.
void replaceUsedTry(RunState& st, int k, const std::string& why) {
  MeasuredSpecimen& m = st.specimen();
  if (m.usedTry(k) == 0) return;
  std::optional<double> d;
  std::vector<double> departures = positionDepartures(m.readings(), m.result());
  if (k <= static_cast<int>(departures.size())) d = departures[k - 1];
  m.replaceTry(k, {why, d});
}

}  // namespace

void rejectRepeatedPosition(RunState& st, int k) {
  replaceUsedTry(st, k, "repeated by the operator");
}

// The verdict is worked out afresh from the readings still held, and its reason becomes the reason
// of the rejection.
void rejectNoisyPosition(RunState& st, int k) {
  ReadingsVerdict v =
      judgeReadings(st.specimen().readings(), st.specimen().result(), st.settings().quality());
  replaceUsedTry(st, k, v.why.empty() ? "measured again" : v.why);
}

void showHolderMoving(Console& c) {
  int row = c.cursorRow(), column = c.cursorColumn();
  cornerMessage(c, kMessageRow, rightAligned(kHolderMovingLine), kLightRed, false);
  c.moveCursor(row, column);
}

// Blanks the row only while it still shows the holder line, so a later message there survives.
// Columns count from 1 and the string from 0, hence the -1.
void clearHolderMoving(Console& c) {
  if (c.rowText(kMessageRow).substr(kCornerColumn - 1, kCornerWidth) !=
      rightAligned(kHolderMovingLine))
    return;
  int row = c.cursorRow(), column = c.cursorColumn();
  blankCorner(c, kMessageRow);
  c.moveCursor(row, column);
}

}  // namespace tarvo
