// The mean direction of a site: Fisher's mean of its specimens' lines, and McFadden and
// McElhinny's (1988) combined mean when some specimens give great circles instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/vec3.h"

namespace tarvo {

struct SiteMean {
  std::string why;  // empty when there is a mean; else why there is none
  Direction direction;
  Vec3 axis{};  // unit
  int n = 0;    // directions (lines) and great circles together
  int lines = 0, planes = 0;
  double r = 0;                   // length of the resultant
  std::optional<double> k;        // precision; none when every direction agrees (N = R)
  std::optional<double> alpha95;  // degrees
  bool ok() const { return why.empty(); }
};

// Fisher's mean of unit (or any non-zero) vectors, with k = (N - 1) / (N - R) and
// cos a95 = 1 - (N - R) / R ((1 / 0.05)^(1 / (N - 1)) - 1). Two directions at least.
SiteMean fisherMean(const std::vector<Vec3>& directions);

// The combined mean of `lines` (directions) and great circles given by their poles: each
// circle stands for its point nearest the mean of everything else, found by iteration from
// the lines' mean. k = (2M + N - 2) / (2 (M + N - R)) and a95 with N' = M + N / 2 for M lines
// and N circles. Takes at least one line, and two entries in all; the plain Fisher mean when
// there are no circles.
SiteMean combinedMean(const std::vector<Vec3>& lines, const std::vector<Vec3>& poles);

}  // namespace tarvo
