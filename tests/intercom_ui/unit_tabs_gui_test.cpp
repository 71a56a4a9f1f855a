// The talk-unit window's "Настройки" tab against the simulated ВТИ on a
// pseudo-terminal: opening the tab reads the settings block into the
// frame, "Записать" writes the edited block (only the bytes the frame owns
// change), and a refused edit writes nothing.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/unit_setup_frame.h"
#include "intercom/ui/unit_tabs.h"
#include "intercom/ui/vti_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "vti_window_fixture.h"

namespace {

// Drives the talk-unit window's settings, check and debug tabs through their widgets and compares
// the result with what the simulator heard or stored. A click only starts an exchange, so each
// step pumps events until a widget, the worker or the simulator's record shows that it is over.
// Refusals are checked the other way round: the box is scripted before the click, and afterwards
// no task may be queued. The simulator's state is shared with the exchange and is touched only
// under its mutex.
constexpr int kSettingsTabCom = 55;

class VtiSettingsTabTest : public testsupport::VtiWindowFixture<kSettingsTabCom> {
 protected:
  // Counts the requests whose first byte is `code`, from the simulator's start on, so the tests
  // compare totals and not what the last click sent. It takes the mutex itself: a caller already
  // holding it must not call this.
  size_t Heard(uint8_t code) {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    size_t n = 0;
    for (const auto& r : vti_.heard)
      if (r[0] == code) ++n;
    return n;
  }
  // Reads one stored byte under the same mutex, with the same rule for callers. The index is not
  // checked.
  uint8_t Eeprom(int i) {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.storage.eeprom[static_cast<size_t>(i)];
  }
};

// The storage is filled before the window opens, so the tab's first read already finds these
// bytes.
TEST_F(VtiSettingsTabTest, TheTabReadsTheBlockAndWritesTheEditedOne) {
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    uint8_t* e = vti_.storage.eeprom.data();
    std::fill(e, e + 64, 0x00);
    e[8] = 21;
    // Bytes 9 and 10 hold the number low byte first: 0x0D80 is 3456, the text expected in EditNum.
    e[9] = 0x80;
    e[10] = 0x0D;
    e[16] = 90;
    e[19] = 50;
    e[40] = 0x77;  // not a settings byte
    e[12] = e[13] = e[14] = e[15] = 0xFF;
  }
  auto form = ShowVti();
  ASSERT_TRUE(WaitUnitsListed(*form));
  VtiSettingsTab& tab = *form->Settings;
  EXPECT_FALSE(tab.ButtonSetupSave->isEnabled());
  form->PageControl1->setCurrentWidget(tab.TabSheetSetup);
  // The save button doubles as the sign that the block has arrived; reading the fields earlier
  // would see the frame before it is filled.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.ButtonSetupSave->isEnabled(); }));
  TFrameVtiSetup& frame = *tab.FrameVtiSetup;
  EXPECT_EQ(frame.EditYear->text().toStdString(), "21");
  EXPECT_EQ(frame.EditNum->text().toStdString(), "3456");
  EXPECT_EQ(frame.LabelDate->text().toStdString(), "Не задана...");
  EXPECT_EQ(frame.RadioGroupMaster->checkedId(), 1);
  EXPECT_EQ(frame.PageControl->currentIndex(), 2);
  EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_settings_tab").empty());

  // A period above what the byte holds is refused: nothing is written.
  testsupport::ScriptedDialogs dialogs;
  // The byte counts twentieths of a second, so 13 s would need 260 and does not fit; 12.75 s is
  // the limit.
  frame.EditKpwPeriod->setText("13");
  dialogs.Expect("13", IDOK);
  tab.ButtonSetupSave->click();
  EXPECT_EQ(form->Worker->tasks.Count(), 0u);
  // Gives a wrongly started write time to reach the simulator, so that the zero below means
  // something.
  testsupport::PumpEvents(200);
  EXPECT_EQ(Heard(0xEF), 0u);

