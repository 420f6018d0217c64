/*
 * Settles saves that the journal still lists as pending, each of which writes a record to the data
 * file and a block to the report. settlePendingSave first checks that both files hold nothing but
 * what the save can have left, then tries to complete it and, failing that, to cut both files
 * back. The journal is marked only after the files are synced, so a stop in between leaves the
 * save pending and the same steps can run again.
 */
#include "measure/save_recovery.h"

#include <algorithm>

#include "output/data_record.h"
#include "platform/file_io.h"

namespace tarvo {

namespace {

// Whether `fd` holds what the Save can have left: its length is `before` or more, up to
// where `bytes` written at `at` end, and whatever lies past `before` is the start of `bytes`.
bool holdsPartOf(int fd, long long before, long long at, const std::string& bytes) {
  long long length = fileSize(fd);
  long long end = std::max(before, at + static_cast<long long>(bytes.size()));
  if (length < before || length > end) return false;
  // Only bytes past the old end are compared. With before = 150, at = 100 and 100 bytes to write,
  // a length of 180 means the 30 bytes from 150 on must equal those from offset 50 of `bytes`.
  long long from = std::max(at, before);
  if (length <= from) return true;
  std::string found(static_cast<std::size_t>(length - from), '\0');
  bool failed = false;
  if (readAt(fd, found.data(), found.size(), from, &failed) != found.size() || failed) return false;
  return found == bytes.substr(static_cast<std::size_t>(from - at), found.size());
}

// Both writes go to fixed offsets, so repeating them gives the same files. The report is not
// touched until the data file is synced, and is cut to its old length first to drop a partial
// block.
bool finish(int data, int report, const SaveBegin& b, long long at) {
  return writeAllAt(data, b.record, at) && syncFile(data) &&
         truncateFile(report, b.reportLengthBefore) &&
         writeAllAt(report, b.reportBlock, b.reportLengthBefore) && syncFile(report);
}

// Two separate statements, so the report is cut back even when the data file fails.
bool undo(int data, int report, const SaveBegin& b) {
  bool dataBack = truncateFile(data, b.dataLengthBefore) && syncFile(data);
  bool reportBack = truncateFile(report, b.reportLengthBefore) && syncFile(report);
  return dataBack && reportBack;
}

std::string told(const SaveRecovery& r) {
  std::string line =
      "*** Save of " + r.specimen + " (record " + std::to_string(r.recordNumber) + ") cut short: ";
  switch (r.outcome) {
    case RecoveryOutcome::Finished:
      return line + "finished, both files hold it";
    case RecoveryOutcome::Undone:
      return line + "undone, neither file holds it";
    case RecoveryOutcome::Changed:
      return line + "files changed since, left as they are";
    case RecoveryOutcome::Pending:
      break;
  }
  return line + "files not there or not writable, kept for the next start";
}

}  // namespace

RecoveryOutcome settlePendingSave(Journal& journal, const PendingSave& save) {
  const SaveBegin& b = save.bytes;
  int data = -1, report = -1;
  // Both files have to exist before either is opened. A Pending return leaves the journal entry as
  // it is, to be found again at the next start.
  if (fileIdentity(b.dataPath) && fileIdentity(b.reportPath)) {
    data = openFile(b.dataPath, OpenMode::ReadWriteExisting, true);
    report = openFile(b.reportPath, OpenMode::ReadWriteExisting, true);
  }
  if (data < 0 || report < 0) {
    closeFile(data);
    closeFile(report);
    return RecoveryOutcome::Pending;
  }
  // Record numbers count from 1, so record 3 starts after two records.
  long long at = static_cast<long long>(b.recordNumber - 1) * kDataRecordSize;
  RecoveryOutcome outcome = RecoveryOutcome::Changed;
  // Both files are checked before either is written, so one changed file leaves the other alone
  // too.
  if (!holdsPartOf(data, b.dataLengthBefore, at, b.record) ||
      !holdsPartOf(report, b.reportLengthBefore, b.reportLengthBefore, b.reportBlock)) {
    journal.setSaveState(save.id, SaveState::Failed, "files changed since");
  } else if (finish(data, report, b, at)) {
    outcome = RecoveryOutcome::Finished;
    journal.setSaveState(save.id, SaveState::Done);  // and the specimen saved with it
  } else if (undo(data, report, b)) {
    outcome = RecoveryOutcome::Undone;
    journal.setSaveState(save.id, SaveState::Failed, "could not be finished at start-up");
  } else {
    outcome = RecoveryOutcome::Pending;  // neither way worked: the next start tries again
  }
  closeFile(data);
  closeFile(report);
  return outcome;
}

std::vector<SaveRecovery> recoverPendingSaves(const Wiring& wiring, const RunJournal& journaling) {
  std::vector<SaveRecovery> done;
  if (journaling.journal() == nullptr) return done;
  for (const PendingSave& save : journaling.journal()->pendingSaves())
    done.push_back({save.specimenName, save.bytes.recordNumber,
                    settlePendingSave(*journaling.journal(), save)});
  // With nothing pending the screen stays as it is and no key is waited for.
  if (done.empty()) return done;
  Console& con = *wiring.console();
  con.clearScreenArea();
  for (const SaveRecovery& r : done) con.printLine(told(r));
  con.printLine();
  con.print("--> Press any key to continue ");
  con.readKey();
  return done;
}

}  // namespace tarvo
