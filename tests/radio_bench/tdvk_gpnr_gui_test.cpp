// The TDV-K window "Блок ТДВ-Квартирный" on a raw serial line to the
// simulated block, and its settings dialog "Настройка ТДВ-К": the status
// indicators and a broken complement, the set-up's two reads, the password
// asked again, one write per byte changed with its list line, a cancelled
// dialog writing nothing, the restart and a TRC101 word; the dialog refuses
// a typed number outside its field. Both windows are kept as pictures.

#include "radiobench/ui/tdvk_gpnr.h"
#include "radiobench/ui/tdvk_gpnr_set.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "link/serial_log.h"
#include "sim/tdvk_block_sim.h"
#include "support/board_line_test.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr int kGpnRCom = 68;

// Gives the label's background as a number. The two colours compared here, 0x00FF00 and 0x808080,
// read the same with red and blue swapped, so the tests do not depend on the channel order.
uint32_t GpnRColour(const QLabel* label) { return foundation::ColorValue(label->palette().color(QPalette::Window)); }

// The windows the tests open talk to sim_ over a real serial line. Whatever a test reads or
// changes in sim_ is taken under sim_.mutex, because the block answers while the window waits.
class GpnRWindow : public testsupport::BoardWindowTest<sim::TdvkBlockSim, kGpnRCom> {
 protected:
  // The runners installed by the tests capture test locals by reference, so one left in place
  // would refer to dead variables in the next test. The former runner goes back first, then the
  // base class takes the line down.
  void TearDown() override {
    foundation::SetModalRunner(previous_runner_);
    BoardWindowTest::TearDown();
  }
  // The password is not checked here: a wrong one still opens the window, and only the set-up asks
  // for another. The window works with the fixture's ini_, so it must be destroyed before the
  // fixture is.
  std::unique_ptr<TGpnR> Open(const std::string& password) {
    return std::make_unique<TGpnR>(nullptr, password, kGpnRCom, &ini_, folder_.path());
  }
  // Copies out, in order of arrival, the requests that begin with the given command byte. Status
  // polls drop out this way, and the copies can be examined after the mutex is released.
  std::vector<std::vector<uint8_t>> Requests(uint8_t command) {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& r : sim_.requests)
      if (r[0] == command) out.push_back(r);
    return out;
  }
  // Lines come from top to bottom, so back() is the entry added last.
  std::vector<std::string> ListLines(const TGpnR& window) {
    std::vector<std::string> lines;
    for (int i = 0; i < window.ListBox1->count(); ++i) lines.push_back(window.ListBox1->item(i)->text().toStdString());
    return lines;
  }

  TFastIniFile ini_{folder_.path() + "params.ini"};
  testsupport::ScriptedDialogs dialogs_;
  // One call both clears the runner and keeps the earlier one for TearDown.
  ModalRunner previous_runner_ = foundation::SetModalRunner(nullptr);
};

TEST_F(GpnRWindow, StatusIndicatorsFollowTheBitsAndABrokenComplementIsCounted) {
  auto window = Open("58302947");
  window->show();
  // The window polls by itself, so events are pumped until the status byte 0x12 shows as "12". The
  // checks below mean nothing before that, hence the ASSERT.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->EditStatus->text() == "12"; }));
  // rfind with position 0 tests only the start of the text; what follows the prefix is left open.
  EXPECT_EQ(window->PanelText(1).rfind("Получено: ", 0), 0u);
  // Bit 7 first: bits 4 and 1 lit.
  for (int bit = 0; bit < 8; ++bit)
    EXPECT_EQ(GpnRColour(window->Indicators[static_cast<size_t>(7 - bit)]),
              bit == 4 || bit == 1 ? 0x00FF00u : 0x808080u)
        << bit;
  EXPECT_TRUE(window->windowTitle().startsWith(QString::fromUtf8("Блок ГПН-Р:   [")));
  // The level beside the RSSI label: the status answer carries no level.
  ASSERT_NE(window->findChild<QProgressBar*>("ProgressBarRssi"), nullptr);
  EXPECT_TRUE(window->ProgressBarRssi->isVisible());
  EXPECT_EQ(window->ProgressBarRssi->value(), 0);
  EXPECT_EQ(window->ProgressBarRssi->maximum(), 80);
  testsupport::Screenshot(*window, "tdvk_gpnr_window");
  // The next window uses the same COM number, so this one is closed first.
  window->close();

  {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    // The complement of 0x12 is 0xED, so 0x12 sent twice arrives whole but fails the check.
    sim_.status_answer = std::array<uint8_t, 2>{0x12, 0x12};
  }
  auto broken = Open("58302947");
  broken->show();
  // Waits for any text, not the expected one, so that a wrong text is printed by the next line
  // instead of ending as a timeout.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !broken->PanelText(1).empty(); }));
  EXPECT_EQ(broken->PanelText(1), "Ошибка KS 0");
  EXPECT_TRUE(broken->EditStatus->text().isEmpty());
  broken->close();
}

