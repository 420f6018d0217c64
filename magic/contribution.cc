/*
 * Turns tables into tab-delimited text and back. Writing blanks and escapes each field before
 * joining it, so a tab or line end in the output is always structure. Reading cuts the text into
 * lines, then takes for each table a head line, a line of columns and rows up to a separator, and
 * gives up at the first error. Escapes are not undone on reading.
 */
#include "magic/contribution.h"

#include "text/escape_text.h"

namespace tarvo {
namespace {

constexpr std::string_view kSeparator = ">>>>>>>>>>";

// Empty fields are kept, since a field's place is its column: "a\t\tb" gives three fields, "a\t"
// gives "a" and an empty one, and an empty line gives one empty field.
std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    out.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

// The views point into `text`, which must outlive them. A final line end opens no further line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

int MagicTable::column(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == name) return static_cast<int>(i);
  return -1;
}

const std::string& MagicTable::field(std::size_t row, std::string_view name) const {
  // Static, so that the reference returned for a missing column or row, or for a row too short,
  // stays valid.
  static const std::string empty;
  int c = column(name);
  if (c < 0 || row >= rows.size() || static_cast<std::size_t>(c) >= rows[row].size()) return empty;
  return rows[row][static_cast<std::size_t>(c)];
}

const MagicTable* MagicContribution::table(std::string_view name) const {
  for (const MagicTable& t : tables)
    if (t.name == name) return &t;
  return nullptr;
}

namespace {
std::string blanked(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}
}  // namespace

std::string magicField(std::string_view text) {
  // Blanking goes first: once escaped, a tab or line end would no longer be there to become a
  // blank.
  return escapeText(blanked(text));
}

std::string writeMagicLine(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '\t';
    // A field made by magicField passes as it is; any other loses no control byte raw.
    out += escapeText(blanked(fields[i]), EscapeScope::Lines);
  }
  return out + '\n';
}

std::string writeMagicTable(const MagicTable& table) {
  std::string out = "tab\t" + table.name + '\n' + writeMagicLine(table.columns);
  for (const auto& row : table.rows) out += writeMagicLine(row);
  return out;
}

std::string writeMagicUpload(const MagicContribution& contribution) {
  std::string out;
  for (const MagicTable& t : contribution.tables) {
    // Every table writes at least its head line, so `out` is empty only before the first one, and
    // separators stand between tables but not at the ends.
    if (!out.empty()) out += std::string(kSeparator) + '\n';
    out += writeMagicTable(t);
  }
  return out;
}

std::optional<MagicContribution> readMagicText(std::string_view text, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<MagicContribution> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  MagicContribution c;
  std::vector<std::string_view> lines = splitLines(text);
  std::size_t i = 0;
  while (i < lines.size()) {
    std::vector<std::string> head = splitTabs(lines[i]);
    // `i` counts from 0, the message from 1.
    if (head.size() < 2 || head[0] != "tab" || head[1].empty())
      return fail("line " + std::to_string(i + 1) + ": expected \"tab\", a tab and a table name");
    MagicTable t;
    t.name = head[1];
    if (++i >= lines.size() || lines[i].empty())
      return fail("table " + t.name + ": no line of column names");
    t.columns = splitTabs(lines[i++]);
    // Stops on the separator or at the end of the text; blank lines between rows are passed over.
    for (; i < lines.size() && lines[i] != kSeparator; ++i) {
      if (lines[i].empty()) continue;
      std::vector<std::string> row = splitTabs(lines[i]);
      if (row.size() > t.columns.size())
        return fail("line " + std::to_string(i + 1) + ": more fields than table " + t.name +
                    " has columns");
      // Gives every row one field per column: under three columns, "a\tb" becomes "a", "b" and an
      // empty field.
      row.resize(t.columns.size());
      t.rows.push_back(std::move(row));
    }
    // A separator on the last line leaves no lines to read, so it ends the text and does not ask
    // for another table.
    if (i < lines.size()) ++i;  // the separator
    c.tables.push_back(std::move(t));
  }
  if (c.tables.empty()) return fail("no table");
  return c;
}

}  // namespace tarvo
