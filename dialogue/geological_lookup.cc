#include "dialogue/geological_lookup.h"

#include <optional>
#include <string_view>

#include "files/geological_file.h"
#include "platform/file_io.h"

namespace tarvo {

namespace {

// Records searched per read: the file is read a slice at a time, so its size never
// decides how much memory a lookup takes.
constexpr std::size_t kSliceRecords = 4096;

// The first record from number 2 on whose key occurs in `name`.
std::optional<GeoRecord> searchFile(int fd, const std::string& name) {
  if (fd < 0) return std::nullopt;
  // Each slice goes to the parser behind a blank stand-in for the header record, which
  // the parser passes over, so the slices are searched in file order.
  std::string slice((kSliceRecords + 1) * kGeoRecordSize, ' ');
  // A read error ends the search like the end of the file: a file cut short or removed
  // while in use reads as ending there.
  long long offset = kGeoRecordSize;
  for (;;) {
    std::size_t got =
        readAt(fd, slice.data() + kGeoRecordSize, kSliceRecords * kGeoRecordSize, offset);
    std::size_t whole = got - got % kGeoRecordSize;
    if (whole == 0) return std::nullopt;
    std::optional<GeoRecord> found =
        findGeoRecord(std::string_view(slice).substr(0, kGeoRecordSize + whole), name);
    if (found || got < kSliceRecords * kGeoRecordSize) return found;
    offset += static_cast<long long>(whole);
  }
}

// A type letter as shown: a control byte from a damaged file would move the cursor.
std::string letterText(char letter) {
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

bool lookupSpecimen(RunState& st, const std::string& name) {
  Console& c = *st.console;
  std::optional<GeoRecord> record = searchFile(st.ged.fd, name);
  if (!record) {
    c.printLine();
    c.printLine("### Record not found");
    c.beep();
    // The specimen entry then asks for the foliation and the lineation by hand.
    setTectonicCorrection(st, TectonicCorrection::Full);
    return false;
  }
  c.printLine();
  c.printLine("*** Record found :");
  GeoApplied a = applyGeoRecord(*record);
  SpecimenInfo& s = st.specimen;
  s.specimenAngle1 = a.angle1;
  s.specimenAngle2 = a.angle2;
  s.foliationAzimuth = a.foliationAzimuth;
  s.foliationDip = a.foliationDip;
  s.lineationTrend = a.lineationTrend;
  s.lineationPlunge = a.lineationPlunge;
  setTectonicCorrection(st, a.mode);
  showRecord(c, *record, a);
  return true;
}

}  // namespace tarvo
