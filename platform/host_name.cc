/*
 * Asks the system for the name; the byte held back keeps it terminated.
 */
#include "platform/host_name.h"

#include <unistd.h>

namespace tarvo {

std::string hostName() {
  char host[256] = {};
  return ::gethostname(host, sizeof host - 1) == 0 ? host : "";
}

}  // namespace tarvo
