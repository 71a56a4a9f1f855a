// The talk-unit window's firmware commands against the simulated ВТИ on a
// pseudo-terminal: a file for another hardware identifier is refused, an
// older file asks before it is written, a newer one is written with the
// progress shown, a damaged file is refused before anything is sent, and a
// passenger-unit file over 16384 bytes is refused.

#include <gtest/gtest.h>

#include <QToolButton>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/unit_firmware_commands.h"
#include "intercom/ui/vti_form.h"
#include "link/raw_serial_connection.h"
#include "platform/safe_file.h"
#include "services/current_connection.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"
#include "vti_window_fixture.h"

namespace {

constexpr int kFirmwareWindowCom = 54;

// Intel HEX of image bytes 0..last, 16 to a record.
std::string HexFile(const std::vector<uint8_t>& image, size_t last) {
  std::string text;
  char line[80];
  for (size_t at = 0; at <= last; at += 16) {
    const size_t n = std::min<size_t>(16, last + 1 - at);
    uint8_t sum = static_cast<uint8_t>(n + (at >> 8) + (at & 0xFF));
    std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(n), static_cast<unsigned>(at));
    text += line;
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(line, sizeof line, "%02X", image[at + i]);
      text += line;
      sum = static_cast<uint8_t>(sum + image[at + i]);
    }
    std::snprintf(line, sizeof line, "%02X\r\n", static_cast<uint8_t>(0x100 - sum));
    text += line;
  }
  return text + ":00000001FF\r\n";
}

class VtiFirmwareWindowTest : public testsupport::VtiWindowFixture<kFirmwareWindowCom> {
 protected:
  std::unique_ptr<TFormVti> Open() {
    auto form = ShowVti();
    EXPECT_TRUE(WaitUnitsListed(*form));
    EXPECT_TRUE(WaitWorkerIdle(*form));
    return form;
  }
  // A ВТИ firmware file of version major.minor for `hwid`.
  std::string VtiFile(const std::string& name, uint8_t major, uint8_t minor, uint8_t hwid) {
    std::vector<uint8_t> image(1400, 0x5A);
    image[516] = minor;
    image[517] = major;
    image[518] = hwid;
    const std::string path = dir_.File(name);
    EXPECT_TRUE(sys::WriteFileAtomically(path, HexFile(image, 1300)));
    return path;
  }
  size_t Heard(uint8_t code) {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    size_t n = 0;
    for (const auto& r : vti_.heard)
      if (r[0] == code) ++n;
    return n;
  }
};

TEST_F(VtiFirmwareWindowTest, ControllerUpdateChecksTheFileThenWritesIt) {
  auto form = Open();
  VtiFirmwareCommands& commands = *form->Firmware;
  testsupport::ScriptedDialogs dialogs;

  // Another hardware identifier: refused with it in decimal.
  dialogs.Expect("", IDOK, VtiFile("e2.hex", 5, 30, 0xE2));
  dialogs.Expect("Аппаратный идентификатор в файле прошивке - 226\nДолжно быть E0 или E1 ...", IDOK);
  commands.mVtiUpdate->trigger();
  // The controller runs 5.29: 5.28 asks, and No ends the command.
  dialogs.Expect("", IDOK, VtiFile("old.hex", 5, 28, 0xE0));
  // (through the window's "Обновить ПО" button, the same command)
  dialogs.Expect("Записать версию 5.28 вместо текущей 5.29 ?", IDNO);
  ASSERT_NE(form->SpeedButtonUpdatePO, nullptr);
  EXPECT_EQ(form->SpeedButtonUpdatePO->text().toStdString(), "Обновить ПО");
  form->SpeedButtonUpdatePO->click();
  // A damaged file (a wrong record checksum) is refused by the loader.
  std::string damaged = HexFile(std::vector<uint8_t>(1400, 0x11), 1300);
  damaged[damaged.find("\r\n") - 1] ^= 1;
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("damaged.hex"), damaged));
  dialogs.Expect("", IDOK, dir_.File("damaged.hex"));
  commands.mVtiUpdate->trigger();
  EXPECT_EQ(form->StatusBar1[2]->text().toStdString(), "Выбранный файл не содержит прошивки !");
  testsupport::PumpEvents(200);
  EXPECT_EQ(Heard(0xF6), 0u);

  // 5.30: no question; the update runs with its progress and the file's
  // identifier becomes the controller's.
  dialogs.Expect("", IDOK, VtiFile("new.hex", 5, 30, 0xE0));
  commands.mVtiUpdate->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Heard(0xF7) >= 3; }));
  EXPECT_TRUE(form->ProgressBar1->isVisible());
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_firmware_update").empty());
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->StatusBar1[2]->text().toStdString() == "ВТИ отвечает..."; }));
  std::lock_guard<std::mutex> lock(vti_.mutex);
  EXPECT_TRUE(vti_.storage.firmware_ended);
  ASSERT_GT(vti_.storage.firmware.size(), 518u);
  EXPECT_EQ(vti_.storage.firmware[518], 0xE1);
  EXPECT_EQ(vti_.storage.firmware[517], 5);
  EXPECT_EQ(ini_->ReadString("FormVti", "UpdatePO", ""), dir_.File("new.hex"));
}

