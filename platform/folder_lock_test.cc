/*
 * Runs the lock on a file in a fresh temporary folder: a refusal while another object holds it,
 * success after the release, and a failed open.
 */
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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

}  // namespace
}  // namespace tarvo
