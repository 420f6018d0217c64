/*
 * Passes calls on to the hooks that are set; each is tested first because calling an empty
 * std::function throws.
 */
#include "state/wiring.h"

namespace tarvo {

void Wiring::placeInHolder(HolderContent content) const {
  if (placeInHolder_) placeInHolder_(content);
}

void Wiring::mountHolder() const {
  if (mountHolder_) mountHolder_();
}

void Wiring::placeAtPosition(int k) const {
  if (placeAtPosition_) placeAtPosition_(k);
}

void Wiring::drawStatusPanel() const {
  if (drawStatusPanel_) drawStatusPanel_();
}

}  // namespace tarvo
