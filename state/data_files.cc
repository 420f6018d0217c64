#include "state/data_files.h"

#include "platform/file_io.h"

namespace tarvo {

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
