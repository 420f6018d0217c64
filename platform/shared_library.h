// A shared library opened at run time, for what only some commands need: the program starts
// without it and its chain of dependencies, and a missing one is told, not fatal.
#pragma once

#include <string>

namespace tarvo {

class SharedLibrary {
 public:
  // Opens the library by its file name, searched as the dynamic loader searches; check ok().
  explicit SharedLibrary(const std::string& fileName);
  // Closes it: no address looked up in it may be used after.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }
  // The loader's reason for the last failure (opening, or a symbol not found).
  const std::string& error() const { return error_; }
  // The named symbol's address; nullptr, with error(), when it is not there.
  void* symbol(const char* name);

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace tarvo
