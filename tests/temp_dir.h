// A fresh directory for one test, under $TMPDIR (or /tmp when that is unset), removed with
// everything in it when the object goes: at the end of the test, and also when it fails.
// Header-only on the standard library, so the lowest layers' tests can use it without
// linking the program.
//
//   TempDir tmp{"dosfs"};
//   std::ofstream(tmp.file("RUN1.TK4")) << bytes;
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvo {

class TempDir {
 public:
  // `prefix` starts the directory's name, so a leftover shows which test made it.
  explicit TempDir(std::string_view prefix = "tarvo") {
    const char* env = std::getenv("TMPDIR");
    std::filesystem::path base = env != nullptr && *env != '\0' ? env : "/tmp";
    std::string name = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
    // Absolute and without "//" or symbolic links, as paths compared in tests expect.
    path_ = std::filesystem::canonical(name);
  }
  ~TempDir() {
    std::error_code ec;
    // A directory a test made unreadable or unwritable would stop the removal.
    namespace fs = std::filesystem;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory (which may name a subdirectory, "a/b").
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tarvo
