/*
 * Sets up a poll session against a simulated meter. SetUp maps the pseudo-terminal as a COM port,
 * installs a responder that passes incoming bytes to the meter and returns its answer, and only
 * then builds the session over the connection, the log and the recording view. The responder and
 * the test bodies share meter_, so both reach it under mutex_.
 */
#pragma once
// A Mercury 230 session on a raw serial connection to the simulated meter
// on a pseudo-terminal (COM71), with a view that records what the window
// would show.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "electricity/merc230_session.h"
#include "electricity/merc230_texts.h"
#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "sim/mercury230_meter_sim.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace testsupport {

using MeterBytes = std::vector<uint8_t>;
constexpr int kMerc230Com = 71;

struct RecordingView : electricity::Merc230View {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void HideSetTimeButton() override { set_time_hidden = true; }
  void Refresh() override { ++refreshes; }
  std::vector<std::string> errors;
  std::string status[3];
  std::string caption;
  bool set_time_hidden = false;
  int refreshes = 0;
};

class Merc230Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kMerc230Com);
    auto pending = std::make_shared<MeterBytes>();
    // A request may arrive in several chunks, so bytes pile up in pending until the meter logs a
    // new request; clearing earlier would lose the start of a split frame.
    pty_.StartResponder([this, pending](const MeterBytes& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      pending->insert(pending->end(), chunk.begin(), chunk.end());
      const size_t before = meter_.requests.size();
      MeterBytes out = meter_.Answer(*pending);
      if (meter_.requests.size() != before) pending->clear();
      return out;
    });
    log_ = std::make_unique<SERIAL_LOG>(dir_.File("Merc230.log"));
    log_->enable(true);
    session_ = std::make_unique<electricity::Merc230Session>(&connection_, log_.get(), &view_, kMerc230Com);
    const std::optional<electricity::SMerc230Address> a = electricity::ReadMerc230AddressText("17");
    ASSERT_TRUE(a.has_value());
    session_->Request.Address = a->address;
    std::copy(a->password, a->password + 6, session_->Request.Password);
    // Long enough for a sanitized build on a loaded machine; the silent
    // meter of a test waits it out.
    session_->ExchangeTimeOut = 1000;
  }
  // Runs f under the lock and returns its result by value, so Requests() hands out a copy that
  // stays valid after unlocking. f must not call Meter() or Requests(), as the mutex is not
  // recursive.
  template <typename F>
  auto Meter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  std::vector<MeterBytes> Requests() {
    return Meter([](sim::Mercury230Meter& m) { return m.requests; });
  }
  const std::string& Row(int row) { return session_->Values[static_cast<size_t>(row)]; }

  testsupport::TempDir dir_;
  testsupport::PtyPair pty_;
  std::mutex mutex_;
  sim::Mercury230Meter meter_;
  TRawRS232Connection connection_;
  RecordingView view_;
  std::unique_ptr<SERIAL_LOG> log_;
  // Declared last so that it is destroyed first, before the log, view and connection it was given
  // pointers to.
  std::unique_ptr<electricity::Merc230Session> session_;
};

}  // namespace testsupport
