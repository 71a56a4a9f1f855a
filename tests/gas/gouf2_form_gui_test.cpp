// The control unit window on a pseudo-terminal against the unit simulator:
// names that follow the answering unit, the clock texts, the error panel
// rule, the ТП variant, the situation editor's marks, the logical numbers
// dialog and the window opened from the instrument registry. Each window
// leaves a screenshot.

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QSlider>
#include <QToolButton>

#include <functional>

#include "foundation/ui/modal_runner.h"
#include "foundation/ui/ormix_form.h"
#include "gas/gouf2_device.h"
#include "gas/gouf2_frames.h"
#include "gas/ui/gouf2_form.h"
#include "gas/ui/gouf2_nzt_form.h"
#include "gas/ui/register_gas_windows.h"
#include "gouf2_line.h"
#include "instruments/device_registry.h"
#include "instruments/device_windows.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using gastest::Gouf2Line;

// A control of the window by its name.
template <class T>
T* Gouf2Child(QWidget& window, const char* name) {
  // Reports the missing control by name before the caller gets the null pointer, so the log says
  // which name no longer matches the window.
  T* child = window.findChild<T*>(name);
  if (!child) ADD_FAILURE() << "no control " << name;
  return child;
}

TEST(Gouf2Form, NamesFollowTheUnitThatAnswersTheBroadcast) {
  testsupport::EnsureApp();
  Gouf2Line line(false, 96, "255");
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.unit.Lock();
    line.unit.address = 7;
  }
  // Names lie in the instrument's folder in files numbered by the unit's address, one name a line
  // in code page 1251. They are written before the window exists, so it finds them as soon as
  // address 7 answers.
  ASSERT_TRUE(sys::WriteFileAtomically(line.dir.path() + "/za-7.txt", cp::Utf8ToCp1251("Котёл\nНасос")));
  ASSERT_TRUE(sys::WriteFileAtomically(line.dir.path() + "/cntrl-7.txt", cp::Utf8ToCp1251("Клапан")));
  line.device->reset_link();
  {
    // The form lives in a block of its own: closing it writes the names back, and the files are
    // read only after it is gone.
    gas_ui::Tgouf2form form(nullptr, *line.transceiver, *line.device);
    EXPECT_EQ(form.windowTitle().toStdString(), "ГОуФ, широковещательный адрес");
    // With the broadcast address the window cannot tell whose names to load until a unit has
    // answered, so the grid starts empty.
    EXPECT_TRUE(Gouf2Child<QTableWidget>(form, "gridChannels")->item(0, 1)->text().isEmpty());
    form.show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.names_address() == 7; }));
    EXPECT_EQ(Gouf2Child<QTableWidget>(form, "gridChannels")->item(0, 1)->text().toStdString(), "Котёл");
    EXPECT_EQ(Gouf2Child<QTableWidget>(form, "gridControl")->item(0, 1)->text().toStdString(), "Клапан");
    // Row 32 of the controls has a fixed caption, not one from the file, which holds a single
    // name.
    EXPECT_EQ(Gouf2Child<QTableWidget>(form, "gridControl")->item(32, 1)->text().toStdString(), "Проверка газа");
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.windowTitle().startsWith("Котельная"); }));
    EXPECT_EQ(form.windowTitle().toStdString(), "Котельная (ГОуФ-2 1.07), широковещательный адрес");
    // Signals and control states arrive on the signal page.
    Gouf2Child<QTabWidget>(form, "pages")->setCurrentIndex(gas::kGouf2PageSignals);
    // The panels are filled from the session's answers while the signal page is open, so the test
    // waits for the state instead of reading it at once.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.signal_panel(0)->property("state").toInt() == gas_ui::kGouf2On; }));
    EXPECT_EQ(form.control_button(0)->property("state").toInt(), gas_ui::kGouf2Off);
    EXPECT_EQ(form.signal_panel(0)->toolTip().toStdString(), "Котёл - вкл.");
    testsupport::Screenshot(form, "gouf2_window_signals");
    // Replaces the second name, "Насос". The edit must reach the file through closing alone, with
    // no save button.
    Gouf2Child<QTableWidget>(form, "gridChannels")->item(1, 1)->setText("Вентиляция");
    form.close();
  }
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(line.dir.path() + "/za-7.txt", sys::kArchiveFileLimit, bytes));
  // All 256 names are saved, separated by 255 line feeds: one between the two names and 254 for
  // the empty ones after them.
  EXPECT_EQ(cp::Cp1251ToUtf8(bytes), "Котёл\nВентиляция" + std::string(254, '\n'));
  ASSERT_TRUE(sys::ReadWholeFile(line.dir.path() + "/cntrl-7.txt", sys::kArchiveFileLimit, bytes));
  // The control names were not edited, yet their file is also filled up to 256 lines.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 255);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
}

