/*
 * Pins the bytes of the 82-byte data record and the file operations on it. Sample supplies one
 * filled-in record, which the DataRecord tests compare whole or with one field changed. The
 * DataFile fixture writes raw bytes to a file in a temporary directory and reads them back, so
 * counting, writing at a position and undoing are judged by what the file really holds. A write
 * needs an open descriptor and a RecordUndo, and the same undo goes to undoDataRecord before the
 * descriptor is closed.
 */
#include "output/data_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/file_io.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// The literal in TheExampleRecordByteForByte is this data spelled out, so the two must change
// together: Z = 12.345 fills its six columns as " 12.35" and the precision 2.4 its four as "   2".
struct Sample {
  SpecimenInfo specimen;
  MagnetizationResult result;
  float E = -3;
  std::array<float, 4> params{12, 0, 12, 90};

  Sample() {
    specimen.name = "S12A";
    specimen.demagNote = "AF20";
    specimen.specimenAngle1 = 120;
    specimen.specimenAngle2 = 30;
    specimen.foliationAzimuth = 30;
    specimen.foliationDip = 40;
    specimen.lineationTrend = 200;
    specimen.lineationPlunge = 20;
    result.X = 1.5f;
    result.Y = -0.25f;
    result.Z = 12.345f;
    result.precision = 2.4f;
    result.complete = true;
  }
  std::string record() const { return buildDataRecord(specimen, result, E, params); }
};

TEST(DataRecord, TheExampleRecordByteForByte) {
  EXPECT_EQ(Sample().record(),
            "S12A      AF20      1.50 -0.25 12.35  -3 120  30  30  40 200  20 12  0 12 90   2\r\n");
}

// A value that does not fit must not widen its field, or every later offset would shift. 1000
// needs seven characters as "1000.00" where z has six, so the field becomes stars. The precision
// is capped at 9999 instead, infinity included, while NaN gives stars there too.
TEST(DataRecord, FieldsKeepTheirWidth) {
  struct Case {
    const char* what;
    void (*change)(Sample&);
    // Counted from 0 at the start of the record; the width compared is the length of `field`.
    size_t offset;
    const char* field;
  } cases[] = {
      {"mantissa rounded half up first", [](Sample& s) { s.result.X = 1.235f; }, 18, "  1.24"},
      {"small negative to zero", [](Sample& s) { s.result.Y = -0.004f; }, 24, "  0.00"},
      {"negative rounds down", [](Sample& s) { s.result.Y = -0.006f; }, 24, " -0.01"},
      {"mantissa too wide", [](Sample& s) { s.result.Z = 1000; }, 30, "******"},
      {"negative too wide", [](Sample& s) { s.result.Z = -100; }, 30, "******"},
      {"exponent -4", [](Sample& s) { s.E = -4; }, 36, "  -4"},
      {"angle too wide", [](Sample& s) { s.specimen.specimenAngle1 = 12345; }, 40, "****"},
      {"angle rounds", [](Sample& s) { s.specimen.foliationDip = 39.5f; }, 52, "  40"},
      {"short name", [](Sample& s) { s.specimen.name = "AB"; }, 0, "AB        "},
      {"long name cut", [](Sample& s) { s.specimen.name = "ABCDEFGHIJKL"; }, 0, "ABCDEFGHIJ"},
      {"blank note", [](Sample& s) { s.specimen.demagNote = ""; }, 10, "        "},
      {"precision 10000", [](Sample& s) { s.result.precision = 10000; }, 76, "9999"},
      {"precision 9999.4", [](Sample& s) { s.result.precision = 9999.4f; }, 76, "9999"},
      {"precision infinite",
       [](Sample& s) { s.result.precision = std::numeric_limits<float>::infinity(); }, 76, "9999"},
      {"precision NaN", [](Sample& s) { s.result.precision = std::nanf(""); }, 76, "****"},
  };
  for (const Case& c : cases) {
    // A fresh Sample for each case keeps one change from leaking into the next.
    Sample s;
    c.change(s);
    std::string r = s.record();
    // Asserted before the substr calls, which throw when the offset lies past the end of a shorter
    // record.
    ASSERT_EQ(r.size(), 82u) << c.what;
    EXPECT_EQ(r.substr(c.offset, std::string(c.field).size()), c.field) << c.what;
    EXPECT_EQ(r.substr(80), "\r\n") << c.what;
  }
}

