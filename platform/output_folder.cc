/*
 * Builds a folder under a temporary name beside its target and renames it into place once every
 * file in it is complete. writeFolderAtomically() takes all files at once, while FolderWriter
 * gathers them piece by piece; both end in install(), which moves an existing target aside first
 * and puts it back if the second rename fails.
 */
#include "platform/output_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"

namespace tarvo {

namespace fs = std::filesystem;

FolderState folderState(const std::string& hostPath) {
  std::error_code ec;
  fs::file_status st = fs::status(hostPath, ec);
  // A missing path may set `ec` too, so the type decides first whether it is an error or just
  // nothing there.
  if (ec && st.type() != fs::file_type::not_found) return FolderState::Unreadable;
  if (st.type() == fs::file_type::not_found) return FolderState::Missing;
  if (st.type() != fs::file_type::directory) return FolderState::NotAFolder;
  fs::directory_iterator it(hostPath, ec);
  if (ec) return FolderState::Unreadable;
  // The iterator skips "." and "..", so being at the end at once means the folder is empty.
  return it == fs::directory_iterator() ? FolderState::Empty : FolderState::NotEmpty;
}

namespace {

bool writeOne(const std::string& path, const std::string& bytes) {
  int fd = openFile(path, OpenMode::WriteTruncateCreate, true);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes) && syncFile(fd);
  // The close comes first in the condition so that it runs even after a failed write, and its own
  // late error counts too.
  return closeFile(fd) && ok;
}

}  // namespace

namespace {

// A new empty folder beside `target`, named after it with `what` and a unique tail, so a
// folder the user keeps under a similar name is never touched.
bool makeSibling(const fs::path& target, const char* what, fs::path& made, std::string* error) {
  // The suffix goes on the full path, so the new folder has the same parent as the target and a
  // rename between them stays within one directory. mkdtemp() fills in the six Xs in place.
  std::string tmpl = target.string() + "." + what + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    *error = "cannot create a folder beside " + target.string() + ": " + std::strerror(errno);
    return false;
  }
  made = tmpl;
  return true;
}

fs::path targetOf(const std::string& hostPath) {
  fs::path target = fs::path(hostPath).lexically_normal();
  // "/a/out/" has an empty last part and becomes "/a/out"; otherwise the suffix of a sibling would
  // land inside the folder.
  if (target.filename().empty()) target = target.parent_path();
  return target;
}

// Puts the complete folder `temp` in the place of `target`; on failure `temp` is removed and
// the old target left as it was.
bool install(const fs::path& temp, const fs::path& target, std::string* error) {
  std::error_code ec;
  bool replacing = fs::exists(target, ec);
  fs::path old;
  if (replacing) {
    // Renaming a folder onto an empty one replaces it.
    if (!makeSibling(target, "old", old, error)) {
      fs::remove_all(temp, ec);
      return false;
    }
    fs::rename(target, old, ec);
    if (ec) {
      *error = "cannot move the old " + target.string() + " aside: " + ec.message();
      std::error_code ignored;
      // Removes only an empty folder, so nothing that was moved there could be lost.
      fs::remove(old, ignored);
      fs::remove_all(temp, ignored);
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
  // The new folder is in place by now, so trouble with removing the old one does not make the call
  // fail.
  if (replacing) fs::remove_all(old, ec);
  return true;
}

}  // namespace

bool writeFolderAtomically(const std::string& hostPath,
                           const std::vector<std::pair<std::string, std::string>>& files,
                           std::string* error) {
  fs::path target = targetOf(hostPath);
  std::error_code ec;
  fs::path temp;
  if (!makeSibling(target, "tmp", temp, error)) return false;
  for (const auto& [name, bytes] : files) {
    if (!writeOne((temp / name).string(), bytes)) {
      *error = "cannot write " + (target / name).string();
      fs::remove_all(temp, ec);
      return false;
    }
  }
  return install(temp, target, error);
}

FolderWriter::FolderWriter(std::string hostPath) : target_(targetOf(hostPath).string()) {
  fs::path temp;
  // A constructor cannot return the failure: `ok_` keeps it, and write() and commit() then return
  // false at once.
  ok_ = makeSibling(target_, "tmp", temp, &error_);
  temp_ = temp.string();
}

FolderWriter::~FolderWriter() {
  files_.clear();  // their temporary files first
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }
}

bool FolderWriter::flush(File& f) {
  if (!f.writer->write(f.pending)) {
    error_ = "cannot write " + (fs::path(target_) / f.name).string();
    return ok_ = false;
  }
  f.pending.clear();
  return true;
}

bool FolderWriter::write(const std::string& name, std::string_view bytes) {
  if (!ok_) return false;
  File* file = nullptr;
  for (File& f : files_)
    if (f.name == name) file = &f;
  if (!file) {
    file = &files_.emplace_back();
    file->name = name;
    file->writer = std::make_unique<AtomicFileWriter>((fs::path(temp_) / name).string());
  }
  file->pending += bytes;
  // Small pieces gather until there are 65536 bytes: two of 40000 go out together as 80000. A disk
  // error can therefore show only in a later write() or in commit().
  return file->pending.size() < (64u << 10) || flush(*file);
}

bool FolderWriter::commit() {
  if (!ok_) return false;
  for (File& f : files_) {
    if (!flush(f)) return false;
    if (!f.writer->commit()) {
      error_ = "cannot write " + (fs::path(target_) / f.name).string();
      return ok_ = false;
    }
  }
  // The writers go before the folder they write in is renamed.
  files_.clear();
  ok_ = install(temp_, target_, &error_);
  temp_.clear();  // moved into place, or removed
  return ok_;
}

}  // namespace tarvo
