#include "measure/save_result.h"

#include "measure/instrument_corner.h"
#include "measure/result_screen.h"
#include "output/data_record.h"
#include "output/report_block.h"
#include "output/report_file.h"
#include "shell/file_access.h"

namespace tarvo {

namespace {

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

bool writeRecord(RunState& st) {
  OutputFiles& f = st.files;
  std::string record =
      buildDataRecord(st.specimen, st.result, st.readings.E, st.config.orientationParams);
  int& saved = st.specimenRecordNumber;
  int number = saved != 0 ? saved : f.recordCount + 1;
  bool written = writeDataRecordAt(f.dataHostPath, number, record);
  // Closed and opened again so that nothing of the record waits in a buffer.
  closeFile(f.dataFd);
  f.dataFd = openRecordFile(f.dataHostPath);
  if (!written) return false;
  if (saved == 0) {
    f.recordCount = static_cast<std::int16_t>(number);
    saved = number;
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

void beginSpecimenSave(RunState& st) {
  st.specimenRecordNumber = 0;
}

bool saveResult(RunState& st) {
  Console& c = *st.console;
  if (!st.files.open) {
    showFailure(c, "### No output files open", "*** Nothing was written");
    return false;
  }
  if (!writeRecord(st)) {
    showFailure(c, "### Data file write failed", "--> Result kept, Save again");
    return false;
  }
  if (!appendReport(st)) {
    showFailure(c, "### Report write failed", "--> Result kept, Save again");
    return false;
  }
  st.specimenRecordNumber = 0;
  return true;
}

}  // namespace tarvo
