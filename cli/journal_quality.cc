/*
 * Builds the indented text lines for a specimen's stored tries and its optional check: one line
 * per try in the order given, then the ratio line and, when it has text, the readings line.
 */
#include "cli/journal_quality.h"

#include "text/number_text.h"

namespace tarvo {

std::vector<std::string> qualityLines(const std::vector<StoredTry>& tries,
                                      const std::optional<SpecimenCheck>& check) {
  std::vector<std::string> out;
  for (const StoredTry& t : tries) {
    const PositionTry& p = t.tried;
    std::string line = "    " + t.at + " try pos " + std::to_string(p.position) + " #" +
                       std::to_string(p.tryNumber) + " " + toText(p.verdict);
    if (p.departure) line += " " + fixedText(*p.departure, 1) + " deg";
    if (!p.why.empty()) line += ": " + p.why;
    out.push_back(line);
  }
  if (check) {
    // With ratios 4.0 and 250.0 on a weak check the line reads "weak: 4 x the holder, 250 x the
    // noise"; the comma appears only when the holder's ratio stands before it.
    std::string line = std::string("    ") + (check->weak ? "weak:" : "ratio:");
    if (check->holderRatio) line += " " + generalText(*check->holderRatio, 3) + " x the holder";
    if (check->noiseRatio)
      line += std::string(check->holderRatio ? "," : "") + " " +
              generalText(*check->noiseRatio, 3) + " x the noise";
    if (!check->holderRatio && !check->noiseRatio) line += " no holder or noise to compare with";
    out.push_back(line);
    if (!check->readingsVerdict.empty()) out.push_back("    readings: " + check->readingsVerdict);
  }
  return out;
}

}  // namespace tarvo
