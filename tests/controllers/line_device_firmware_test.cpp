// Firmware writing into a line device behind the controller simulator (on an
// in-memory port): the identity check, the report lines, a device that keeps
// its old version, a dropped write counter and Esc.
#include "controllers/line_device_firmware.h"

#include <gtest/gtest.h>

#include <functional>

#include "controllers/firmware_files.h"
#include "link/line_bus_fixture.h"
#include "services/current_connection.h"
#include "support/firmware_folder.h"
#include "support/hex_records.h"
#include "support/progress_recorder.h"
#include "support/scripted_dialogs.h"

namespace {

// Drives the firmware writer from the file dialog to the final report, with a flashable device on
// a simulated line. The writer works through the global CurrentConnection, which the fixture
// points at its own site and restores afterwards. Scripted dialogs choose the file and a progress
// recorder can cancel the write. The device's memory is shared with the tests, which set its
// faults beforehand and then read what was written.
constexpr uint8_t kAddress = 9;
constexpr uint8_t kId = 12;

class LineDeviceFirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = testsupport::PatternBytes(100, 3);
    // All three files hold the same 100 bytes, so only the name can decide whether a file is
    // accepted. In dev_12_7.bin the 12 is the identity and the 7 the version.
    for (const char* name : {"dev_12_7.bin", "dev_13_7.bin", "firmware.bin"})
      folder_.Put(name, std::string(image_.begin(), image_.end()));
    memory_->version = 3;
    // The version the device shows once written, matching the 7 in the file name.
    memory_->version_after = 7;
    site_.line.SetDevice(kAddress, sim::FlashableDevice(kId, memory_));
    ASSERT_TRUE(site_.Ready());
    saved_connection_ = CurrentConnection;
    CurrentConnection = site_.connection.get();
    device_.id = kId;
    device_.address = kAddress;
    device_.version = 3;
  }
  // Restored before the site is destroyed, so the global is not left pointing at a dead
  // connection.
  void TearDown() override { CurrentConnection = saved_connection_; }
  bool Write(const char* file) {
    // Has to be queued before the call. The dialog is recognised by the name fitting this device,
    // while the answer may be another file.
    dialogs_.Expect("dev_12_7.bin", IDOK, file);
    return WriteLineDeviceFirmware(device_, report_);
  }

  testsupport::FirmwareFolderScope folder_;
  TZVDConnection* saved_connection_ = nullptr;
  testsupport::ScriptedDialogs dialogs_;
  testsupport::ProgressRecorder progress_;
  // Shared with the simulated device, so a fault set here takes effect in the next write.
  std::shared_ptr<sim::FlashMemory> memory_ = std::make_shared<sim::FlashMemory>();
  linebus::MemorySite site_{250};
  std::vector<uint8_t> image_;
  SRufDevice device_;
  std::string report_;
};

TEST_F(LineDeviceFirmwareTest, WritesTheImageAndReportsTheNewVersion) {
  ASSERT_TRUE(Write("dev_12_7.bin")) << report_;
  EXPECT_EQ(memory_->bytes, image_);
  EXPECT_EQ(memory_->start_address_high, 33);
  EXPECT_TRUE(memory_->ended);
  EXPECT_EQ(report_, "БЫЛО: ID=12 VER=3\r\nСТАЛО: ID=12 VER=7\r\nОК версия   7\r\n");
  // The caller's own device record is updated too, not just the report.
  EXPECT_EQ(static_cast<int>(device_.version), 7);
  ASSERT_FALSE(progress_.shows.empty());
  EXPECT_EQ(progress_.shows.front(),
            std::make_pair(100, std::string("Выполняется запись прошивки, адрес 9... (Esc - прервать)")));
}