  // The decimal comma is accepted: 2.37 × 20 = 47.4 is stored as 47 in byte 19.
  frame.EditKpwPeriod->setText("2,37");
  frame.EditTrainNum->setText("1000");
  tab.ButtonSetupSave->click();
  // Waits for both 0xEF write requests and for a further 0xE0 read, so the storage is not looked
  // at halfway through the save.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Heard(0xEF) == 2 && Heard(0xE0) >= 2; }));
  EXPECT_EQ(Eeprom(19), 47);
  // 1000 is 0x03E8, stored low byte first. Byte 34 brings the three to 255 (0xE8 + 0x03 + 0x14),
  // unlike the serial number's four bytes, which sum to 0 mod 256.
  EXPECT_EQ(Eeprom(32), 0xE8);
  EXPECT_EQ(Eeprom(33), 0x03);
  EXPECT_EQ(Eeprom(34), 0x14);
  // The seeded check byte was 0; the save works it out anew: 21 + 0x80 + 0x0D = 162, and 256 - 162
  // = 94 = 0x5E.
  EXPECT_EQ(Eeprom(11), 0x5E);
  EXPECT_EQ(Eeprom(40), 0x77);
  EXPECT_EQ(Eeprom(12), 0xFF);
}

TEST_F(VtiSettingsTabTest, SlaveSetupDialogKeepsARefusedEditOpen) {
  TFormVtiSetup dialog(nullptr);
  uint8_t block[64] = {};
  // 255 in this byte is shown as 120, not as 255.
  block[18] = 255;
  dialog.Frame->ShowBlock(block);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Настройка ВТИ");
  EXPECT_EQ(dialog.Frame->EditKpw->text().toStdString(), "120");
  // Shown without exec(), so the clicks below run straight from the test and the dialog's
  // visibility tells whether it was closed.
  dialog.show();
  EXPECT_FALSE(testsupport::Screenshot(dialog, "intercom_vti_setup_dialog").empty());
  testsupport::ScriptedDialogs dialogs;
  dialog.Frame->EditYear->setText("256");
  dialogs.Expect("256", IDOK);
  dialog.ButtonSave->click();
  EXPECT_TRUE(dialog.isVisible());
  dialog.Frame->EditYear->setText("25");
  dialog.ButtonSave->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The second argument picks the base: 0 decimal, 1 hexadecimal, 2 binary with a gap between the
// two halves of the byte.
TEST(VtiDebugText, ByteInEachBase) {
  EXPECT_EQ(VtiDebugText(165, 0), "165");
  EXPECT_EQ(VtiDebugText(165, 1), "0xA5");
  EXPECT_EQ(VtiDebugText(165, 2), "1010 0101");
}

TEST_F(VtiSettingsTabTest, CheckTabSwitchesOutputsAndShowsTheInputs) {
  auto form = ShowVti();
  ASSERT_TRUE(WaitUnitsListed(*form));
  VtiCheckTab& tab = *form->Check;
  form->PageControl1->setCurrentWidget(tab.TabSheetCheck);
  tab.Buttons[2]->click();  // RL3: 0x0004
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return VtiLampColour(tab.Lamps[2]) == kVtiLime; }));
  // The remaining seven lamps stay silver, so one output lights one lamp only.
  for (int i : {0, 1, 3, 4, 5, 6, 7}) EXPECT_EQ(VtiLampColour(tab.Lamps[i]), kVtiSilver) << i;
  tab.AudioButtons[1]->click();  // Микрофон: 0x0005
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return VtiLampColour(tab.Lamps[0]) == kVtiLime; }));
  {
    // The lock lives in its own block because Heard() below takes the same mutex, and std::mutex
    // cannot be taken twice by one thread.
    std::lock_guard<std::mutex> lock(vti_.mutex);
    std::vector<std::vector<uint8_t>> words;
    for (const auto& r : vti_.heard)
      if (r[0] == 0xE8) words.push_back({r[1], r[2]});
    ASSERT_GE(words.size(), 2u);
    // Each 0xE8 request carries the whole output word, low byte first. The second is 0x0005 and
    // not 0x0001: the audio choice keeps the output switched on before it.
    EXPECT_EQ(words[0], (std::vector<uint8_t>{0x04, 0x00}));
    EXPECT_EQ(words[1], (std::vector<uint8_t>{0x05, 0x00}));
  }
  // The window's timer reads the inputs while the tab is open.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Heard(0xE9) >= 2; }));
  EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_check_tab").empty());
}

