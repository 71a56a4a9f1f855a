#pragma once
// The start of a ВТИ worker's window for the device tests: the worker's
// calls into the window run under one lock (the test reads what was kept
// under the same lock), link states are ignored, and messages are kept.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "intercom/vti_thread.h"

namespace testsupport {

class LockedVtiWindow : public intercom::VtiWindow {
 public:
  void Synchronize(const std::function<void()>& call) override {
    std::lock_guard<std::mutex> lock(mutex_);
    call();
  }
  void PostLinkState(int) override {}
  void AddMessage(const std::string& text) override { messages.push_back(text); }

  std::vector<std::string> messages;

 protected:
  std::mutex mutex_;
};

}  // namespace testsupport
