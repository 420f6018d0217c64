/*
 * Turns reduced results and the run's context into the text lines of the result area and the
 * report. Which lines exist is decided apart from how they look: positionKind, holdsData and
 * directionRows make the choice, and the screen and report functions then apply their own
 * templates. Numbers pass through formatUsing, whose # marks reserve the columns, so the spacing
 * inside a template is part of the layout. No function keeps changing state, so they can be called
 * in any order.
 */
#include "output/result_lines.h"

#include <cmath>
#include <cstdio>

#include "output/format_engineering.h"
#include "text/format_using.h"

namespace tarvo {

namespace {

constexpr char kDegreeSign = '\xF8';  // the PC code page's degree sign
// Three decimals, not the full cosine of 45 degrees: readings of 100 and 100 give 141.40, where
// the exact factor would give 141.42.
constexpr float kCubeTurn = 0.707f;   // the cube holder's 45-degree turn, as calibrated

float degreesPerRadian() {
  static const float k = 180.0f / 3.1415927f;
  return k;
}

std::string using1(std::string_view tmpl, std::vector<UsingItem> items) {
  return formatUsing(tmpl, items);
}

// Pads with blanks so that the next character stands in `column` (1-based).
std::string padTo(std::string s, size_t column) {
  // For column 34, a text of 20 characters gets 13 blanks and ends at 33. A text that already
  // reaches the column is left whole, so what follows is pushed to the right and no blank is put
  // between.
  if (s.size() + 1 < column) s.append(column - 1 - s.size(), ' ');
  return s;
}

}  // namespace

std::string separatorLine() {
  // As wide as a title line: 33 columns before the date and ten for the date itself.
  return std::string(43, '-');
}

std::string dateText(CalendarDate d) {
  char buf[16];
  // The remainders keep each number within its width, so an ordinary date always takes ten
  // characters and fits the buffer.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
  return buf;
}

std::string titleLine(const SpecimenInfo& s, CalendarDate d) {
  return padTo(s.name + " / " + s.demagNote, 34) + dateText(d);
}

std::string specimenAnglesLine(const SpecimenInfo& s) {
  return using1("SPEC.ANGLES                      ####  ####",
                {double(s.specimenAngle1), double(s.specimenAngle2)});
}

std::string tectonicAnglesLine(const SpecimenInfo& s) {
  return using1("TECT.ANGLES          ####  ####  ####  ####",
                {double(s.foliationAzimuth), double(s.foliationDip), double(s.lineationTrend),
                 double(s.lineationPlunge)});
}

bool showsTectonicAngles(const ResultContext& ctx) {
  // Looks only at the orientation and the mode. With all four tectonic angles zero this is still
  // true, while directionRows leaves the tilt row out.
  return ctx.oriented &&
         (ctx.mode == TectonicCorrection::Tilt || ctx.mode == TectonicCorrection::Full);
}

std::string exponentTag(float E, const ResultContext& ctx) {
  return using1("E+#", {double(E)}) + ctx.speedTag + ctx.timeTag;
}

std::string columnHeaderLine() {
  return "           M(x)       M(y)       M(z)";
}

std::string positionLineText(const PositionLine& p) {
  // Indexed by PositionKind, so the order must stay XZ, YZ, XY. Each template leaves blank the
  // column of the component that the position does not carry.
  static const char* const kTemplates[] = {
      "#     ######.##             ######.##",
      "#                ######.##  ######.##",
      "#     ######.##  ######.##           ",
  };
  return using1(kTemplates[static_cast<int>(p.kind)],
                {double(p.k), double(p.first), double(p.second)});
}

PositionKind positionKind(HolderType holder, int k) {
  if (holder == HolderType::Manual) {
    // The manual holder gives XZ for positions 1 and 3, YZ for 2 and 4, and XY for 5 and 6. The
    // other holders have one position of each kind.
    if (k >= 5) return PositionKind::XY;
    return k % 2 == 1 ? PositionKind::XZ : PositionKind::YZ;
  }
  if (k == 1) return PositionKind::XZ;
  return k == 2 ? PositionKind::YZ : PositionKind::XY;
}

bool holdsData(const PositionReadings& r, int k) {
  // Position k owns slots 2k-1 and 2k, so position 3 is tested by slot 6. The comparison is exact:
  // the empty marker must be stored unchanged.
  return r.a(2 * k) != kEmptySlot;
}

int positionLineCount(const ResultContext& ctx, const PositionReadings& r) {
  if (ctx.holder == HolderType::Manual && holdsData(r, 5)) return 6;
  return ctx.positionLines;
}

std::vector<PositionLine> screenPositionLines(const ResultContext& ctx, const PositionReadings& r) {
  std::vector<PositionLine> lines;
  if (ctx.holder == HolderType::Manual) {
    // The cap keeps the slots read within 1 to 12. Positions without data are skipped but the
    // others keep their number, so the list can have gaps.
    int n = std::min(positionLineCount(ctx, r), 6);
    for (int k = 1; k <= n; ++k)
      if (holdsData(r, k))
        lines.push_back({k, positionKind(ctx.holder, k), r.s(2 * k - 1), r.s(2 * k)});
    return lines;
  }
  bool cube = ctx.shape == SpecimenShape::Cube;
  for (int k = 1; k <= 3; ++k) {
    if (!holdsData(r, k)) continue;
    PositionLine p{k, positionKind(ctx.holder, k), r.a(2 * k - 1), r.a(2 * k)};
    // Positions 1 and 2 are turned together, so position 1 shows its raw reading until position 2
    // is filled. With a(1) = 10 and a(3) = 20, its line shows 10 at first and then 21.21, and
    // position 2 shows 7.07.
    if (cube && k == 1 && holdsData(r, 2)) p.first = (r.a(1) + r.a(3)) * kCubeTurn;
    if (cube && k == 2) p.first = (r.a(3) - r.a(1)) * kCubeTurn;
    // Position 3 has both components in its own slots, so it needs no other position. Both sums
    // read the slots, not p, so the turned first value does not enter the second.
    if (cube && k == 3) {
      p.first = (r.a(5) + r.a(6)) * kCubeTurn;
      p.second = (r.a(6) - r.a(5)) * kCubeTurn;
    }
    lines.push_back(p);
  }
  return lines;
}

std::vector<PositionLine> reportPositionLines(const ResultContext& ctx, const PositionReadings& r) {
  if (ctx.holder == HolderType::Manual) return screenPositionLines(ctx, r);
  // No slot is tested here, unlike on the screen, so all three positions must be filled before the
  // report is built.
  float x1 = r.a(1), y2 = r.a(3), x3 = r.a(5), y3 = r.a(6);
  if (ctx.shape == SpecimenShape::Cube) {
    x1 = (r.a(1) + r.a(3)) * kCubeTurn;
    y2 = (r.a(3) - r.a(1)) * kCubeTurn;
    x3 = (r.a(5) + r.a(6)) * kCubeTurn;
    y3 = (r.a(6) - r.a(5)) * kCubeTurn;
  }
  return {{1, PositionKind::XZ, x1, r.a(2)},
          {2, PositionKind::YZ, y2, r.a(4)},
          {3, PositionKind::XY, x3, y3}};
}

std::string meanLineScreen(const MagnetizationResult& m) {
  return using1("Mean   #####.##   #####.##   #####.##      ",
                {double(m.X), double(m.Y), double(m.Z)});
}

std::string meanLineReport(const MagnetizationResult& m) {
  return using1("MEAN   #####.##   #####.##   #####.## ", {double(m.X), double(m.Y), double(m.Z)});
}

std::string modulusLine(const MagnetizationResult& m, float E) {
  // The stored modulus is a mantissa: 12.5 with E = -3 stands for 0.0125 A/m.
  std::string line = "Modulus   " + formatEngineering(m.modulus * std::pow(10.0f, E), 4);
  line = padTo(line, 22) + "A/m  ";
  // Exactly 999 marks an angle that is not available, and the line then ends after the unit. Any
  // other value is in radians: 0.05 is shown as 2.9 degrees.
  if (m.angle != 999.0f) {
    line +=
        using1("Prec###.#&", {double(m.angle * degreesPerRadian()), std::string(1, kDegreeSign)});
    line += using1(" ###.#", {double(m.precision)});
    line += "%";
  }
  return line;
}

DirectionRows directionRows(const ResultContext& ctx, const SpecimenInfo& s) {
  DirectionRows rows;
  rows.geographic = ctx.oriented;
  bool anyTectonic = s.foliationAzimuth != 0 || s.foliationDip != 0 || s.lineationTrend != 0 ||
                     s.lineationPlunge != 0;
  bool lineation = s.lineationTrend != 0 || s.lineationPlunge != 0;
  // Tilt needs any non-zero tectonic angle, full needs a lineation as well. A foliation dip of 40
  // alone in Full mode therefore gives the tilt row but no full row.
  rows.tilt = ctx.oriented && anyTectonic &&
              (ctx.mode == TectonicCorrection::Tilt || ctx.mode == TectonicCorrection::Full);
  rows.full = ctx.oriented && lineation && ctx.mode == TectonicCorrection::Full;
  return rows;
}

namespace {

std::vector<std::string> directionLines(const ResultContext& ctx, const SpecimenInfo& s,
                                        const DirectionSet& d,
                                        const std::array<const char*, 4>& templates) {
  auto row = [](const char* tmpl, DirectionPair p) {
    return formatUsing(tmpl, {double(p.dec), double(p.inc)});
  };
  DirectionRows rows = directionRows(ctx, s);
  // The specimen row is there even for a specimen that is not oriented. The templates are picked
  // by fixed index, so callers must pass them in the order SPEC, GEOGR, TILT, FULL.
  std::vector<std::string> lines{row(templates[0], d.specimen)};
  if (rows.geographic) lines.push_back(row(templates[1], d.geographic));
  if (rows.tilt) lines.push_back(row(templates[2], d.tilt));
  if (rows.full) lines.push_back(row(templates[3], d.full));
  return lines;
}

}  // namespace

std::vector<std::string> directionLinesScreen(const ResultContext& ctx, const SpecimenInfo& s,
                                              const DirectionSet& d) {
  return directionLines(
      ctx, s, d,
      {"SPEC.S. (Dec,Inc)   #######    #######", "GEOGR.S.            #######    #######",
       "TILT Corr.          #######    #######", "FULL Corr.          #######    #######"});
}

std::vector<std::string> directionLinesReport(const ResultContext& ctx, const SpecimenInfo& s,
                                              const DirectionSet& d) {
  return directionLines(
      ctx, s, d,
      {"SPEC. S.             ####        ####", "GEOGR.S.             ####        ####",
       "TILT Corr.           ####        ####", "FULL Corr.           ####        ####"});
}

std::string orientationTitleLine(const ResultContext& ctx) {
  // Both titles start DECL in column 22, as long as each of P1-P4 fits its two columns.
  if (!ctx.oriented) return "                     DECL        INCL";
  return using1(
      "O.P: ## ## ## ##     DECL        INCL",
      {double(ctx.params[0]), double(ctx.params[1]), double(ctx.params[2]), double(ctx.params[3])});
}

}  // namespace tarvo
