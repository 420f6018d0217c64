/*
 * Draws the settings screen from top to bottom, with small helpers for the rows whose text depends
 * on a choice. printLine moves on to the next row, so the order of the calls fixes where a row
 * lands. Drawing also writes: holder, shape and speed values that are none of their kind are
 * corrected on the way, and the position count and speed letter are set. The holder type returned
 * by holderRow decides both whether a shape row appears and which remanent values are listed.
 */
#include "dialogue/status_panel.h"

#include "console/screen_regions.h"
#include "dialogue/parameter_labels.h"
#include "reduce/vector_reduction.h"

namespace tarvo {

namespace {

constexpr int kLabelColumn = 30;
constexpr int kHolderColumn = 45;

// A value part with nothing to format, then its label.
void plainRow(Console& con, const std::string& value, int label) {
  con.print(value);
  con.tabTo(kLabelColumn);
  con.printLine(parameterLabel(label));
}

void tectonicRow(const Wiring& wiring, const RunSettings& settings, const DataFiles& files) {
  // Only Tilt gives way to a geological file; None and Full are printed whether or not one is in
  // use.
  const char* value = "";
  switch (settings.tectonic()) {
    case TectonicCorrection::None:
      value = " None";
      break;
    // A geological file sets the mode per specimen, so the panel's mode means nothing then.
    case TectonicCorrection::Tilt:
      value = files.geologicalFileInUse() ? "     " : " Tilt";
      break;
    case TectonicCorrection::Full:
      value = " Full";
      break;
  }
  plainRow(*wiring.console(), value, 19);
}

// Returns the holder type as drawn, after correcting a value that is none of the three.
HolderType holderRow(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured) {
  const InstrumentConfig& c = settings.config();
  const char* value = "";
  // Read before any correction and returned as read, so the position count and the later rows
  // follow this value. For a stored 7 the value part stays blank on this drawing, and the next one
  // finds Manual.
  HolderType type = holderTypeOf(c);
  if (!holdsHolderType(c)) {
    settings.setHolderType(HolderType::Manual);
  } else if (type == HolderType::Auto) {
    value = " Auto";
  } else if (type == HolderType::SemiAuto) {
    value = " SemiAuto";
  } else {
    value = " Manual";
  }
  measured.countPositionsOf(type);
  plainRow(*wiring.console(), value, 17);
  return type;
}

// Called only for holders other than Manual, so drawing under a Manual holder leaves the stored
// shape as it is.
void shapeRow(const Wiring& wiring, RunSettings& settings) {
  const InstrumentConfig& c = settings.config();
  if (!holdsSpecimenShape(c)) settings.setSpecimenShape(SpecimenShape::Cylinder);
  plainRow(*wiring.console(), specimenShapeOf(c) == SpecimenShape::Cube ? " Cube" : " Cylinder",
           21);
}

void speedRow(const Wiring& wiring, RunSettings& settings) {
  const InstrumentConfig& c = settings.config();
  if (!holdsRotationSpeed(c)) settings.setRotationSpeed(RotationSpeed::High);
  // One flag feeds both the speed letter and the row, so the two cannot disagree.
  bool low = rotationSpeedOf(c) == RotationSpeed::Low;
  settings.showSpeedLetter(low ? " L" : " H");
  plainRow(*wiring.console(), low ? " Low" : " High", 18);
}

// One holder remanent pair at column 45, on the common exponent of its two mantissas.
void holderValues(Console& con, const std::string& name, const ComponentPair& pair) {
  // For example, 0.0012 and -0.0003 share the exponent -4 and print as +12.00 and -3.00.
  NormalisedPair n = normaliseMantissas(pair[0], pair[1], 0);
  con.tabTo(kHolderColumn);
  con.print(name);
  con.printUsing("  +##.## +##.##  E+#", {n.m1, n.m2, static_cast<double>(n.e)});
  con.printLine();
}

}  // namespace

void drawStatusPanel(RunState& st) {
  Console& con = *st.wiring().console();
  const InstrumentConfig& c = st.settings().config();
  st.specimen().close();

  con.setWindow(1, kWorkBottom);
  con.setColour(kNormal);
  con.clearScreenArea();
  con.moveCursor(kPanelHeadlineRow, 1);
  con.print(" --> Select Function Key");

  con.moveCursor(kPanelSettingsRow, 1);
  plainRow(con, " Current setting", 0);
  // Port 2 prints as "  2" when the link is down or the input is non-oriented, whatever the
  // tectonic mode.
  if (st.link().linkOk() && !st.files().nonOriented()) {
    tectonicRow(st.wiring(), st.settings(), st.files());
  } else {
    con.printUsing("  # &", {c.serialPort, UsingTab{kLabelColumn}, parameterLabel(1)});
    con.printLine();
  }
  // These are the parameters as entered, which a configuration load fills; a save writes the
  // separate orientationParams.
  const std::array<float, 4>& p = c.enteredOrientationParams;
  con.printUsing(" ##  ##  ##  ## &",
                 {p[0], p[1], p[2], p[3], UsingTab{kLabelColumn}, parameterLabel(2)});
  con.printLine();
  con.printUsing(" ##.## &", {c.specimenVolume, UsingTab{kLabelColumn}, parameterLabel(3)});
  con.printLine();
  plainRow(con, "", 4);
  con.printUsing(" ##.##  ##.## &", {c.standardMagnetization, c.standardVolume,
                                     UsingTab{kLabelColumn}, parameterLabel(5)});
  con.printLine();
  HolderType type = holderRow(st.wiring(), st.settings(), st.specimen());
  // The extra row pushes the speed row and those after it down by one, from row 10 to row 11 for
  // speed.
  if (type != HolderType::Manual) shapeRow(st.wiring(), st.settings());
  speedRow(st.wiring(), st.settings());
  plainRow(con, "", 8);
  plainRow(con, "", 9);

  // The cursor is placed afresh, so this block starts on the same row with or without a shape row
  // above.
  con.moveCursor(kPanelConstantsRow, 1);
  con.print(" Calibration constants");
  con.tabTo(kHolderColumn);
  con.printLine("Holder remanent values");
  con.printUsing(" Gain ###.### Phase +###.##", {c.activeGain, c.activePhase});
  if (type == HolderType::Manual) {
    holderValues(con, "H0", c.standardHolderRemanence);
  } else {
    for (int k = 1; k <= 3; ++k)
      holderValues(con, "H" + std::to_string(k), c.autoHolderRemanence[k - 1]);
  }
}

}  // namespace tarvo
