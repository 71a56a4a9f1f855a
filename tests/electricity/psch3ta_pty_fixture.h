#pragma once
// A PSCh-3TA session on a raw serial connection to the simulated meter on
// a pseudo-terminal (COM74), with a view that records what the window
// would show and the progress window's calls.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "electricity/psch3ta_session.h"
#include "link/serial_log.h"
#include "sim/psch3ta_meter_sim.h"
#include "support/meter_line_test.h"
#include "support/progress_recorder.h"
#include "support/event_pump.h"

namespace testsupport {

constexpr int kPsch3taCom = 74;

struct Psch3taRecordingView : electricity::Psch3taView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void Refresh() override { ++refreshes; }
  std::vector<std::string> errors;
  std::string status[3];
  std::string caption;
  int refreshes = 0;
};

class Psch3taPty : public testsupport::MeterLineTest<sim::Psch3taMeter, kPsch3taCom, std::string> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    log_path_ = dir_.File("Psch3ta.log");
    log_ = std::make_unique<SERIAL_LOG>(log_path_);
    log_->show_characters = true;
    log_->enable(true);
    session_ = std::make_unique<electricity::Psch3taSession>(&connection_, log_.get(), &view_, kPsch3taCom);
    session_->Record.address = 12;
    session_->ExchangeTimeOut = 500;
  }
  std::vector<std::string> Requests() {
    return WithMeter([](sim::Psch3taMeter& m) { return m.requests; });
  }
  std::vector<std::string> Groups() {
    return WithMeter([](sim::Psch3taMeter& m) { return m.group_commands; });
  }
  void ClearHeard() {
    WithMeter([](sim::Psch3taMeter& m) {
      m.requests.clear();
      m.group_commands.clear();
      return 0;
    });
  }
  // Waits until the meter has heard `n` requests (its thread may lag behind
  // a loaded machine); false after 2 s.
  bool HeardAtLeast(size_t n) {
    return testsupport::WaitUntil([&] { return Requests().size() >= n; });
  }
  // How many journal lines hold `text`.
  int JournalCount(const std::string& text) {
    const std::string journal = testsupport::ReadFileBytes(log_path_);
    int count = 0;
    for (size_t at = journal.find(text); at != std::string::npos; at = journal.find(text, at + 1)) ++count;
    return count;
  }
  const std::string& Row(int row) { return session_->Values[static_cast<size_t>(row)]; }

  Psch3taRecordingView view_;
  testsupport::ProgressRecorder progress_;
  std::string log_path_;
  std::unique_ptr<SERIAL_LOG> log_;
  std::unique_ptr<electricity::Psch3taSession> session_;
};

}  // namespace testsupport
