// The few host-file operations start-up and termination need on open descriptors: the data
// file held open for record access, the report held open for appending, the diskette write
// test and the report's first line. Paths are host paths (see DosFs::toHost).
#pragma once

#include <optional>
#include <string>

#include "platform/file_io.h"  // closeFile

namespace tarvo {

// Opens (creating when missing) a file for reading and writing by record; -1 on failure,
// also when the path names a directory.
int openRecordFile(const std::string& hostPath);
// Opens the record file again after start-up: never created, so a file that vanished is a
// failure rather than a fresh empty file; -1 on failure.
int reopenRecordFile(const std::string& hostPath);
// Opens (creating when missing) a file for appending; -1 on failure.
int openAppendFile(const std::string& hostPath);

// Creates the file, closes it and deletes it again; false when any step fails.
bool writeTestFile(const std::string& hostPath);

// The first line of a text file (up to CR or LF, at most `limit` bytes); nullopt when the
// file cannot be opened or read.
std::optional<std::string> readFirstLine(const std::string& hostPath, std::size_t limit = 512);

}  // namespace tarvo
