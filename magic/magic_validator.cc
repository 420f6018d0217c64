/*
 * Walks a contribution table by table and turns broken model rules into findings that name table,
 * row, column and reason. Validator builds one MagicTableCheck per table, feeds it the rows in
 * order and collects what take() returns. The constructor of the check pairs the header with the
 * model's columns; row() then checks the columns found there, and after them the optional ones the
 * header lacks. Values are string_views into the row at hand, so fieldAt() and the methods built
 * on it work only while row() runs. Other tables are reached through two callbacks, so a check
 * needs no access to the whole contribution.
 */
#include "magic/magic_validator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace tarvo {

// Validations checked: required(), requiredIf(), requiredUnless(), requiredUnlessTable(),
// requiredIfGroup(), the column types, min() and max() (a number or another column of the
// row), cv(), type("method_codes"), in() (when the contribution holds the table named) and
// unique().
// Left unchecked: requiredUnlessSynthetic() and requiredUnlessNatural() (whether a sample is
// synthetic is not in its row alone), requiredOneInGroup() (only ages and images carry it),
// sv() and suggested() (advice, not rules), downloadOnly() (columns the archive fills),
// matrix() and the other type() rules (references, users, url, igsn, ...), and cv() on
// Dictionary and Matrix columns or naming a vocabulary the model's files do not hold
// (lab_names).

namespace {

// The result is a view into the caller's text, not a copy. The casts matter because std::isspace
// is undefined for a negative char, which a UTF-8 byte can be.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Moves i past a run of digits and tells whether there was at least one. As i is both start and
// result, callers go on reading at the first character that is no digit.
bool digitsAt(std::string_view s, std::size_t& i) {
  std::size_t start = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  return i > start;
}

// A decimal number as text: [+-] digits [. digits] [e [+-] digits], or with digits only
// after the point. No "nan", "inf", hexadecimal or blanks inside.
std::optional<double> decimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool whole = digitsAt(s, i);
  bool fraction = false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fraction = digitsAt(s, i);
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, while "", "+" and "." stop
  // here. From here on s is not empty, which s.front() below relies on.
  if (!whole && !fraction) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digitsAt(s, i)) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // std::from_chars takes a leading minus but no plus, so "+12" is handed over as "12".
  std::string_view body = s.front() == '+' ? s.substr(1) : s;
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // Text of the right form can still exceed a double: "1e999" comes back with an error code and
  // counts as no number.
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Goes by the spelling, not the value: "3.0" and "1e3" are refused although they are whole.
bool integer(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  return digitsAt(s, i) && i == s.size();
}

// Reads exactly n digits from position at and tests the value against lo..hi, both included. Text
// that is too short gives false, so callers need no length test of their own for these digits. out
// may be null when the value is not needed later.
bool fixedDigits(std::string_view s, std::size_t at, std::size_t n, int lo, int hi, int* out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t k = at; k < at + n; ++k) {
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    v = v * 10 + (s[k] - '0');
  }
  if (out) *out = v;
  return v >= lo && v <= hi;
}

// ISO 8601 as the model's examples write it: "2017", "2014-04", "2014-04-21",
// "1970-01-01T00:00:00", "2026-12-25T04:55:12.345Z", "1969-07-20T22:56:15-04:00"; minutes
// may end the time, and the zone is Z or +hh:mm / -hh:mm.
bool timestamp(std::string_view s) {
  int year = 0, month = 0, day = 0;
  if (!fixedDigits(s, 0, 4, 0, 9999, &year)) return false;
  if (s.size() == 4) return true;
  // The text has four digits and is not four long, so s[4] exists. The month must be within 1..12
  // before it indexes kDays below.
  if (s[4] != '-' || !fixedDigits(s, 5, 2, 1, 12, &month)) return false;
  if (s.size() == 7) return true;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February has 29 days in the table and is cut to 28 outside leap years: 2026-02-29 fails,
  // 2024-02-29 passes.
  int maxDay = month == 2 && !leap ? 28 : kDays[month - 1];
  if (s.size() < 10 || s[7] != '-' || !fixedDigits(s, 8, 2, 1, maxDay, &day)) return false;
  if (s.size() == 10) return true;
  if (s[10] != 'T' || !fixedDigits(s, 11, 2, 0, 23, nullptr) || s.size() < 16 || s[13] != ':' ||
      !fixedDigits(s, 14, 2, 0, 59, nullptr))
    return false;
  std::size_t i = 16;
  if (i < s.size() && s[i] == ':') {
    // 60 is let through as a leap second. In "2026-12-25T04:55:12.345Z" the seconds stand at 17
    // and 18, i then reaches the point at 19, and the fraction's digits leave it on the Z at 23.
    if (!fixedDigits(s, i + 1, 2, 0, 60, nullptr)) return false;
    i += 3;
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (!digitsAt(s, i)) return false;
    }
  }
  if (i == s.size()) return true;
  if (s[i] == 'Z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  // The zone takes six characters, as in "-04:00". Comparing the size first keeps s[i + 3] inside
  // the text and refuses anything after the zone.
  return s.size() == i + 6 && fixedDigits(s, i + 1, 2, 0, 23, nullptr) && s[i + 3] == ':' &&
         fixedDigits(s, i + 4, 2, 0, 59, nullptr);
}

