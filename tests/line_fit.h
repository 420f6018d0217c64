// A line fit from AF10 to AF40 over three steps, every optional field set, as the journal
// and the lab tests both keep one.
#pragma once

#include <string>

#include "analysis/interpretation.h"

namespace tarvo {

inline Interpretation lineFit(const std::string& specimen, CoordinateSystem system, double dec) {
  Interpretation i;
  i.specimen = specimen;
  i.system = system;
  i.kind = FitKind::Line;
  i.firstNote = "AF10";
  i.lastNote = "AF40";
  i.stepMin = 10;
  i.stepMax = 40;
  i.stepUnit = "mT";
  i.n = 3;
  i.dec = dec;
  i.inc = 45.5;
  i.mad = 1.25;
  i.dang = 0.5;
  i.comment = "first try";
  return i;
}

}  // namespace tarvo
