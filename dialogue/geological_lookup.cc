/*
 * Searches the open geological file for a specimen name and carries the outcome into the run
 * state. A match is first turned into applied values, which are stored as specimen angles,
 * foliation, lineation and correction mode, then displayed beside the record's own sets until a
 * key is pressed. Without a match the stored angles stay as they were and the mode becomes Full.
 */
#include "dialogue/geological_lookup.h"

#include <optional>
#include <string_view>

#include "files/geological_file.h"

namespace tarvo {

namespace {

// A type letter as shown: a control byte from a damaged file would move the cursor.
std::string letterText(char letter) {
  // Read as unsigned, so that a byte such as 0x84 counts as 132 and is kept; as a signed char it
  // would be negative and blanked.
  unsigned char c = static_cast<unsigned char>(letter);
  return std::string(1, c < 32 || c == 127 ? ' ' : letter);
}

void showRecord(Console& c, const GeoRecord& r, const GeoApplied& a) {
  c.printLine();
  c.printUsing("SPECIMEN ANGLES   ###  ###", {a.angle1, a.angle2});
  c.printLine();
  c.printLine();
  const char* const kSetTemplates[2] = {"First Tecto   &&  ###  ###  ###  ###",
                                        "Second Tecto  &&  ###  ###  ###  ###"};
  for (int s = 0; s < 2; ++s) {
    c.printUsing(kSetTemplates[s],
                 {letterText(r.letters[s][0]), letterText(r.letters[s][1]), r.angles[s][0],
                  r.angles[s][1], r.angles[s][2], r.angles[s][3]});
    c.printLine();
  }
  c.printLine();
  // Tilt has a foliation but no lineation, so two angles are shown; any mode other than Tilt and
  // Full prints no tectonic line.
  if (a.mode == TectonicCorrection::Tilt) {
    c.printUsing("TECTONIC ANGLES   ###  ###", {a.foliationAzimuth, a.foliationDip});
    c.printLine();
  } else if (a.mode == TectonicCorrection::Full) {
    c.printUsing("TECTONIC ANGLES   ###  ###  ###  ###",
                 {a.foliationAzimuth, a.foliationDip, a.lineationTrend, a.lineationPlunge});
    c.printLine();
  }
  c.printLine();
  c.printLine("--> Press any key to continue");
  c.readKey();
}

}  // namespace

bool lookupSpecimen(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured,
                    const DataFiles& files, const std::string& name) {
  Console& c = *wiring.console();
  std::optional<GeoRecord> record = searchGeoFile(files.geological().fd, name);
  if (!record) {
    c.printLine();
    c.printLine("### Record not found");
    c.beep();
    // The specimen entry then asks for the foliation and the lineation by hand.
    settings.setTectonicCorrection(TectonicCorrection::Full);
    return false;
  }
  c.printLine();
  c.printLine("*** Record found :");
  GeoApplied a = applyGeoRecord(*record);
  measured.setSpecimenAngles(a.angle1, a.angle2);
  measured.setFoliation(a.foliationAzimuth, a.foliationDip);
  measured.setLineation(a.lineationTrend, a.lineationPlunge);
  settings.setTectonicCorrection(a.mode);
  showRecord(c, *record, a);
  return true;
}

}  // namespace tarvo
