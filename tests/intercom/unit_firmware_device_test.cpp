// The talk-unit firmware update jobs on a pseudo-terminal against the
// simulated ВТИ and its line units: the serial-line update in 64-byte
// blocks with its header, the byte-wise updates over the line with the
// even/odd sub-commands kept through retries, the unit-type refusals, and
// no success reported for a failed end or a short image.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/checksums.h"
#include "intercom/unit_firmware.h"
#include "intercom/vti_thread.h"
#include "sim/controller_sim.h"
#include "sim/vti_sim.h"
#include "support/vti_line_test.h"

namespace {

using intercom::ThreadVti;
using sim::VtiSim;

constexpr int kFirmwareTestCom = 53;

class FirmwareVtiWindow final : public intercom::VtiWindow {
 public:
  void Synchronize(const std::function<void()>& call) override { call(); }
  void PostLinkState(int) override {}
  void AddMessage(const std::string& text) override { messages.push_back(text); }
  void ShowInformation() override { ++information; }
  void ShowProgress(int maximum) override { progress_max = maximum; }
  void HideProgress() override { ++hidden; }
  bool Said(const std::string& text) const {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }
  std::vector<std::string> messages;
  int information = 0;
  int progress_max = 0;
  int hidden = 0;
};

class VtiFirmwareOnPty : public testsupport::VtiLineTest<kFirmwareTestCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VtiLineTest::SetUp());
    worker_ = std::make_unique<ThreadVti>(sim::kLoadedMachineAnswerMs, kFirmwareTestCom);
    worker_->connection = &connection_;
    worker_->window = &window_;
    worker_->retries = 3;
    vti_.units[5] = sim::VtiLineUnit{};
    vti_.units[5].type = 8;
    ASSERT_TRUE(connection_.AdapterOpen(kFirmwareTestCom, 11, 0, 0, 0));
  }
  void TearDown() override {
    worker_.reset();
    pty_.StopPeer();
  }
  // An image whose last data byte is at `last`, version 5.29 for E1.
  void Image(int32_t last) {
    std::fill(worker_->firmware_image.begin(), worker_->firmware_image.end(), 0xFF);
    for (int32_t i = 0; i <= last; ++i) worker_->firmware_image[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    worker_->firmware_image[516] = 29;
    worker_->firmware_image[517] = 5;
    worker_->firmware_image[518] = 0xE1;
    worker_->firmware_size = static_cast<uint32_t>(last + 1);
  }
  void RunCode(uint8_t code, uint8_t address = 0) {
    worker_->tasks.AddTaskAt(code, address);
    worker_->RunTasks();
  }
  std::vector<uint8_t> Codes() {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    std::vector<uint8_t> codes;
    for (const auto& r : vti_.heard) codes.push_back(r[0]);
    return codes;
  }

  FirmwareVtiWindow window_;
  std::unique_ptr<ThreadVti> worker_;
};

TEST_F(VtiFirmwareOnPty, SerialLineUpdateSendsFourteenBlocksWithItsHeaderThenEnds) {
  Image(1280);
  RunCode(1);
  const std::vector<uint8_t> codes = Codes();
  ASSERT_GE(codes.size(), 18u);
  EXPECT_EQ(codes[0], 0xE0);  // the controller's information just before
  EXPECT_EQ(codes[1], 0xF6);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0xF7), 14);
  EXPECT_EQ(codes[16], 0xFA);
  EXPECT_EQ(codes[17], 0xE0);
  EXPECT_EQ(window_.progress_max, 14 + 80);
  std::lock_guard<std::mutex> lock(vti_.mutex);
  ASSERT_EQ(vti_.storage.firmware.size(), 1408u);
  EXPECT_EQ(vti_.storage.firmware[514] | vti_.storage.firmware[515] << 8, 1407);
  const uint16_t sum = SumBytes16(vti_.storage.firmware.data(), 520, 1407);
  EXPECT_EQ(vti_.storage.firmware[512] | vti_.storage.firmware[513] << 8, sum);
  EXPECT_EQ(vti_.storage.firmware[1280], static_cast<uint8_t>(1280 * 7));
  EXPECT_TRUE(vti_.storage.firmware_ended);
  EXPECT_TRUE(window_.Said("Обновление ПО выполнено"));
  EXPECT_TRUE(window_.Said("ВТИ отвечает..."));
  EXPECT_EQ(window_.information, 1);
  EXPECT_FALSE(worker_->clock_set);
}

TEST_F(VtiFirmwareOnPty, ShortImageIsRefusedBeforeAnythingIsSent) {
  Image(1279);
  RunCode(1);
  EXPECT_TRUE(window_.Said("Ошибка обновления ПО: 1"));
  EXPECT_TRUE(Codes().empty());
  // An empty image (a file the loader refused) the same.
  std::fill(worker_->firmware_image.begin(), worker_->firmware_image.end(), 0xFF);
  worker_->firmware_size = 0;
  RunCode(1);
  RunCode(2, 1);
  RunCode(3, 5);
  EXPECT_TRUE(Codes().empty());
  EXPECT_FALSE(window_.Said("Обновление ПО выполнено"));
}

TEST_F(VtiFirmwareOnPty, AnUnansweredEndIsAFailureNotASuccess) {
  Image(1300);
  worker_->retries = 1;
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.unanswered.insert(0xF6);
  }
  // The start goes unanswered: error 246, nothing more.
  RunCode(1);
  EXPECT_TRUE(window_.Said("Ошибка обновления ПО: 246"));
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{0xE0, 0xF6}));
  EXPECT_FALSE(window_.Said("Обновление ПО выполнено"));
  EXPECT_EQ(window_.hidden, 1);
}

