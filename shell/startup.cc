/*
 * Leads the operator from a blank screen to an open data file and report. runStartup sets start
 * values, shows the title, loads the configuration and recovers pending saves, then loops between
 * the path and name questions until both files are open or the operator declines files. The steps
 * report through PathChoice and NameChoice, which the loops turn into asking again, going back or
 * going on. Paths, descriptors and the record count gather in DataFiles, so a name given up after
 * its data file was opened must be closed before the next is tried.
 */
#include "shell/startup.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/screen_regions.h"
#include "dialogue/configuration.h"
#include "dialogue/termination.h"
#include "files/file_access.h"
#include "link/measuring_time.h"
#include "measure/save_recovery.h"
#include "output/data_record.h"
#include "shell/input_way.h"

namespace tarvo {

namespace {

constexpr char kVersionText[] = "ver. 1.7";

constexpr int kCellWidth = 16;
constexpr int kRowWidth = 79;

// --- 1 to 4: preparation, title, Escape keys, configuration ---

void setStartValues(RunSettings& settings, MeasuredSpecimen& measured, InstrumentLink& link) {
  settings.setTectonicCorrection(TectonicCorrection::Tilt);
  resetMeasuringTime(link);
  measured.selectPositionSet(ManualPositionSet::FourPositions);
  measured.resetHolderStep();
}

// `notices` (the quality limits refused, the calibration's age) go on rows 19-21, which
// the title leaves blank.
void showTitleScreen(const Wiring& wiring, const std::vector<std::string>& notices) {
  Console& con = *wiring.console();
  static const char* const kRows[] = {
      "",
      nullptr,  // the title with the version
      "",
      "The program  TARVO processes TK-4 / TK-4A spinner magnetometer measurement",
      "of remanent magnetization of rock specimen using Manual standard holder,",
      "Semi-automatic holder or Automatic holder in case of TK-4A magnetometer.",
      "",
      "Program generates the Text file with ext. [.TXT] in the same format as",
      "displayed on the screen and the Data file [.TK4], which can be used as ",
      "an input file for the Advanced Data Interpretation by software VELDAMOR. ",
      "",
      "The Geological file [.GED] can be optionally used to input field data.",
      "It is assumed the Geological file is located in the same directory as",
      "the Data file, but it is not necessary.",
      "",
      "Program uses Configuration file ZUZOR4.CFG which should be present in the",
      "current directory. This file contains calibration constants and configuration",
      "parameters. In case the file is missing, it can be created automatically.",
  };
  con.moveCursor(1, 1);
  for (const char* row : kRows)
    con.printLine(row != nullptr ? std::string(row)
                                 : "***  TARVO " + std::string(kVersionText) + " ***");
  // Three notices fit; a fourth would land on row 22, where the prompt goes, so the rest are
  // dropped. Each is cut at 79 characters so that it cannot run on into the next row.
  for (std::size_t i = 0; i < notices.size() && i < 3; ++i) {
    con.moveCursor(19 + static_cast<int>(i), 1);
    con.print(notices[i].substr(0, kRowWidth));
  }
  con.moveCursor(22, 1);
  con.printLine("--> Switch ON the Spinner Magnetometer");
  con.print("--> Press any key to continue ");
  con.readKey();
}

void prepare(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured,
             InstrumentLink& link) {
  Console& con = *wiring.console();
  con.clearFunctionKeys();
  setStartValues(settings, measured, link);
  con.clearScreenArea();
  con.hideKeyLine();
}

void loadSettings(RunState& st) {
  st.wiring().console()->clearScreenArea();
  st.wiring().console()->blankFunctionKeys();
  loadConfiguration(st, ConfigLoadMode::Startup);
}

// --- 5: destination dialogue ---

enum class PathChoice { Chosen, NoFiles, AskAgain };

void askAnyKey(Console& con, std::string_view prompt) {
  con.printLine(prompt);
  con.readKey();
}

bool isDisketteDrive(char drive) {
  return drive == 'A' || drive == 'B';
}

// The insert-diskette prompt and the write test; false (after its message) when the
// diskette cannot be written.
bool checkDiskette(const Wiring& wiring, const std::string& path) {
  Console& con = *wiring.console();
  con.printLine(std::string("--> Insert diskette for drive ") + path[0] + " and press any key");
  con.readKey();
  int row = con.cursorRow() - 1;
  con.blankRow(row);
  con.moveCursor(row, 1);
  std::optional<std::string> host = wiring.fs()->toHost(path + "write.dis");
  // A drive that maps to no host folder and a folder that refuses the test file end in the same
  // message; the test file is tried only when the path has a host name.
  if (host && writeTestFile(*host)) return true;
  con.printLine("### Opening file error");
  con.printLine();
  con.beep();
  con.printLine("*** Diskette may be write protect or full");
  askAnyKey(con, "--> Check the diskette and press any key to continue");
  return false;
}

// Returns nothing because the caller asks for the path again whatever happens here: after a Y that
// worked, the operator enters the same path once more and it is then listed.
void offerToCreateDirectory(const Wiring& wiring, const std::string& path, int row) {
  Console& con = *wiring.console();
  con.blankRow(row);
  con.moveCursor(row, 1);
  con.printLine("*** Directory does not exist");
  con.beep();
  con.printLine();
  con.printLine("--> Do you wish to create it [Y/N] ?");
  if (con.askChoice("YN", Settles::Irreversibly) == 'N') return;
  if (wiring.fs()->makeDirectory(path.substr(0, path.size() - 1))) return;
  con.printLine();
  con.printLine("### Directory " + path + " could not be created");
  con.beep();
  askAnyKey(con, "--> Press any key to continue");
}

// The listing from row `row` on: the heading, the names, and the row the free-space
// figure held left blank, so the screen below it is laid out as the dialogue expects.
void showListing(Console& con, const std::string& path, const std::vector<std::string>& names,
                 int row) {
  con.blankRow(row);
  con.moveCursor(row, 1);
  con.printLine("Directory  " + path);
  // From row 8 this leaves 24 - 8 - 6 = 10 rows of names; from row 18 on the difference is 0 or
  // less and one row is still shown.
  int room = std::max(1, 24 - row - 6);  // keep the name question on screen
  for (const std::string& line : listingRows(names, room)) con.printLine(line);
  con.printLine();
  con.printLine();
}

PathChoice askDestination(const Wiring& wiring, DataFiles& files) {
  Console& con = *wiring.console();
  con.clearScreenArea();
  con.printLine("*** Selection of the destination of the data file ");
  con.printLine();
  con.printLine("*** The current path is  " + wiring.fs()->currentDirectory());
  con.printLine("*** Press <CR> to confirm or Enter a new path  ");
  con.printLine();
  std::string answer =
      con.readLineText("--> Enter Path of the Data file (drive:\\dir1\\dir2\\...) ");
  if (answer == "!") return PathChoice::NoFiles;

  std::string path = normaliseDosPath(answer, wiring.fs()->currentDirectory());
  if (isDisketteDrive(path[0]) && !checkDiskette(wiring, path)) return PathChoice::AskAgain;

  con.printLine();
  int row = con.cursorRow();
  std::optional<std::vector<std::string>> names = wiring.fs()->listFiles(path, "*.TK4");
  // With no data files there, list all files instead. If this second listing fails, the check
  // below catches it like a failure of the first.
  if (names && names->empty()) names = wiring.fs()->listFiles(path, "*");
  if (!names) {
    offerToCreateDirectory(wiring, path, row);
    return PathChoice::AskAgain;
  }
  showListing(con, path, *names, row);
  files.chooseDataPath(path);
  return PathChoice::Chosen;
}

// --- 6 to 9: name, record scan, append question, report check ---

enum class NameChoice { Opened, ChangePath };

void refuseDataFile(Console& con, const std::string& dataFile) {
  con.printLine("### Data file " + dataFile + " cannot be opened");
  con.beep();
}

// Names the files first, since the refusal message needs the full name. When the name is not
// acceptable or has no host path, nothing is opened and dataFd keeps its earlier value, so callers
// must come here with no data file open.
bool openDataFile(const Wiring& wiring, DataFiles& files, const std::string& name) {
  files.nameDataFile(name);
  const OutputFiles& f = files.output();
  std::optional<std::string> dataHost = wiring.fs()->toHost(f.dataFile);
  std::optional<std::string> reportHost = wiring.fs()->toHost(f.reportFile);
  if (isAcceptableDataName(name) && dataHost && reportHost)
    files.dataFileOpened(*dataHost, *reportHost, openRecordFile(*dataHost));
  if (f.dataFd >= 0) return true;
  refuseDataFile(*wiring.console(), f.dataFile);
  return false;
}

// The append question; true for "Y".
bool operatorAppends(const Wiring& wiring, const DataFiles& files) {
  Console& con = *wiring.console();
  con.printLine();
  con.printLine("*** File already exist");
  con.print("--> Append to File :  " + files.output().dataFile + "  [Y/N] ? ");
  char key = con.askChoice("YN", Settles::Irreversibly);
  con.printLine(std::string(1, key));
  return key == 'Y';
}

// Appending to a data file whose report has gone: warn, then continue or exit.
void checkReport(RunState& st) {
  // A missing report and one whose first line is empty are treated alike; later lines are not
  // looked at.
  std::optional<std::string> first = readFirstLine(st.files().output().reportHostPath);
  if (first && !first->empty()) return;
  Console& con = *st.wiring().console();
  con.printLine();
  con.printLine("Warning ");
  con.printLine("*** Associate Text file  " + st.files().output().reportFile +
                "  is empty but Append was set");
  con.printLine("*** Text file was probably removed");
  con.printLine("*** You can link the text files later or copy the removed Text file now");
  con.printLine();
  con.beep();
  con.printLine("--> Continue or Exit program [C/E] ? ");
  if (con.askChoice("CE", Settles::Irreversibly) == 'E') terminateProgram(st, false);
}

// Comes after checkReport, so a report copied back while the question stood is the one opened for
// appending. On failure the data file is closed too, because chooseDataFile then asks for a new
// name.
bool openReport(const Wiring& wiring, DataFiles& files) {
  files.reportOpened(openAppendFile(files.output().reportHostPath));
  if (files.output().reportFd >= 0) return true;
  wiring.console()->printLine("### Text file " + files.output().reportFile + " cannot be opened");
  wiring.console()->beep();
  files.closeDataFile();
  wiring.console()->printLine();
  return false;
}

// Each pass starts with no data file open. A name that fails the length check, the open, the
// append question or the report leads to another pass, while a bad record scan ends the program.
NameChoice chooseDataFile(RunState& st) {
  Console& con = *st.wiring().console();
  for (;;) {
    con.printLine("*** To change path enter #");
    std::string name = con.readLineText("--> Enter name of data output file (max.8 chars) ");
    if (name == "#") return NameChoice::ChangePath;
    if (name.empty() || name.size() > 8) continue;
    if (!openDataFile(st.wiring(), st.files(), name)) continue;

    int count = countRecords(st.files().output().dataHostPath);
    // A negative count marks a file whose records cannot be continued, for example one with named
    // records after a zeroed one. The run ends here, so foundRecords gets only zero or more.
    if (count < 0) endForInvalidDataFile(st.wiring(), st.files(), st.link());
    st.files().foundRecords(count);
    if (count > 0) {
      if (!operatorAppends(st.wiring(), st.files())) {
        st.files().closeDataFile();
        con.printLine();
        continue;
      }
      st.files().appendToDataFile();
      checkReport(st);
    }
    if (openReport(st.wiring(), st.files())) return NameChoice::Opened;
  }
}

// --- 10: input way and summary ---

void showSummary(const Wiring& wiring, const DataFiles& files) {
  Console& con = *wiring.console();
  con.clearScreenArea();
  con.printLine();
  con.printLine("*** Data File           " + files.output().dataFile);
  con.printLine();
  con.printLine("*** Text File           " + files.output().reportFile);
  con.printLine();
  if (files.geologicalFileInUse())
    con.printLine("*** Geological File     " + files.geological().geologicalFileName);
  con.blankRow(kMessageRow);
  con.moveCursor(kMessageRow, 1);
  con.print("--> Press any key to continue ");
  con.readKey();
}

}  // namespace

// Only the answer is put in upper case. The steps build on each other: "a" becomes A, then A:, and
// last gets its backslash, while a path that already ends in one stays as it is. currentDirectory
// must not be empty, since back() needs a character.
std::string normaliseDosPath(std::string_view answer, std::string_view currentDirectory) {
  std::string path = upperCase(answer);
  if (path.empty()) path = currentDirectory;
  if (path.size() == 1) path += ':';
  if (path.back() != '\\') path += '\\';
  return path;
}

bool isAcceptableDataName(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  // Separators and a drive colon would carry the file into another directory.
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Without the cast, a byte from 128 up would be negative where char is signed and would count
    // as a control character.
    unsigned char u = static_cast<unsigned char>(c);
    return c == '\\' || c == '/' || c == ':' || u < 32 || u == 127;
  });
}

