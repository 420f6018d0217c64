/*
 * Streams the export's tables to a callback, checking each row on the way. For each table the
 * values its in() rules refer to are read first, then the header goes out, then each row is cut to
 * the written columns, checked, shown to the consumer watch and written. Findings gather along the
 * way; the warnings are complete only after the last table. A failing store or write ends the run
 * with false.
 */
#include "magic/magic_table_writer.h"

#include <map>
#include <optional>
#include <set>

#include "magic/contribution.h"
#include "magic/magic_consumers.h"

namespace tarvo {

namespace {

using Values = std::set<std::string, std::less<>>;

// The argument of in("TABLE.COLUMN"), or empty for another rule.
std::string_view inReference(std::string_view rule) {
  // Four characters open the rule and two close it: in("sites.site") gives sites.site. The result
  // is a view into `rule` and lives no longer than it.
  if (rule.substr(0, 4) != "in(\"" || rule.size() < 6 || rule.substr(rule.size() - 2) != "\")")
    return {};
  return rule.substr(4, rule.size() - 6);
}

// Holds references to the caller's tables and results, so it must not outlive the call it serves;
// the gathered values are shared by the tables of one run.
class TablesWriter {
 public:
  TablesWriter(std::vector<MagicExportTable>& tables, MagicWrittenCheck& check, std::string* error,
               const MagicDataModel& model)
      : tables_(tables), check_(check), error_(error), model_(model) {}

  bool run(const std::function<bool(std::size_t, std::string_view)>& write) {
    MagicConsumerWatch watch;
    for (std::size_t ti = 0; ti < tables_.size(); ++ti) {
      MagicExportTable& t = tables_[ti];
      std::vector<std::string> header;
      for (std::size_t c : t.written) header.push_back(t.model->columns[c].name);
      // Done before any text of this table goes out, so a store that cannot be read is reported
      // here; the check's own lookups below then find the values in place.
      for (std::size_t c : t.written)
        for (const std::string& rule : t.model->columns[c].validations)
          if (std::string_view ref = inReference(rule); !ref.empty() && !gather(ref)) return false;
      MagicTableCheck check(
          *t.model, header, [this](std::string_view name) { return find(name) != nullptr; },
          [this](std::string_view ref) -> const Values* {
            return gather(ref) ? lookup(ref) : nullptr;
          },
          model_);
      const bool measurements = t.model->name == "measurements";
      const bool specimens = t.model->name == "specimens";
      if (measurements) watch.measurementColumns(header);
      if (specimens) watch.specimenColumns(header);
      std::optional<std::string> version;
      bool first = true;
      if (!write(ti, "tab\t" + t.model->name + "\n" + writeMagicLine(header))) return fail(ti);
      bool wrote = true;
      std::vector<std::string> row;
      // The store's loop cannot be stopped from here, so after a failed write the remaining rows
      // are passed over.
      auto take = [&](const std::vector<std::string>& full) {
        if (!wrote) return;
        row.clear();
        // A stored row is indexed by the model's columns; only the written ones are kept, in the
        // header's order.
        for (std::size_t c : t.written) row.push_back(full[c]);
        check.row(row);
        // Taken after each row, while its fields are still at hand to tell whether the named one
        // is empty.
        for (MagicFinding& f : check.take()) keep(std::move(f), header, &row);
        if (measurements) watch.measurement(row);
        if (specimens) watch.specimen(row);
        if (first && t.model->name == "contribution") {
          int c = indexIn(header, "data_model_version");
          // No row at all leaves `version` unset, while a row without the column gives an empty
          // text; the watch receives the two as different cases.
          version = c < 0 ? std::string() : row[static_cast<std::size_t>(c)];
        }
        first = false;
        wrote = write(ti, writeMagicLine(row));
      };
      if (!t.rows->forEach(take, error_)) return false;
      // The store's loop succeeds even when a write failed, so that has to be asked separately.
      if (!wrote) return fail(ti);
      // Findings that come only once the whole table has been seen; there is no current row for
      // them.
      for (MagicFinding& f : check.take()) keep(std::move(f), header, nullptr);
      if (t.model->name == "contribution") watch.contribution(version, find("locations"));
    }
    check_.warnings = watch.finish();
    return true;
  }

 private:
  bool fail(std::size_t ti) {
    if (error_) *error_ = "cannot write " + tables_[ti].model->name;
    return false;
  }

  static int indexIn(const std::vector<std::string>& header, std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return static_cast<int>(i);
    return -1;
  }

  void keep(MagicFinding f, const std::vector<std::string>& header,
            const std::vector<std::string>* row) {
    // A column that is not in the header counts as empty.
    bool empty = false;
    if (row && f.row >= 0 && !f.column.empty()) {
      int c = indexIn(header, f.column);
      empty = c < 0 || (*row)[static_cast<std::size_t>(c)].empty();
    }
    // The two lists grow together: entry n of one belongs to entry n of the other.
    check_.findings.push_back(std::move(f));
    check_.emptyField.push_back(empty);
  }

  MagicExportTable* find(std::string_view name) {
    for (MagicExportTable& t : tables_)
      if (t.model->name == name) return &t;
    return nullptr;
  }

  // Null means that nothing was gathered for `ref`, which is not the same as an empty set.
  const Values* lookup(std::string_view ref) const {
    auto it = values_.find(ref);
    return it == values_.end() ? nullptr : &it->second;
  }

  // The values of TABLE.COLUMN, read once from its store; true when there is such a table
  // (its values then in values_), and also when there is none.
  bool gather(std::string_view ref) {
    if (lookup(ref)) return true;
    std::size_t dot = ref.find('.');
    if (dot == std::string_view::npos) return true;
    MagicExportTable* t = find(ref.substr(0, dot));
    if (!t) return true;
    // Entered before the column is looked up, so an unknown column of a known table yields an
    // empty set and an unknown table yields null.
    Values& out = values_[std::string(ref)];
    const MagicTableModel& tm = *t->model;
    const MagicColumn* mc = tm.column(ref.substr(dot + 1));
    if (!mc) return true;
    // The column's place in the model, which is also its index in a stored row.
    std::size_t c = static_cast<std::size_t>(mc - tm.columns.data());
    bool list = mc->type == "List";
    return t->rows->forEach(
        [&](const std::vector<std::string>& full) { addMagicValues(full[c], list, out); }, error_);
  }

  std::vector<MagicExportTable>& tables_;
  MagicWrittenCheck& check_;
  std::string* error_;
  const MagicDataModel& model_;
  std::map<std::string, Values, std::less<>> values_;
};

}  // namespace

bool writeMagicTables(std::vector<MagicExportTable>& tables,
                      const std::function<bool(std::size_t, std::string_view)>& write,
                      MagicWrittenCheck& check, std::string* error, const MagicDataModel& model) {
  return TablesWriter(tables, check, error, model).run(write);
}

}  // namespace tarvo
