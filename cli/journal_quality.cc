#include "cli/journal_quality.h"

#include <cstdio>

namespace tarvo {
namespace {

std::string figure(const char* format, double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

std::vector<std::string> qualityLines(const std::vector<StoredTry>& tries,
                                      const std::optional<SpecimenCheck>& check) {
  std::vector<std::string> out;
  for (const StoredTry& t : tries) {
    const PositionTry& p = t.tried;
    std::string line = "    " + t.at + " try pos " + std::to_string(p.position) + " #" +
                       std::to_string(p.tryNumber) + " " + toText(p.verdict);
    if (p.departure) line += figure(" %.1f deg", *p.departure);
    if (!p.why.empty()) line += ": " + p.why;
    out.push_back(line);
  }
  if (check) {
    std::string line = std::string("    ") + (check->weak ? "weak:" : "ratio:");
    if (check->holderRatio) line += figure(" %.3g x the holder", *check->holderRatio);
    if (check->noiseRatio)
      line += std::string(check->holderRatio ? "," : "") +
              figure(" %.3g x the noise", *check->noiseRatio);
    if (!check->holderRatio && !check->noiseRatio) line += " no holder or noise to compare with";
    out.push_back(line);
    if (!check->readingsVerdict.empty()) out.push_back("    readings: " + check->readingsVerdict);
  }
  return out;
}

}  // namespace tarvo
