/*
 * Carries one line exchange at a time on a worker thread while the calling thread waits, and keeps
 * a smoothed link quality from the results. Exchange fills the shared request, raises the flag and
 * waits for Execute to drop it. Actions that arrive during an exchange or a tick are queued by
 * RunOrDefer and run in order of arrival once the link is free.
 */
#include "multiline/lbns_link.h"

#include <chrono>
#include <utility>

#include "foundation/number_text.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "services/current_connection.h"

namespace multiline {

LbnsOprosThread::LbnsOprosThread() : thread_([this] { Execute(); }) {}

LbnsOprosThread::~LbnsOprosThread() {
  terminated_.store(true, std::memory_order_release);
  thread_.join();
}

void LbnsOprosThread::Execute() {
  while (!terminated_.load(std::memory_order_acquire)) {
    if (flag_.load(std::memory_order_acquire) != 0) {
      // The worker works on a copy and stores it back before the flag drops; without a connection
      // the result is false.
      Request r = request_;
      TZVDConnection* connection = CurrentConnection;
      const int32_t attempts = r.attempts ? r.attempts : link_layer::TestOprosAttempts();
      r.result = connection &&
                 connection->LineExchange(r.address, r.data, r.command, 0, &r.answer1, &r.answer2, attempts, 1);
      request_ = r;
      flag_.store(0, std::memory_order_release);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LbnsLink::LbnsLink(uint8_t address, std::function<void()> wait) : address_(address), wait_(std::move(wait)) {}

bool LbnsLink::Exchange(uint8_t data, uint8_t command) {
  in_exchange_ = true;
  LbnsOprosThread::Request& r = thread_.request();
  r.address = address_;
  r.data = data;
  r.command = command;
  // Seeded with the last answers, so they survive when there is no connection to ask.
  r.answer1 = answer1_;
  r.answer2 = answer2_;
  thread_.Start();
  while (thread_.Pending()) {
    if (wait_)
      wait_();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  answer1_ = r.answer1;
  answer2_ = r.answer2;
  // Copied out because deferred actions below reuse the same request.
  const bool ok = r.result;
  ++exchanges_;
  // A success from 0 gives 5, then 9.75; one failure from 100 gives 95. The average only creeps
  // towards 100, hence the snap at 99.
  quality_ = 0.95f * quality_ + 0.05f * (ok ? 100.0f : 0.0f);
  if (quality_ >= 99.0f) quality_ = 100.0f;
  in_exchange_ = false;
  if (!busy_) RunDeferred();
  return ok;
}

void LbnsLink::RunOrDefer(std::function<void()> action) {
  if (busy()) {
    deferred_.push_back(std::move(action));
    return;
  }
  action();
}

bool LbnsLink::BeginTick() {
  if (busy()) return false;
  busy_ = true;
  return true;
}

void LbnsLink::EndTick() {
  busy_ = false;
  RunDeferred();
}

void LbnsLink::RunDeferred() {
  while (!deferred_.empty() && !busy()) {
    std::function<void()> action = std::move(deferred_.front());
    deferred_.erase(deferred_.begin());
    // Keeps exchanges made by the action from starting this loop again inside it.
    busy_ = true;
    action();
    busy_ = false;
  }
}

std::string LbnsLink::QualityText() const {
  return foundation::CFormat("Качество: %d %%", static_cast<int>(quality_));
}

}  // namespace multiline
