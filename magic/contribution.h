// A MagIC contribution as text tables: what the export builds and the validator checks. A
// table file is tab-delimited: "tab<TAB>NAME", the column names, then one line per row; an
// upload file holds several tables separated by a line ">>>>>>>>>>".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct MagicTable {
  std::string name;  // "measurements"
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // each as many fields as there are columns

  // The column's index, or -1.
  int column(std::string_view name) const;
  // The row's field in that column; empty when the table has no such column.
  const std::string& field(std::size_t row, std::string_view column) const;
};

struct MagicContribution {
  std::vector<MagicTable> tables;  // in the order they are written

  const MagicTable* table(std::string_view name) const;
};

// The order the tables of an upload file take.
inline constexpr const char* kMagicTableOrder[] = {"contribution", "locations", "sites",
                                                   "samples",      "specimens", "measurements"};

// A field as the format can hold it: tabs and line breaks become blanks, other control bytes
// are escaped (escapeText).
std::string magicField(std::string_view text);

// One line of a table file: the fields separated by tabs, with its line end.
std::string writeMagicLine(const std::vector<std::string>& fields);
std::string writeMagicTable(const MagicTable& table);
// The tables in the contribution's order, each as writeMagicTable writes it, separated by
// ">>>>>>>>>>" lines.
std::string writeMagicUpload(const MagicContribution& contribution);

// Reads a table file or an upload file (LF or CRLF line ends). Nullopt, with why in *error,
// for text that is not one: no "tab" line, a row with more fields than the header, ... A row
// with fewer fields is padded with empty ones, as the format allows.
std::optional<MagicContribution> readMagicText(std::string_view text, std::string* error);

}  // namespace tarvo
