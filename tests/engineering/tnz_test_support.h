#pragma once
// The TNZ worker's tests: the simulated controller on a pseudo-terminal
// (through the meter window fixture) and a recorder of the worker's
// reports, which the tests wait on.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engineering/tnz_worker.h"
#include "sim/tnz_sim.h"
#include "support/meter_window_test.h"

namespace testsupport {

// One report: its name ("step", "result", "holding", "input", "written",
// "found", "search-finished", "update-finished", ...), its text or number,
// and the data of a result.
struct TnzReport {
  std::string what;
  std::string text;
  int number = 0;
  uint16_t start = 0, count = 0;
  uint8_t line = 0;
  bool has_data = false;
  std::vector<uint16_t> data;
  std::chrono::steady_clock::time_point when = std::chrono::steady_clock::now();
};

class TnzRecorder final : public engineering::TnzEvents {
 public:
  // Reports run on the worker's thread here, under the recorder's lock.
  engineering::ThreadTnz::Poster Poster() {
    return [this](std::function<void()> call) {
      std::lock_guard<std::mutex> lock(mutex_);
      call();
      cv_.notify_all();
    };
  }
  // Waits (up to `seconds`) for a report that `match` accepts, counting
  // from report `from`; its index, or nullopt.
  std::optional<size_t> WaitFor(const std::function<bool(const TnzReport&)>& match, double seconds = 30,
                                size_t from = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<size_t> found;
    cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      for (size_t i = from; i < reports_.size(); ++i)
        if (match(reports_[i])) {
          found = i;
          return true;
        }
      return false;
    });
    return found;
  }
  std::optional<size_t> WaitFor(const std::string& what, const std::string& text = "", double seconds = 30) {
    return WaitFor([&](const TnzReport& r) { return r.what == what && (text.empty() || r.text == text); }, seconds);
  }
  std::vector<TnzReport> Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  bool Has(const std::string& what, const std::string& text = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const TnzReport& r : reports_)
      if (r.what == what && (text.empty() || r.text == text)) return true;
    return false;
  }

  void ShowPortState(const std::string& t) override { Add("port", t); }
  void ShowStep(const std::string& t) override { Add("step", t); }
  void ShowPanel2(const std::string& t) override { Add("panel2", t); }
  void ShowNote(const std::string& t) override { Add("note", t); }
  void ShowResult(const std::string& t) override { Add("result", t); }
  void ShowFailure() override { Add("failure", ""); }
  void ShowCaption(const std::string& t) override { Add("caption", t); }
  void ShowProgress(int n) override { Add("progress", "", n); }
  void ShowProgressRange(int n) override { Add("range", "", n); }
  void OnHoldingRead(uint16_t start, uint16_t count, const std::vector<uint16_t>& data) override {
    AddData("holding", start, count, &data, 0);
  }
  void OnInputRead(uint16_t start, uint16_t count, const std::vector<uint16_t>* data, uint8_t line) override {
    AddData("input", start, count, data, line);
  }
  void OnWritten(uint16_t start, uint16_t count, const std::vector<uint16_t>& data) override {
    AddData("written", start, count, &data, 0);
  }
  void OnControllerFound(uint8_t address) override { Add("found", std::to_string(address), address); }
  void OnSearchFinished() override { Add("search-finished", ""); }
  void OnUpdateFinished(bool success) override { Add("update-finished", success ? "ok" : "failed", success); }

 private:
  void Add(const std::string& what, const std::string& text, int number = 0) {
    TnzReport r;
    r.what = what;
    r.text = text;
    r.number = number;
    reports_.push_back(std::move(r));
  }
  void AddData(const std::string& what, uint16_t start, uint16_t count, const std::vector<uint16_t>* data,
               uint8_t line) {
    TnzReport r;
    r.what = what;
    r.start = start;
    r.count = count;
    r.line = line;
    r.has_data = data != nullptr;
    if (data) r.data = *data;
    reports_.push_back(std::move(r));
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<TnzReport> reports_;
};

// A valid 1-Wire code (family 0x28) with `serial` in its second byte.
inline sim::TnzController::Code TnzTestCode(uint8_t serial) {
  sim::TnzController::Code code{0x28, serial, 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0};
  uint8_t crc = 0;
  for (int i = 0; i < 7; ++i) {
    uint8_t byte = code[i];
    for (int b = 0; b < 8; ++b) {
      const bool mix = ((crc ^ byte) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (mix) crc ^= 0x8C;
      byte = static_cast<uint8_t>(byte >> 1);
    }
  }
  code[7] = crc;
  return code;
}

template <int Com>
class TnzWorkerTest : public MeterWindowTest<sim::TnzController, Com> {
 protected:
  using Base = MeterWindowTest<sim::TnzController, Com>;
  void SetUp() override {
    Base::SetUp();
    worker_ = std::make_unique<engineering::ThreadTnz>(400, static_cast<uint8_t>(Com), &recorder_,
                                                      recorder_.Poster());
    worker_->attempts = 2;
    worker_->SetAddress(1);
    worker_->SetSpeedCode(8);
  }
  void TearDown() override {
    worker_.reset();
    Base::TearDown();
  }
  // Starts the worker and waits for its first link check.
  void StartAndSettle() {
    // What the test set in the simulator before is published to the
    // responder's thread through the lock it answers under.
    { std::lock_guard<std::mutex> lock(this->mutex_); }
    worker_->Start();
    ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "holding" && r.start == 8192; }));
  }
  std::vector<sim::TnzController::Request> Requests() {
    std::lock_guard<std::mutex> lock(this->mutex_);
    return this->meter_.Requests();
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> lock(this->mutex_);
    this->meter_.ClearRequests();
  }
  TnzRecorder recorder_;
  std::unique_ptr<engineering::ThreadTnz> worker_;
};

}  // namespace testsupport
