/*
 * Sets a key's label on the Console first, then arms or disarms that key's trap.
 */
#include "console/key_labels.h"

namespace tarvo {

void offerKey(Console& c, int key, const std::string& label) {
  c.setKeyLabel(key, label);
  c.armKey(key);
}

void withdrawKey(Console& c, int key, int blanks) {
  c.setKeyLabel(key, std::string(static_cast<std::size_t>(blanks), ' '));
  c.disarmKey(key);
}

}  // namespace tarvo
