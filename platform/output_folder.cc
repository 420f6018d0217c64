#include "platform/output_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"

namespace tarvo {

namespace fs = std::filesystem;

FolderState folderState(const std::string& hostPath) {
  std::error_code ec;
  fs::file_status st = fs::status(hostPath, ec);
  if (ec && st.type() != fs::file_type::not_found) return FolderState::Unreadable;
  if (st.type() == fs::file_type::not_found) return FolderState::Missing;
  if (st.type() != fs::file_type::directory) return FolderState::NotAFolder;
  fs::directory_iterator it(hostPath, ec);
  if (ec) return FolderState::Unreadable;
  return it == fs::directory_iterator() ? FolderState::Empty : FolderState::NotEmpty;
}

namespace {

bool writeOne(const std::string& path, const std::string& bytes) {
  int fd = openFile(path, OpenMode::WriteTruncateCreate, true);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes) && syncFile(fd);
  return closeFile(fd) && ok;
}

}  // namespace

bool writeFolderAtomically(const std::string& hostPath,
                           const std::vector<std::pair<std::string, std::string>>& files,
                           std::string* error) {
  fs::path target = fs::path(hostPath).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  fs::path temp = target;
  temp += ".tmp";
  fs::path old = target;
  old += ".old";
  std::error_code ec;
  fs::remove_all(temp, ec);
  if (!fs::create_directory(temp, ec)) {
    *error = "cannot create " + temp.string() + ": " + (ec ? ec.message() : "it exists");
    return false;
  }
  for (const auto& [name, bytes] : files) {
    if (!writeOne((temp / name).string(), bytes)) {
      *error = "cannot write " + (temp / name).string();
      fs::remove_all(temp, ec);
      return false;
    }
  }
  bool replacing = fs::exists(target, ec);
  if (replacing) {
    fs::remove_all(old, ec);
    fs::rename(target, old, ec);
    if (ec) {
      *error = "cannot move the old " + target.string() + " aside: " + ec.message();
      fs::remove_all(temp, ec);
      return false;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    *error = "cannot rename " + temp.string() + " to " + target.string() + ": " + ec.message();
    std::error_code ignored;
    if (replacing) fs::rename(old, target, ignored);
    fs::remove_all(temp, ignored);
    return false;
  }
  if (replacing) fs::remove_all(old, ec);
  return true;
}

}  // namespace tarvo
