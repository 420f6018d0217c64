#include "measure/save_result.h"

#include "measure/instrument_corner.h"
#include "measure/result_screen.h"
#include "output/data_record.h"
#include "output/report_block.h"
#include "output/report_file.h"
#include "shell/file_access.h"

namespace tarvo {

namespace {

// What of the current specimen is already on the disk. One specimen is open at a time.
struct SaveProgress {
  const RunState* owner = nullptr;
  int recordNumber = 0;  // 0: its record is not written yet
};

SaveProgress& progressOf(const RunState& st) {
  static SaveProgress progress;
  if (progress.owner != &st) progress = SaveProgress{&st, 0};
  return progress;
}

std::string rightAligned(std::string_view text) {
  std::string s(text);
  if (s.size() < kCornerWidth) s.insert(0, kCornerWidth - s.size(), ' ');
  return s;
}

void showFailure(Console& c, std::string_view what, std::string_view next) {
  blankCorner(c, 1);
  blankCorner(c, 2);
  cornerMessage(c, 1, rightAligned(what), kLightRed, false);
  cornerMessage(c, 2, rightAligned(next), kLightRed, false);
  c.beep();
}

bool writeRecord(RunState& st, SaveProgress& progress) {
  OutputFiles& f = st.files;
  std::string record =
      buildDataRecord(st.specimen, st.result, st.readings.E, st.config.orientationParams);
  int number = progress.recordNumber != 0 ? progress.recordNumber : f.recordCount + 1;
  bool written = writeDataRecordAt(f.dataHostPath, number, record);
  // Closed and opened again so that nothing of the record waits in a buffer.
  closeFile(f.dataFd);
  f.dataFd = openRecordFile(f.dataHostPath);
  if (!written) return false;
  if (progress.recordNumber == 0) {
    f.recordCount = static_cast<std::int16_t>(number);
    progress.recordNumber = number;
  }
  return true;
}

bool appendReport(RunState& st) {
  OutputFiles& f = st.files;
  if (f.reportFd < 0) f.reportFd = openAppendFile(f.reportHostPath);
  ResultContext ctx = resultContext(st);
  std::string block = buildReportBlock({ctx, st.specimen, st.readings, st.result, st.directions});
  return appendReportBytes(f.reportFd, block);
}

}  // namespace

void beginSpecimenSave(const RunState& st) {
  progressOf(st) = SaveProgress{&st, 0};
}

bool saveResult(RunState& st) {
  Console& c = *st.console;
  if (!st.files.open) {
    showFailure(c, "### No output files open", "*** Nothing was written");
    return false;
  }
  SaveProgress& progress = progressOf(st);
  if (!writeRecord(st, progress)) {
    showFailure(c, "### Data file write failed", "--> Result kept, Save again");
    return false;
  }
  if (!appendReport(st)) {
    showFailure(c, "### Report write failed", "--> Result kept, Save again");
    return false;
  }
  progress.recordNumber = 0;
  return true;
}

}  // namespace tarvo
