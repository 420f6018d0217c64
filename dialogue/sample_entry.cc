#include "dialogue/sample_entry.h"

#include <cmath>

#include "dialogue/geological_lookup.h"
#include "journaling/journal_events.h"
#include "reduce/orientation.h"
#include "reduce/vector_reduction.h"
#include "text/text_number.h"

namespace tarvo {

namespace {

constexpr size_t kMaxName = 10;
constexpr size_t kMaxNote = 8;

// Erases the rows a prompt and its answer took and puts the cursor back where the prompt
// began, so the question can be asked again or replaced by its accepted form.
void eraseAnswer(Console& c, int promptRow) {
  int last = c.cursorRow() - 1;
  int first = std::min(promptRow, last);
  for (int r = first; r <= last; ++r) c.blankRow(r);
  c.moveCursor(first, 1);
}

// Keys typed while the program was busy, or after the Enter of the answer before, were
// typed blind: the specimen's questions take only keys typed once they are on screen.
void askName(RunState& st) {
  Console& c = *st.console;
  for (;;) {
    int row = c.cursorRow();
    c.dropTypeAhead();
    std::string answer =
        upperCase(c.readLineText("Specimen name (max.10 chars) : " + st.specimen.name + " "));
    std::string name = answer.empty() ? st.specimen.name : answer;
    eraseAnswer(c, row);
    if (!name.empty() && name.size() <= kMaxName) {
      st.specimen.name = name;
      c.printLine("SPECIMEN NAME                   " + name);
      return;
    }
    c.beep();
  }
}

void askNote(RunState& st) {
  Console& c = *st.console;
  for (;;) {
    int row = c.cursorRow();
    c.print("Demagnet. note (max.8 chars) : " + st.specimen.demagNote + " ? ");
    c.dropTypeAhead();
    std::string answer = upperCase(c.readRawLine());
    std::string note = st.specimen.demagNote;
    if (!answer.empty()) note = answer[0] == ' ' ? std::string() : answer;
    eraseAnswer(c, row);
    if (note.size() <= kMaxNote) {
      st.specimen.demagNote = note;
      c.printLine("DEMAGNETIZATION NOTE            " + note);
      return;
    }
    c.beep();
  }
}

// The answer is kept as typed for the journal, which holds the angles unrounded.
std::pair<float, float> readEnteredPair(RunState& st, int pair) {
  st.console->print(" : ");
  st.console->dropTypeAhead();
  std::string line = st.console->readRawLine();
  noteEnteredAngles(st, pair, line);
  return parseAnglePair(line);
}

void askSpecimenAngles(RunState& st) {
  Console& c = *st.console;
  SpecimenInfo& s = st.specimen;
  const auto& p = st.config.orientationParams;
  c.printLine();
  c.printLine("*** Enter comma separated SPECIMEN ANGLES or <CR>");
  c.printLine();
  c.print(specimenAngleLabel(p[1], p[2]));
  auto [first, second] = readEnteredPair(st, 0);
  // (0, 0) would read as "no orientation" downstream; an oriented specimen never has it.
  if (first == 0 && second == 0) first = 1;
  s.specimenAngle1 = first;
  s.specimenAngle2 = second;
  s.foliationAzimuth = s.foliationDip = 0;
  s.lineationTrend = s.lineationPlunge = 0;
  st.orientation.dd = 0;
  c.printLine();
}

void askTectonicAngles(RunState& st) {
  Console& c = *st.console;
  SpecimenInfo& s = st.specimen;
  if (st.tectonic != TectonicCorrection::Tilt && st.tectonic != TectonicCorrection::Full) return;
  c.printLine("*** Enter comma separated TECTONIC ANGLES or <CR>");
  c.printLine();
  c.print(st.config.orientationParams[3] == 0 ? "FOLIATION: Azimuth of Dip, Dip "
                                              : "FOLIATION: Azimuth of Strike, Dip ");
  std::tie(s.foliationAzimuth, s.foliationDip) = readEnteredPair(st, 1);
  if (st.tectonic != TectonicCorrection::Full) return;
  if (s.foliationAzimuth == 0 && s.foliationDip == 0) return;
  c.print("LINEATION: Trend, Plunge ");
  std::tie(s.lineationTrend, s.lineationPlunge) = readEnteredPair(st, 2);
}

bool confirmNoChanges(Console& c) {
  c.printLine();
  c.print("Any changes [Y/N or <CR>] ?");
  std::string key = c.askKey();
  // Function keys and control keys have no face to echo.
  bool printable = key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32;
  c.printLine(printable ? key : "");
  return key != "Y";
}

// One pass of the dialogue; false when the operator asked to change the answers.
bool entryPass(RunState& st) {
  Console& c = *st.console;
  c.clearFunctionKeys();
  openSpecimen(st);  // the complete mark, if any, was the last one's
  c.clearScreenArea();
  c.printLine("*** Input of specimen data ");
  c.printLine();
  askName(st);
  askNote(st);
  if (st.inputWay == InputWay::GeologicalFile && !st.nonOriented &&
      lookupSpecimen(st, st.specimen.name))
    return true;
  if (isOriented(st)) {
    askSpecimenAngles(st);
    askTectonicAngles(st);
  } else {
    st.specimen.specimenAngle1 = st.specimen.specimenAngle2 = 0;
  }
  return confirmNoChanges(c);
}

}  // namespace

bool isOriented(const RunState& st) {
  return st.inputWay != InputWay::NonOriented && !st.nonOriented;
}

std::string specimenAngleLabel(float p2, float p3) {
  std::string second = p2 == 90 ? " Plunge " : " Dip ";
  switch (static_cast<int>(std::nearbyint(p3))) {
    case 3:
      return "Azimuth of Strike," + second;
    case 6:
      return "Azimuth of negative Dip," + second;
    case 12:
      return "Azimuth of Dip," + second;
    default:
      return "";
  }
}

std::pair<float, float> parseAnglePair(std::string_view line) {
  size_t comma = line.find(',');
  if (comma == std::string_view::npos) return {textToNumber(line), 0.0f};
  return {textToNumber(line.substr(0, comma)), textToNumber(line.substr(comma + 1))};
}

std::pair<float, float> readAnglePair(Console& c) {
  c.print(" : ");
  return parseAnglePair(c.readRawLine());
}

void specimenEntry(RunState& st) {
  while (!entryPass(st)) {
  }
  st.console->clearScreenArea();
  if (isOriented(st)) {
    st.orientation = convertOrientationAngles(st.specimen, st.config.orientationParams);
  } else {
    st.orientation = OrientationAngles{};
  }
  journalSpecimenBegins(st);
}

}  // namespace tarvo
