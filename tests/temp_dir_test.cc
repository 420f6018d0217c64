/*
 * Checks where a TempDir is made, that a failed creation throws, and that destruction clears even
 * locked directories. The placement and failure tests swap TMPDIR through a scoped guard, so the
 * process-wide variable is restored before the next test runs. The removal test relies on scope
 * exit, then looks at the disk.
 */
#include "tests/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/permission_checks.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Sets TMPDIR for one scope and puts back what was there.
class TmpdirSetting {
 public:
  explicit TmpdirSetting(const char* value) {
    // Copied into a string, since the setenv or unsetenv below may invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    if (value != nullptr) {
      setenv("TMPDIR", value, 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ~TmpdirSetting() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  // Empty when TMPDIR was unset, which differs from set to "".
  std::optional<std::string> old_;
};

TEST(TempDir, IsMadeUnderTmpdirOrElseTmp) {
  TempDir outer{"outer"};
  const std::string base = outer.path().string();
  const std::string withSlash = base + "/";
  struct Row {
    const char* tmpdir;
    std::string parent;
  };
  for (const Row& row :
       {Row{base.c_str(), base}, Row{withSlash.c_str(), base},
        Row{nullptr, fs::canonical("/tmp").string()}, Row{"", fs::canonical("/tmp").string()}}) {
    SCOPED_TRACE(row.tmpdir == nullptr ? "(unset)" : row.tmpdir);
    TmpdirSetting setting(row.tmpdir);
    TempDir a{"probe"}, b{"probe"};
    EXPECT_EQ(a.path().parent_path(), row.parent);
    // Searching back from position 0 can match only there, so this is a prefix test.
    EXPECT_EQ(a.path().filename().string().rfind("probe-", 0), 0u) << a.path();
    EXPECT_TRUE(fs::is_directory(a.path()));
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(a.file("RUN1.TK4"), a.path().string() + "/RUN1.TK4");
  }
}

TEST(TempDir, TmpdirThatCannotHoldADirectoryIsAnError) {
  TempDir outer{"outer"};
  // mkdtemp does not create missing parents, so it fails here.
  TmpdirSetting setting(outer.file("missing").c_str());
  EXPECT_THROW(TempDir{}, std::system_error);
}

TEST(TempDir, GoesWithEverythingInItEvenWhatATestLockedUp) {
  TempDir outside{"outside"};
  std::ofstream(outside.file("keep")) << "x";
  fs::path kept;
  {
    // Declared before tmp, so it is still in force while tmp's destructor runs.
    ScopedPermissionChecks checks;  // even as root, the bits set below would bind
    ASSERT_TRUE(checks.enforced());
    TempDir tmp{"removal"};
    kept = tmp.path();
    fs::create_directories(tmp.file("a/b/c"));
    std::ofstream(tmp.file("a/b/c/RUN1.TK4")) << "x";
    std::ofstream(tmp.file("top")) << "x";
    fs::create_directory_symlink(outside.path(), tmp.file("link"));
    // Inner directory first: without search permission on "a", "a/b" could no longer be reached.
    fs::permissions(tmp.file("a/b"), fs::perms::none);
    fs::permissions(tmp.file("a"), fs::perms::owner_read);
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(outside.file("keep")));  // a link is removed, not followed
}

}  // namespace
}  // namespace tarvo
