// The SQL of the journal's reads, named, so that a test can check that each one's plan keeps
// to its index. Only the journal's files include this.
#pragma once

#include <string>

#include "journal/journal.h"

namespace tarvo::read_sql {

// At every open for writing: a specimen left open whose Save is done is marked saved.
extern const char* const kMendSavedSpecimens;
extern const char* const kPendingSaves;
extern const char* const kReadings;
std::string lastOpenSpecimen();
extern const char* const kRunDataFile;
extern const char* const kDataFileLastRecord;
extern const char* const kUnsavedSetting;
std::string savedSteps(const JournalFilter& filter);  // bound: since, then the name if given
extern const char* const kRunPorts;
std::string specimens(const JournalFilter& filter);  // bound: since, then the name if given
extern const char* const kSavedNameCount;
extern const char* const kLastSavedAt;
extern const char* const kSavedNamePage;   // bound: first, count
extern const char* const kSavedNameFirst;  // bound: the key's prefix, and the prefix it stops at
extern const char* const kSavedNameIndex;  // bound: the name

}  // namespace tarvo::read_sql