TEST_F(VtiSettingsTabTest, DebugTabReadsWordsPollsAndRefusesOutOfRangeFields) {
  auto form = ShowVti();
  ASSERT_TRUE(WaitUnitsListed(*form));
  // Starts from an idle worker with an empty queue, so that the later checks for a missing task
  // are not disturbed by the opening reads.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->Worker->tasks.Count() == 0 && form->Worker->state.load() == 2; }));
  VtiDebugTab& tab = *form->Debug;
  // The debug tab is hidden until this item shows it.
  form->mDebugPage->trigger();
  form->PageControl1->setCurrentWidget(tab.TabSheetDebug);
  testsupport::ScriptedDialogs dialogs;
  // Addresses are 16 bits wide, so 70000 is above the limit of 65535.
  tab.EditAdr[0]->setText("70000");
  dialogs.Expect("70000", IDOK);
  tab.ButtonReadDbgClick();
  EXPECT_FALSE(form->Worker->tasks.Contains(6));

  tab.EditAdr[0]->setText("0x1234");
  tab.EditAdr[1]->setText("2");
  tab.EditAdr[2]->setText("3");
  tab.EditAdr[3]->setText("165");
  tab.ButtonReadDbgClick();
  // The last of the four fields is waited for, so the earlier ones can be checked as well.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !tab.EditVar[3]->text().isEmpty(); }));
  // The values equal the low bytes of the addresses: 0x1234 gives 0x34 = 52, and 165 gives 165.
  EXPECT_EQ(tab.EditVar[0]->text().toStdString(), "52");
  EXPECT_EQ(tab.EditVar[3]->text().toStdString(), "165");
  tab.RadioGroupDebug->button(2)->click();
  // Checked with no events pumped in between: the base change rewrites the value already read and
  // needs no new exchange.
  EXPECT_EQ(tab.EditVar[3]->text().toStdString(), "1010 0101");
  // The address is kept as typed, with its 0x prefix, not turned into a decimal number.
  EXPECT_EQ(ini_->ReadString("FormVti", "Adr0", ""), "0x1234");

  tab.EditAdrPoll->setText("1");
  tab.EditCmd->setText("0xF8");
  tab.EditData->setText("0");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 2; }));
  tab.ButtonOprosClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !tab.EditByte1->text().isEmpty(); }));
  EXPECT_EQ(tab.EditByte1->text().toStdString(), "5");
  EXPECT_EQ(tab.EditByte2->text().toStdString(), "1");
  EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_debug_tab").empty());

  // A unit that never answers: with "Стоп ош." the automatic poll ends.
  tab.EditAdrPoll->setText("9");
  tab.CheckBoxStopOnError->setChecked(true);
  tab.CheckBoxAuto->setChecked(true);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !tab.CheckBoxAuto->isChecked(); }));
  // The 5 from the answered poll is gone, so a stale byte cannot pass for an answer from unit 9.
  EXPECT_TRUE(tab.EditByte1->text().isEmpty());
  // A data byte above 255 is refused, not cut to its low byte. The poll
  // takes a click only while the worker is idle: on a loaded machine the
  // last unanswered poll may still be running when the box is unchecked.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 2; }));
  tab.EditData->setText("256");
  dialogs.Expect("256", IDOK);
  tab.ButtonOprosClick();
  EXPECT_FALSE(form->Worker->tasks.Contains(7));
}

}  // namespace
