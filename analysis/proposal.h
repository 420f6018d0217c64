// While a series is measured: the component its last steps propose, and whether the
// specimen needs a further step.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/pca.h"

namespace tarvo {

// The limits of a proposal. A run of the last steps is proposed when its free line has a
// MAD within maxMad and points at the origin within maxDang (its DANG), and it has at least
// fewestSteps steps. The series needs no further step when what remains is below
// remainingLimit of the NRM, or when the proposal already holds stopSteps steps.
struct ProposalLimits {
  double maxMad = 5;    // degrees
  double maxDang = 10;  // degrees
  int fewestSteps = 3;
  int stopSteps = 4;
  double remainingLimit = 0.05;  // of the NRM's intensity
};

struct Proposal {
  int first = 0;  // index of the run's first step; the run ends at the last step
  Fit fit;        // a free line
};

// The longest run of the last steps that forms a line towards the origin; none when no run
// of fewestSteps or more does.
std::optional<Proposal> proposeComponent(const std::vector<Vec3>& vectors,
                                         const ProposalLimits& limits = {});

enum class StopReason { NotYet, LittleRemains, OnLineToOrigin };

struct StopVerdict {
  StopReason reason = StopReason::NotYet;
  std::optional<double> remaining;  // fraction of the NRM
  std::optional<Proposal> proposal;
  std::string text;  // one plain line with the figures
};

StopVerdict stopVerdict(const std::vector<Vec3>& vectors, const ProposalLimits& limits = {});

}  // namespace tarvo
