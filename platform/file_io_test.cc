/*
 * Runs the descriptor calls, the capped reader and the atomic replacement against real files in a
 * temporary folder. Test data is written and checked through standard streams, not through the
 * calls under test, so an injected failure cannot spoil the setup or the check. The injected
 * failures are state shared by the whole process: a test arms one just before the calls it counts,
 * and it has to be used up or cleared before the test ends.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/in_child.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fixture of its own, and with it a new folder, so names such as "log" or "cfg"
// can recur between tests.
class FileIoTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return tmp_.file(name); }
  void put(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // when put() returns.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string contents(const std::string& name) const {
    // A missing file gives an empty string here, as an empty file does; tests that care check
    // fs::exists as well.
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  TempDir tmp_{"file-io"};
  std::string dir_ = tmp_.path().string();
};

TEST_F(FileIoTest, ModesCreateAppendTruncateOrRefuseAsNamed) {
  int fd = openFile(path("new"), OpenMode::WriteExisting, false);
  EXPECT_EQ(fd, -1);
  EXPECT_FALSE(fs::exists(path("new")));

  fd = openFile(path("log"), OpenMode::AppendCreate, true);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(writeAll(fd, "one "));
  EXPECT_TRUE(closeFile(fd));
  EXPECT_EQ(fd, -1);
  // Opened anew, the file position starts at 0; only append mode puts "two" behind the four bytes
  // already there.
  fd = openFile(path("log"), OpenMode::AppendCreate, true);
  EXPECT_TRUE(writeAll(fd, "two"));
  closeFile(fd);
  EXPECT_EQ(contents("log"), "one two");

  fd = openFile(path("log"), OpenMode::WriteTruncateCreate, false);
  ASSERT_GE(fd, 0);
  // The seven bytes are gone on opening, before anything is written.
  EXPECT_EQ(fileSize(fd), 0);
  closeFile(fd);
  EXPECT_TRUE(closeFile(fd));  // closing a closed descriptor is harmless
}

TEST_F(FileIoTest, RegularOnlyRefusesADirectoryAndAFifoWithoutBlocking) {
  fs::create_directory(path("sub"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  EXPECT_EQ(openFile(path("sub"), OpenMode::Read, true), -1);
  // No writer has the FIFO open, so a plain read-only open would wait here forever. The
  // non-blocking one returns, and the check for a regular file then refuses it.
  EXPECT_EQ(openFile(path("fifo"), OpenMode::ReadNonBlocking, true), -1);

  // Without `regularOnly` a directory opens for reading, and telling it apart is left to the
  // caller.
  int fd = openFile(path("sub"), OpenMode::Read, false);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(isRegularFile(fd));
  closeFile(fd);
}

TEST_F(FileIoTest, WritesAndReadsAtOffsetsAndTruncates) {
  put("rec", "");
  int fd = openFile(path("rec"), OpenMode::ReadWriteCreate, true);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(writeAllAt(fd, "BBBB", 4));  // the gap before it reads as zeros
  EXPECT_TRUE(writeAllAt(fd, "AAAA", 0));
  EXPECT_TRUE(syncFile(fd));
  EXPECT_EQ(fileSize(fd), 8);

  char buffer[16] = {};
  bool failed = false;
  // Eight bytes less the offset of 2 leave six, two of the As and all four Bs, though the buffer
  // has room for 16.
  EXPECT_EQ(readAt(fd, buffer, sizeof buffer, 2, &failed), 6u);  // short at the end
  EXPECT_EQ(std::string(buffer, 6), "AABBBB");
  EXPECT_FALSE(failed);

  EXPECT_TRUE(truncateFile(fd, 3));
  EXPECT_EQ(fileSize(fd), 3);
  closeFile(fd);
  EXPECT_EQ(contents("rec"), "AAA");

  // A descriptor that cannot read reports the failure instead of an empty file.
  fd = openFile(path("rec"), OpenMode::WriteExisting, false);
  EXPECT_EQ(readAt(fd, buffer, sizeof buffer, 0, &failed), 0u);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(writeAll(-1, "x"));
  EXPECT_EQ(fileSize(-1), -1);
  closeFile(fd);
}

TEST_F(FileIoTest, IdentityTellsTheOpenFileFromOneRemovedOrReplaced) {
  put("data", "one");
  int fd = openFile(path("data"), OpenMode::ReadWriteExisting, true);
  ASSERT_GE(fd, 0);
  // Checked first because two empty optionals compare equal, and the next line would then pass
  // without any identity.
  ASSERT_TRUE(fileIdentity(fd).has_value());
  EXPECT_EQ(fileIdentity(fd), fileIdentity(path("data")));
  fs::remove(path("data"));
  EXPECT_FALSE(fileIdentity(path("data")).has_value());
  EXPECT_EQ(openFile(path("data"), OpenMode::ReadWriteExisting, true), -1);  // not created
  EXPECT_FALSE(fs::exists(path("data")));
  put("data", "two");
  // The old file is still open, so its inode cannot be given to the new one. Closing `fd` before
  // this comparison could let both have the same number.
  EXPECT_NE(fileIdentity(fd), fileIdentity(path("data")));
  closeFile(fd);
}

TEST_F(FileIoTest, InjectedFailureHitsOnlyTheNamedCall) {
  int fd = openFile(path("log"), OpenMode::AppendCreate, true);
  ASSERT_GE(fd, 0);
  // Counts writes only: "first " is the first, "second" the second, which stores its first 3
  // bytes, "sec", and fails. The third write then goes on right behind them.
  failFileCall(FileCall::Write, 2, 3);
  EXPECT_TRUE(syncFile(fd));  // another kind of call does not count
  EXPECT_TRUE(writeAll(fd, "first "));
  EXPECT_FALSE(writeAll(fd, "second"));  // a full disk: part of it, then the failure
  EXPECT_TRUE(writeAll(fd, " third"));
  EXPECT_EQ(contents("log"), "first sec third");

  failFileCall(FileCall::Sync, 1);
  EXPECT_FALSE(syncFile(fd));
  EXPECT_TRUE(syncFile(fd));
  failFileCall(FileCall::Write, 1);
  // Without this the armed failure would hit the write below.
  clearFileCallFailure();
  EXPECT_TRUE(writeAllAt(fd, "x", 0));
  closeFile(fd);
}

TEST_F(FileIoTest, ReadFileCappedTellsMissingRefusedAndFailedApart) {
  put("text", "0123456789");
  FileRead whole = readFileCapped(path("text"), 64);
  EXPECT_EQ(whole.status, FileRead::Ok);
  EXPECT_EQ(whole.bytes, "0123456789");
  // A file longer than the cap still reads as Ok; the status does not tell that bytes were left
  // out.
  FileRead cut = readFileCapped(path("text"), 4);
  EXPECT_EQ(cut.status, FileRead::Ok);
  EXPECT_EQ(cut.bytes, "0123");

  EXPECT_EQ(readFileCapped(path("absent"), 64).status, FileRead::Missing);
  // A regular file stands where the path needs a directory, which is a different error from a name
  // that does not exist.
  EXPECT_EQ(readFileCapped(path("text/below"), 64).status, FileRead::Refused);
  fs::create_directory(path("sub"));
  EXPECT_EQ(readFileCapped(path("sub"), 64).status, FileRead::Failed);
}

// The cap bounds what is read; the memory taken follows the file. A cap far beyond any
// memory still reads a small file, and a file of many buffers' worth reads whole or cut.
TEST_F(FileIoTest, ReadFileCappedTakesMemoryForTheBytesNotTheCap) {
  put("small", "0123456789");
  FileRead small = readFileCapped(path("small"), std::size_t{1} << 62);
  EXPECT_EQ(small.status, FileRead::Ok);
  EXPECT_EQ(small.bytes, "0123456789");

  std::string big;
  // The running numbers make the text differ from place to place, so a block lost, repeated or out
  // of order would show in the comparison.
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + ",";
  put("big", big);
  EXPECT_EQ(readFileCapped(path("big"), std::size_t{1} << 62).bytes, big);
  // An odd cap is no multiple of an even buffer size, so the cut falls inside a block; the next
  // line tries the cap that equals the file's length.
  EXPECT_EQ(readFileCapped(path("big"), 100001).bytes, big.substr(0, 100001));
  EXPECT_EQ(readFileCapped(path("big"), big.size()).bytes, big);
}

// Opening a FIFO for reading waits for a writer: it is refused before it is opened so.
TEST_F(FileIoTest, ReadFileCappedRefusesAFifoAtOnce) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  fs::create_symlink(path("fifo"), path("link"));
  for (const char* name : {"fifo", "link"})
    EXPECT_EQ(runInChild([&] { return readFileCapped(path(name), 64).status; }),
              FileRead::NotRegular)
        << name;
  // The device would read as an empty file, so only the status shows that it was refused.
  EXPECT_EQ(readFileCapped("/dev/null", 64).status, FileRead::NotRegular);
}

TEST_F(FileIoTest, ReplaceFileAtomicallySwapsTheWholeFile) {
  put("cfg", "old");
  // The leftover is longer than the new text: a temporary file reused without being emptied would
  // leave its tail behind "new text".
  put("cfg.tmp", "left over from a crash");
  EXPECT_TRUE(replaceFileAtomically(path("cfg"), "new text"));
  EXPECT_EQ(contents("cfg"), "new text");
  EXPECT_FALSE(fs::exists(path("cfg.tmp")));

  EXPECT_TRUE(replaceFileAtomically(path("fresh"), "made"));
  EXPECT_EQ(contents("fresh"), "made");
}

TEST_F(FileIoTest, ReplaceFileAtomicallyLeavesTheOldOneWhenItFails) {
  // A rename over a directory fails after the temporary file was written.
  fs::create_directories(path("cfg/inside"));
  EXPECT_FALSE(replaceFileAtomically(path("cfg"), "new"));
  EXPECT_TRUE(fs::is_directory(path("cfg/inside")));
  EXPECT_FALSE(fs::exists(path("cfg.tmp")));

  // The folder itself is missing, so there is no place even for the temporary file.
  EXPECT_FALSE(replaceFileAtomically(path("nodir/cfg"), "new"));
}

TEST_F(FileIoTest, AFileWrittenPieceByPieceAppearsOnlyWhenCommitted) {
  put("out", "old");
  {
    AtomicFileWriter w(path("out"));
    EXPECT_TRUE(w.write("one,"));
    EXPECT_TRUE(w.write("two"));
    // The pieces so far are in "out.tmp" at most; the old file stays readable until the commit.
    EXPECT_EQ(contents("out"), "old");
    EXPECT_TRUE(w.commit());
  }
  EXPECT_EQ(contents("out"), "one,two");
  {
    AtomicFileWriter w(path("out"));
    EXPECT_TRUE(w.write("half"));
  }  // dropped without a commit: an export that found nothing, or failed
  EXPECT_EQ(contents("out"), "one,two");
  EXPECT_FALSE(fs::exists(path("out.tmp")));

  failFileCall(FileCall::Write, 2);
  AtomicFileWriter w(path("out"));
  EXPECT_TRUE(w.write("a"));
  EXPECT_FALSE(w.write("b"));
  // The injected failure was used up by "b", so the disk would take this write; the refusal comes
  // from what the writer remembers.
  EXPECT_FALSE(w.write("c")) << "failed stays failed";
  EXPECT_FALSE(w.commit());
  EXPECT_EQ(contents("out"), "one,two");
  // `w` is still alive here, so the temporary file was removed without waiting for its destructor.
  EXPECT_FALSE(fs::exists(path("out.tmp")));
}

}  // namespace
}  // namespace tarvo
