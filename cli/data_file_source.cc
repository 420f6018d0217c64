/*
 * Reads a file named on a command line whole, up to a size cap, and splits it into records, or
 * prints one line saying why it cannot. Both public functions go through readSource() and differ
 * only in the splitter they hand it. A failed read and an error from the splitter both end in
 * nullopt.
 */
#include "cli/data_file_source.h"

#include <ostream>

#include "platform/file_io.h"
#include "text/escape_text.h"

namespace tarvo {

namespace {
constexpr std::size_t kReadCap = 16u << 20;

std::optional<DataFileRecords> readSource(const std::string& hostPath, const std::string& shown,
                                          const std::string& command, std::ostream& err,
                                          DataFileRecords (*split)(std::string_view)) {
  // One byte more than the cap is asked for: a file of exactly 16 MiB passes, while a longer one
  // comes back with status Ok and a size above the cap. That is why Ok stands for "too large" in
  // the message below.
  FileRead read = readFileCapped(hostPath, kReadCap + 1);
  if (read.status != FileRead::Ok || read.bytes.size() > kReadCap) {
    err << command << ": " << escapeText(shown) << ": "
        << (read.status == FileRead::Missing      ? "no such file"
            : read.status == FileRead::NotRegular ? "not a regular file"
            : read.status == FileRead::Ok         ? "too large for a data file"
                                                  : "cannot be read")
        << "\n";
    return std::nullopt;
  }
  DataFileRecords file = split(read.bytes);
  if (!file.error.empty()) {
    err << command << ": " << escapeText(shown) << ": not a data file: " << file.error << "\n";
    return std::nullopt;
  }
  return file;
}

}  // namespace

std::optional<DataFileRecords> readDataFileSource(const std::string& hostPath,
                                                  const std::string& shown,
                                                  const std::string& command, std::ostream& err) {
  return readSource(hostPath, shown, command, err, splitDataFile);
}

std::optional<DataFileRecords> readDataLinesSource(const std::string& hostPath,
                                                   const std::string& shown,
                                                   const std::string& command, std::ostream& err) {
  return readSource(hostPath, shown, command, err, splitDataLines);
}

}  // namespace tarvo
