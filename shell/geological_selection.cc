/*
 * Leads the operator from a directory listing to an open geological file whose orientation
 * parameters agree with the configuration. selectGeologicalFile loops over listing, name question
 * and path question, and the helpers pass the current path, file name and descriptor to each other
 * through DataFiles. Once a file opens, its first record gives P1-P4, and checkGeologicalHeader
 * either puts the file in use, saves its values as the new configuration or ends the program. The
 * configuration on disk is written only after the operator confirms.
 */
#include "shell/geological_selection.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/configuration.h"
#include "dialogue/termination.h"
#include "files/config_file.h"
#include "files/file_access.h"
#include "files/geological_file.h"
#include "platform/file_io.h"
#include "shell/input_way.h"
#include "shell/startup.h"

namespace tarvo {

namespace {

// The name fills at most columns 1-54 of an aligned row; the four values, four columns each, then
// take 55-70.
constexpr int kParameterColumn = 55;

void showHeading(Console& con) {
  con.printLine("*** Selection of the geological file ");
  con.printLine();
}

std::optional<std::vector<std::string>> geologicalFiles(const Wiring& wiring,
                                                        const DataFiles& files) {
  return wiring.fs()->listFiles(files.geological().geologicalPath, "*.GED");
}

void showListing(Console& con, const std::string& path, const std::vector<std::string>& names) {
  con.printLine("Directory " + path);
  // At cursor row 5 this leaves 24 - 5 - 4 = 15 rows for names; from row 20 down the result would
  // be 0 or less, so one row is still asked for.
  int room = std::max(1, 24 - con.cursorRow() - 4);  // keep the name question on screen
  for (const std::string& line : listingRows(names, room)) con.printLine(line);
  con.printLine();
}

// The file open read-only, or -1 when it is missing or not a regular file with data in
// it. An empty file under the name is removed. The non-blocking open keeps a FIFO given as
// the name from holding the open.
int openGeologicalFile(const std::string& hostPath) {
  int fd = openFile(hostPath, OpenMode::ReadNonBlocking, false);
  if (fd < 0) return -1;
  // The type is taken while the descriptor is still open, because the removal below needs it after
  // the close: a directory or FIFO of that name must survive.
  bool regular = isRegularFile(fd);
  if (regular && fileSize(fd) > 0) return fd;
  closeFile(fd);
  if (regular) removeFile(hostPath);
  return -1;
}

// P1-P4 from record 1; a file cut shorter than a record, or failing to read, reads as what
// it holds.
std::array<float, 4> readHeaderParameters(int fd) {
  char record[kGeoRecordSize];
  // Only the bytes counted here are passed on; the rest of the buffer is uninitialised.
  std::size_t got = readAt(fd, record, kGeoRecordSize, 0);
  return geoHeaderParameters(std::string_view(record, got));
}

void reportNotFound(Console& con, const std::string& fileName) {
  con.printLine();
  con.printLine("### Geological File " + fileName + " not found");
  con.beep();
  con.printLine();
  con.print("--> Press any key to continue ");
  con.readKey();
}

// Tells selectGeologicalFile how to go on: Opened leaves its loop, ChangePath goes through the
// path question first, NotFound just lists again.
enum class NameChoice { Opened, NotFound, ChangePath };

NameChoice enterName(const Wiring& wiring, DataFiles& files,
                     const std::vector<std::string>& names) {
  Console& con = *wiring.console();
  showListing(con, files.geological().geologicalPath, names);
  con.printLine();
  con.printLine("*** To change path enter #");
  std::string answer = con.readLineText("--> Enter name of .GED data file (max.8 chars) ");
  if (answer == "#") {
    con.clearScreenArea();
    showHeading(con);
    return NameChoice::ChangePath;
  }
  // Turns the answer into the full name, as "FIELD" into "C:\FIELD.GED", so it has to run before
  // the name is read back for the lookup and the message.
  files.chooseGeologicalFile(answer);
  const std::string& name = files.geological().geologicalFileName;
  std::optional<std::string> host = wiring.fs()->toHost(name);
  // A name with no host path is reported like a missing file.
  int fd = host ? openGeologicalFile(*host) : -1;
  if (fd < 0) {
    reportNotFound(con, name);
    return NameChoice::NotFound;
  }
  // From here DataFiles holds the descriptor; the header check reads through it.
  files.geologicalFileOpened(fd, *host);
  return NameChoice::Opened;
}

// Asks for a directory until one holds a ".GED" file; it becomes geologicalPath.
void enterPath(const Wiring& wiring, DataFiles& files) {
  Console& con = *wiring.console();
  for (;;) {
    // An empty answer means this directory, not the geological path that has just failed.
    std::string here = wiring.fs()->currentDirectory();
    con.printLine("The current path is  " + here);
    con.printLine("--> Press <CR> to confirm or Enter a new path ");
    con.printLine();
    std::string answer =
        con.readLineText("Enter Path of the Geological file (drive:\\dir1\\dir2\\...) ");
    // Set before the search because geologicalFiles lists whatever path DataFiles holds; a path
    // without files stays there until the next answer replaces it.
    files.lookForGeologicalFilesIn(normaliseDosPath(answer, here));
    con.printLine();
    std::optional<std::vector<std::string>> names = geologicalFiles(wiring, files);
    if (names && !names->empty()) {
      showListing(con, files.geological().geologicalPath, *names);
      return;
    }
    con.printLine("### No geological file in  " + files.geological().geologicalPath);
    con.beep();
    con.printLine();
    con.printLine(" --> Press any key to continue");
    con.readKey();
    con.clearScreenArea();
    showHeading(con);
  }
}

void showParameters(Console& con, const std::string& source, const std::array<float, 4>& p) {
  con.print(source);
  con.tabTo(kParameterColumn);
  for (float v : p) con.printUsing(" ###", {v});
  con.printLine();
}

// Where the configuration really is read from and saved to: the current directory.
std::string configurationFileShown(const Wiring& wiring) {
  return normaliseDosPath("", wiring.fs()->currentDirectory()) + kConfigurationFileName;
}

}  // namespace

void checkGeologicalHeader(RunState& st, const std::array<float, 4>& fileParams) {
  Console& con = *st.wiring().console();
  // Read again after the new values are entered, so it has to refer to the live configuration; a
  // copy would still show the old flag.
  const InstrumentConfig& cfg = st.settings().config();
  if (fileParams == cfg.enteredOrientationParams) {
    st.files().useGeologicalFile(true);
    return;
  }
  con.printLine();
  con.printLine("Warning :");
  con.printLine("### Orientation parameters in Geological file and");
  con.printLine("    in Configuration file are different");
  con.printLine();
  con.beep();
  showParameters(con, st.files().geological().geologicalFileName, fileParams);
  con.printLine();
  // Both rows must be printed before the file's values are entered, which overwrites the set shown
  // here.
  showParameters(con, configurationFileShown(st.wiring()), cfg.enteredOrientationParams);
  con.printLine();

  // Changes the configuration in memory only; both exits below leave the file on disk as it was.
  st.settings().enterOrientationParameters(fileParams);
  if (cfg.orientationIllegal) {
    con.printLine("### Orientation parameters in Geological file are illegal");
    con.printLine();
    con.printLine("--> Press any key to exit program");
    con.readKey();
    terminateProgram(st, false);
  }
  con.printLine("*** Orientation parameters will be reset according");
  con.printLine("    the Geological file which has higher priority");
  con.printLine();
  con.printLine("--> Confirm or Exit the program [C/E] ?");
  // The save below has no guard of its own: it relies on terminateProgram not returning.
  if (con.askChoice("CE", Settles::Irreversibly) == 'E') terminateProgram(st, false);
  saveConfiguration(st.wiring(), st.settings(), st.journaling());
  st.files().useGeologicalFile(true);
}

void selectGeologicalFile(RunState& st) {
  Console& con = *st.wiring().console();
  for (;;) {
    con.clearScreenArea();
    showHeading(con);
    // Listed afresh on each pass, since the path may have changed and a failed name may have
    // removed an empty file.
    std::optional<std::vector<std::string>> names = geologicalFiles(st.wiring(), st.files());
    // A directory that cannot be listed is treated like one without files.
    if (!names || names->empty()) {
      con.beep();
      con.printLine("### No Geological File in " + st.files().geological().geologicalPath);
      con.printLine();
      enterPath(st.wiring(), st.files());
      continue;
    }
    switch (enterName(st.wiring(), st.files(), *names)) {
      case NameChoice::Opened:
        checkGeologicalHeader(st, readHeaderParameters(st.files().geological().fd));
        return;
      case NameChoice::ChangePath:
        enterPath(st.wiring(), st.files());
        break;
      case NameChoice::NotFound:
        break;
    }
  }
}

void installGeologicalSelection() {
  // Has to run before the input-way question is answered, or way 1 falls back to manual input.
  setGeologicalSelection(selectGeologicalFile);
}

}  // namespace tarvo
