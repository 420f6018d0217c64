/*
 * Turns direction fits into rows of text keyed by the archive's column names. Both public
 * functions start from a base row, write their own columns over it and return the result, so
 * columns they do not set pass through unchanged. A value that is not known leaves its key out
 * instead of writing an empty text.
 */
#include "magic/magic_interpretations.h"

#include <cmath>

#include "text/number_text.h"

namespace tarvo {

namespace {

// Directions to a thousandth of a degree: finer than any fit's own spread.
std::string number(double v, bool rounded = true) {
  if (rounded) v = std::round(v * 1000) / 1000;
  // -0.0004 rounds to -0, which compares equal to 0 and is replaced by it.
  if (v == 0) v = 0;  // no "-0"
  return shortestText(v);
}

// `codes` is a copy, so `more` can be put last without touching the caller's list. Empty codes are
// skipped and leave no stray colon.
std::string joined(std::vector<std::string> codes, const std::string& more) {
  codes.push_back(more);
  std::string out;
  for (const std::string& c : codes)
    if (!c.empty() && out.find(c) == std::string::npos) out += (out.empty() ? "" : ":") + c;
  return out;
}

}  // namespace

MagicRow interpretationRow(const Interpretation& i, const std::vector<std::string>& protocols,
                           MagicRow base) {
  // Returning `base` itself lets the parameter be moved out; returning this reference would copy
  // the map.
  MagicRow& r = base;
  r["specimen"] = i.specimen;
  r["method_codes"] = joined(protocols, fitMethodCode(i.kind));
  r["dir_dec"] = number(i.dec);
  r["dir_inc"] = number(i.inc);
  r["dir_mad_free"] = number(i.mad);
  if (i.dang) r["dir_dang"] = number(*i.dang);
  r["dir_n_measurements"] = std::to_string(i.n);
  r["dir_tilt_correction"] = std::to_string(tiltCorrectionCode(i.system));
  // The archive keeps fields in tesla and temperatures in kelvin.
  if (i.stepMin && i.stepMax && (i.stepUnit == "mT" || i.stepUnit == "C")) {
    bool field = i.stepUnit == "mT";
    // Not rounded: 0.4 mT is 0.0004 T, which three decimals would turn into 0.
    auto si = [&](double v) { return number(field ? v / 1000 : v + 273, false); };
    r["meas_step_min"] = si(*i.stepMin);
    r["meas_step_max"] = si(*i.stepMax);
    r["meas_step_unit"] = field ? "T" : "K";
  }
  r["result_quality"] = "g";
  r["result_type"] = "i";
  if (!i.comment.empty()) r["description"] = i.comment;
  return base;
}

std::vector<MagicRow> siteMeanRows(const std::vector<Interpretation>& ofSite,
                                   const MagicRow& base) {
  std::vector<MagicRow> rows;
  for (CoordinateSystem s :
       {CoordinateSystem::Specimen, CoordinateSystem::Geographic, CoordinateSystem::Tilt}) {
    // Directions in different systems cannot be averaged together, so each system gets its own
    // list.
    std::vector<Interpretation> in;
    for (const Interpretation& i : ofSite)
      if (i.system == s) in.push_back(i);
    SiteMean m = meanOfInterpretations(in);
    // Too few fits in this system: no row, while the others still get theirs.
    if (!m.ok()) continue;
    MagicRow r = base;
    r["method_codes"] = m.planes ? "DE-FM-LP" : "DE-FM";
    r["dir_dec"] = number(m.direction.dec);
    r["dir_inc"] = number(m.direction.inc);
    if (m.k) r["dir_k"] = number(*m.k);
    if (m.alpha95) r["dir_alpha95"] = number(*m.alpha95);
    // Not rounded, as it lies close to n for tight directions: 4.9996 would become 5.
    r["dir_r"] = number(m.r, false);
    r["dir_n_specimens"] = std::to_string(m.n);
    r["dir_n_specimens_lines"] = std::to_string(m.lines);
    r["dir_n_specimens_planes"] = std::to_string(m.planes);
    r["dir_tilt_correction"] = std::to_string(tiltCorrectionCode(s));
    r["result_type"] = "a";
    r["result_quality"] = "g";
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace tarvo
