#pragma once
// The Mercury 200 and Mercury 203 sessions on a raw serial connection to
// the simulated meter on a pseudo-terminal (COM76), with a view that
// records what the window would show.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "electricity/merc200_session.h"
#include "link/serial_log.h"
#include "sim/mercury200_meter_sim.h"
#include "support/meter_line_test.h"
#include "support/event_pump.h"

namespace testsupport {

constexpr int kMerc200Com = 76;

struct Merc200RecordingView : electricity::Merc200View {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void Refresh() override { ++refreshes; }
  std::vector<std::string> errors;
  std::string status[3];
  std::string caption;
  int refreshes = 0;
};

class Merc200Pty : public testsupport::MeterLineTest<sim::Merc200Meter, kMerc200Com, std::vector<uint8_t>> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    log_path_ = dir_.File("Merc200.log");
    log_ = std::make_unique<SERIAL_LOG>(log_path_);
    log_->enable(true);
  }
  std::unique_ptr<electricity::Merc200Session> Open200(const std::string& text, bool is200) {
    auto session = std::make_unique<electricity::Merc200Session>(&connection_, log_.get(), &view_, kMerc200Com, text,
                                                                  is200);
    return session;
  }
  std::unique_ptr<electricity::Merc203Session> Open203(const std::string& text) {
    return std::make_unique<electricity::Merc203Session>(&connection_, log_.get(), &view_, kMerc200Com, text);
  }
  // The commands the meter heard, waiting until `at_least` arrived (its
  // thread may lag behind on a loaded machine).
  std::vector<uint8_t> Heard(size_t at_least = 0) {
    testsupport::WaitUntil([&] { return WithMeter([](sim::Merc200Meter& m) { return m.heard.size(); }) >= at_least; });
    return WithMeter([](sim::Merc200Meter& m) {
      std::vector<uint8_t> commands;
      for (const auto& h : m.heard) commands.push_back(h.command);
      return commands;
    });
  }
  void ClearHeard() {
    WithMeter([](sim::Merc200Meter& m) {
      m.heard.clear();
      return 0;
    });
  }
  std::string Journal() { return testsupport::ReadFileBytes(log_path_); }

  Merc200RecordingView view_;
  std::string log_path_;
  std::unique_ptr<SERIAL_LOG> log_;
};

}  // namespace testsupport
