#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/permission_checks.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

TEST(FolderLock, SecondHolderIsRefusedWithTheFirstsPidUntilReleased) {
  char tmpl[] = "/tmp/folder-lock-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/TARVO.LCK";

  FolderLock first;
  ASSERT_EQ(first.acquire(path), FolderLock::Status::Held);
  EXPECT_TRUE(first.held());

  // A second open of the file conflicts even within one process, as another program would.
  FolderLock second;
  std::string message;
  // acquire never stores -1, so the check below also shows that the PID was written.
  int owner = -1;
  EXPECT_EQ(second.acquire(path, &message, &owner), FolderLock::Status::InUse);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(owner, static_cast<int>(getpid()));
  EXPECT_NE(message.find(path), std::string::npos);
  EXPECT_NE(message.find(std::to_string(getpid())), std::string::npos);

  first.release();
  // The release leaves the lock file in place, so this opens the existing file.
  EXPECT_EQ(second.acquire(path), FolderLock::Status::Held);

  std::string failed;
  FolderLock third;
  // O_CREAT makes a missing file but not missing folders, so the open itself fails.
  EXPECT_EQ(third.acquire(std::string(tmpl) + "/no/such/dir/TARVO.LCK", &failed),
            FolderLock::Status::Failed);
  EXPECT_NE(failed.find("no/such/dir"), std::string::npos);
  std::filesystem::remove_all(tmpl);
}

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Whatever stands where the lock file should be, the lock is refused, never taken on
// something else, and the message says what is in the way. Nothing it points to is written.
TEST(FolderLock, AnythingButARegularFileIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& dir)> make;
    const char* said;
  };
  const Case cases[] = {
      {"a link to another file",
       [](const std::filesystem::path& d) {
         writeText(d / "precious.txt", "keep me\n");
         std::filesystem::create_symlink(d / "precious.txt", d / "TARVO.LCK");
       },
       "is a symbolic link"},
      {"a link to nothing",
       [](const std::filesystem::path& d) {
         std::filesystem::create_symlink(d / "made-by-the-lock", d / "TARVO.LCK");
       },
       "is a symbolic link"},
      {"a directory",
       [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "TARVO.LCK"); },
       "is a directory"},
      {"a FIFO", [](const std::filesystem::path& d) { mkfifo((d / "TARVO.LCK").c_str(), 0644); },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp("folder-lock");
    c.make(tmp.path());
    const std::string path = (tmp.path() / "TARVO.LCK").string();
    FolderLock lock;
    std::string message;
    EXPECT_EQ(lock.acquire(path, &message), FolderLock::Status::Failed);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(message.rfind(path, 0), 0u) << message;
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    // Refused again: a failed attempt leaves nothing that a second one would take.
    FolderLock again;
    EXPECT_EQ(again.acquire(path), FolderLock::Status::Failed);
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "made-by-the-lock"));
    if (std::filesystem::exists(tmp.path() / "precious.txt")) {
      EXPECT_EQ(contents(tmp.path() / "precious.txt"), "keep me\n");
    }
  }
}

// A folder that cannot be written cannot hold the lock: refused, and said so. A lock file
// that cannot be written while another program holds it is that program's: told as such.
TEST(FolderLock, FolderOrFileThatCannotBeWritten) {
  TempDir tmp("folder-lock");
  ScopedPermissionChecks checks;
  if (!checks.enforced()) GTEST_SKIP() << "permission bits cannot be made to bind here";
  const std::string path = (tmp.path() / "TARVO.LCK").string();

  chmod(tmp.path().c_str(), 0555);
  FolderLock lock;
  std::string message;
  EXPECT_EQ(lock.acquire(path, &message), FolderLock::Status::Failed);
  EXPECT_NE(message.find("cannot be opened for writing"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(path));
  chmod(tmp.path().c_str(), 0755);

  FolderLock first;
  ASSERT_EQ(first.acquire(path), FolderLock::Status::Held);
  chmod(path.c_str(), 0444);
  FolderLock second;
  int owner = 0;
  EXPECT_EQ(second.acquire(path, &message, &owner), FolderLock::Status::InUse) << message;
  EXPECT_EQ(owner, static_cast<int>(getpid()));
  first.release();
  // Free but not writable: no PID of ours could be left for the next one refused.
  EXPECT_EQ(second.acquire(path, &message), FolderLock::Status::Failed);
  EXPECT_FALSE(second.held());
  EXPECT_NE(message.find("cannot be opened for writing"), std::string::npos) << message;
}

}  // namespace
}  // namespace tarvo
