// The R-DMX window's "Обновление ПО..." against a simulated controller that
// rebuilds its flash from the 4087..4089 writes, on a pseudo-terminal: a
// wrong image is refused with a box before any request, a short one with
// its length line; the update runs on its worker with the progress bar and
// "Остановить" shown, the window stays usable, and the controller is read
// again once it answers with its version (screenshot); "Остановить" ends it
// with "Обновление прервано...." and no box.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "lighting/ui/dmx_form.h"
#include "lighting/ui/register_lighting.h"
#include "sim/io_module_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using lighting_ui::TDmxForm;

// Drives a TDmxForm against a simulated controller, feeding it firmware files generated on the
// spot. Hex writes such a file into the test folder, StartUpdate takes its path, and RunUntilDone
// keeps the GUI thread's events moving while the form's worker transfers. Results are then checked
// from two sides: the window's message list and buttons, and the simulator's request record, flash
// and launch count. The port number below joins the two sides: the fixture is built on it and
// MakeDmxWindow gets it too, so both must use the same one.
constexpr int kRdmxUpdateCom = 96;

std::string RdmxHexFile(int last, uint16_t hwid, uint8_t major, uint8_t minor) {
  std::vector<uint8_t> image(static_cast<size_t>(last + 1), 0xFF);
  for (int i = 0x208; i <= last; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 5 + 1);
  image[0x204] = minor;
  image[0x205] = major;
  image[0x206] = static_cast<uint8_t>(hwid);
  image[0x207] = static_cast<uint8_t>(hwid >> 8);
  std::ostringstream out;
  for (int at = 0x200; at <= last; at += 16) {
    const int n = std::min(16, last + 1 - at);
    // The record checksum covers the length, both address bytes and the data; the type byte is 00
    // and adds nothing. For the 6 bytes at 0x1FC0 the header gives 229 and the data 1233, 1462 in
    // all, whose low byte is 182, so the record ends in 256 - 182 = 74, or 4A.
    unsigned sum = static_cast<unsigned>(n + (at >> 8) + (at & 0xFF));
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X00", n, at);
    out << head;
    for (int k = 0; k < n; ++k) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", image[static_cast<size_t>(at + k)]);
      out << b;
      sum += image[static_cast<size_t>(at + k)];
    }
    char cs[4];
    // The outer mask matters when the low byte of the sum is zero: 0x100 would otherwise print as
    // three digits.
    std::snprintf(cs, sizeof cs, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    out << cs << "\n";
  }
  out << ":00000001FF\n";
  return out.str();
}

class RdmxUpdateWindow : public testsupport::MeterWindowTest<sim::IoModuleLine, kRdmxUpdateCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.address = 5;
    for (uint16_t r = 1024; r <= 1042; ++r) meter_.SetHolding(r, 0);
    // These values are what the tests compare files with: 0x0203 is shown as version 2.3, and
    // 0x0D12 is hardware id 3346.
    meter_.SetHolding(1024, 5);
    meter_.SetHolding(1025, 0x0203);
    meter_.SetHolding(1027, 0x0D12);
    meter_.SetHolding(1029, 512);
    std::unique_ptr<QDialog> window = lighting_ui::MakeDmxWindow(nullptr, "5", kRdmxUpdateCom);
    // The factory returns a QDialog, so ownership is released and taken again under the concrete
    // type; a window of another type gives null and stops the test at the assertion.
    form_.reset(dynamic_cast<TDmxForm*>(window.release()));
    ASSERT_TRUE(form_);
    form_->session().timeout = 1000;
    form_->SetMessagePanel(true);
    ASSERT_TRUE(form_->ReadParameters());
  }
  void TearDown() override {
    // The form goes before the base fixture is torn down. A test that has already destroyed it can
    // still pass through here, since resetting an empty pointer does nothing.
    form_.reset();
    MeterWindowTest::TearDown();
  }
  std::string Hex(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before StartUpdate opens the path.
    std::ofstream(path) << text;
    return path;
  }
  bool Listed(const std::string& text) {
    return !form_->ListMessages->findItems(QString::fromStdString(text), Qt::MatchExactly).isEmpty();
  }
  // Calls the hook, then lets the GUI handle its events, about every 5 ms until the form stops
  // updating. A stuck transfer gives false after three minutes instead of hanging.
  bool RunUntilDone(const std::function<void()>& each = {}) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (form_->Updating() && std::chrono::steady_clock::now() < until) {
      if (each) each();
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more pass handles what was queued around the moment the update ended, so the callers'
    // checks see the final messages and button states.
    QApplication::processEvents();
    return !form_->Updating();
  }
  std::unique_ptr<TDmxForm> form_;
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(RdmxUpdateWindow, RefusalsComeBeforeAnyRequest) {
  // Drops what SetUp's ReadParameters sent, so the empty record checked at the end speaks for the
  // three refusals alone.
  meter_.ClearRequests();
  dialogs_.Expect("Аппаратный идентификатор датчика - 3346 не совпадает с \nидентификатором прошивки - 3347", IDOK);
  EXPECT_FALSE(form_->StartUpdate(Hex("other.hex", RdmxHexFile(0x1FC5, 3347, 2, 3))));
  EXPECT_TRUE(Listed("Версия ПО файла: 2.3"));
  // The last address 0x2000 makes the image 8193 bytes counted from address 0, one over the limit.
  // No dialog is scripted for this file.
  EXPECT_FALSE(form_->StartUpdate(Hex("long.hex", RdmxHexFile(0x2000, 0x0D12, 2, 3))));
  EXPECT_TRUE(Listed("Ошибочная длина (макс=8192): 8193"));
  dialogs_.Expect("Записать версию 2.2 вместо текущей 2.3 ?", IDNO);
  EXPECT_FALSE(form_->StartUpdate(Hex("older.hex", RdmxHexFile(0x1FC5, 0x0D12, 2, 2))));
  EXPECT_TRUE(meter_.Requests().empty());
}