TEST_F(GpnRWindow, SetupAsksTheRightPasswordAndWritesEachChangedByte) {
  auto window = Open("1111");
  // With the timer stopped no status poll comes in among the set-up's requests.
  window->PollTimer()->stop();
  // The password given at opening and the first one typed are both wrong, and each costs one
  // prompt. The third matches, and the set-up goes on.
  dialogs_.Expect("Введите правильный пароль ...", IDOK, "22222222");
  dialogs_.Expect("Введите правильный пароль ...", IDOK, "58302947");
  bool shot = false;
  // The runner stands in for the dialog's modal loop: it fills in the controls, presses OK and
  // hands back the result. Dialogs of other types are rejected.
  foundation::SetModalRunner([&](QDialog& d) {
    auto* set = dynamic_cast<TGpnRSet*>(&d);
    if (!set) return static_cast<int>(QDialog::Rejected);
    // What the block holds: one hour, one send.
    EXPECT_EQ(set->EditHours->text().toStdString(), "1");
    EXPECT_EQ(set->UpDownSends->value(), 1);
    EXPECT_EQ(set->UpDownF->value(), 1568);
    if (!shot) {
      set->show();
      testsupport::Screenshot(*set, "tdvk_gpnr_set");
      shot = true;
    }
    set->EditHours->setText("2");
    set->UpDownSends->setValue(3);
    set->ButtonOkClick();
    return set->result();
  });
  // The call returns when the prompts, reads, dialog and writes are all over, so the requests can
  // be counted at once.
  window->ButtonSetupClick();
  // The EPROM read before the dialog and again just before the writes.
  const auto reads = Requests('E');
  ASSERT_EQ(reads.size(), 4u);
  // The last byte is the complement of the low byte of the sum: 0x45 + 0x00 + 0x80 = 0xC5 gives
  // 0x3A. For the upper half the sum 0x145 is cut to 0x45 and gives 0xBA.
  EXPECT_EQ(reads[0], (std::vector<uint8_t>{0x45, 0x00, 0x80, 0x3A}));
  EXPECT_EQ(reads[1], (std::vector<uint8_t>{0x45, 0x80, 0x80, 0xBA}));
  EXPECT_EQ(reads[2], reads[0]);
  EXPECT_EQ(reads[3], reads[1]);
  EXPECT_TRUE(window->PasswordAccepted());
  EXPECT_EQ(window->PanelText(0), "EPROM OK ");
  // Two hours are 3600 units (0x0E10): bytes 27..30; three sends: byte 26.
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {
      {26, 0x03}, {27, 0x10}, {28, 0xEF}, {29, 0x0E}, {30, 0xF1}};
  // The period goes out low byte first, each byte followed by its complement: 0x10 with 0xEF, then
  // 0x0E with 0xF1. The writes run in order of address.
  const auto writes = Requests('W');
  ASSERT_EQ(writes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto [address, value] = expected[i];
    // For byte 26 the sum is 0x57 + 0x1A + 0x03 = 0x74, so the check byte is 0x8B. The cast drops
    // the upper bits that integer promotion adds.
    EXPECT_EQ(writes[i], (std::vector<uint8_t>{0x57, address, value, static_cast<uint8_t>(~(0x57 + address + value))}));
  }
  const std::vector<std::string> lines = ListLines(*window);
  // A set-up lists 17 lines for the EPROM and then one for each write. This must hold before
  // size() - 5 is used as an index below.
  ASSERT_GE(lines.size(), 17u + expected.size());
  EXPECT_EQ(lines[0], "EPROM:");
  EXPECT_EQ(lines[1].substr(0, 5), "0x = ");
  // The first of the five write lines. The address is decimal and the value hexadecimal.
  EXPECT_EQ(lines[lines.size() - 5], "> EPROM[26]=03");
  EXPECT_EQ(lines.back(), "> EPROM[30]=F1");
  // The window's own image takes over a byte once it is written.
  EXPECT_EQ(window->Eprom()[26], 3);

  // The password is not asked again; Cancel writes nothing, nor does OK
  // with nothing changed.
  for (bool accept : {false, true}) {
    foundation::SetModalRunner([accept](QDialog& d) {
      auto* set = dynamic_cast<TGpnRSet*>(&d);
      if (!set || !accept) return static_cast<int>(QDialog::Rejected);
      set->ButtonOkClick();
      return set->result();
    });
    // The list is not cleared between set-ups, so only its growth is checked: 17 lines for the
    // EPROM and none for writes. The second read before writing adds no lines either.
    const size_t before = ListLines(*window).size();
    window->ButtonSetupClick();
    EXPECT_EQ(Requests('W').size(), expected.size());
    EXPECT_EQ(ListLines(*window).size(), before + 17);
  }
  window->close();
}

