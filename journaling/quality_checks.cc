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
  for (const InstrumentEntry& e : journal->instrumentHistory({}))
    if (e.accepted)
      if (std::optional<double> v = pick(e)) out.push_back(*v);
  return out;
}

// Judges one value, keeps the verdict, and adds its line (if any) to `lines`.
void judgeOne(Journal* journal, bool calibration, const std::string& quantity,
              const std::string& shown, const std::string& of, double value,
              const std::vector<double>& before, const QualitySettings& limits,
              std::vector<std::string>& lines) {
  const DriftLimits d = driftLimits(before, limits);
  const DriftVerdict v = judgeDrift(shown, of, value, d);
  if (!v.line.empty()) lines.push_back(v.line);
  if (!journal) return;
  DriftCheck c;
  c.calibration = calibration;
  c.quantity = quantity;
  c.value = value;
  if (d.known) {
    c.median = d.median;
    c.spread = d.spread;
  }
  c.history = d.count;
  c.flagged = v.flagged;
  c.line = v.line;
  journal->addDriftCheck(c);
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
  std::vector<std::string> lines;
  judgeOne(journal, true, "gain", "Gain", "calibrations", gain, gains, limits, lines);
  judgeOne(journal, true, "phase", "Phase", "calibrations", phase, phases, limits, lines);
  // Without history both say so: once is enough.
  if (lines.size() == 2 && lines[0].rfind("*** No drift check", 0) == 0 &&
      lines[1].rfind("*** No drift check", 0) == 0)
    lines = {"*** No drift check: " + std::to_string(driftLimits(gains, limits).count) +
             " earlier calibrations in the journal"};
  return lines;
}

std::vector<std::string> holderDriftLines(Journal* journal, HolderType holder,
                                          const std::vector<ComponentPair>& pairs,
                                          const QualitySettings& limits) {
  if (!journal) return {"*** No drift check: no journal"};
  const std::vector<double> before = history(journal, [&](const InstrumentEntry& e) {
    if (e.calibration || e.holder != holder || e.pairs.empty()) return std::optional<double>();
    double most = 0;
    for (const auto& p : e.pairs) most = std::max(most, std::hypot(p[0], p[1]));
    return std::optional<double>(most);
  });
  std::vector<std::string> lines;
  judgeOne(journal, false, "holder", "Holder", "holder corrections", holderMoment(pairs), before,
           limits, lines);
  return lines;
}

std::optional<double> holderNoise(Journal* journal, HolderType holder,
                                  const QualitySettings& limits) {
  if (!journal) return std::nullopt;
  std::vector<const InstrumentEntry*> kept;
  const std::vector<InstrumentEntry> all = journal->instrumentHistory({});
  for (const InstrumentEntry& e : all)
    if (!e.calibration && e.accepted && e.holder == holder && !e.pairs.empty()) kept.push_back(&e);
  if (kept.size() > static_cast<std::size_t>(limits.driftHistory))
    kept.erase(kept.begin(), kept.end() - limits.driftHistory);
  std::optional<double> most;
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
