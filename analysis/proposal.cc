/*
 * Decides during a measurement whether the series can stop. stopVerdict takes the remaining
 * fraction and the proposal from proposeComponent, fills both into the verdict whatever the
 * outcome, and then picks a reason and a sentence to match.
 */
#include "analysis/proposal.h"

#include <cstdio>

#include "analysis/demag_series.h"

namespace tarvo {

namespace {

std::string format(const char* f, double a, double b = 0, double c = 0) {
  // Each call passes three doubles and printf ignores the surplus, so f may hold up to three
  // floating-point conversions and no other kind. Text beyond 159 characters is cut.
  char buf[160];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

}  // namespace

std::optional<Proposal> proposeComponent(const std::vector<Vec3>& vectors,
                                         const ProposalLimits& limits) {
  int n = static_cast<int>(vectors.size());
  // Runs are tried from the longest to the shortest and the first that passes wins. With 6 vectors
  // and fewestSteps 3, first goes from 0 to 3; with fewer than 3 vectors nothing is tried.
  for (int first = 0; first + limits.fewestSteps <= n; ++first) {
    std::vector<Vec3> run(vectors.begin() + first, vectors.end());
    Fit f = fitSteps(run, FitKind::Line);
    if (f.ok() && f.mad <= limits.maxMad && f.dang && *f.dang <= limits.maxDang)
      return Proposal{first, f};
  }
  return std::nullopt;
}

StopVerdict stopVerdict(const std::vector<Vec3>& vectors, const ProposalLimits& limits) {
  StopVerdict v;
  v.remaining = remainingFraction(vectors);
  v.proposal = proposeComponent(vectors, limits);
  // Intensity is tested before the line, so it gives the reason when both hold. The comparison is
  // strict: exactly 5 % left does not stop the series.
  if (v.remaining && *v.remaining < limits.remainingLimit) {
    v.reason = StopReason::LittleRemains;
    v.text = format("No further step: %.1f %% of the NRM remains (below %.1f %%)",
                    *v.remaining * 100, limits.remainingLimit * 100);
  } else if (v.proposal && v.proposal->fit.n >= limits.stopSteps) {
    // dang can be read unchecked here, because proposeComponent returns only fits that have one.
    const Fit& f = v.proposal->fit;
    v.reason = StopReason::OnLineToOrigin;
    v.text = "No further step: the last " + std::to_string(f.n) + " steps lie on a line to the " +
             format("origin (MAD %.1f, DANG %.1f degrees)", f.mad, *f.dang);
  } else {
    v.text = "A further step is needed: ";
    if (v.remaining)
      v.text += format("%.1f %% of the NRM remains", *v.remaining * 100);
    else
      v.text += "the NRM has no intensity to compare with";
    v.text += v.proposal ? ", the line to the origin has " + std::to_string(v.proposal->fit.n) +
                               " of " + std::to_string(limits.stopSteps) + " steps"
                         : ", no line to the origin yet";
  }
  return v;
}

}  // namespace tarvo
