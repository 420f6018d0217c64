/*
 * Tracks the names, host paths and descriptors of a run's files. Callers open the files and hand
 * the descriptors in; closing happens here. Names are joined directly to the directory, which must
 * therefore be chosen first and end in its separator.
 */
#include "state/data_files.h"

#include "platform/file_io.h"

namespace tarvo {

void DataFiles::nameDataFile(const std::string& name) {
  output_.dataName = name;
  output_.dataFile = output_.dataPath + name + ".TK4";
  output_.reportFile = output_.dataPath + name + ".TXT";
}

void DataFiles::dataFileOpened(const std::string& dataHostPath, const std::string& reportHostPath,
                               int dataFd) {
  output_.dataHostPath = dataHostPath;
  output_.reportHostPath = reportHostPath;
  output_.dataFd = dataFd;
}

// Switches appending off, so appendToDataFile has to come after this call.
void DataFiles::foundRecords(int count) {
  output_.recordCount = static_cast<std::int16_t>(count);
  output_.appendMode = false;
}

void DataFiles::recordSaved() {
  output_.recordCount = static_cast<std::int16_t>(output_.recordCount + 1);
}

// The new descriptor is taken even when closing the old one fails.
bool DataFiles::replaceDataFd(int fresh) {
  bool closed = closeFile(output_.dataFd);
  output_.dataFd = fresh;
  return closed;
}

void DataFiles::closeDataFile() {
  closeFile(output_.dataFd);
}

void DataFiles::closeOutputFiles() {
  closeFile(output_.dataFd);
  closeFile(output_.reportFd);
}

// The host path stays that of the earlier file until geologicalFileOpened.
void DataFiles::chooseGeologicalFile(const std::string& name) {
  geological_.geologicalFileName = geological_.geologicalPath + name + ".GED";
  closeGeologicalFile();
}

void DataFiles::geologicalFileOpened(int fd, const std::string& hostPath) {
  geological_.fd = fd;
  geological_.hostPath = hostPath;
}

void DataFiles::closeGeologicalFile() {
  closeFile(geological_.fd);
}

}  // namespace tarvo
