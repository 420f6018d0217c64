// Makes the permission bits bind a privileged process too, so that tests of a refused
// directory or file run the same way as root as they do for any other user.
#pragma once

#include <cstdint>

namespace tarvo {

// While alive, file access on the calling thread obeys the permission bits even as root:
// the capabilities that override them leave the thread's effective set, and come back
// when the object goes. A thread that never held them is left as it is.
class ScopedPermissionChecks {
 public:
  ScopedPermissionChecks();
  ~ScopedPermissionChecks();
  ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
  ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

  // False when the overriding capabilities are still in effect (the drop was refused).
  bool enforced() const { return enforced_; }

 private:
  std::uint32_t savedEffective_[2] = {0, 0};
  bool changed_ = false;
  bool enforced_ = false;
};

}  // namespace tarvo