TEST(Gouf2Form, ClockTextsAndTheErrorPanelRule) {
  testsupport::EnsureApp();
  Gouf2Line line(false, 97);
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.unit.Lock();
    // Clock bytes that are all zero mean that the unit has no clock, which is told apart from a
    // clock with impossible values.
    line.unit.info = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }
  gas_ui::Tgouf2form form(nullptr, *line.transceiver, *line.device);
  Gouf2Child<QTabWidget>(form, "pages")->setCurrentIndex(gas::kGouf2PageInfo);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Gouf2Child<QLabel>(form, "labelClock")->text().contains("Часы"); }));
  EXPECT_EQ(Gouf2Child<QLabel>(form, "labelClock")->text().toStdString(), "[ Часы отсутствуют ] ");
  EXPECT_EQ(Gouf2Child<QLabel>(form, "labelSwitchOns")->text().toStdString(), "0");
  EXPECT_EQ(Gouf2Child<QLabel>(form, "labelAddress")->text().toStdString(), "3 ");
  EXPECT_EQ(Gouf2Child<QLabel>(form, "labelQuality")->text().toStdString(), "100%");
  testsupport::Screenshot(form, "gouf2_window_info");
  {
    auto lock = line.unit.Lock();
    // Digits are packed decimal, so 13h is month 13 and not 19. One byte other than zero is enough
    // to make the data wrong instead of absent.
    line.unit.info[9] = 0x13;  // month 13
  }
  // Nothing is clicked here: the open page keeps reading the clock, and the changed byte arrives
  // with a later step.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Gouf2Child<QLabel>(form, "labelClock")->text().contains("Ошибочные"); }));
  EXPECT_EQ(Gouf2Child<QLabel>(form, "labelClock")->text().toStdString(), "[ Ошибочные данные ] ");
  // The session is closed first, so that no live exchange overwrites the streaks set by hand
  // below.
  form.FormClose();

  // Three failed steps show nothing; the fourth shows the panel; a success hides it.
  for (int streak : {3, 4, 0}) {
    {
      // The session's fields are shared with its exchanges and so are set under its mutex. The
      // block ends before RefreshView, which shows the same fields.
      std::lock_guard<std::mutex> lock(form.session().mutex());
      form.session().failure_streak = streak;
      form.session().error_text = streak ? "при чтении времени: не было ответа" : "";
    }
    form.RefreshView();
    // The form is never shown in this test, so isVisible would be false for every streak.
    // isVisibleTo asks whether the panel would appear with the form.
    EXPECT_EQ(form.base().ErrorPanel()->isVisibleTo(&form), streak == 4) << streak;
  }
  {
    std::lock_guard<std::mutex> lock(form.session().mutex());
    form.session().failure_streak = 4;
    form.session().error_text = "при чтении времени: не было ответа";
  }
  form.RefreshView();
  // The session's text begins with a small letter, and the panel shows it with a capital one.
  EXPECT_EQ(form.base().ErrorTextLabel()->text().toStdString(), "При чтении времени: не было ответа");
  EXPECT_EQ(form.base().ErrorHeadLabel()->text().toStdString(), "Ошибка");
}

