/*
 * Compares new instrument values with the journal's history and looks up earlier calibrations,
 * noise and orientations. Both drift checks collect the accepted values with history() and pass
 * them to judgeOne(), which derives the limits, forms the verdict and adds it to the journal; the
 * other public functions only read. Without a journal each public function returns early, with a
 * line that says so, an empty text or nullopt.
 */
#include "journaling/quality_checks.h"

#include <cmath>

#include "quality/drift.h"
#include "quality/weak_specimen.h"

namespace tarvo {
namespace {

// The accepted values of one series, oldest first.
template <class Pick>
std::vector<double> history(Journal* journal, Pick pick) {
  std::vector<double> out;
  if (!journal) return out;
  // `pick` decides what belongs to the series: it returns nullopt for an entry of another kind,
  // speed or holder, and that entry is passed over.
  for (const InstrumentEntry& e : journal->instrumentHistory({}))
    if (e.accepted)
      if (std::optional<double> v = pick(e)) out.push_back(*v);
  return out;
}

struct Judged {
  DriftLimits limits;
  DriftVerdict verdict;
};

// Judges one value and keeps the verdict, its own whole line with it.
Judged judgeOne(Journal* journal, bool calibration, const std::string& quantity,
                const std::string& shown, const std::string& of, double value,
                const std::vector<double>& before, const QualitySettings& limits) {
  // `before` has to be read without the new value, which would otherwise help to set the limits it
  // is judged by.
  Judged j{driftLimits(before, limits), {}};
  j.verdict = judgeDrift(shown, of, value, j.limits);
  if (!journal) return j;
  DriftCheck c;
  c.calibration = calibration;
  c.quantity = quantity;
  c.value = value;
  // With too little history the median and spread stay unset, while the count is still recorded.
  if (j.limits.known) {
    c.median = j.limits.median;
    c.spread = j.limits.spread;
  }
  c.history = j.limits.count;
  c.flagged = j.verdict.flagged;
  c.line = j.verdict.line;
  journal->addDriftCheck(c);
  return j;
}

}  // namespace

std::vector<std::string> calibrationDriftLines(Journal* journal, RotationSpeed speed, double gain,
                                               double phase, const QualitySettings& limits) {
  if (!journal) return {"*** No drift check: no journal"};
  const auto ofSpeed = [speed](const InstrumentEntry& e) {
    return e.calibration && e.speed == speed;
  };
  const std::vector<double> gains = history(
      journal, [&](const InstrumentEntry& e) { return ofSpeed(e) ? e.gain : std::nullopt; });
  const std::vector<double> phases = history(
      journal, [&](const InstrumentEntry& e) { return ofSpeed(e) ? e.phase : std::nullopt; });
  // Both quantities are judged before the first return below, so both verdicts are kept even when
  // one line, or none, is shown.
  const Judged g = judgeOne(journal, true, "gain", "Gain", "calibrations", gain, gains, limits);
  const Judged p = judgeOne(journal, true, "phase", "Phase", "calibrations", phase, phases, limits);
  // Without history both say so: once is enough.
  if (!g.limits.known && !p.limits.known)
    return {"*** No drift check: " + std::to_string(g.limits.count) +
            " earlier calibrations in the journal"};
  // Both off the same calibrations: one line names them once, so that both fit the rows
  // the calibration screen leaves free.
  if (g.verdict.flagged && p.verdict.flagged && g.limits.count == p.limits.count)
    return {g.verdict.line + "; " + driftClause("phase", phase, p.limits)};
  std::vector<std::string> lines;
  for (const Judged* j : {&g, &p})
    if (!j->verdict.line.empty()) lines.push_back(j->verdict.line);
  return lines;
}

std::vector<std::string> holderDriftLines(Journal* journal, HolderType holder,
                                          const std::vector<ComponentPair>& pairs,
                                          const QualitySettings& limits) {
  if (!journal) return {"*** No drift check: no journal"};
  const std::vector<double> before = history(journal, [&](const InstrumentEntry& e) {
    if (e.calibration || e.holder != holder || e.pairs.empty()) return std::optional<double>();
    // Each correction counts by its largest pair's modulus: pairs (3, 4) and (0, 1) give 5. The
    // pair that is largest may differ from one correction to the next.
    double most = 0;
    for (const auto& p : e.pairs) most = std::max(most, std::hypot(p[0], p[1]));
    return std::optional<double>(most);
  });
  const Judged h = judgeOne(journal, false, "holder", "Holder", "holder corrections",
                            holderMoment(pairs), before, limits);
  if (h.verdict.line.empty()) return {};
  return {h.verdict.line};
}

std::optional<double> holderNoise(Journal* journal, HolderType holder,
                                  const QualitySettings& limits) {
  if (!journal) return std::nullopt;
  std::vector<const InstrumentEntry*> kept;
  // `kept` points into this vector, so it must be a named local that outlives the loops and is not
  // changed; looping over the temporary would leave the pointers dangling.
  const std::vector<InstrumentEntry> all = journal->instrumentHistory({});
  for (const InstrumentEntry& e : all)
    if (!e.calibration && e.accepted && e.holder == holder && !e.pairs.empty()) kept.push_back(&e);
  // Drops the oldest: with 26 entries and a limit of 20 the first 6 go. Without the size test,
  // end() minus the limit could lie before begin().
  if (kept.size() > static_cast<std::size_t>(limits.driftHistory))
    kept.erase(kept.begin(), kept.end() - limits.driftHistory);
  std::optional<double> most;
  // The spread is taken for each pair over the repeated corrections, so a steady difference
  // between pairs does not count as noise. An entry with a single pair adds nothing to the second
  // and third.
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<ComponentPair> repeated;
    for (const InstrumentEntry* e : kept)
      if (k < e->pairs.size())
        repeated.push_back(
            {static_cast<float>(e->pairs[k][0]), static_cast<float>(e->pairs[k][1])});
    if (std::optional<double> n = readingNoise(repeated); n && (!most || *n > *most)) most = n;
  }
  return most;
}

std::string lastCalibrationAgeLine(Journal* journal, double nowUtc, const QualitySettings& limits) {
  if (!journal) return "";
  std::optional<double> last;
  for (const InstrumentEntry& e : journal->instrumentHistory({}))
    if (e.calibration && e.accepted)
      if (std::optional<double> t = utcSecondsOf(e.at)) last = t;
  return calibrationAgeLine(last, nowUtc, limits);
}

std::optional<SavedOrientation> lastSavedOrientation(Journal* journal, const std::string& name) {
  if (!journal) return std::nullopt;
  std::optional<SavedEntry> e = journal->lastSavedEntry(name);
  // No Save under this name gives nullopt, not an orientation filled with zeros.
  if (!e) return std::nullopt;
  SavedOrientation s;
  s.name = e->name;
  s.note = e->note;
  s.entry.angles = e->angles;
  s.entry.params = e->params;
  s.entry.tectonicMode = static_cast<int>(e->tectonicMode);
  s.entry.volume = e->volume;
  return s;
}

}  // namespace tarvo