// The items of a List value, each trimmed.
std::vector<std::string_view> listItems(std::string_view value) {
  // There is always at least one item. "SO-MAG : FS-FD" gives two without their blanks, and "A::B"
  // gives three with an empty one in the middle, which checkField reports.
  std::vector<std::string_view> items;
  while (true) {
    std::size_t colon = value.find(':');
    items.push_back(trimmed(value.substr(0, colon)));
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return items;
}

// "cv(\"data_quality\")" -> rule "cv", argument "\"data_quality\"".
struct Rule {
  std::string_view name, argument;
};
Rule splitRule(std::string_view v) {
  std::size_t open = v.find('(');
  // Text without parentheses becomes a name with no argument. For "max(5)" open is 3 and the size
  // 6, so the argument is 6 - 3 - 2 = 1 character long: "5".
  if (open == std::string_view::npos || v.back() != ')') return {v, {}};
  return {v.substr(0, open), v.substr(open + 1, v.size() - open - 2)};
}

// The quoted strings of an argument list: "\"age_low\",\"age_high\"" -> age_low, age_high.
std::vector<std::string_view> quoted(std::string_view argument) {
  std::vector<std::string_view> out;
  while (true) {
    // An argument without quotes gives an empty result. checkRange relies on that to tell max(5)
    // from a bound that names a column.
    std::size_t a = argument.find('"');
    if (a == std::string_view::npos) break;
    std::size_t b = argument.find('"', a + 1);
    if (b == std::string_view::npos) break;
    out.push_back(argument.substr(a + 1, b - a - 1));
    argument.remove_prefix(b + 1);
  }
  return out;
}

std::string quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

bool sameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

void addMagicValues(std::string_view value, bool list, std::set<std::string, std::less<>>& into) {
  // A blank field adds nothing, so empty cells in a referenced column do not become values that
  // others may point to.
  value = trimmed(value);
  if (value.empty()) return;
  if (list)
    for (std::string_view item : listItems(value)) into.emplace(item);
  else
    into.emplace(value);
}

MagicTableCheck::MagicTableCheck(const MagicTableModel& tm, const std::vector<std::string>& columns,
                                 std::function<bool(std::string_view)> held,
                                 MagicReferenceValues values, const MagicDataModel& m)
    : tm_(tm), m_(m), held_(std::move(held)), values_(std::move(values)) {
  // Names are copied into index_, so the header may go away afterwards. tm and m must outlive the
  // check: known_ and absent_ hold pointers to columns inside tm.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& name = columns[i];
    // The first column of a name wins. A repeated one is reported here and never reaches known_,
    // so its fields are not checked. Columns the model lacks do stay in index_.
    if (!index_.emplace(name, static_cast<int>(i)).second) {
      add(-1, name, "the column appears more than once");
      continue;
    }
    const MagicColumn* col = tm.column(name);
    if (!col)
      add(-1, name, "not a column of " + tm.name);
    else
      known_.emplace_back(static_cast<int>(i), col);
  }
  // A column the header lacks is empty in every row: required() is told once for the
  // table, the rules that depend on the row row by row.
  for (const MagicColumn& col : tm.columns) {
    if (index_.count(col.name)) continue;
    if (col.required)
      add(-1, col.name, "a required column is missing");
    else
      absent_.push_back(&col);
  }
}

std::vector<MagicFinding> MagicTableCheck::take() {
  // The check stays usable after this: findings_ is left empty, while row_ and the values seen for
  // unique() remain, so a caller can empty it between rows.
  return std::exchange(findings_, {});
}

