// The kept interpretations as rows of the archive's specimens table, and the site means they
// give as rows of the sites table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "analysis/interpretation.h"

namespace tarvo {

using MagicRow = std::map<std::string, std::string>;

// One specimens row for an interpretation: its method code (DE-BFL, DE-BFL-A, DE-BFL-O,
// DE-BFP) after `protocols`, its direction (a plane's pole), MAD, DANG, number of steps, the
// treatment range in SI units (T, K), and its system as dir_tilt_correction. `base` holds
// the columns the specimen's own row has (sample, citations, geology).
MagicRow interpretationRow(const Interpretation& i, const std::vector<std::string>& protocols,
                           MagicRow base);

// For each system, the mean of the interpretations of a site (at least two): a sites row
// with DE-FM (DE-FM-LP with planes among them), dir_k, dir_alpha95, dir_r and the counts,
// on a copy of `base`, the site's own row. Systems in the order specimen, geographic, tilt.
std::vector<MagicRow> siteMeanRows(const std::vector<Interpretation>& ofSite, const MagicRow& base);

}  // namespace tarvo