// The image of a 5.20 or newer file takes the hardware identifier of the
// controller on the line now: another controller (E0) took the line since
// the window read E1, and while its information does not come nothing is
// written and a box says so; once it answers, the image carries its E0.
TEST_F(VtiFirmwareOnPty, TheHardwareIdentifierIsReadJustBeforeTheImageGoes) {
  struct RefusingWindow final : intercom::VtiWindow {
    void Synchronize(const std::function<void()>& call) override { call(); }
    void PostLinkState(int) override {}
    void AddMessage(const std::string& text) override { messages.push_back(text); }
    void ShowRefusal(const std::string& text) override { refusals.push_back(text); }
    std::vector<std::string> messages, refusals;
  } window;
  worker_->window = &window;
  worker_->retries = 1;
  Image(1280);
  worker_->firmware_image[518] = 0xE1;  // as the window's check left it after its read of E1
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.info[11] = 0xE0;
    vti_.unanswered.insert(0xE0);
  }
  RunCode(1);
  const std::string unread = "Не удалось прочитать информацию ВТИ перед записью.\nНичего не записано.";
  EXPECT_EQ(window.refusals, std::vector<std::string>{unread});
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    EXPECT_FALSE(vti_.storage.firmware_started) << "an update started without the controller's information";
    EXPECT_EQ(vti_.storage.firmware_blocks, 0);
    vti_.unanswered.clear();
  }
  Image(1280);
  worker_->firmware_image[518] = 0xE1;
  RunCode(1);
  std::lock_guard<std::mutex> lock(vti_.mutex);
  ASSERT_TRUE(vti_.storage.firmware_ended);
  ASSERT_GT(vti_.storage.firmware.size(), 518u);
  EXPECT_EQ(vti_.storage.firmware[518], 0xE0) << "the identifier of the controller read before";
}

TEST_F(VtiFirmwareOnPty, LineUpdateOfAFurtherVtiSendsBytes512ToTheEndAddress) {
  Image(1280);
  RunCode(3, 5);
  std::lock_guard<std::mutex> lock(vti_.mutex);
  const std::vector<uint8_t>& loaded = vti_.storage.loaded[5];
  ASSERT_EQ(loaded.size(), 832u);  // 512..1343
  EXPECT_EQ(loaded[514 - 512] | loaded[515 - 512] << 8, 1343);
  EXPECT_EQ(loaded[1280 - 512], static_cast<uint8_t>(1280 * 7));
  EXPECT_EQ(loaded[831], 0xFF);
  EXPECT_TRUE(vti_.storage.loader_ended[5]);
  EXPECT_EQ(window_.progress_max, 1343 - 431);
  EXPECT_TRUE(window_.Said("Область записи: 0..1343 (0x053F)"));
  EXPECT_TRUE(window_.Said("Успешное обновление ПО ВТИ"));
  EXPECT_TRUE(window_.Said("Текущая версия ПО: 1.5"));
}

TEST_F(VtiFirmwareOnPty, LziUpdateAlternatesEvenAndOddSubCommandsAlsoThroughRetries) {
  worker_->firmware_size = 100;
  for (int i = 0; i < 100; ++i) worker_->firmware_image[static_cast<size_t>(i)] = static_cast<uint8_t>(200 - i);
  // 25 refusals: the first byte's first try gives up after 20, the second
  // try is done after 5 more.
  vti_.storage.byte_refusals = 25;
  RunCode(2, 1);
  std::lock_guard<std::mutex> lock(vti_.mutex);
  const std::vector<uint8_t>& loaded = vti_.storage.loaded[1];
  ASSERT_EQ(loaded.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(loaded[static_cast<size_t>(i)], 200 - i);
  const std::vector<uint8_t>& subs = vti_.storage.loader_subs[1];
  ASSERT_EQ(subs.size(), 1u + 26u + 99u + 1u);
  EXPECT_EQ(subs.front(), 0x81);
  for (size_t k = 1; k <= 26; ++k) EXPECT_EQ(subs[k], 0x82) << k;
  for (size_t k = 27; k < subs.size() - 1; ++k) EXPECT_EQ(subs[k], (k - 26) % 2 ? 0x83 : 0x82) << k;
  EXPECT_EQ(subs.back(), 0xF7);
  EXPECT_TRUE(window_.Said("Успешное обновление ПО ЛЗИ"));
}

TEST_F(VtiFirmwareOnPty, UnitTypesAndOversizedLziImagesAreRefused) {
  Image(1280);
  RunCode(3, 1);
  EXPECT_TRUE(window_.Said("Ошибка обновления ПО: устройство по адресу 1 не ВТИ !"));
  worker_->firmware_size = 100;
  RunCode(2, 5);
  EXPECT_TRUE(window_.Said("Ошибка обновления ПО: устройство по адресу 5 не ЛЗИ !"));
  worker_->firmware_size = 16385;
  const size_t heard = Codes().size();
  RunCode(2, 1);
  EXPECT_TRUE(window_.Said("Ошибочная длина (макс=16384): 16385"));
  EXPECT_EQ(Codes().size(), heard);
  std::lock_guard<std::mutex> lock(vti_.mutex);
  EXPECT_TRUE(vti_.storage.loaded[1].empty());
  EXPECT_TRUE(vti_.storage.loaded[5].empty());
}

}  // namespace
