#include "measure/save_result.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "output/report_file.h"
#include "reduce/vector_reduction.h"
#include "tests/measure_support.h"

namespace tarvo {
namespace {

struct SaveResultTest : MeasureScenario {
  // The data file's example, fully corrected, its two estimates 0.01 apart.
  void exampleResult() {
    putExampleResult(0.01f);
    st.settings().setTectonicCorrection(TectonicCorrection::Full);
  }
  std::string exampleRecord() const {
    return "S12A      AF20      1.50 -0.25 12.35  -3 120  30  30  40 200  20 12  0 12 90   2\r\n";
  }
};

TEST_F(SaveResultTest, RecordThenReportBlock) {
  openOutputFiles();
  st.files().foundRecords(3);
  writeFile("SITE.TK4", std::string(3 * 82, 'x'));
  exampleResult();
  ASSERT_TRUE(saveResult(st));
  EXPECT_EQ(st.files().output().recordCount, 4);
  std::string data = readFile("SITE.TK4");
  ASSERT_EQ(data.size(), 4u * 82);
  EXPECT_EQ(data.substr(246), exampleRecord());
  std::string report = readFile("SITE.TXT");
  EXPECT_EQ(report.substr(0, 3), "\x01\r\n");
  EXPECT_NE(report.find("S12A / AF20"), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
  EXPECT_GE(st.files().output().dataFd, 0);  // closed and opened again
}

TEST_F(SaveResultTest, PrecisionBeyondTheFieldIsWrittenAs9999) {
  openOutputFiles();
  exampleResult();
  MagnetizationResult wide = st.specimen().result();
  wide.precision = 123456;
  st.specimen().setResult(wide);
  ASSERT_TRUE(saveResult(st));
  EXPECT_EQ(readFile("SITE.TK4").substr(76, 6), "9999\r\n");
}

TEST_F(SaveResultTest, RunWithoutOutputFilesWritesNothing) {
  exampleResult();
  EXPECT_FALSE(saveResult(st));
  EXPECT_EQ(row(1).substr(51, 28), "    ### No output files open");
  EXPECT_EQ(row(2).substr(51, 28), "     *** Nothing was written");
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_TRUE(st.specimen().result().complete);
}

// A site file of 49 records and its report, as a run that has saved before leaves them.
struct SavedSiteTest : SaveResultTest {
  void SetUp() override {
    openOutputFiles();
    resetFiles();
    exampleResult();
  }
  void TearDown() override { clearFileCallFailure(); }
  void resetFiles() {
    writeFile("SITE.TK4", std::string(49 * 82, 'r'));
    writeFile("SITE.TXT", "earlier blocks\r\n");
    st.files().foundRecords(49);
  }
  // Nothing of the failed save is left, and the operator was told.
  void expectNothingSaved(const std::string& message) {
    EXPECT_EQ(readFile("SITE.TK4"), std::string(49 * 82, 'r'));
    EXPECT_EQ(readFile("SITE.TXT"), "earlier blocks\r\n");
    EXPECT_EQ(st.files().output().recordCount, 49);
    EXPECT_TRUE(st.specimen().result().complete);
    EXPECT_EQ(row(1).substr(51, 28), std::string(28 - message.size(), ' ') + message);
    EXPECT_EQ(row(2).substr(51, 28), "       *** Nothing was saved");
  }
};

TEST_F(SavedSiteTest, FailedWriteOrSyncLeavesBothFilesAsTheyWere) {
  struct Case {
    const char* what;
    FileCall call;
    int nth;                   // the record comes first, then the block
    std::size_t partialBytes;  // what a full disk still takes of the write
    std::string message;
  } cases[] = {
      {"data write, 78 bytes taken", FileCall::Write, 1, 78, "### Data file write failed"},
      {"data sync", FileCall::Sync, 1, 0, "### Data file write failed"},
      {"report write, part of the block taken", FileCall::Write, 2, 100, "### Report write failed"},
      {"report sync", FileCall::Sync, 2, 0, "### Report write failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetFiles();
    int bells = terminal.bells();
    failFileCall(c.call, c.nth, c.partialBytes);
    EXPECT_FALSE(saveResult(st));
    expectNothingSaved(c.message);
    EXPECT_EQ(terminal.bells(), bells + 1);

    // The disk has room again: Save again adds exactly one record and one block.
    ASSERT_TRUE(saveResult(st));
    EXPECT_EQ(st.files().output().recordCount, 50);
    EXPECT_EQ(readFile("SITE.TK4"), std::string(49 * 82, 'r') + exampleRecord());
    std::string report = readFile("SITE.TXT");
    ASSERT_EQ(report.substr(0, 16), "earlier blocks\r\n");
    EXPECT_EQ(report.substr(16, 3), "\x01\r\n");
    EXPECT_EQ(report.find('\x01', 17), std::string::npos);  // one block
  }
}

TEST_F(SavedSiteTest, RecordWrittenOverATornTailIsUndoneByteForByte) {
  std::string torn = std::string(49 * 82, 'r') + "half a record";
  writeFile("SITE.TK4", torn);
  failFileCall(FileCall::Sync, 2);  // the report's sync, after the record is on the disk
  EXPECT_FALSE(saveResult(st));
  EXPECT_EQ(readFile("SITE.TK4"), torn);
}

TEST_F(SavedSiteTest, RemovedOrReplacedFilesAreNeverWrittenOrCreatedAgain) {
  struct Case {
    const char* file;
    bool replace;  // another file put under the name, else removed
    std::string message;
  } cases[] = {
      {"SITE.TK4", false, "### Data file was removed"},
      {"SITE.TK4", true, "### Data file was replaced"},
      {"SITE.TXT", false, "### Report file was removed"},
      {"SITE.TXT", true, "### Report was replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    st.files().closeOutputFiles();
    std::filesystem::remove(hostPath("SITE.TK4"));
    std::filesystem::remove(hostPath("SITE.TXT"));
    openOutputFiles();
    resetFiles();
    std::string other = readFile(c.file);
    std::filesystem::remove(hostPath(c.file));
    if (c.replace) writeFile(c.file, other);
    for (int attempt = 0; attempt < 2; ++attempt) {  // each Save fails the same way
      EXPECT_FALSE(saveResult(st));
      EXPECT_EQ(st.files().output().recordCount, 49);
      EXPECT_EQ(row(1).substr(51, 28), std::string(28 - c.message.size(), ' ') + c.message);
      EXPECT_EQ(std::filesystem::exists(hostPath(c.file)), c.replace);
      if (c.replace) {
        EXPECT_EQ(readFile(c.file), other);
      }
    }
    // The other file is left as it was.
    if (std::string(c.file) == "SITE.TXT") {
      EXPECT_EQ(readFile("SITE.TK4"), std::string(49 * 82, 'r'));
    } else {
      EXPECT_EQ(readFile("SITE.TXT"), "earlier blocks\r\n");
    }
  }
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
  EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
  EXPECT_FALSE(st.specimen().isOpen());
  EXPECT_EQ(readFile("SITE.TK4").size(), 82u);
  EXPECT_EQ(readFile("SITE.TK4").substr(0, 10), "S1        ");
  EXPECT_EQ(readFile("SITE.TXT").substr(0, 3), "\x01\r\n");
}

TEST_F(SaveKeyTest, SaveIsStillOfferedAfterAFullDisk) {
  openOutputFiles();
  enterSpecimen();
  pressPositions({1, 2, 3, 4});
  // The simulator's shelf of specimens is written at the entry; the record is the next write.
  failFileCall(FileCall::Write, 2, 78);
  press(8);
  runRoutine();
  EXPECT_TRUE(st.specimen().isOpen());
  EXPECT_EQ(console.keyLabel(8), " Save ");
  EXPECT_TRUE(console.isArmed(8));
  EXPECT_EQ(readFile("SITE.TK4"), "");
  EXPECT_EQ(readFile("SITE.TXT"), "");

  press(8);
  RunOutcome r = run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(r.end, RunEnd::Returned);
  EXPECT_FALSE(st.specimen().isOpen());
  EXPECT_EQ(readFile("SITE.TK4").size(), 82u);
  EXPECT_EQ(st.files().output().recordCount, 1);
}

TEST_F(SaveKeyTest, NotOfferedBeforeTheResultIsComplete) {
  openOutputFiles();
  enterSpecimen();
  press(1);
  // Key 8 is blank after position 1 began: a press is an ordinary key and does nothing.
  terminal.whenCondition(
      [this](const ScreenModel&) { return isExponentSet(st.specimen().readings()); },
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
