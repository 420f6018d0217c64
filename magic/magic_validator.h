// Checks a MagIC contribution against the data model, the way the archive would before it
// takes an upload: tables and columns the model knows, required columns, types, ranges,
// controlled vocabularies, method codes, references between tables and unique values.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "magic/contribution.h"
#include "magic/data_model.h"

namespace tarvo {

struct MagicFinding {
  std::string table;
  int row = -1;        // 0-based data row, -1 for the table as a whole
  std::string column;  // empty for the table or the row as a whole
  std::string why;
};

// One line for a person: "measurements row 3, treat_ac_field: 7 above max(5)". Rows count
// from 1 there, as a person counts the data rows of a table.
std::string toText(const MagicFinding& f);

// Every finding, table by table in the contribution's order, then row by row; none for a
// valid contribution.
std::vector<MagicFinding> validateMagicContribution(const MagicContribution& c,
                                                    const MagicDataModel& model = magicDataModel());

// For each "TABLE.COLUMN" an in() rule names, the values that column holds (list items one by
// one); nullptr when the contribution holds no such table.
using MagicReferenceValues =
    std::function<const std::set<std::string, std::less<>>*(std::string_view ref)>;

// Adds a field's value (trimmed; a list's items one by one) to a set of values an in() rule
// looks in.
void addMagicValues(std::string_view value, bool list, std::set<std::string, std::less<>>& into);

// The same checks for one table a row at a time, so that a contribution too large to hold is
// checked as it is written: what it keeps is the columns' indices and, for unique(), the
// values seen. Findings come out in the order validateMagicContribution gives them.
class MagicTableCheck {
 public:
  // `columns` is the table's header; `held` says whether the contribution holds a table.
  MagicTableCheck(const MagicTableModel& table, const std::vector<std::string>& columns,
                  std::function<bool(std::string_view)> held, MagicReferenceValues values,
                  const MagicDataModel& model = magicDataModel());
  void row(const std::vector<std::string>& fields);  // the next data row
  std::vector<MagicFinding> take();                  // the findings so far, handed over

 private:
  void add(int row, std::string column, std::string why);
  int indexOf(std::string_view name) const;
  std::string_view fieldAt(int col) const;
  bool groupFilled(std::string_view group) const;
  bool standsInForAnEarlier(const MagicColumn& col,
                            const std::vector<std::string_view>& args) const;
  std::optional<std::string> emptyButRequired(const MagicColumn& col) const;
  void checkField(int index, const MagicColumn& col);
  void checkRange(const MagicColumn& col, double number, std::string_view value,
                  std::string_view ruleName, std::string_view ruleArgument);
  int firstRow(const std::string& column, std::string_view value);  // -1 when first

  const MagicTableModel& tm_;
  const MagicDataModel& m_;
  std::function<bool(std::string_view)> held_;
  MagicReferenceValues values_;
  std::map<std::string, int, std::less<>> index_;
  std::vector<std::pair<int, const MagicColumn*>> known_;
  std::vector<const MagicColumn*> absent_;
  const std::vector<std::string>* fields_ = nullptr;
  int row_ = 0;
  std::vector<MagicFinding> findings_;
  std::map<std::string, std::map<std::string, int>> firstRow_;
  std::map<std::string, std::vector<int>> denseFirstRow_;
};

}  // namespace tarvo
