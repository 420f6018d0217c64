#include "measure/save_result.h"

#include <optional>

#include "console/instrument_corner.h"
#include "console/screen_regions.h"
#include "files/file_access.h"
#include "journaling/journal_events.h"
#include "output/data_record.h"
#include "output/report_block.h"
#include "output/report_file.h"
#include "platform/file_io.h"

namespace tarvo {

namespace {

void showFailure(Console& c, std::string_view what, std::string_view next) {
  blankCorner(c, 1);
  blankCorner(c, 2);
  cornerMessage(c, 1, rightAligned(what), kLightRed, false);
  cornerMessage(c, 2, rightAligned(next), kLightRed, false);
  c.beep();
}

// Why a file can no longer take the save, or nullptr when its name still names the file
// start-up opened: writing through a name that now holds another file, or creating a new
// one, would leave the earlier records behind.
const char* goneFile(int fd, const std::string& hostPath, const char* removed,
                     const char* replaced) {
  std::optional<FileIdentity> named = fileIdentity(hostPath);
  if (!named) return removed;
  std::optional<FileIdentity> held;
  if (fd >= 0) held = fileIdentity(fd);
  return held && *held == *named ? nullptr : replaced;
}

// The data file closed and opened again so that nothing of the record waits in a buffer.
// The new descriptor is opened first, so the old one is still there to undo the record
// when the file can no longer be opened as the same file.
const char* reopenDataFile(DataFiles& files) {
  const OutputFiles& f = files.output();
  int fresh = reopenRecordFile(f.dataHostPath);
  std::optional<FileIdentity> was = fileIdentity(f.dataFd);
  std::optional<FileIdentity> now;
  if (fresh >= 0) now = fileIdentity(fresh);
  if (!was || !now || *was != *now) {
    closeFile(fresh);
    return "### Data file reopen failed";
  }
  return files.replaceDataFd(fresh) ? nullptr : "### Data file close failed";
}

}  // namespace

ResultContext resultContext(const Wiring& wiring, const RunSettings& settings,
                            const MeasuredSpecimen& measured, const DataFiles& files,
                            const InstrumentLink& link) {
  ResultContext ctx;
  ctx.holder = holderTypeOf(settings.config());
  ctx.shape = specimenShapeOf(settings.config());
  ctx.oriented = files.oriented();
  ctx.mode = settings.tectonic();
  ctx.positionLines = measured.positionCount();
  ctx.speedTag = settings.speedLetter();
  ctx.timeTag = measuringTimeTag(link.measuringTime());
  ctx.date = wiring.clock() ? wiring.clock()->today() : wiring.console()->clock().today();
  ctx.params = settings.config().orientationParams;
  return ctx;
}

bool saveResult(RunState& st) {
  Console& c = *st.wiring().console();
  const OutputFiles& f = st.files().output();
  if (!f.open) {
    showFailure(c, "### No output files open", "*** Nothing was written");
    return false;
  }
  // The record and its block are one result: both files keep it or neither does. The
  // steps, in the order a recovery journal relies on:
  //   1. both the record and the block are built before any byte is written ("begun");
  //   2. the record goes to count + 1, is synced, the data file is reopened ("record
  //      written");
  //   3. the block is appended and synced ("report written");
  //   4. only then is the record counted ("done").
  // A failure anywhere before 4 puts both files back as they were ("failed").
  std::string record =
      buildDataRecord(st.specimen().info(), st.specimen().result(), st.specimen().readings().E,
                      st.settings().config().orientationParams);
  ResultContext ctx =
      resultContext(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  std::string block = buildReportBlock({ctx, st.specimen().info(), st.specimen().readings(),
                                        st.specimen().result(), st.specimen().directions()});
  RowId save = journalSaveBegins(st.wiring(), st.files(), st.journaling(), record, block);

  const char* failed =
      goneFile(f.dataFd, f.dataHostPath, "### Data file was removed", "### Data file was replaced");
  if (!failed)
    failed = goneFile(f.reportFd, f.reportHostPath, "### Report file was removed",
                      "### Report was replaced");
  RecordUndo undo;
  if (!failed && !writeDataRecordAt(f.dataFd, f.recordCount + 1, record, undo))
    failed = "### Data file write failed";
  if (!failed) failed = reopenDataFile(st.files());
  if (!failed) journalSaveStep(st.wiring(), st.journaling(), save, SaveState::RecordWritten);
  // The report cuts itself back when its block fails.
  if (!failed && !appendReportBytes(f.reportFd, block)) failed = "### Report write failed";
  if (!failed) journalSaveStep(st.wiring(), st.journaling(), save, SaveState::ReportWritten);
  if (failed) {
    bool undone = undoDataRecord(f.dataFd, undo);
    // Files not put back stay "begun" in the journal, for the next start to settle.
    if (undone) journalSaveStep(st.wiring(), st.journaling(), save, SaveState::Failed, failed + 4);
    showFailure(c, failed, undone ? "*** Nothing was saved" : "### Data file not restored");
    return false;
  }
  st.files().recordSaved();
  journalSaveStep(st.wiring(), st.journaling(), save, SaveState::Done);
  return true;
}

}  // namespace tarvo