void MagicTableCheck::row(const std::vector<std::string>& fields) {
  // fieldAt reads through this pointer, so it must be set before the first check and is cleared
  // before the caller's row can go away.
  fields_ = &fields;
  for (const auto& [index, col] : known_) checkField(index, *col);
  for (const MagicColumn* col : absent_)
    if (auto why = emptyButRequired(*col)) add(row_, col->name, *why);
  fields_ = nullptr;
  // Raised last, because the checks above use row_ as the 0-based number of the current row, both
  // in findings and for unique().
  ++row_;
}

void MagicTableCheck::add(int row, std::string column, std::string why) {
  findings_.push_back({tm_.name, row, std::move(column), std::move(why)});
}

int MagicTableCheck::indexOf(std::string_view name) const {
  // The -1 for a column the header lacks can go straight into fieldAt, which reads it as empty.
  // Rules that name another column thus treat "absent" and "blank" alike.
  auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

std::string_view MagicTableCheck::fieldAt(int col) const {
  // A row shorter than the header reads as if its last fields were empty.
  if (col < 0 || static_cast<std::size_t>(col) >= fields_->size()) return {};
  return trimmed((*fields_)[static_cast<std::size_t>(col)]);
}

bool MagicTableCheck::groupFilled(std::string_view group) const {
  // The column asking is itself empty at this point, so it cannot count as the filled one of its
  // own group.
  for (const auto& [index, col] : known_)
    if (sameFolded(col->group, group) && !fieldAt(index).empty()) return true;
  return false;
}

bool MagicTableCheck::standsInForAnEarlier(const MagicColumn& col,
                                           const std::vector<std::string_view>& args) const {
  // Suppose age comes before age_low and each is required unless the other is given. With both
  // empty, age_low finds the earlier age with a requiredUnless rule of its own and stays silent,
  // so age alone is reported.
  bool earlier = false;
  for (std::string_view other : args) {
    // Once a named column has a value the group is only partly filled, and the finding must not be
    // held back.
    if (!fieldAt(indexOf(other)).empty()) return false;
    const MagicColumn* o = tm_.column(other);
    if (o && o->position < col.position)
      for (const std::string& v : o->validations)
        if (splitRule(v).name == "requiredUnless") earlier = true;
  }
  return earlier;
}

std::optional<std::string> MagicTableCheck::emptyButRequired(const MagicColumn& col) const {
  // The caller must already know that the field is empty; it is not tested again. The first rule
  // that applies gives the reason, so a column gets at most one such finding per row.
  for (const std::string& v : col.validations) {
    Rule rule = splitRule(v);
    std::vector<std::string_view> args = quoted(rule.argument);
    if (rule.name == "required") return "required but empty";
    if (rule.name == "requiredIf") {
      for (std::string_view other : args)
        if (!fieldAt(indexOf(other)).empty())
          return "required when " + std::string(other) + " is given";
    } else if (rule.name == "requiredUnless" && !args.empty()) {
      // All the named columns must be filled to lift the requirement. With age_low given and
      // age_high blank, all ends up false and the text names both.
      bool all = true;
      std::string list;
      for (std::string_view other : args) {
        all = all && !fieldAt(indexOf(other)).empty();
        list += (list.empty() ? "" : " and ") + std::string(other);
      }
      // Columns that stand in for each other (age, or age_low and age_high) are all empty:
      // told once, on the first of them in the model's order.
      if (!all && !standsInForAnEarlier(col, args))
        return "required unless " + list + (args.size() > 1 ? " are" : " is") + " given";
    } else if (rule.name == "requiredUnlessTable" && args.size() == 1 && !held_(args[0])) {
      return "required when the contribution has no " + std::string(args[0]) + " table";
    } else if (rule.name == "requiredIfGroup" && args.size() == 1 && groupFilled(args[0])) {
      return "required when a column of the group " + std::string(args[0]) + " is given";
    }
  }
  return std::nullopt;
}

void MagicTableCheck::checkField(int index, const MagicColumn& col) {
  int r = row_;
  std::string_view value = fieldAt(index);
  if (value.empty()) {
    // An empty field is tested for being required and for nothing else, so optional blanks raise
    // no type or range findings.
    if (auto why = emptyButRequired(col)) add(r, col.name, *why);
    return;
  }
  std::optional<double> number;
  if (col.type == "Number" || col.type == "Integer") {
    // An Integer must pass both tests: decimal() gives the value that min() and max() compare, and
    // integer() turns away "1.5". A value that fails returns here, so it yields one finding and no
    // range error on top.
    number = decimal(value);
    if (!number || (col.type == "Integer" && !integer(value))) {
      add(r, col.name,
          quote(value) + (col.type == "Integer" ? " is not a whole number"
                                                : " is not a finite decimal number"));
      return;
    }
  } else if (col.type == "Timestamp" && !timestamp(value)) {
    add(r, col.name, quote(value) + " is not an ISO 8601 time such as 2026-12-25T04:55:12.345Z");
    return;
  }
  // A value that is no List becomes a single item, which lets the rules below use one loop for
  // both.
  std::vector<std::string_view> items{value};
  if (col.type == "List") {
    items = listItems(value);
    for (std::string_view item : items)
      if (item.empty()) {
        add(r, col.name, quote(value) + " has an empty item");
        return;
      }
  }
  for (const std::string& v : col.validations) {
    Rule rule = splitRule(v);
    // number is set for Number and Integer columns alone, so a range rule on another type is
    // passed over.
    if ((rule.name == "min" || rule.name == "max") && number) {
      checkRange(col, *number, value, rule.name, rule.argument);
    } else if (rule.name == "cv" && col.type != "Dictionary" && col.type != "Matrix") {
      std::vector<std::string_view> args = quoted(rule.argument);
      if (args.size() != 1 || !m_.vocabulary(args[0])) continue;
      for (std::string_view item : items)
        if (!m_.inVocabulary(args[0], item))
          add(r, col.name, quote(item) + " is not in the vocabulary " + std::string(args[0]));
    } else if (rule.name == "type" && rule.argument == "\"method_codes\"") {
      for (std::string_view item : items)
        if (!m_.isMethodCode(item)) add(r, col.name, quote(item) + " is no method code");
    } else if (rule.name == "in") {
      std::vector<std::string_view> args = quoted(rule.argument);
      if (args.size() != 1) continue;
      // A null set means the table is not held, and the reference is left alone. An empty set is
      // different: the table is there without such values, and each item is reported.
      const std::set<std::string, std::less<>>* values = values_(args[0]);
      if (!values) continue;
      for (std::string_view item : items)
        if (values->find(item) == values->end())
          add(r, col.name, quote(item) + " is not in " + std::string(args[0]));
    } else if (rule.name == "unique") {
      // The call also records the value, so it must happen once per row and column; a second call
      // would find the row itself.
      if (int first = firstRow(col.name, value); first >= 0)
        add(r, col.name, quote(value) + " is also in row " + std::to_string(first + 1));
    }
  }
}

int MagicTableCheck::firstRow(const std::string& column, std::string_view value) {
  std::map<std::string, int>& seen = firstRow_[column];
  // Small whole numbers as written (a sequence) by their value, four bytes each, as long as
  // they stay within a few times the rows so far; any other value by its text.
  bool dense = !value.empty() && value.size() <= 7 && value[0] != '0';
  // A first digit of 0 goes by text, which keeps "01" and "1" apart. Seven digits at most keep
  // std::stoul far from overflow and the slots few.
  for (char c : value) dense = dense && c >= '0' && c <= '9';
  if (dense) {
    std::vector<int>& rows = denseFirstRow_[column];
    std::size_t v = std::stoul(std::string(value));
    if (v < rows.size() && rows[v] >= 0) return rows[v];
    // The limit grows with the rows, so a value may have been stored as text before it became
    // small enough. "5000" in row 0 exceeds 1024 and goes to seen; at row 1000 the limit is 5024,
    // and without this look the repeat would be missed.
    if (!seen.empty())
      if (auto it = seen.find(std::string(value)); it != seen.end()) return it->second;
    if (v <= 4 * static_cast<std::size_t>(row_) + 1024) {
      // At least doubling the size keeps a rising sequence from copying the vector at each row.
      // New slots hold -1, meaning not seen.
      if (rows.size() <= v) rows.resize(std::max(v + 1, rows.size() * 2), -1);
      rows[v] = row_;
      return -1;
    }
  }
  // emplace leaves an existing entry as it is, so later repeats still point to the first row.
  auto [it, fresh] = seen.emplace(std::string(value), row_);
  return fresh ? -1 : it->second;
}

void MagicTableCheck::checkRange(const MagicColumn& col, double number, std::string_view value,
                                 std::string_view ruleName, std::string_view ruleArgument) {
  Rule rule{ruleName, ruleArgument};
  bool isMin = rule.name == "min";
  std::vector<std::string_view> other = quoted(rule.argument);
  double bound = 0;
  std::string label = std::string(rule.name) + "(" + std::string(rule.argument) + ")";
  if (other.size() == 1) {
    // A bound from another column of the row: checked when that one is a number.
    std::optional<double> b = decimal(fieldAt(indexOf(other[0])));
    // A blank, absent or non-numeric partner gives no bound. If it is malformed, its own type
    // check reports it.
    if (!b) return;
    bound = *b;
    label = std::string(other[0]) + " (" + std::string(fieldAt(indexOf(other[0]))) + ")";
  } else {
    std::optional<double> b = decimal(trimmed(rule.argument));
    if (!b) return;
    bound = *b;
  }
  // A value equal to the bound passes: 5 meets max(5). The text shows the value as written, not as
  // parsed.
  if (isMin ? number < bound : number > bound)
    add(row_, col.name, std::string(value) + (isMin ? " below " : " above ") + label);
}

namespace {

class Validator {
 public:
  Validator(const MagicContribution& c, const MagicDataModel& m) : c_(c), m_(m) {}

  std::vector<MagicFinding> run() {
    if (c_.tables.empty()) findings_.push_back({"", -1, "", "the contribution holds no table"});
    std::set<std::string, std::less<>> seen;
    for (const MagicTable& t : c_.tables) {
      // Rows of a repeated table are not checked; the first one of that name stands.
      if (!seen.insert(t.name).second) {
        findings_.push_back({t.name, -1, "", "the table appears more than once"});
        continue;
      }
      const MagicTableModel* tm = m_.table(t.name);
      if (!tm) {
        findings_.push_back(
            {t.name, -1, "", "not a table of the MagIC " + m_.version() + " data model"});
        continue;
      }
      // A new check per table starts the row count and the values for unique() afresh. The
      // callbacks capture this, which is fine as the check does not outlive the loop body.
      MagicTableCheck check(
          *tm, t.columns, [this](std::string_view name) { return c_.table(name) != nullptr; },
          [this](std::string_view ref) { return columnValues(ref); }, m_);
      for (const auto& row : t.rows) check.row(row);
      for (MagicFinding& f : check.take()) findings_.push_back(std::move(f));
    }
    // findings_ is a member, so it needs the move to avoid a copy. It also leaves the Validator
    // spent: one object serves one run.
    return std::move(findings_);
  }

 private:
  // The values of TABLE.COLUMN (list items one by one), or nullptr when the contribution
  // holds no such table.
  const std::set<std::string, std::less<>>* columnValues(std::string_view ref) {
    std::size_t dot = ref.find('.');
    if (dot == std::string_view::npos) return nullptr;
    // The values are gathered at the first use of a reference, then reused for all later fields.
    // std::map does not move its entries, so pointers handed out earlier stay valid when another
    // reference is added.
    auto cached = values_.find(ref);
    if (cached != values_.end()) return &cached->second;
    const MagicTable* t = c_.table(ref.substr(0, dot));
    if (!t) return nullptr;
    std::set<std::string, std::less<>>& out = values_[std::string(ref)];
    int col = t->column(ref.substr(dot + 1));
    const MagicTableModel* tm = m_.table(t->name);
    const MagicColumn* mc = tm ? tm->column(ref.substr(dot + 1)) : nullptr;
    bool list = mc && mc->type == "List";
    // The table is held but lacks the column: the empty set is returned and kept, so references to
    // it are reported rather than skipped.
    if (col < 0) return &out;
    for (const auto& row : t->rows)
      if (static_cast<std::size_t>(col) < row.size())
        addMagicValues(row[static_cast<std::size_t>(col)], list, out);
    return &out;
  }

  const MagicContribution& c_;
  const MagicDataModel& m_;
  std::vector<MagicFinding> findings_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> values_;
};

}  // namespace

std::string toText(const MagicFinding& f) {
  std::string where = f.table;
  // The colon is left out when there is neither table nor column, as for a contribution without
  // tables.
  if (f.row >= 0) where += " row " + std::to_string(f.row + 1);
  if (!f.column.empty()) where += (where.empty() ? "" : ", ") + f.column;
  return where.empty() ? f.why : where + ": " + f.why;
}

std::vector<MagicFinding> validateMagicContribution(const MagicContribution& c,
                                                    const MagicDataModel& model) {
  return Validator(c, model).run();
}

}  // namespace tarvo
