// The files of a run: the data file and report it writes, the geological file it reads,
// and how the specimens are entered.
#pragma once

#include <string>

#include "state/output_files.h"

namespace tarvo {

enum class InputWay { GeologicalFile = 1, Manual = 2, NonOriented = 3 };

struct GeologicalFileState {
  std::string geologicalPath;      // DOS form, upper case, ending in "\"
  std::string geologicalFileName;  // geologicalPath + name + ".GED"
  std::string hostPath;
  int fd = -1;  // open read-only from selection to termination
};

class DataFiles {
 public:
  const OutputFiles& output() const { return output_; }
  // No output files are chosen; a run starts so until start-up chooses them.
  void forgetOutputFiles() { output_ = OutputFiles{}; }
  // The directory (DOS form) the data file and its report are named in.
  void chooseDataPath(const std::string& dosPath) { output_.dataPath = dosPath; }
  // `name` in the data directory names the data file (.TK4) and its report (.TXT).
  void nameDataFile(const std::string& name);
  // The data file is open for record access on `dataFd` (-1: it could not be opened),
  // and both files have these host paths.
  void dataFileOpened(const std::string& dataHostPath, const std::string& reportHostPath,
                      int dataFd);
  // The report is open for appending on `fd` (-1: it could not be opened).
  void reportOpened(int fd) { output_.reportFd = fd; }
  // The data file holds `count` records, and the run does not append to them unless told.
  void foundRecords(int count);
  // The run appends its records to the ones the data file holds.
  void appendToDataFile() { output_.appendMode = true; }
  // The files are chosen and open: Saves may write to them.
  void markOutputOpen() { output_.open = true; }
  // A Save wrote its record and block: the data file holds one record more.
  void recordSaved();
  // The data file is now held on `fresh` and the descriptor before is closed; false when
  // that close reported an error.
  bool replaceDataFd(int fresh);
  // The data file, when open, is closed; the report stays open.
  void closeDataFile();
  // The data file and report, when open, are closed.
  void closeOutputFiles();
  const GeologicalFileState& geological() const { return geological_; }
  // The directory (DOS form) the geological files are listed from and named in.
  void lookForGeologicalFilesIn(const std::string& dosPath) {
    geological_.geologicalPath = dosPath;
  }
  // `name` in the geological directory is the file chosen; one open before is closed.
  void chooseGeologicalFile(const std::string& name);
  // The chosen geological file is open read-only on `fd` until termination.
  void geologicalFileOpened(int fd, const std::string& hostPath);
  // The geological file, when one is open, is closed.
  void closeGeologicalFile();

  InputWay inputWay() const { return inputWay_; }
  void setInputWay(InputWay way) { inputWay_ = way; }
  // Specimens without orientation: no geographic or tectonic directions.
  bool nonOriented() const { return nonOriented_; }
  void markNonOriented(bool nonOriented) { nonOriented_ = nonOriented; }
  // True unless the run is for non-oriented specimens.
  bool oriented() const { return inputWay_ != InputWay::NonOriented && !nonOriented_; }
  // Whether the specimens are looked up in a geological file chosen at start-up.
  bool geologicalFileInUse() const { return geologicalFileInUse_; }
  void useGeologicalFile(bool inUse) { geologicalFileInUse_ = inUse; }

 private:
  OutputFiles output_;
  GeologicalFileState geological_;
  InputWay inputWay_ = InputWay::Manual;
  bool nonOriented_ = false;
  bool geologicalFileInUse_ = false;
};

}  // namespace tarvo
