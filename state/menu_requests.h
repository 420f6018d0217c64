// What the menu cycle is told by the routines it runs.
#pragma once

namespace tarvo {

// A restart ends the cycle at its next pass; a complete result only marks that the specimen
// on screen has all its positions.
enum class MenuRequest { None, Restart, ResultComplete };

class MenuRequests {
 public:
  MenuRequest request() const { return request_; }
  bool restartRequested() const { return request_ == MenuRequest::Restart; }
  // The menu cycle ends at its next pass and is prepared anew.
  void requestRestart() { request_ = MenuRequest::Restart; }
  // A new menu cycle starts with nothing requested.
  void clear() { request_ = MenuRequest::None; }
  // The result on screen holds every position; a restart already requested stays requested.
  void markResultComplete() {
    if (!restartRequested()) request_ = MenuRequest::ResultComplete;
  }
  // The result is no longer complete (a new specimen, a position withdrawn); a restart stays.
  void withdrawResultComplete() {
    if (request_ == MenuRequest::ResultComplete) request_ = MenuRequest::None;
  }

  // An automatic routine stopped with Escape; F1 starts it again once the menu is back.
  bool startPending() const { return startPending_; }
  void markStartPending() { startPending_ = true; }
  void clearStartPending() { startPending_ = false; }

 private:
  MenuRequest request_ = MenuRequest::None;
  bool startPending_ = false;
};

}  // namespace tarvo
