#include "platform/dosfs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace tarvo {

namespace {

// ASCII letters only, as DOS did: other bytes are PC characters whatever the locale.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isDriveLetter(char c) {
  char u = upper(c);
  return u >= 'A' && u <= 'Z';
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Splits a path on either separator, dropping empty parts and ".".
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && isSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !isSeparator(path[i])) ++i;
    std::string_view part = path.substr(start, i - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
  }
  return parts;
}

// "/a/b/" -> "/a/b"; "/" stays.
std::string withoutTrailingSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// True when `path` is `root` or lies below it; `rest` gets the part below.
bool under(const std::string& path, const std::string& root, std::string* rest) {
  if (root == "/") {
    *rest = path.substr(1);
    return true;
  }
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) {
    rest->clear();
    return true;
  }
  if (path[root.size()] != '/') return false;
  *rest = path.substr(root.size() + 1);
  return true;
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that `name` denotes: itself when it exists, else the first
// case-insensitive match in sorted order, else `name` as written (a file to be created).
std::string resolveName(const std::string& dir, const std::string& name) {
  if (pathExists(join(dir, name))) return name;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return name;
  std::vector<std::string> matches;
  while (dirent* e = readdir(d)) {
    if (sameIgnoringCase(e->d_name, name)) matches.emplace_back(e->d_name);
  }
  closedir(d);
  if (matches.empty()) return name;
  return *std::min_element(matches.begin(), matches.end());
}

bool globMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0;
  size_t p = 0;
  size_t starP = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

DosFs::DosFs(std::string hostCwd) : hostCwd_(withoutTrailingSlash(std::move(hostCwd))) {}

void DosFs::mapDrive(char letter, std::string hostDir) {
  if (!isDriveLetter(letter) || hostDir.empty()) return;
  if (hostDir.front() != '/') hostDir = join(hostCwd_, hostDir);
  drives_[upper(letter)] = withoutTrailingSlash(std::move(hostDir));
}

bool DosFs::driveMapped(char letter) const {
  char l = upper(letter);
  return l == 'C' || drives_.count(l) != 0;
}

std::optional<std::string> DosFs::driveRoot(char letter) const {
  char l = upper(letter);
  auto it = drives_.find(l);
  if (it != drives_.end()) return it->second;
  if (l == 'C') return std::string("/");
  return std::nullopt;
}

std::optional<char> DosFs::currentDrive(std::string* rest) const {
  // The drive whose root holds the current directory most closely.
  std::optional<char> best;
  size_t bestLength = 0;
  for (char l = 'A'; l <= 'Z'; ++l) {
    std::optional<std::string> root = driveRoot(l);
    std::string below;
    if (!root || !under(hostCwd_, *root, &below)) continue;
    if (!best || root->size() > bestLength || (root->size() == bestLength && l == 'C')) {
      best = l;
      bestLength = root->size();
      *rest = below;
    }
  }
  return best;
}

std::string DosFs::currentDirectory() const {
  std::string rest;
  std::optional<char> drive = currentDrive(&rest);
  // No drive holds the current directory (C: mapped elsewhere): "." still names it.
  if (!drive) return ".";
  std::string dos = std::string(1, *drive) + ":\\" + rest;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

std::optional<std::string> DosFs::toHost(std::string_view dosPath) const {
  if (dosPath.find('\0') != std::string_view::npos) return std::nullopt;
  std::string root;
  std::vector<std::string> parts;
  if (dosPath.size() >= 2 && dosPath[1] == ':' && isDriveLetter(dosPath[0])) {
    std::optional<std::string> r = driveRoot(dosPath[0]);
    if (!r) return std::nullopt;
    root = *r;
    dosPath.remove_prefix(2);
  } else {
    // Relative to the current directory, or absolute on its drive. When no drive holds
    // the current directory, the host's own root stands in.
    std::string rest;
    std::optional<char> drive = currentDrive(&rest);
    root = drive ? *driveRoot(*drive) : "/";
    if (!drive) rest = hostCwd_.substr(1);
    if (dosPath.empty() || !isSeparator(dosPath.front())) parts = components(rest);
  }
  // ".." stops at the drive's root, as on DOS.
  for (std::string& part : components(dosPath)) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(std::move(part));
    }
  }
  std::string host = root;
  for (const std::string& part : parts) host = join(host, resolveName(host, part));
  return host;
}

std::optional<std::vector<std::string>> DosFs::listFiles(std::string_view dosDir,
                                                         std::string_view pattern) const {
  std::optional<std::string> dir = toHost(dosDir);
  if (!dir) return std::nullopt;
  DIR* d = opendir(dir->c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st {};
    if (name == "." || name == ".." || !matchesPattern(name, pattern)) continue;
    if (stat(join(*dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool DosFs::makeDirectory(std::string_view dosPath) const {
  std::optional<std::string> host = toHost(dosPath);
  return host && mkdir(host->c_str(), 0777) == 0;
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
  if (globMatch(name, pattern)) return true;
  // On DOS a name without an extension has an empty one, so "*.*" and "NAME.*" match it.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return globMatch(name, pattern.substr(0, pattern.size() - 2));
  }
  return false;
}

}  // namespace tarvo
