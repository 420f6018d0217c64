#include "state/run_state.h"

namespace tarvo {

void requestRestart(RunState& st) {
  st.restartRequest = MenuRequest::Restart;
}

bool restartRequested(const RunState& st) {
  return st.restartRequest == MenuRequest::Restart;
}

void clearMenuRequest(RunState& st) {
  st.restartRequest = MenuRequest::None;
}

void markResultComplete(RunState& st) {
  if (!restartRequested(st)) st.restartRequest = MenuRequest::ResultComplete;
}

void withdrawResultComplete(RunState& st) {
  if (st.restartRequest == MenuRequest::ResultComplete) st.restartRequest = MenuRequest::None;
}

}  // namespace tarvo
