#include "platform/shared_library.h"

#include <dlfcn.h>

namespace tarvo {

namespace {

std::string loaderError() {
  const char* e = ::dlerror();
  return e ? e : "unknown error";
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& fileName) {
  // Symbols bound when looked up, kept to the library: it cannot shadow the program's own.
  handle_ = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) error_ = loaderError();
}

SharedLibrary::~SharedLibrary() {
  if (handle_) ::dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (!address) error_ = loaderError();
  return address;
}

}  // namespace tarvo
