#include "dialogue/sample_entry.h"

#include <cmath>
#include <optional>
#include <vector>

#include "dialogue/geological_lookup.h"
#include "journaling/journal_events.h"
#include "journaling/quality_checks.h"
#include "output/record_readers.h"
#include "quality/orientation_consistency.h"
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
  // Enter has moved the cursor below the answer, so the last row used is the one above it. If the
  // screen scrolled, the cursor is still on the prompt's row number and the prompt itself one row
  // higher; the minimum then picks that row.
  int last = c.cursorRow() - 1;
  int first = std::min(promptRow, last);
  for (int r = first; r <= last; ++r) c.blankRow(r);
  c.moveCursor(first, 1);
}

// Keys typed while the program was busy, or after the Enter of the answer before, were
// typed blind: the specimen's questions take only keys typed once they are on screen.
void askName(const Wiring& wiring, MeasuredSpecimen& measured) {
  Console& c = *wiring.console();
  for (;;) {
    int row = c.cursorRow();
    c.dropTypeAhead();
    std::string answer =
        upperCase(c.readLineText("Specimen name (max.10 chars) : " + measured.info().name + " "));
    std::string name = answer.empty() ? measured.info().name : answer;
    eraseAnswer(c, row);
    if (!name.empty() && name.size() <= kMaxName) {
      measured.nameSpecimen(name);
      c.printLine("SPECIMEN NAME                   " + name);
      return;
    }
    c.beep();
  }
}

void askNote(const Wiring& wiring, MeasuredSpecimen& measured) {
  Console& c = *wiring.console();
  for (;;) {
    int row = c.cursorRow();
    c.print("Demagnet. note (max.8 chars) : " + measured.info().demagNote + " ? ");
    c.dropTypeAhead();
    std::string answer = upperCase(c.readRawLine());
    std::string note = measured.info().demagNote;
    if (!answer.empty()) note = answer[0] == ' ' ? std::string() : answer;
    eraseAnswer(c, row);
    if (note.size() <= kMaxNote) {
      measured.noteDemagnetization(note);
      c.printLine("DEMAGNETIZATION NOTE            " + note);
      return;
    }
    c.beep();
  }
}

// What the entry knows of the specimen's last Save and what it noticed in the answers, for
// the lines before "Any changes".
struct EntryNotes {
  std::optional<SavedOrientation> last;
  std::vector<std::string> lines;
};

// The answer is kept as typed for the journal, which holds the angles unrounded. `=` takes
// the specimen's last saved pair, shown in its place as if typed.
std::pair<float, float> readEnteredPair(const Wiring& wiring, RunJournal& journaling, int pair,
                                        EntryNotes& notes) {
  Console& c = *wiring.console();
  c.print(" : ");
  c.dropTypeAhead();
  const int row = c.cursorRow(), column = c.cursorColumn();
  std::string line = c.readRawLine();
  if (line == "=" && notes.last) {
    line = recalledAngleText(*notes.last, pair);
    const int afterRow = c.cursorRow(), afterColumn = c.cursorColumn();
    c.moveCursor(row, column);
    c.print(line);
    c.moveCursor(afterRow, afterColumn);
  }
  for (std::string& l : partlyReadAngleLines(line)) notes.lines.push_back(std::move(l));
  noteEnteredAngles(journaling, pair, line);
  return parseAnglePair(line);
}

void askSpecimenAngles(const Wiring& wiring, const RunSettings& settings,
                       MeasuredSpecimen& measured, RunJournal& journaling, EntryNotes& notes) {
  Console& c = *wiring.console();
  const auto& p = settings.config().orientationParams;
  c.printLine();
  c.printLine("*** Enter comma separated SPECIMEN ANGLES or <CR>");
  c.printLine();
  c.print(specimenAngleLabel(p[1], p[2]));
  auto [first, second] = readEnteredPair(wiring, journaling, 0, notes);
  // (0, 0) would read as "no orientation" downstream; an oriented specimen never has it.
  if (first == 0 && second == 0) first = 1;
  measured.setSpecimenAngles(first, second);
  measured.setFoliation(0, 0);
  measured.setLineation(0, 0);
  OrientationAngles angles = measured.orientation();
  angles.dd = 0;
  measured.orient(angles);
  c.printLine();
}