TEST(Gouf2Form, TpWindowHasNoAddressGasCheckOrSearch) {
  testsupport::EnsureApp();
  Gouf2Line line(true, 98, "");
  ASSERT_TRUE(line.ok()) << line.error;
  gas_ui::Tgouf2form form(nullptr, *line.transceiver, *line.device);
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), "ГОуФ");
  EXPECT_FALSE(Gouf2Child<QLabel>(form, "labelAddress")->isVisibleTo(&form));
  EXPECT_FALSE(Gouf2Child<QPushButton>(form, "buttonChangeAddress")->isVisibleTo(&form));
  EXPECT_FALSE(Gouf2Child<QGroupBox>(form, "groupGasCheck")->isVisibleTo(&form));
  // Address, gas check and address change are hidden for the ТП kind, while search and activation
  // stay in view but disabled.
  EXPECT_FALSE(Gouf2Child<QPushButton>(form, "buttonSearch")->isEnabled());
  EXPECT_FALSE(Gouf2Child<QPushButton>(form, "buttonActivate")->isEnabled());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.windowTitle().startsWith("Котельная"); }));
  EXPECT_EQ(form.windowTitle().toStdString(), "Котельная (2.5)");
  Gouf2Child<QTabWidget>(form, "pages")->setCurrentIndex(gas::kGouf2PageSignals);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.signal_panel(5)->property("state").toInt() == gas_ui::kGouf2On; }));
  // The start of the window may send other commands, such as the identifier read, so the list is
  // emptied once the signals have arrived.
  line.unit.ClearCommands();
  // While nothing changes the unit hears reads only: the outputs, the
  // status and the signals, never the wanted outputs.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return line.unit.Commands().size() >= 8; }));
  // A copy is taken because the window goes on sending while the commands are examined.
  const std::vector<uint8_t> heard = line.unit.Commands();
  for (uint8_t command : heard) EXPECT_TRUE(command == 19 || command == 20 || command == 18) << int(command);
  EXPECT_NE(std::find(heard.begin(), heard.end(), uint8_t{20}), heard.end());
  EXPECT_NE(std::find(heard.begin(), heard.end(), uint8_t{18}), heard.end());
  testsupport::Screenshot(form, "gouf2_tp_window");
}