// A byte the block does not confirm is not listed as written, and the
// bytes after it are not sent.
TEST_F(GpnRWindow, AnUnconfirmedWriteIsNotListedAsWritten) {
  auto window = Open("58302947");
  window->PollTimer()->stop();
  foundation::SetModalRunner([&](QDialog& d) {
    auto* set = dynamic_cast<TGpnRSet*>(&d);
    if (!set) return static_cast<int>(QDialog::Rejected);
    // Two bytes change, 26 for the sends and 25 for the timeout. Byte 25 has the lower address and
    // is written first, so it is the one that meets the fault.
    set->UpDownSends->setValue(3);
    set->UpDownTimeout->setValue(9);
    set->ButtonOkClick();
    // The fault is armed only after OK, when the first two reads have already been answered. The
    // lock ends with the runner, before the window talks to the block again.
    std::lock_guard<std::mutex> lock(sim_.mutex);
    sim_.fault = sim::TdvkBlockSim::Fault::kSilent;
    sim_.fault_count = 1;
    sim_.fault_skip = 2;  // the EPROM read again just before the writes
    return set->result();
  });
  window->ButtonSetupClick();
  // Byte 26 was changed too, but its write must not follow the failed one.
  EXPECT_EQ(Requests('W').size(), 1u);
  const std::vector<std::string> lines = ListLines(*window);
  EXPECT_EQ(lines.back(), "Не удалось записать EPROM[25]");
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("> EPROM[", 0), std::string::npos) << line;
  EXPECT_EQ(window->PanelText(0), "Не удалось записать EPROM[25]");
  EXPECT_EQ(window->Eprom()[25], 5) << "the image keeps what the block holds";
  window->close();
}

// A new speed reopens the port at the next poll, and the strip's columns
// follow its width up to 1023.
TEST_F(GpnRWindow, ASpeedChangeReopensThePortAtTheNextPoll) {
  auto window = Open("58302947");
  // Enabled before the first poll, so the journal is already running when the speed changes.
  window->block().journal().enable(true);
  window->show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->EditStatus->text() == "12"; }));
  window->mSpeeds[2]->trigger();  // 9600
  // Clearing the field makes the next wait depend on a fresh answer; the old "12" would satisfy it
  // at once.
  window->EditStatus->clear();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->EditStatus->text() == "12"; }));
  termios tio{};
  // Line settings belong to the terminal, not to a descriptor, so a second opening of the slave
  // side shows the speed the window set. O_NOCTTY keeps it from becoming the controlling terminal.
  const int fd = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&tio), B9600);
  std::ifstream in(folder_.path() + "GPNR.log", std::ios::binary);
  std::stringstream journal;
  journal << in.rdbuf();
  EXPECT_NE(journal.str().find("Установка скорости обмена: 9600"), std::string::npos);
  // The strip has two columns fewer than its width: 500 gives 498, while 1030 would give 1028 and
  // is held at 1023.
  window->PaintBoxRssi->resize(1030, 80);
  EXPECT_EQ(window->PaintBoxRssi->Columns(), 1023);
  window->PaintBoxRssi->resize(500, 80);
  EXPECT_EQ(window->PaintBoxRssi->Columns(), 498);
  window->close();
}

TEST_F(GpnRWindow, TheToolIsRegisteredWithItsPasswordPrompt) {
  devkit::RegisterFamily("tdvk-test", &radio_ui::RegisterTdvkWindow);
  const devkit::MenuEntry* found = nullptr;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    if (entry.name == "aGPNR") found = &entry;
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->direct_tool);
  EXPECT_EQ(found->caption.toStdString(), "ТДВ-К ...");
  EXPECT_EQ(found->direct_tool->prompt, "Пароль");
  EXPECT_EQ(found->direct_tool->max_length, 8);
  EXPECT_EQ(found->direct_tool->data_key, "GPNR");
  EXPECT_EQ(found->direct_tool->status, "Работа c ГПН-К ...");
  std::unique_ptr<QDialog> window = found->direct_tool->make_window(nullptr, "58302947", kGpnRCom);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->objectName().toStdString(), "GpnR");
  window->close();
  // Takes the family out again, so its menu entry does not stay for later tests in the same
  // process.
  devkit::ForgetFamily("tdvk-test");
}