TEST_F(LineDeviceFirmwareTest, FileOfAnotherIdentityIsRefusedBeforeAnythingIsSent) {
  // Getting the site ready may have used the line, so the transcript is emptied to hold only what
  // the writer sends.
  site_.line.ClearTranscript();
  EXPECT_FALSE(Write("dev_13_7.bin"));
  EXPECT_EQ(report_, "ВНИМАНИЕ: ID устройства (12) не совпадает с ID прошивки (13) ! Прошивка не выполняется.\r\n");
  EXPECT_TRUE(site_.line.Transcript().empty());

  dialogs_.Expect("dev_12_7.bin", IDOK, "firmware.bin");
  // A name without identity and version brings up a second dialog, so both are scripted in the
  // order they appear.
  dialogs_.Expect("Неверное имя файла прошивки !", IDOK);
  EXPECT_FALSE(WriteLineDeviceFirmware(device_, report_));
  EXPECT_TRUE(site_.line.Transcript().empty());
}

TEST_F(LineDeviceFirmwareTest, DeviceThatKeepsItsVersionAndOtherFailures) {
  memory_->keeps_version = true;
  EXPECT_FALSE(Write("dev_12_7.bin"));
  EXPECT_NE(report_.find("СТАЛО: ID=12 VER=3\r\nОшибка ! Версия устройства не стала   7 !\r\n"), std::string::npos)
      << report_;

  // A write counter below the start's value stops the device.
  report_.clear();
  memory_->keeps_version = false;
  memory_->drop_counter_at = 10;
  EXPECT_FALSE(Write("dev_12_7.bin"));
  EXPECT_EQ(report_, "Ошибка: " + ErrorText(kFirmwareCounterError) + " !\r\n");
  // Counted from 0, byte 10 is the eleventh, so the position stands at 11 and 89 of the 100 bytes
  // are never sent.
  EXPECT_EQ(memory_->write_position, 11u) << "the write stops at the byte whose counter fell";
  EXPECT_FALSE(memory_->ended);
}

// The controller's own line poll is off while the bytes go out and back on
// afterwards, as for the line search's uploads.
TEST_F(LineDeviceFirmwareTest, ControllerPollIsOffDuringTheWrite) {
  auto polling = [this] {
    return site_.controller.WithState([](sim::ControllerState& s) { return (s.poll_low & 1) != 0; });
  };
  // Only bit 0 is looked at by polling(). 0x81 has it set and 0x80 further down does not; bit 7 is
  // set in both.
  site_.controller.WithState([](sim::ControllerState& s) { s.poll_low = 0x81; });
  // The progress bar moves with every byte written: the poll's state then.
  struct Sampler : testsupport::ProgressRecorder {
    std::function<bool()> polling;
    int polled = 0;
    bool SetProgress(int position) override {
      polled += polling() ? 1 : 0;
      return ProgressRecorder::SetProgress(position);
    }
  } sampler;
  sampler.polling = polling;
  ASSERT_TRUE(Write("dev_12_7.bin")) << report_;
  // Without this check a bar that never moved would also give a polled count of 0.
  ASSERT_GE(sampler.positions.size(), image_.size());
  EXPECT_EQ(sampler.polled, 0) << "the controller polled its line during the write";
  EXPECT_TRUE(polling()) << "the poll is back on";
  EXPECT_EQ(memory_->bytes, image_);
  EXPECT_FALSE(site_.connection->busy());

  // A poll that was off stays off.
  site_.controller.WithState([](sim::ControllerState& s) { s.poll_low = 0x80; });
  // Tells restoring the earlier state apart from simply switching the poll on after a write.
  ASSERT_TRUE(Write("dev_12_7.bin")) << report_;
  EXPECT_FALSE(polling());
}

TEST_F(LineDeviceFirmwareTest, EscStopsTheWrite) {
  progress_.cancel_at = 20;
  EXPECT_FALSE(Write("dev_12_7.bin"));
  EXPECT_EQ(report_, "Ошибка: " + ErrorText(zvderr::kUserAbort) + " !\r\n");
  // Positions count from 0: when the cancel at 20 takes effect, bytes 0 to 20 have been written,
  // which makes 21.
  EXPECT_EQ(memory_->bytes.size(), 21u);
  EXPECT_FALSE(memory_->ended) << "no end command after Esc";
}

}  // namespace