TEST(Gouf2Form, SituationEditorMarksTooManyBlocks) {
  testsupport::EnsureApp();
  Gouf2Line line(false, 99);
  ASSERT_TRUE(line.ok()) << line.error;
  gas_ui::Tgouf2form form(nullptr, *line.transceiver, *line.device);
  ASSERT_EQ(Gouf2Child<QTabWidget>(form, "pages")->currentIndex(), gas::kGouf2PageAutomation);
  EXPECT_FALSE(Gouf2Child<QLineEdit>(form, "editSituationStart")->isEnabled());  // until the settings were read
  // The editors stay locked until the first read of the settings ends. Typing earlier would change
  // settings that are not loaded yet.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Gouf2Child<QLineEdit>(form, "editSituationStart")->isEnabled(); }));
  Gouf2Child<QListWidget>(form, "viewSituations")->setCurrentRow(1);
  // The limits depend on the type: eight blocks pass for type 1 and nine do not, marking the count
  // alone, while for type 0 a range that runs past the end marks both fields. Type 2 has two
  // signals a block, so 64 blocks from 127 end at 127 + 128 - 1 = 254 and fit.
  struct Case {
    int kind;
    const char* start;
    const char* count;
    const char* start_mark;
    const char* count_mark;
  } cases[] = {
      {1, "0", "9", "", "Указно слишком много блоков"},
      {1, "0", "8", "", ""},
      {0, "250", "2", "Указно слишком много блоков", "Указно слишком много блоков"},
      {2, "127", "64", "", ""},
  };
  for (const Case& c : cases) {
    Gouf2Child<QComboBox>(form, "editSituationType")->setCurrentIndex(c.kind);
    Gouf2Child<QLineEdit>(form, "editSituationStart")->setText(c.start);
    Gouf2Child<QLineEdit>(form, "editSituationCount")->setText(c.count);
    // Called directly to take over the three edits and set the marks anew. An empty tooltip is the
    // sign of an accepted field, so each row also shows that old marks go away.
    form.viewSituationsClick();
    EXPECT_EQ(Gouf2Child<QLineEdit>(form, "editSituationStart")->toolTip().toStdString(), c.start_mark) << c.kind << " " << c.count;
    EXPECT_EQ(Gouf2Child<QLineEdit>(form, "editSituationCount")->toolTip().toStdString(), c.count_mark) << c.kind << " " << c.count;
  }
  // The valid НЗТ-1 situation is stored and the list shows it has blocks.
  {
    // The working settings are shared with the session's exchanges, so they are read under its
    // mutex.
    std::lock_guard<std::mutex> lock(form.session().mutex());
    EXPECT_EQ(form.session().working.situations[1].block_count, 64);
    EXPECT_EQ(form.session().working.situations[1].type, 2);
  }
  EXPECT_TRUE(Gouf2Child<QPushButton>(form, "editSituationTypeSettings")->isEnabled());
  // A channel button: on (the unit's empty ON mask reads inverted), off, nothing, on.
  EXPECT_EQ(form.situation_button(4)->property("situation_state").toInt(), 0);
  // The button goes round three states, from 0 to 1, then 3, then back to 0, so a third click
  // undoes the first two.
  for (int expected : {1, 3, 0}) {
    form.situation_button(4)->click();
    EXPECT_EQ(form.situation_button(4)->property("situation_state").toInt(), expected);
  }
  Gouf2Child<QSlider>(form, "trackSituationDelay")->setValue(42);
  EXPECT_EQ(Gouf2Child<QLabel>(form, "labelSituationTrackbar")->text().toStdString(), "42 с.");
  EXPECT_TRUE(Gouf2Child<QPushButton>(form, "situationReadButton")->isEnabled());  // the working settings differ from the unit's
  testsupport::Screenshot(form, "gouf2_window_automation");

  // Write them to the unit and save them in a file.
  form.situationWriteButtonClick();
  // The write runs stage by stage in the session while events are pumped. Only when the stage is
  // idle again does the unit hold all the settings compared below.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    std::lock_guard<std::mutex> lock(form.session().mutex());
    return form.session().write_stage == gas::kGouf2StageIdle;
  }));
  {
    auto lock = line.unit.Lock();
    // Start and count lie in pairs, so the count of situation 1 is at 2 * 1 + 1 = 3. The delay
    // follows the pairs of situations 0 to 3, at index 8.
    EXPECT_EQ(line.unit.counts[3], 64);
    EXPECT_EQ(line.unit.counts[8], 42);
    EXPECT_EQ(line.unit.types[1], 2);
  }
  testsupport::ScriptedDialogs dialogs;
  // Scripted before the click, since the save dialog opens inside it. The answer supplies the path
  // that the file is written to.
  dialogs.Expect("", IDOK, line.dir.path() + "/kotel.gou");
  form.situationSaveButtonClick();
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(line.dir.path() + "/kotel.gou", sys::kArchiveFileLimit, bytes));
  // The key carries the situation's number counted from 0, so row 1 of the list is COUNT1.
  EXPECT_NE(bytes.find("COUNT1=64"), std::string::npos);
  EXPECT_EQ(dialogs.Shown().at(0).kind, "savefile");
  form.FormClose();
}

