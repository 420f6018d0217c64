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
  // Start-up chooses and opens them, a Save counts its record, termination closes them.
  OutputFiles& editOutput() { return output_; }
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