TEST_F(RdmxUpdateWindow, UpdateRunsOnItsWorkerAndReadsTheControllerAgain) {
  meter_.ClearRequests();
  // The file has the controller's own version, 2.3, and no question is scripted for it, unlike the
  // older 2.2 file above.
  ASSERT_TRUE(form_->StartUpdate(Hex("fw.hex", RdmxHexFile(0x1FC5, 0x0D12, 2, 3))));
  EXPECT_FALSE(form_->ButtonRenew->isEnabled());
  bool shot = false;
  ASSERT_TRUE(RunUntilDone([&] {
    if (!shot && !form_->ProgressBar1->isHidden() && form_->ProgressBar1->value() > 20) {
      form_->show();
      // An empty result leaves shot false, so the next turn tries the picture again.
      shot = !testsupport::Screenshot(*form_, "lighting_rdmx_firmware_update").empty();
    }
  }));
  EXPECT_TRUE(shot);
  EXPECT_TRUE(form_->ButtonRenew->isEnabled());
  EXPECT_TRUE(Listed("Всего блоков: 120"));
  EXPECT_TRUE(Listed("Версия ПО: 2.3"));
  EXPECT_TRUE(Listed("Обновление ПО выполнено"));
  EXPECT_EQ(meter_.Launches(), 1);
  // The word at 0x2202, low byte first, is the last address written. The 120 listed blocks fit 64
  // bytes each from 0x200: 0x200 + 120 * 64 = 0x2000, so the end is 0x1FFF although the file
  // itself stops at 0x1FC5.
  EXPECT_EQ(meter_.Flash(0x2200 + 2) | (meter_.Flash(0x2200 + 3) << 8), 0x1FFF);
  EXPECT_TRUE(form_->ProgressBar1->isHidden());
  form_->close();
}

TEST_F(RdmxUpdateWindow, StopEndsWithoutAnError) {
  ASSERT_TRUE(form_->StartUpdate(Hex("fw.hex", RdmxHexFile(0x1FC5, 0x0D12, 2, 3))));
  ASSERT_TRUE(RunUntilDone([&] {
    // Waiting for some progress makes the stop land inside the transfer rather than before it.
    if (!form_->ProgressBar1->isHidden() && form_->ProgressBar1->value() >= 2) form_->ButtonStop->click();
  }));
  EXPECT_TRUE(Listed("Обновление прервано...."));
  for (int k = 0; k < form_->ListMessages->count(); ++k)
    EXPECT_EQ(form_->ListMessages->item(k)->text().toStdString().rfind("Ошибка обновления ПО", 0), std::string::npos);
  // A stopped transfer leaves the controller in programming mode with nothing launched.
  EXPECT_TRUE(meter_.Programming());
  EXPECT_EQ(meter_.Launches(), 0);
  EXPECT_TRUE(form_->ButtonRenew->isEnabled());
}

// The window closed and destroyed while its worker writes: the worker ends
// at its next word pair, before the session it uses goes, and the
// controller gets no finish key.
TEST_F(RdmxUpdateWindow, ClosingTheWindowMidTransferEndsTheWorker) {
  ASSERT_TRUE(form_->StartUpdate(Hex("fw.hex", RdmxHexFile(0x1FC5, 0x0D12, 2, 3))));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  // Progress is judged by the requests the simulator has received, so the window is closed while
  // the exchange is under way.
  while (meter_.Requests().size() < 20 && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  form_->close();
  form_.reset();
  // Events still queued are handled with the form already gone, so a late one aimed at it would
  // show up here.
  QApplication::processEvents();
  EXPECT_EQ(meter_.Launches(), 0);
  EXPECT_TRUE(meter_.Programming());
}

}  // namespace
