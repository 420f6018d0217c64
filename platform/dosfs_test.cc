/*
 * Runs DosFs against a real directory tree, since name lookup depends on what exists on the host,
 * and checks the wildcard matcher from a table. The fixture builds the tree before each of its
 * tests. Most of them take a DosFs whose C: is the tree's root, so an expected host path is that
 * root plus a short tail; two build their own, for an unmapped C: and for a current directory on
 * A:.
 */
#include "platform/dosfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/permission_checks.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

std::string dosForm(std::string host) {
  std::replace(host.begin(), host.end(), '/', '\\');
  return host;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A small tree: home/lab/data with data files, two directories that differ only in case,
// and a diskette stand-in.
class DosFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory whose name matches "*.TK4": it would turn up in the listing test if listFiles
    // went by name alone.
    fs::create_directories(root_ + "/home/lab/data/sub.TK4");
    // Needs a host file system that tells case apart; otherwise "Mix" and "mIx" are one directory
    // and the rows about them cannot hold.
    fs::create_directories(root_ + "/home/lab/Mix");
    fs::create_directories(root_ + "/home/lab/mIx");
    fs::create_directories(root_ + "/floppy/sub");
    for (const char* name : {"a.TK4", "B.tk4", "c.TK4.bak", "notes.txt", "README"}) {
      std::ofstream(root_ + "/home/lab/data/" + name) << "x";
    }
  }
  // C: on the temporary tree, current directory home/lab.
  DosFs labFs() const {
    DosFs dos(root_ + "/home/lab");
    dos.mapDrive('C', root_);
    return dos;
  }

  TempDir tmp_{"dosfs"};
  std::string root_ = tmp_.path().string();
};

TEST_F(DosFsTest, DriveCIsTheHostRootAndUpperCaseFindsLowerCaseNames) {
  DosFs dos(root_ + "/home/lab/data");
  EXPECT_EQ(dos.currentDirectory(), "C:" + dosForm(root_) + "\\home\\lab\\data");
  // The temporary directory's own path is upper-cased too, so the case-insensitive search has to
  // work from the host's "/" down.
  EXPECT_EQ(dos.toHost(upper("C:" + dosForm(root_) + "\\HOME\\LAB\\DATA\\")),
            root_ + "/home/lab/data");
  EXPECT_EQ(dos.toHost(dos.currentDirectory() + "\\"), root_ + "/home/lab/data");
}