TEST(Gouf2Form, LogicalNumbersDialogShowsBlockSignalsAndRefusesNumbersOutsideABlock) {
  testsupport::EnsureApp();
  std::array<uint8_t, 256> logical{};
  // 255 stands for no logical number. Only the first of the three blocks starts with one.
  logical.fill(255);
  logical[0] = 5;
  {
    gas_ui::Tgouf2_nzt_settings_form dialog(nullptr, logical.data(), 3, 10);
    ASSERT_EQ(dialog.grid->rowCount(), 3);
    std::vector<std::string> rows;
    for (int r = 0; r < 3; ++r)
      rows.push_back(dialog.grid->item(r, 0)->text().toStdString() + "/" + dialog.grid->item(r, 1)->text().toStdString());
    // Blocks start at signal 10 and take two signals each, so block r shows 10 + 2r and the signal
    // after it.
    EXPECT_EQ(rows, (std::vector<std::string>{"10/11", "12/13", "14/15"}));
    EXPECT_EQ(dialog.grid->item(0, 2)->text().toStdString(), "5");
    EXPECT_TRUE(dialog.grid->item(1, 2)->text().isEmpty());
    EXPECT_FALSE(dialog.grid->item(0, 0)->flags() & Qt::ItemIsSelectable);
    testsupport::Screenshot(dialog, "gouf2_nzt_dialog");
    // All three rows are changed, two of them with values that OK would refuse: cancelling must
    // neither check nor store them.
    dialog.grid->item(0, 2)->setText("300");
    dialog.grid->item(1, 2)->setText("x");
    dialog.grid->item(2, 2)->setText("");
    dialog.buttonCancel->click();
  }
  EXPECT_EQ(logical[0], 5);  // "Отмена" stores nothing
  gas_ui::Tgouf2_nzt_settings_form dialog(nullptr, logical.data(), 3, 10);
  // 300 is refused with the range, not stored as 44; "x" is no number and
  // "2,5" no 2: the dialog stays open and nothing is stored.
  dialog.grid->item(1, 2)->setText("");
  // Row 2 holds a valid number throughout the loop, yet logical[2] must stay 255 as long as row 0
  // is refused: all rows are checked before any is stored.
  dialog.grid->item(2, 2)->setText("7");
  // 255 is refused although it fits in a byte, because it already means no number. Such a row is
  // left empty instead.
  for (const char* typed : {"300", "x", "2,5", "255"}) {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 254", IDOK);
    dialog.grid->item(0, 2)->setText(typed);
    dialog.buttonOk->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(logical[0], 5);
    EXPECT_EQ(logical[2], 255);
  }
  // Spaces around a number are dropped, unlike the other characters refused above.
  dialog.grid->item(0, 2)->setText(" 44 ");
  dialog.buttonOk->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(logical[0], 44);
  EXPECT_EQ(logical[1], 255);  // an emptied cell is none
  EXPECT_EQ(logical[2], 7);
  // Places past the three rows keep what they held.
  EXPECT_EQ(logical[3], 255);
}

TEST(Gouf2Form, RegistryInstrumentOpensItsWindow) {
  testsupport::EnsureApp();
  Gouf2Line line(false, 100);
  ASSERT_TRUE(line.ok()) << line.error;
  gas::RegisterGasDeviceClasses();
  // The registry knows windows only through this hook, so the instrument itself needs no window
  // code. The cast leaves other device kinds alone.
  instruments::SetDeviceWindowOpener(device_GOUF2::kGouf2Type, [](rs_device& device, int32_t) {
    if (auto* unit = dynamic_cast<device_GOUF2*>(&device)) gas_ui::ShowGouf2Window(nullptr, *unit);
  });
  std::string caption;
  // Takes the place of the blocking modal loop: the window is driven from here, and returning ends
  // it. The caption is kept for the check below because the form does not outlive open_window.
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& form = dynamic_cast<gas_ui::Tgouf2form&>(dialog);
    testsupport::PumpEventsUntil([&] { return form.windowTitle().startsWith("Котельная"); });
    caption = form.windowTitle().toStdString();
    return 0;
  });
  {
    testsupport::ScriptedDialogs dialogs;
    line.transceiver.reset();  // the window makes its own
    std::string errors;
    EXPECT_TRUE(line.device->open_window(&errors)) << errors;
  }
  // Both hooks are global, and the runner refers to this test's local caption, so they are removed
  // before the test ends.
  foundation::SetModalRunner(nullptr);
  instruments::SetDeviceWindowOpener(device_GOUF2::kGouf2Type, nullptr);
  EXPECT_EQ(caption, "Котельная (ГОуФ-2 1.07), адрес 3");
  // The instrument must not keep a pointer to the transceiver that the window made for itself and
  // took away with it.
  EXPECT_EQ(line.device->window_transceiver, nullptr);
}

}  // namespace