TEST_F(GpnRWindow, ACancelledPasswordEndsTheSetupWithoutADialog) {
  auto window = Open("1111");
  window->PollTimer()->stop();
  dialogs_.Expect("Введите правильный пароль ...", IDCANCEL);
  foundation::SetModalRunner([](QDialog&) {
    // ADD_FAILURE is used because the fatal assertions return without a value, which a function
    // returning int does not allow.
    ADD_FAILURE() << "no settings dialog before the password matches";
    return static_cast<int>(QDialog::Rejected);
  });
  window->ButtonSetupClick();
  EXPECT_FALSE(window->PasswordAccepted());
  EXPECT_TRUE(Requests('W').empty());
  window->close();
}

TEST_F(GpnRWindow, RestartNeedsYesA6AndATrcWordIsListed) {
  auto window = Open("58302947");
  window->PollTimer()->stop();
  window->mReset->trigger();
  EXPECT_EQ(window->PanelText(0), "Выполнен перезапуск...");
  {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    // A good answer is 0x59 with its complement 0xA6. Here the letter is right and the second byte
    // is not, so the restart counts as failed.
    sim_.restart_answer = std::array<uint8_t, 2>{0x59, 0x00};
  }
  window->mReset->trigger();
  EXPECT_EQ(window->PanelText(0), "Не удалось перезапустить...");
  window->mTrcStatus->trigger();
  window->mTrcStart->trigger();
  const std::vector<std::string> lines = ListLines(*window);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "TRC(0)=0123");
  EXPECT_EQ(lines[2], "TRC(FIFO_RESET_REG+FIFO_START)=0123");
  window->close();
}

TEST_F(GpnRWindow, TheSettingsAreKeptInTheGpnRSection) {
  auto window = Open("58302947");
  window->PollTimer()->stop();
  window->mSpeeds[1]->trigger();  // 4800
  window->CheckBoxAuto->setChecked(false);
  window->close();
  // The window is destroyed before the file is read, so whatever it saves on closing or on
  // destruction is there.
  window.reset();
  // The defaults passed here and below, 0 and true, differ from the expected values, so a key that
  // was not saved fails the test.
  EXPECT_EQ(ini_.ReadInteger("GpnR", "BaudRate", 0), 4800);
  EXPECT_FALSE(ini_.ReadBool("GpnR", "AutoUpdate", true));
}

TEST(GpnRSetDialog, ARefusedNumberKeepsTheDialogOpenAndFortyHoursAreCapped) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  radio::TdvkEprom image = sim::TdvkFactoryEprom();
  // A stored timeout of 0 is shown as 5, and accepting the dialog writes that 5 into the image.
  image[25] = 0;
  TGpnRSet dialog(nullptr, image.data());
  EXPECT_EQ(dialog.UpDownTimeout->value(), 5);
  dialog.EditHours->setText("abc");
  dialogs.Expect("Значение «abc» не принято: введите число от 0 до 65535", IDOK);
  dialog.ButtonOkClick();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Image()[25], 0) << "nothing encoded before every field is taken";
  // Forty hours at 1800 units each are 72000, more than 16 bits hold. The number itself is within
  // the field, so it is accepted and the period becomes 0xFFFF.
  dialog.EditHours->setText("40");
  dialog.ButtonOkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Image()[25], 5);
  EXPECT_EQ(dialog.Image()[27], 0xFF);
  EXPECT_EQ(dialog.Image()[29], 0xFF);
}

TEST(GpnRSetDialog, DefaultRadioSettingsReloadEveryControl) {
  testsupport::EnsureApp();
  radio::TdvkEprom image = sim::TdvkFactoryEprom();
  // Byte 7 is the complement of byte 6. The upper half of 0x30 is the deviation code, so the track
  // bar starts at 3.
  image[6] = 0x30;
  image[7] = 0xCF;
  TGpnRSet dialog(nullptr, image.data());
  EXPECT_EQ(dialog.TrackBarDev->value(), 3);
  dialog.UpDownSends->setValue(7);  // not yet taken
  dialog.ButtonDefaultRadioClick();
  // The default code 5 is the sixth step of 15 kHz, which gives the 90 kHz on the label.
  EXPECT_EQ(dialog.TrackBarDev->value(), 5);
  EXPECT_EQ(dialog.UpDownSends->value(), 1) << "every control comes from the copy again";
  EXPECT_EQ(dialog.LabelDev->text().toStdString(), "90 кГц");
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(dialog.LabelCounters[i]->text().toStdString(), "OK") << i;
  EXPECT_EQ(dialog.EditCounters[1]->text().toStdString(), "2000");
}

}  // namespace