// The update's progress frame brings the stop button: a click between two
// blocks ends the update before the end command, and the frame goes with
// the button.
TEST_F(VtiFirmwareWindowTest, StopButtonShownWithTheProgressEndsTheUpdate) {
  auto form = Open();
  form->mMsg->trigger();  // the message panel lists every message
  ASSERT_TRUE(form->mMsg->isChecked());
  EXPECT_FALSE(form->SpeedButtonStop->isVisible());
  std::vector<uint8_t> image(8000, 0x5A);
  image[516] = 30;
  image[517] = 5;
  image[518] = 0xE0;
  const std::string path = dir_.File("long.hex");
  ASSERT_TRUE(sys::WriteFileAtomically(path, HexFile(image, 7990)));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, path);
  form->Firmware->mVtiUpdate->trigger();
  // The controller is held (its lock taken) once it has two blocks, so the
  // click lands while the update waits for a block's answer.
  std::unique_lock<std::mutex> hold(vti_.mutex, std::defer_lock);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    hold.lock();
    size_t blocks = 0;
    for (const auto& r : vti_.heard) blocks += r[0] == 0xF7 ? 1 : 0;
    if (blocks >= 2) return true;
    hold.unlock();
    return false;
  }));
  EXPECT_TRUE(form->PanelBar->isVisible());
  EXPECT_TRUE(form->SpeedButtonStop->isVisible());
  form->SpeedButtonStop->click();
  hold.unlock();
  const auto listed = [&](const char* text) {
    return !form->ListBoxMsg->findItems(QString::fromUtf8(text), Qt::MatchExactly).isEmpty();
  };
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return listed("Обновление прервано...."); }));
  ASSERT_TRUE(WaitWorkerIdle(*form));
  EXPECT_FALSE(form->PanelBar->isVisible());
  EXPECT_FALSE(form->SpeedButtonStop->isVisible());
  EXPECT_FALSE(form->Worker->stop_request.load());
  EXPECT_EQ(Heard(0xFA), 0u);
  EXPECT_LT(Heard(0xF7), 110u);
}

TEST_F(VtiFirmwareWindowTest, PassengerUnitFileOverTheLimitIsRefused) {
  auto form = Open();
  std::filesystem::create_directories(DataFolder + "firmware");
  const std::string big = DataFolder + "firmware/lzi_119_23.bin";
  ASSERT_TRUE(sys::WriteFileAtomically(big, std::string(16385, '\x42')));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("lzi_119_23.bin", IDOK, "lzi_119_23.bin");
  form->Firmware->mUpdateAllLzi->trigger();
  EXPECT_EQ(form->StatusBar1[2]->text().toStdString(), "Ошибочная длина (макс=16384): 16385");
  EXPECT_EQ(form->Worker->tasks.Count(), 0u);
  // 16384 bytes are taken: job 2 for the present ЛЗИ at address 1.
  form->Units.UnitStatus[1][0] = 0x20;
  ASSERT_TRUE(sys::WriteFileAtomically(big, std::string(16384, '\x42')));
  dialogs.Expect("lzi_119_23.bin", IDOK, "lzi_119_23.bin");
  form->Firmware->pmUpdateAllLzi->trigger();
  EXPECT_EQ(form->StatusBar1[2]->text().toStdString(), "Файл прошивки ЛЗИ: " + big);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return !vti_.storage.loader_subs[1].empty();
  }));
  form->Worker->stop_request = true;
}

}  // namespace