TEST_F(DosFsTest, ResolvesPathsComponentByComponent) {
  DosFs dos = labFs();
  EXPECT_EQ(dos.currentDirectory(), "C:\\home\\lab");
  struct Row {
    const char* dos;
    const char* host;  // below the tree's root
  };
  // A drive letter starts at that drive's root, so "C:" alone is the tree's root, not home/lab.
  // "..\..\..\..\ETC" starts from home, lab: two ".." empty that, the other two do nothing, and
  // ETC is kept as written.
  const Row rows[] = {
      {"C:\\HOME\\LAB\\DATA\\", "/home/lab/data"},
      {"C:/home/lab/data/", "/home/lab/data"},
      {"C:", ""},
      {"", "/home/lab"},
      {"DATA\\A.TK4", "/home/lab/data/a.TK4"},
      {"\\HOME", "/home"},
      {".\\DATA\\..\\DATA\\.", "/home/lab/data"},
      {"DATA\\NEW.TK4", "/home/lab/data/NEW.TK4"},  // missing: kept as written
      {"NEWDIR\\SUB\\F.TXT", "/home/lab/NEWDIR/SUB/F.TXT"},
      {"MIX", "/home/lab/Mix"},  // first of "Mix", "mIx" in sorted order
      {"mIx", "/home/lab/mIx"},  // an exact match wins
      {"..\\..\\..\\..\\ETC", "/ETC"},
      {"C:\\..\\..\\x", "/x"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(dos.toHost(r.dos), root_ + r.host) << r.dos;
  }
}

TEST_F(DosFsTest, OtherDrivesExistOnlyWhenMapped) {
  DosFs dos = labFs();
  // The letter is stored as 'A' and the trailing slash dropped; with the slash kept, X.TK4 would
  // come out as "/floppy//X.TK4".
  dos.mapDrive('a', root_ + "/floppy/");
  EXPECT_TRUE(dos.driveMapped('A'));
  EXPECT_TRUE(dos.driveMapped('c'));
  EXPECT_FALSE(dos.driveMapped('B'));
  EXPECT_EQ(dos.toHost("a:\\X.TK4"), root_ + "/floppy/X.TK4");
  EXPECT_EQ(dos.toHost("A:..\\..\\SUB"), root_ + "/floppy/sub");
  EXPECT_EQ(dos.toHost("B:\\X.TK4"), std::nullopt);
  EXPECT_EQ(dos.listFiles("B:\\", "*.*"), std::nullopt);
  EXPECT_FALSE(dos.makeDirectory("B:\\NEW"));
}

TEST_F(DosFsTest, CurrentDirectoryOnAnotherDriveShowsThatDrive) {
  DosFs dos(root_ + "/floppy/sub");
  // The unmapped C: is "/" and holds this directory too; A: wins because its root is longer. Extra
  // ".." then stop at floppy.
  dos.mapDrive('A', root_ + "/floppy");
  EXPECT_EQ(dos.currentDirectory(), "A:\\sub");
  EXPECT_EQ(dos.toHost("..\\..\\X"), root_ + "/floppy/X");
  EXPECT_EQ(dos.toHost("\\X"), root_ + "/floppy/X");
}

TEST_F(DosFsTest, ListsMatchingRegularFilesSorted) {
  DosFs dos = labFs();
  using Names = std::vector<std::string>;
  EXPECT_EQ(dos.listFiles("C:\\HOME\\LAB\\DATA\\", "*.TK4"), (Names{"B.tk4", "a.TK4"}));
  EXPECT_EQ(dos.listFiles("DATA", "*.*"),
            (Names{"B.tk4", "README", "a.TK4", "c.TK4.bak", "notes.txt"}));
  EXPECT_EQ(dos.listFiles("DATA\\", "*.GED"), Names{});
  EXPECT_EQ(dos.listFiles("C:\\HOME\\NOWHERE\\", "*.*"), std::nullopt);
}

TEST_F(DosFsTest, UnreadableDirectoryCannotBeListed) {
  fs::permissions(root_ + "/home/lab/data", fs::perms::none);
  const ScopedPermissionChecks checks;  // root too, as CI runs
  ASSERT_TRUE(checks.enforced());
  std::error_code ec;
  // Asks the host directly first, so a setup where mode 000 does not stop the listing is reported
  // as such and not as an error in listFiles.
  fs::directory_iterator probe(root_ + "/home/lab/data", ec);
  ASSERT_TRUE(ec) << "the directory can still be listed";
  EXPECT_EQ(labFs().listFiles("DATA\\", "*.*"), std::nullopt);
}

TEST(MatchesPattern, DosWildcards) {
  struct Row {
    const char* name;
    const char* pattern;
    bool match;
  };
  // In "abcbc" against "a*bc" the star first takes nothing and "bc" matches too early, with "bc"
  // left over; the matcher goes back and lets the star take "bc" instead.
  const Row rows[] = {
      {"DATA.TK4", "*.tk4", true},
      {"data.tk4", "*.TK4", true},
      {"x.TK4.bak", "*.TK4", false},
      {"x.TK40", "*.TK4", false},
      {"README", "*.*", true},
      {"README", "README.*", true},
      {"A1.GED", "A?.GED", true},
      {"A12.GED", "A?.GED", false},
      {"abcd", "a*c", false},
      {"abcbc", "a*bc", true},
      {"", "*", true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(matchesPattern(r.name, r.pattern), r.match) << r.name << " ~ " << r.pattern;
  }
}

TEST_F(DosFsTest, MakesDirectoriesWithTheCaseAsWritten) {
  DosFs dos = labFs();
  EXPECT_TRUE(dos.makeDirectory("C:\\HOME\\LAB\\NEWDIR"));
  EXPECT_TRUE(fs::is_directory(root_ + "/home/lab/NEWDIR"));
  EXPECT_FALSE(dos.makeDirectory("C:\\HOME\\LAB\\NEWDIR"));  // already there
  EXPECT_FALSE(dos.makeDirectory("C:\\NOPE\\X"));            // no parent
}

}  // namespace
}  // namespace tarvo