class DataFile : public ::testing::Test {
 protected:
  // The temporary stream is closed at the end of the statement, so the bytes are on file before
  // the next call reads them. Opening truncates, so nothing of an earlier case remains, and binary
  // mode keeps CR LF and zero bytes as they are.
  void writeFile(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string records(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Sample().record();
    return s;
  }
  TempDir tmp_{"data-record"};
  // Must stay below tmp_: members are initialized in declaration order, and this one calls
  // tmp_.file().
  std::string path_ = tmp_.file("RUN1.TK4");
};

// The count is the number of whole records before the first zero name, and -1 means the file is
// refused. A zero name ends the data only if nothing but zeros fills the whole records after it; a
// shorter tail is ignored. The highest count accepted is 999, and 1000 records already give -1.
TEST_F(DataFile, CountRecords) {
  EXPECT_EQ(countRecords(path_), 0);  // missing
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"empty", "", 0},
      {"three records", records(3), 3},
      {"zero records after the count", records(2) + std::string(2 * 82, '\0'), 2},
      // The next saves would overwrite these: refused rather than counted as empty.
      {"zero name first, records after it", std::string(82, '\0') + records(2), -1},
      {"zero name third, a record after it", records(2) + std::string(82, '\0') + records(1), -1},
      {"zero name, data in its other fields",
       records(1) + std::string(10, '\0') + records(1).substr(10), -1},
      {"zero name, data past the 1000th record", std::string(82000, '\0') + records(1), -1},
      {"zero name, zeros past the 1000th record", std::string(82082, '\0') + "torn", 0},
      {"a record cut short is not counted", records(2) + "ABCDE", 2},
      {"partial tail of zeros", records(2) + std::string(10, '\0') + "X", 2},
      {"999 records", records(999), 999},
      {"1000 records", records(1000), -1},
      {"1001 records", records(1001), -1},
  };
  for (const Case& c : cases) {
    writeFile(c.bytes);
    EXPECT_EQ(countRecords(path_), c.count) << c.what;
  }
  // The last case left a regular file under this name, which has to go before a directory can take
  // it.
  fs::remove(path_);
  fs::create_directory(path_);  // exists, cannot be read: refused, never written over
  EXPECT_EQ(countRecords(path_), -1);
}

TEST_F(DataFile, WriteRecordAtItsPositionAndUndoIt) {
  struct Case {
    const char* what;
    std::string before;
    int number;
  } cases[] = {
      {"after three records", records(3), 4},
      {"over a torn tail", records(3) + "torn", 4},
      {"in the middle", records(3), 2},
  };
  // A name unlike Sample's makes the overwrite visible; with equal records the case in the middle
  // would pass even if nothing were written.
  Sample other;
  other.specimen.name = "NEXT";
  const std::string next = other.record();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(c.before);
    int fd = openFile(path_, OpenMode::ReadWriteExisting, true);
    ASSERT_GE(fd, 0);
    RecordUndo undo;
    ASSERT_TRUE(writeDataRecordAt(fd, c.number, next, undo));
    // Read through a second handle while fd is still open, so the record must have reached the
    // file by now and not wait for the close.
    std::string after = contents();
    EXPECT_EQ(after.substr(static_cast<size_t>(c.number - 1) * 82, 82), next);
    // Record numbers start at 1. Over the torn tail, record 4 covers bytes 246 to 327, so the file
    // grows from 250 to 328 bytes and the undo has to shrink it again as well as restore "torn".
    // In the middle the size stays at 246.
    EXPECT_EQ(after.size(), std::max<size_t>(c.before.size(), c.number * 82u));
    EXPECT_TRUE(undoDataRecord(fd, undo));
    EXPECT_EQ(contents(), c.before);
    closeFile(fd);
  }
}

// Each refused write must leave the file empty, whether the number, the record's length or the
// descriptor is at fault.
TEST_F(DataFile, WriteFailuresAreReported) {
  std::string r = Sample().record();
  writeFile("");
  int fd = openFile(path_, OpenMode::ReadWriteExisting, true);
  RecordUndo undo;
  EXPECT_FALSE(writeDataRecordAt(fd, 0, r, undo));
  EXPECT_FALSE(writeDataRecordAt(fd, 1, r.substr(1), undo));
  EXPECT_FALSE(writeDataRecordAt(fd, 2, r, undo));  // would leave a gap before it
  EXPECT_TRUE(undoDataRecord(fd, undo));            // nothing was written, nothing to undo
  EXPECT_TRUE(contents().empty());
  closeFile(fd);
  // Has to run before the file is opened again, since the new descriptor may get the number just
  // closed.
  EXPECT_FALSE(writeDataRecordAt(fd, 1, r, undo));  // closed
  fd = openFile(path_, OpenMode::Read, true);       // a descriptor that cannot write
  EXPECT_FALSE(writeDataRecordAt(fd, 1, r, undo));
  closeFile(fd);
  EXPECT_TRUE(contents().empty());
}

}  // namespace
}  // namespace tarvo
