// The identity a journal writes its rows under, taken when the file is first used here.
#pragma once

#include <string>

struct sqlite3;

namespace tarvo {

// After the migrations: when the newest identity was not taken by this file (its device and
// inode differ: a new journal, an older one just migrated, a copied folder), adds a new one
// that the rows written from now on carry. False, with *error, when it cannot be written.
bool placeInstance(sqlite3* db, const std::string& path, const std::string& at, std::string* error);

}  // namespace tarvo
