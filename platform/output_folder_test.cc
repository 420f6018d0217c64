#include "platform/output_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_io.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// catches a missing file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are in the file when
  // put returns.
  std::ofstream(p, std::ios::binary) << bytes;
}

// The folder's entries, by name.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting makes the lists comparable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(OutputFolder, ReplacesWholeAndLeavesFoldersOfSimilarNamesAlone) {
  TempDir dir;
  fs::path root = dir.path();
  // Folders a user keeps beside the output under names a careless writer would use.
  put(root / "out.tmp" / "mine.txt", "keep 1");
  put(root / "out.old" / "mine.txt", "keep 2");
  put(root / "out" / "stale.txt", "old");
  std::string why;
  ASSERT_TRUE(
      writeFolderAtomically((root / "out").string(), {{"a.txt", "A"}, {"b.txt", "B"}}, &why))
      << why;
  // The absence of stale.txt shows that the folder was replaced, not merged into.
  EXPECT_EQ(entries(root / "out"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(slurp(root / "out.tmp" / "mine.txt"), "keep 1");
  EXPECT_EQ(slurp(root / "out.old" / "mine.txt"), "keep 2");
  EXPECT_EQ(entries(root), (std::vector<std::string>{"out", "out.old", "out.tmp"}));

  // A write failing midway: the old folder as it was, nothing new beside it.
  failFileCall(FileCall::Write, 2);
  EXPECT_FALSE(
      writeFolderAtomically((root / "out").string(), {{"c.txt", "C"}, {"d.txt", "D"}}, &why));
  clearFileCallFailure();
  // This text is set only while the temporary folder is being filled, before the target is moved
  // aside.
  EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
  EXPECT_EQ(entries(root / "out"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(entries(root), (std::vector<std::string>{"out", "out.old", "out.tmp"}));
}

// Piece by piece: nothing in the target's place until commit(); abandoned or failing, the
// old folder stays and no temporary one is left.
TEST(OutputFolder, WriterPutsItsFolderInPlaceOnlyAtCommit) {
  TempDir dir;
  fs::path root = dir.path();
  put(root / "out" / "stale.txt", "old");
  {
    FolderWriter w((root / "out").string());
    EXPECT_TRUE(w.write("a.txt", "A1") && w.write("b.txt", "B") && w.write("a.txt", "A2"));
    EXPECT_EQ(entries(root / "out"), (std::vector<std::string>{"stale.txt"}));
  }  // abandoned
  EXPECT_EQ(entries(root), (std::vector<std::string>{"out"}));
  EXPECT_EQ(entries(root / "out"), (std::vector<std::string>{"stale.txt"}));

  {
    FolderWriter w((root / "out").string());
    ASSERT_TRUE(w.write("a.txt", "A"));
    failFileCall(FileCall::Write, 1);
    EXPECT_FALSE(w.commit());
    clearFileCallFailure();
    EXPECT_NE(w.error().find("cannot write"), std::string::npos) << w.error();
  }
  EXPECT_EQ(entries(root), (std::vector<std::string>{"out"}));
  EXPECT_EQ(entries(root / "out"), (std::vector<std::string>{"stale.txt"}));

  FolderWriter w((root / "out").string());
  std::string big(100000, 'x');  // more than is held before a write
  ASSERT_TRUE(w.write("a.txt", big) && w.write("a.txt", "y") && w.write("b.txt", "B"));
  ASSERT_TRUE(w.commit()) << w.error();
  EXPECT_EQ(entries(root), (std::vector<std::string>{"out"}));
  EXPECT_EQ(entries(root / "out"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(slurp(root / "out" / "a.txt"), big + "y");
}

}  // namespace
}  // namespace tarvo
