#include "measure/save_result.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "measure/measure_test_support.h"
#include "output/report_file.h"
#include "reduce/vector_reduction.h"

namespace tarvo {
namespace {

struct SaveResultTest : MeasureScenario {
  // A complete result as the example of the data file: S12A / AF20, (1.5, -0.25, 12.345)
  // × 10^-3, angles 120 30, foliation 30 40, lineation 200 20, P 12 0 12 90, 2.4 %.
  void exampleResult() {
    st.specimen = {"S12A", "AF20", 120, 30, 30, 40, 200, 20};
    st.tectonic = TectonicCorrection::Full;
    const float slots[] = {1.5f, 12.345f, -0.25f, 12.345f, 1.5f, 12.345f, -0.25f, 12.345f};
    for (int i = 0; i < 8; ++i) st.readings.A[i] = st.readings.S[i] = slots[i];
    st.readings.E = -3;
    st.result.N = 4;
    st.result.X = 1.5f;
    st.result.Y = -0.25f;
    st.result.Z = 12.345f;
    st.result.modulus = 12.44f;
    st.result.precision = 2.4f;
    st.result.angle = 0.01f;
    st.result.complete = true;
    beginSpecimenSave(st);
  }
  std::string exampleRecord() const {
    return "S12A      AF20      1.50 -0.25 12.35  -3 120  30  30  40 200  20 12  0 12 90   2\r\n";
  }
};

TEST_F(SaveResultTest, RecordThenReportBlock) {
  openOutputFiles();
  st.files.recordCount = 3;
  writeFile("SITE.TK4", std::string(3 * 82, 'x'));
  exampleResult();
  ASSERT_TRUE(saveResult(st));
  EXPECT_EQ(st.files.recordCount, 4);
  std::string data = readFile("SITE.TK4");
  ASSERT_EQ(data.size(), 4u * 82);
  EXPECT_EQ(data.substr(246), exampleRecord());
  std::string report = readFile("SITE.TXT");
  EXPECT_EQ(report.substr(0, 3), "\x01\r\n");
  EXPECT_NE(report.find("S12A / AF20"), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
  EXPECT_GE(st.files.dataFd, 0);  // closed and opened again
}

TEST_F(SaveResultTest, PrecisionBeyondTheFieldIsWrittenAs9999) {
  openOutputFiles();
  exampleResult();
  st.result.precision = 123456;
  ASSERT_TRUE(saveResult(st));
  EXPECT_EQ(readFile("SITE.TK4").substr(76, 6), "9999\r\n");
}

TEST_F(SaveResultTest, RunWithoutOutputFilesWritesNothing) {
  exampleResult();
  EXPECT_FALSE(saveResult(st));
  EXPECT_EQ(row(1).substr(51, 28), "    ### No output files open");
  EXPECT_EQ(row(2).substr(51, 28), "     *** Nothing was written");
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_TRUE(st.result.complete);
}

TEST_F(SaveResultTest, FailedRecordKeepsCountAndCanBeSavedAgain) {
  openOutputFiles();
  exampleResult();
  std::string good = st.files.dataHostPath;
  st.files.dataHostPath = hostPath("missing/SITE.TK4");
  EXPECT_FALSE(saveResult(st));
  EXPECT_EQ(st.files.recordCount, 0);
  EXPECT_EQ(row(1).substr(51, 28), "  ### Data file write failed");
  EXPECT_EQ(readFile("SITE.TXT"), "");  // no report without its record

  st.files.dataHostPath = good;
  EXPECT_TRUE(saveResult(st));
  EXPECT_EQ(st.files.recordCount, 1);
  EXPECT_EQ(readFile("SITE.TK4"), exampleRecord());
}

TEST_F(SaveResultTest, FailedReportDoesNotWriteTheRecordTwice) {
  openOutputFiles();
  exampleResult();
  closeFile(st.files.reportFd);
  std::string good = st.files.reportHostPath;
  st.files.reportHostPath = hostPath("missing/SITE.TXT");
  EXPECT_FALSE(saveResult(st));
  EXPECT_EQ(row(1).substr(51, 28), "     ### Report write failed");
  EXPECT_EQ(st.files.recordCount, 1);

  st.files.reportHostPath = good;
  EXPECT_TRUE(saveResult(st));
  EXPECT_EQ(st.files.recordCount, 1);
  EXPECT_EQ(readFile("SITE.TK4"), exampleRecord());
  EXPECT_EQ(readFile("SITE.TXT").find('\x01', 1), std::string::npos);  // one block

  // The next specimen gets the next record.
  beginSpecimenSave(st);
  EXPECT_TRUE(saveResult(st));
  EXPECT_EQ(readFile("SITE.TK4").size(), 2u * 82);
}

TEST_F(SaveResultTest, ReportOnAFullDiskIsRefused) {
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(appendReportBytes(fd, "block\r\n"));
  ::close(fd);
}

struct SaveKeyTest : MeasureScenario {};

TEST_F(SaveKeyTest, SaveEndsTheRoutineWithBothFilesWritten) {
  openOutputFiles();
  enterSpecimen();
  pressPositions({1, 2, 3, 4, 8});
  RunOutcome r = runRoutine();
  EXPECT_EQ(r.end, RunEnd::Returned);
  EXPECT_EQ(st.restartRequest, 1);
  EXPECT_FALSE(st.specimenOpen);
  EXPECT_EQ(readFile("SITE.TK4").size(), 82u);
  EXPECT_EQ(readFile("SITE.TK4").substr(0, 10), "S1        ");
  EXPECT_EQ(readFile("SITE.TXT").substr(0, 3), "\x01\r\n");
}

TEST_F(SaveKeyTest, NotOfferedBeforeTheResultIsComplete) {
  openOutputFiles();
  enterSpecimen();
  press(1);
  // Key 8 is blank after position 1 began: a press is an ordinary key and does nothing.
  terminal.whenCondition([this](const ScreenModel&) { return isExponentSet(st.readings); },
                         {functionKey(8)});
  runRoutine();
  EXPECT_EQ(readFile("SITE.TK4"), "");
  // Pressed anyway (complete lost after it was offered): the missing-position message.
  repeatOrSave(st);
  EXPECT_EQ(row(1).substr(51, 28), "   ###  MISSING POSITION!   ");
  EXPECT_EQ(readFile("SITE.TK4"), "");
}

}  // namespace
}  // namespace tarvo