void askTectonicAngles(const Wiring& wiring, const RunSettings& settings,
                       MeasuredSpecimen& measured, RunJournal& journaling, EntryNotes& notes) {
  Console& c = *wiring.console();
  if (settings.tectonic() != TectonicCorrection::Tilt &&
      settings.tectonic() != TectonicCorrection::Full)
    return;
  c.printLine("*** Enter comma separated TECTONIC ANGLES or <CR>");
  c.printLine();
  c.print(settings.config().orientationParams[3] == 0 ? "FOLIATION: Azimuth of Dip, Dip "
                                                      : "FOLIATION: Azimuth of Strike, Dip ");
  auto [azimuth, dip] = readEnteredPair(wiring, journaling, 1, notes);
  measured.setFoliation(azimuth, dip);
  if (settings.tectonic() != TectonicCorrection::Full) return;
  if (azimuth == 0 && dip == 0) return;
  c.print("LINEATION: Trend, Plunge ");
  auto [trend, plunge] = readEnteredPair(wiring, journaling, 2, notes);
  measured.setLineation(trend, plunge);
}

// The orientation as it is in force now, to compare with the specimen's last Save.
OrientationEntry orientationNow(const RunSettings& settings, const MeasuredSpecimen& measured) {
  const SpecimenInfo& i = measured.info();
  OrientationEntry e;
  e.angles = {i.specimenAngle1, i.specimenAngle2, i.foliationAzimuth,
              i.foliationDip,   i.lineationTrend, i.lineationPlunge};
  const auto& p = settings.config().orientationParams;
  e.params = {p[0], p[1], p[2], p[3]};
  e.tectonicMode = static_cast<int>(settings.tectonic());
  e.volume = settings.config().specimenVolume;
  return e;
}

// A note some analysis program rejects or misreads gets the form every one reads; the
// entry's own notes (the orientation against the last Save, angles read in part) follow.
bool confirmNoChanges(Console& c, const std::string& note, const std::vector<std::string>& notes) {
  c.printLine();
  if (std::optional<std::string> form = noteAllReadersRead(note))
    c.printLine((note.empty() ? std::string("An empty note") : "Note " + note) +
                ": some analysis program misreads it; write " + *form);
  for (const std::string& l : notes) c.printLine(l.substr(0, 79));
  c.print("Any changes [Y/N or <CR>] ?");
  std::string key = c.askKey();
  // Function keys and control keys have no face to echo.
  bool printable = key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32;
  c.printLine(printable ? key : "");
  return key != "Y";
}

// One pass of the dialogue; false when the operator asked to change the answers.
bool entryPass(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured,
               const DataFiles& files, RunJournal& journaling, MenuRequests& menu) {
  Console& c = *wiring.console();
  c.clearFunctionKeys();
  openSpecimen(measured, menu);  // the complete mark, if any, was the last one's
  c.clearScreenArea();
  c.printLine("*** Input of specimen data ");
  c.printLine();
  askName(wiring, measured);
  askNote(wiring, measured);
  if (files.inputWay() == InputWay::GeologicalFile && !files.nonOriented() &&
      lookupSpecimen(wiring, settings, measured, files, measured.info().name))
    return true;
  EntryNotes notes;
  if (files.oriented()) {
    notes.last = lastSavedOrientation(journaling.journal(), measured.info().name);
    askSpecimenAngles(wiring, settings, measured, journaling, notes);
    askTectonicAngles(wiring, settings, measured, journaling, notes);
    if (notes.last) {
      std::string changed = orientationChangeLine(measured.info().name,
                                                  orientationNow(settings, measured), *notes.last);
      if (!changed.empty()) notes.lines.push_back(changed);
    }
  } else {
    measured.setSpecimenAngles(0, 0);
  }
  return confirmNoChanges(c, measured.info().demagNote, notes.lines);
}

}  // namespace

std::string specimenAngleLabel(float p2, float p3) {
  std::string second = p2 == 90 ? " Plunge " : " Dip ";
  // P3 is a float, so it is rounded before the choice; 9 and any other value give an empty label.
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
  // Only the first comma separates: "12,40,7" is split into "12" and "40,7", and the second part
  // reads as 40.
  size_t comma = line.find(',');
  if (comma == std::string_view::npos) return {textToNumber(line), 0.0f};
  return {textToNumber(line.substr(0, comma)), textToNumber(line.substr(comma + 1))};
}

std::pair<float, float> readAnglePair(Console& c) {
  c.print(" : ");
  return parseAnglePair(c.readRawLine());
}

void specimenEntry(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured,
                   const DataFiles& files, RunJournal& journaling, MenuRequests& menu) {
  while (!entryPass(wiring, settings, measured, files, journaling, menu)) {
  }
  wiring.console()->clearScreenArea();
  if (files.oriented()) {
    measured.orient(convertOrientationAngles(measured.info(), settings.config().orientationParams));
  } else {
    measured.orient(OrientationAngles{});
  }
  journalSpecimenBegins(wiring, settings, measured, files, journaling);
}

}  // namespace tarvo
