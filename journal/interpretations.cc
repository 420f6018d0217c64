// The interpretations table: kept fits, each new one superseding the standing one.
#include <sqlite3.h>

#include "journal/journal.h"
#include "journal/statement.h"

namespace tarvo {

// Adds a fit and links it to the one it replaces, without changing the older row. The row carries
// no run id, so it does not depend on a run having been started.
bool Journal::addInterpretation(const Interpretation& i, RowId* id) {
  std::string at = now();
  return insert(
      "interpretation",
      "INSERT INTO interpretations (at, specimen, data_file, system, kind, first_note, "
      "last_note, step_min, step_max, step_unit, n, dec, inc, mad, dang, comment, supersedes) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [this, i, at](Stmt& s) {
        // The standing one is looked up in the same transaction that supersedes it.
        Stmt find(db_,
                  "SELECT id FROM interpretations a WHERE specimen = ? COLLATE NOCASE AND "
                  "system = ? AND NOT EXISTS (SELECT 1 FROM interpretations b WHERE "
                  "b.supersedes = a.id) ORDER BY id DESC LIMIT 1");
        // A fit is replaced only by one for the same specimen and the same coordinate system.
        // NOCASE makes "s1" replace a fit of "S1"; it folds ASCII letters only.
        find.bind(1, i.specimen).bind(2, std::string(coordinateSystemName(i.system)));
        RowId standing = find.row() ? find.integer(0) : 0;
        if (!find.ok()) return false;
        s.bind(1, at).bind(2, i.specimen).bind(3, i.dataFile);
        s.bind(4, std::string(coordinateSystemName(i.system)));
        s.bind(5, std::string(fitKindName(i.kind))).bind(6, i.firstNote).bind(7, i.lastNote);
        s.bind(8, i.stepMin).bind(9, i.stepMax).bind(10, i.stepUnit).bind(11, i.n);
        s.bind(12, i.dec).bind(13, i.inc).bind(14, i.mad).bind(15, i.dang).bind(16, i.comment);
        // With no standing fit the id is 0, and the new row is the first of its chain.
        s.bindId(17, standing);
        return true;
      },
      id);
}

// Lists the fits oldest first, with the id breaking ties between equal times. An empty specimen in
// the filter switches the name test off, which is why that value is bound twice.
std::vector<Interpretation> Journal::interpretations(const JournalFilter& f, bool superseded) {
  Stmt s(db_,
         "SELECT a.id, a.at, a.specimen, a.data_file, a.system, a.kind, a.first_note, "
         "a.last_note, a.step_min, a.step_max, a.step_unit, a.n, a.dec, a.inc, a.mad, a.dang, "
         "a.comment, (SELECT b.id FROM interpretations b WHERE b.supersedes = a.id) "
         "FROM interpretations a WHERE a.at >= ? AND (? = '' OR a.specimen = ? COLLATE NOCASE) "
         "ORDER BY a.at, a.id");
  s.bind(1, f.since).bind(2, f.specimen).bind(3, f.specimen);
  std::vector<Interpretation> out = allRows(s, [&] {
    Interpretation i;
    i.id = s.integer(0);
    i.at = s.text(1);
    i.specimen = s.text(2);
    i.dataFile = s.text(3);
    // A system or kind name this program does not know falls back to a default instead of dropping
    // the row.
    i.system = coordinateSystemNamed(s.text(4)).value_or(CoordinateSystem::Specimen);
    i.kind = fitKindNamed(s.text(5)).value_or(FitKind::Line);
    i.firstNote = s.text(6);
    i.lastNote = s.text(7);
    i.stepMin = s.optReal(8);
    i.stepMax = s.optReal(9);
    i.stepUnit = s.text(10);
    i.n = s.whole(11);
    i.dec = s.real(12);
    i.inc = s.real(13);
    i.mad = s.real(14);
    i.dang = s.optReal(15);
    i.comment = s.text(16);
    // Filled from the subquery that looks for a row pointing back at this one; 0 means the fit
    // still stands.
    i.supersededBy = s.isNull(17) ? 0 : s.integer(17);
    return i;
  });
  // Filtered after reading, so the order is kept and the standing fits are exactly those nothing
  // has superseded.
  if (!superseded) std::erase_if(out, [](const Interpretation& i) { return i.supersededBy != 0; });
  return out;
}

}  // namespace tarvo
