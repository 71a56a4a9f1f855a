#pragma once
// A SET-4TM02.2 session on a raw serial connection whose port is an
// in-memory line (FakeCom) to the simulated meter: the meter hears each
// request at the speed and parity the port was opened with, so the tests
// see every line setting the session chose, parity included (which a
// pseudo-terminal does not keep).

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "electricity/set4tm_session.h"
#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "sim/set4tm_meter_sim.h"
#include "support/fake_com.h"
#include "support/temp_dir.h"

namespace testsupport {

struct Set4RecordingView : electricity::MercView {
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

// One request as it went on the line: address, body, speed, parity index.
struct LineRequest {
  uint8_t address;
  std::vector<uint8_t> body;
  int baud;
  int parity;
};

class Set4FakeLine {
 public:
  Set4FakeLine() {
    auto owned = std::make_unique<FakeCom>();
    port_ = owned.get();
    port_->SetResponder([this](const FakeCom::Bytes& written) {
      static const int kBauds[12] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};
      static const int kParityIndex[5] = {0, 2, 1, 3, -1};  // by the port's parity code
      const int baud = port_->baud_index >= 0 && port_->baud_index < 12 ? kBauds[port_->baud_index] : 0;
      const int parity = port_->parity < 5 ? kParityIndex[port_->parity] : -1;
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.insert(pending_.end(), written.begin(), written.end());
      bool taken = false;
      FakeCom::Bytes out = meter_.Answer(pending_, baud, parity, &taken);
      if (taken) {
        line_.push_back({pending_[0], std::vector<uint8_t>(pending_.begin() + 1, pending_.end() - 2), baud, parity});
        pending_.clear();
      }
      return out;
    });
    connection = std::make_unique<TRawRS232Connection>(0, std::move(owned));
  }

  template <typename F>
  auto Meter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  std::vector<LineRequest> Line() {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_;
  }
  void ClearLine() {
    std::lock_guard<std::mutex> lock(mutex_);
    line_.clear();
  }

  std::unique_ptr<TRawRS232Connection> connection;

 private:
  FakeCom* port_ = nullptr;
  std::mutex mutex_;
  sim::Set4TmMeter meter_;
  FakeCom::Bytes pending_;
  std::vector<LineRequest> line_;
};

class Set4Session : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<SERIAL_LOG>(dir_.File("Set4tm2.log"));
    log_->enable(true);
    session_ = std::make_unique<electricity::Set4Tm2Session>(line_.connection.get(), log_.get(), &view_, 3);
    const electricity::Set4Tm2Address a = *electricity::ReadSet4Tm2AddressText("5");
    session_->Request.Address = a.address;
    std::copy(a.password.begin(), a.password.end(), session_->Request.Password);
    session_->ExchangeTimeOut = 60;
    // The line as a poll leaves it: 9600 baud, no parity.
    ASSERT_TRUE(session_->SetupPort(5, 0));
  }
  const std::string& Row(int row) { return session_->Values[static_cast<size_t>(row)]; }

  TempDir dir_;
  Set4FakeLine line_;
  Set4RecordingView view_;
  std::unique_ptr<SERIAL_LOG> log_;
  std::unique_ptr<electricity::Set4Tm2Session> session_;
};

}  // namespace testsupport
