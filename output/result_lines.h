// The lines of the result area and of the report block, as plain text. The screen and the
// report share them so the two can never drift apart; only the drawing differs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "reduce/readings.h"
#include "reduce/sample_info.h"
#include "settings/instrument_config.h"

namespace tarvo {

// Everything about the run that decides what the result area shows, besides the readings.
struct ResultContext {
  HolderType holder = HolderType::Manual;
  SpecimenShape shape = SpecimenShape::Cylinder;
  bool oriented = true;
  TectonicCorrection mode = TectonicCorrection::None;
  int positionLines = 4;  // 3 Auto/SemiAuto, 4 or 6 Manual
  std::string speedTag = " H";
  std::string timeTag = "   ";
  CalendarDate date;
  std::array<float, 4> params{};  // P1-P4
};

// The three kinds of position line, by which components a position carries.
enum class PositionKind { XZ, YZ, XY };

struct PositionLine {
  int k = 0;
  PositionKind kind = PositionKind::XZ;
  float first = 0, second = 0;
};

std::string separatorLine();
std::string dateText(CalendarDate d);  // "mm-dd-yyyy"
// Name " / " note, blanks to column 34, the date.
std::string titleLine(const SpecimenInfo& s, CalendarDate d);
std::string specimenAnglesLine(const SpecimenInfo& s);
std::string tectonicAnglesLine(const SpecimenInfo& s);
bool showsTectonicAngles(const ResultContext& ctx);
// "E+#" with the exponent, then the speed and time tags: eight characters.
std::string exponentTag(float E, const ResultContext& ctx);
std::string columnHeaderLine();  // the screen's "           M(x) ..."
std::string positionLineText(const PositionLine& p);

// Which kind each position carries, for the holder in use.
PositionKind positionKind(HolderType holder, int k);
// A position holds data once its second slot is filled.
bool holdsData(const PositionReadings& r, int k);
// Number of position lines: six as soon as the manual holder's position 5 holds data.
int positionLineCount(const ResultContext& ctx, const PositionReadings& r);
// The position lines the screen shows now (cube positions turned back by 45 degrees).
std::vector<PositionLine> screenPositionLines(const ResultContext& ctx, const PositionReadings& r);
// The position lines of the report: the Auto and SemiAuto holders always list three.
std::vector<PositionLine> reportPositionLines(const ResultContext& ctx, const PositionReadings& r);

std::string meanLineScreen(const MagnetizationResult& m);
std::string meanLineReport(const MagnetizationResult& m);
// "Modulus   " + the modulus in A/m, "A/m  " at column 22, then the precision figures
// unless the angle is not available.
std::string modulusLine(const MagnetizationResult& m, float E);

// Which direction rows exist, by orientation and tectonic correction.
struct DirectionRows {
  bool geographic = false, tilt = false, full = false;
};
DirectionRows directionRows(const ResultContext& ctx, const SpecimenInfo& s);
// The screen's direction rows and the report's, in order SPEC, GEOGR, TILT, FULL.
std::vector<std::string> directionLinesScreen(const ResultContext& ctx, const SpecimenInfo& s,
                                              const DirectionSet& d);
std::vector<std::string> directionLinesReport(const ResultContext& ctx, const SpecimenInfo& s,
                                              const DirectionSet& d);
std::string orientationTitleLine(const ResultContext& ctx);

}  // namespace tarvo
