// The framed exchange behind the line: the panel sits on the controller's
// line (the line-bus model behind the controller simulator on a
// pseudo-terminal) and is reached byte by byte, each byte answered with
// the panel's answer byte for the byte before. A full read of the fire
// table, a write of a guard row and a message read travel that way.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/device_transceiver.h"
#include "link/serial_controller_connection.h"
#include "panels/uvl_transfer.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/uvl_panel_sim.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The panel's byte interface on the line: it gathers a request, answers
// the command byte with itself and every later request byte with its
// inverse, then the rest of its answer, one byte behind.
class PanelOnLine {
 public:
  explicit PanelOnLine(sim::UvlPanelSim& panel) : panel_(panel) {}
  sim::LineReply Byte(uint8_t b) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (received_.empty()) {
      const Lengths l = LengthsOf(b);
      request_length_ = l.request;
      total_ = std::max(l.request, l.answer) + 1;
      answer_.clear();
    }
    received_.push_back(b);
    const size_t i = received_.size() - 1;
    if (received_.size() == request_length_) answer_ = panel_.Answer(received_);
    uint8_t reply = 0;
    if (i >= 1) {
      const size_t pos = i - 1;
      if (pos + 1 < request_length_) {
        reply = pos == 0 ? received_[0] : static_cast<uint8_t>(~received_[pos]);
      } else if (pos < answer_.size()) {
        reply = answer_[pos];
      }
    }
    if (received_.size() == total_) received_.clear();
    return sim::Answer(reply, 0);
  }

 private:
  struct Lengths {
    size_t request, answer;
  };
  static Lengths LengthsOf(uint8_t command) {
    switch (command) {
      case 0x82: return {3, 11};
      case 0x81: return {11, 11};
      case 0x84: return {3, 36};
      case 0x83: return {36, 36};
      case 0x85: return {3, 12};
      default: return {1, 1};
    }
  }
  sim::UvlPanelSim& panel_;
  std::mutex mutex_;
  Bytes received_;
  Bytes answer_;
  size_t request_length_ = 0;
  size_t total_ = 0;
};

struct Recorder : panels::UvlTransferSink {
  void Status(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    statuses.push_back(text);
  }
  void Progress(int) override {}
  void RowRead(int row, const std::vector<uint8_t>& bytes) override {
    std::lock_guard<std::mutex> lock(mutex);
    rows.emplace_back(row, bytes);
  }
  std::mutex mutex;
  std::vector<std::string> statuses;
  std::vector<std::pair<int, Bytes>> rows;
};

class PanelBehindTheLine : public ::testing::Test {
 protected:
  static constexpr int kCom = 64;
  static constexpr uint8_t kAddress = 20;

  void SetUp() override {
    ASSERT_TRUE(on_pty_.ok());
    on_pty_.MapAsCom(kCom);
    line_.AttachTo(controller_, false);
    auto device = std::make_shared<PanelOnLine>(panel_);
    line_.SetDevice(kAddress, sim::DeviceWithoutId({{4, [device](uint8_t b) { return device->Byte(b); }}}));
    connection_ = std::make_unique<TRS232Connection>(std::to_string(kCom));
    ASSERT_TRUE(connection_->Open());
    ASSERT_TRUE(connection_->Connect());
    for (int i = 0; i < 256; ++i)
      panel_.fire[static_cast<size_t>(i)] = {1, static_cast<uint8_t>(i), 0x0F, 2, static_cast<uint8_t>(i), 9, 0x7C, 0};
    std::memcpy(panel_.messages[300].data(), "\x8f\x8e\x86\x80\x90", 5);
  }
  void TearDown() override {
    connection_.reset();
    on_pty_.Stop();
  }
  panels::TransceiverMaker Maker() {
    return [this](std::string*) -> std::unique_ptr<device_transceiver> {
      auto t = std::make_unique<byte_transceiver>(kAddress, connection_.get());
      t->keep_connection = true;
      return t;
    };
  }
  void Run(const panels::UvlTransferJob& job) {
    panels::UvlTransferThread thread(job, Maker(), &recorder_, nullptr);
    thread.Start();
    thread.Wait();
  }

  sim::ControllerOnPty on_pty_{250};
  sim::ControllerSim& controller_ = on_pty_.sim;
  sim::LineBusSim line_;
  sim::UvlPanelSim panel_{true};
  std::unique_ptr<TRS232Connection> connection_;
  Recorder recorder_;
};

TEST_F(PanelBehindTheLine, FireTableMessageAndGuardWriteTravelFramed) {
  panels::UvlTransferJob read;
  read.page = panels::UvlPage::kFire;
  read.variant = panels::UvlVariant::kFramed;
  read.rows = {0, 7, 255};
  read.genitive = "списка пожарных датчиков";
  Run(read);
  ASSERT_EQ(recorder_.rows.size(), 3u) << recorder_.statuses.back();
  EXPECT_EQ(recorder_.rows[1].first, 7);
  EXPECT_EQ(0, std::memcmp(recorder_.rows[1].second.data(), panel_.fire[7].data(), 7));
  EXPECT_EQ(recorder_.rows[2].second[1], 255);
  EXPECT_EQ(recorder_.statuses.back(), "Успешно считаны 3 строки");
  EXPECT_EQ(panel_.Requests().front(), (Bytes{0x82, 0, 0}));

  recorder_.rows.clear();
  panels::UvlTransferJob message = read;
  message.page = panels::UvlPage::kMessages;
  message.rows = {300};
  Run(message);
  ASSERT_EQ(recorder_.rows.size(), 1u) << recorder_.statuses.back();
  EXPECT_EQ(0, std::memcmp(recorder_.rows[0].second.data(), panel_.messages[300].data(), 32));
  EXPECT_EQ(panel_.Requests().back(), (Bytes{0x84, 0x01, 0x2C}));

  panels::UvlTransferJob write;
  write.write = true;
  write.page = panels::UvlPage::kGuard;
  write.variant = panels::UvlVariant::kFramed;
  write.rows = {9};
  write.store.assign(256 * 7, 0);
  const uint8_t row9[7] = {1, 44, 0x28, 0, 3, 7, 11};
  std::memcpy(write.store.data() + 9 * 7, row9, 7);
  Run(write);
  EXPECT_EQ(recorder_.statuses.back(), "Успешно записана 1 строка");
  EXPECT_EQ(0, std::memcmp(panel_.guard[9].data(), row9, 7));

  // Bad sums on every answer: the read gives up on its row after 8 tries.
  panel_.SetFault(sim::UvlPanelSim::Fault::kBadSum, -1);
  recorder_.rows.clear();
  read.rows = {4};
  Run(read);
  EXPECT_TRUE(recorder_.rows.empty());
  EXPECT_EQ(recorder_.statuses.back(), "Слишком много ошибок при чтении записи 4: неверная контрольная сумма");
}

}  // namespace
