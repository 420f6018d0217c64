#include "platform/permission_checks.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo {
namespace {

// Reading or writing regardless of the bits, and searching or listing regardless of them.
constexpr std::uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);  // both in the first word

bool getCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ScopedPermissionChecks::ScopedPermissionChecks() {
  __user_cap_data_struct data[2] = {};
  if (!getCapabilities(data)) return;
  if ((data[0].effective & kOverrides) == 0) {
    enforced_ = true;
    return;
  }
  savedEffective_[0] = data[0].effective;
  savedEffective_[1] = data[1].effective;
  data[0].effective &= ~kOverrides;
  // Only the effective set shrinks; the permitted set keeps them for the restore.
  if (!setCapabilities(data)) return;
  changed_ = enforced_ = true;
}

ScopedPermissionChecks::~ScopedPermissionChecks() {
  if (!changed_) return;
  __user_cap_data_struct data[2] = {};
  if (!getCapabilities(data)) return;
  data[0].effective = savedEffective_[0];
  data[1].effective = savedEffective_[1];
  setCapabilities(data);
}

}  // namespace tarvo