// Fills rows from left to right and then shortens the list if it is too long. With 12 names of 6
// characters, cells of 16 give rows of 5, 5 and 2; for maxRows 2 the first row stays and the last
// reads "... and 7 more".
std::vector<std::string> listingRows(const std::vector<std::string>& names, int maxRows) {
  struct Row {
    std::string text;
    std::size_t names = 0;
  };
  std::vector<Row> rows(1);
  for (const std::string& full : names) {
    std::string name = full.substr(0, kRowWidth);
    // A name that exactly fills its cells takes one more, so that a blank follows it: 6 characters
    // take 16 columns, 16 take 32. The cap matters from 64 characters on, where the sum would be
    // 80.
    std::size_t width =
        std::min<std::size_t>((name.size() / kCellWidth + 1) * kCellWidth, kRowWidth);
    // Five cells make 80 columns, one more than the row width, which is allowed because the 80th
    // is padding that gets cut off below.
    if (rows.back().names > 0 && rows.back().text.size() + width > kRowWidth + 1)
      rows.emplace_back();
    name.resize(width, ' ');
    rows.back().text += name;
    ++rows.back().names;
  }
  if (rows.back().names == 0) rows.pop_back();
  if (maxRows < 1) maxRows = 1;
  if (rows.size() > static_cast<std::size_t>(maxRows)) {
    // One row is given up for the count. With maxRows 1 no names remain and the row tells how many
    // there are in all.
    rows.resize(static_cast<std::size_t>(maxRows - 1));
    std::size_t shown = 0;
    for (const Row& r : rows) shown += r.names;
    rows.push_back(Row{"... and " + std::to_string(names.size() - shown) + " more", 0});
  }
  std::vector<std::string> lines;
  for (Row& r : rows) {
    std::string text = r.text.substr(0, kRowWidth);
    text.erase(text.find_last_not_of(' ') + 1);
    lines.push_back(text);
  }
  return lines;
}

void runStartup(RunState& st) {
  prepare(st.wiring(), st.settings(), st.specimen(), st.link());
  showTitleScreen(st.wiring(), st.settings().qualityNotices());
  st.wiring()
      .console()
      ->disarmEscapeKeys();  // Esc is trappable from here on, armed by the routines
  loadSettings(st);
  // Done before a data file is chosen, so that saves left pending are dealt with before this run
  // opens or scans one.
  if (st.journaling().journal()) recoverPendingSaves(st.wiring(), st.journaling());

  // Set before the loop because "!" returns straight away and must leave no output files and no
  // geological file in use.
  st.files().forgetOutputFiles();
  st.files().useGeologicalFile(false);
  for (;;) {
    PathChoice path = askDestination(st.wiring(), st.files());
    if (path == PathChoice::NoFiles) return;
    if (path == PathChoice::AskAgain) continue;
    if (chooseDataFile(st) == NameChoice::Opened) break;
  }
  st.files().markOutputOpen();
  selectInputWay(st);
  showSummary(st.wiring(), st.files());
}

}  // namespace tarvo
