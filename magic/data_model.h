// The MagIC 3.0 data model: its tables and columns, method codes and controlled vocabularies,
// read from the published JSON files that are built into the program (magic/data/).
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct MagicColumn {
  // type as the model writes it: "String", "Number", "Integer", "List", "Dictionary",
  // "Matrix", "Timestamp"; unit "" when none.
  std::string name, type, unit;
  int position = 0;
  // As the model writes them: "required()", "cv(\"data_quality\")", "min(0)", ...
  std::vector<std::string> validations;
  bool required = false;  // "required()" is among them
  std::string group;      // the model's group of columns ("Direction", "Names", ...)
};

struct MagicTableModel {
  std::string name;
  std::vector<MagicColumn> columns;  // in the model order (position)

  const MagicColumn* column(std::string_view name) const;  // nullptr when none
};

class MagicDataModel {
 public:
  // Parses the three files' text (a leading byte-order mark is skipped). Throws
  // std::runtime_error when a text is not the model's JSON.
  MagicDataModel(std::string_view dataModelJson, std::string_view methodCodesJson,
                 std::string_view vocabulariesJson);

  const std::string& version() const { return version_; }  // "3.0"
  const std::vector<MagicTableModel>& tables() const { return tables_; }
  const MagicTableModel* table(std::string_view name) const;
  bool isMethodCode(std::string_view code) const;  // exact: codes are written in capitals
  // A controlled vocabulary's items, in the file's order; nullptr when none.
  const std::vector<std::string>* vocabulary(std::string_view name) const;
  // Whether the vocabulary holds the value, without regard to case (the published lists
  // themselves hold items that differ only in case, e.g. "Basaltic trachyandesite").
  bool inVocabulary(std::string_view name, std::string_view value) const;

 private:
  std::string version_;
  std::vector<MagicTableModel> tables_;
  std::set<std::string, std::less<>> methodCodes_;
  std::map<std::string, std::vector<std::string>, std::less<>> vocabularies_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> foldedVocabularies_;
};

// Parsed once from the copy built into the program.
const MagicDataModel& magicDataModel();

}  // namespace tarvo
