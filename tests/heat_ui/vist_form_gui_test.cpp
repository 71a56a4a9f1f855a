// The VIST window against the simulated meter on a pseudo-terminal: the
// poll into the grid and the front panel with a key (screenshot), the
// settings of "FVist", and the window opened from the registered entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/ui/heat_windows.h"
#include "heat/km5_session.h"
#include "heat/spt_session.h"
#include "heat/tem106_session.h"
#include "heat/vist_session.h"
#include "heat/wehrle_meter.h"
#include "heat/ui/km5_form.h"
#include "heat/ui/register_heat.h"
#include "heat/ui/spt_forms.h"
#include "heat/ui/vist_form.h"
#include "heat/ui/vist_modbus_form.h"
#include "heat/ui/tem106_form.h"
#include "heat/ui/wehrle2_form.h"
#include "heat/ui/wehrle_form.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device.h"
#include "instruments/device_factory.h"
#include "instruments/device_windows.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/vist_meter_sim.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/run_program.h"
#include "support/stub_program.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/meter_window_test.h"
#include "support/window_test.h"

namespace {

// Drives the TFVist window against a simulated meter on COM port 89, calling its timer handlers
// and clicking its controls directly, so that results are checked without waiting for real time to
// pass. The fixture supplies the port, the meter and a scratch folder. Tests that only feed
// address texts go through the window makers or the constructors and end by checking that the
// meter logged no command. The rest poll the meter, then read the grid, the timers and the saved
// settings. The globals FVist, CurrentConnection and the "heat" registration outlive a single
// test, so the tests that change them put them back.
constexpr int kVistWindowCom = 89;

// A cell that was never filled has no item and reads as an empty string, so a missing value fails
// the comparison instead of crashing the test.
std::string VistCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// meter_ is shared with the simulated side of the port: change it while holding mutex_, or reach
// it through WithMeter.
class VistWindow : public testsupport::MeterWindowTest<sim::VistMeter, kVistWindowCom> {
 protected:
};

// The order matters: the font steps and the speed choice must come before close(), because the
// settings checked last are those the window has stored by then.
TEST_F(VistWindow, PollAndFrontPanel) {
  auto form = std::make_unique<TFVist>(nullptr, 255, "12:0", kVistWindowCom);
  EXPECT_EQ(form->objectName().toStdString(), "FVist");
  EXPECT_EQ(form->Timer2->objectName().toStdString(), "Timer2");
  EXPECT_EQ(form->Timer1->interval(), 330);
  EXPECT_TRUE(form->m19200->isChecked()) << "\"Baud\" 1 by default";
  EXPECT_EQ(form->StringGrid1->rowCount(), 29);
  // The handler does the whole exchange before it returns, so the grid can be read on the next
  // line without an event loop.
  form->Timer2Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(VistCell(form->StringGrid1, 2, 0), "Итог подающего объема, мЗ");
  EXPECT_EQ(VistCell(form->StringGrid1, 2, 1), "2.001");
  EXPECT_EQ(VistCell(form->StringGrid1, 28, 1), "2.05");
  // With auto-update off, a good poll leaves the timer stopped. Further down, the same call with
  // the box ticked sets it to 5000 ms.
  EXPECT_FALSE(form->Timer2->isActive());
  form->ButtonRenew->click();
  form->SpeedButtonUP->click();
  EXPECT_EQ(form->Display().lines[0], "ВИСТ 1");
  form->pmFontUp->trigger();
  EXPECT_EQ(form->DisplayFontSize(), 21);
  // Thirty steps down from 21 would pass below zero even at one point each, so ending at 6 shows
  // the lower limit.
  for (int i = 0; i < 30; ++i) form->pmFontDown->trigger();
  EXPECT_EQ(form->DisplayFontSize(), 6);
  // One step off the limit gives 7, the value that close() must store. It differs from the limit
  // and from the 0 read back if the key is missing.
  form->pmFontUp->trigger();

  // The grid in a workbook: its sheet names the meter as the main menu does.
  {
    const std::string opener = dir_.File("opener.sh");
    testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
    // The export hands its file to the program named by this variable. The script put there only
    // records its arguments, so no spreadsheet program starts and the first argument gives the
    // path of the workbook.
    testsupport::ScopedEnv env("ORMIX_OPENER", opener);
    form->pmMicrosoftEcxel->trigger();
    const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
    ASSERT_TRUE(args.has_value());
    const std::string script = dir_.File("read.py");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // script is complete on disk before Python runs it.
    std::ofstream(script) << "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                             "print(ws.title)\n"
                             "print(ws['B3'].value)\n";
    ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, args->at(0)}, dir_.File("out.txt")));
    // Grid row 2, column 1 count from zero, which is cell B3 in the sheet, so this is the same
    // 2.001 that was checked in the grid above.
    EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("out.txt")), "Теплосчетчик ВИС.Т-НС\n2.001\n");
    std::remove(args->at(0).c_str());
  }
  form->resize(673, 563);
  form->show();
  // Showing and resizing only queue events; they have to be handled before the picture is taken.
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_vist_window").empty());

  // Auto-update: the next poll 5 s later.
  form->CheckBoxAuto->click();
  form->Timer2Timer();
  EXPECT_EQ(form->Timer2->interval(), 5000);
  form->m9600->trigger();
  // Changing the speed leaves the port closed, so the old speed cannot stay in use on an open
  // port.
  EXPECT_FALSE(form->session().Channel.port_open);
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FVist", "VistFontSize", 0), 7);
  // The stored number is the index of the speed: 0 for 9600, 1 for 19200. The fallback is -1
  // because 0 is the expected value and would hide a missing key.
  EXPECT_EQ(ParamsIni->ReadInteger("FVist", "Baud", -1), 0);
  EXPECT_GT(ParamsIni->ReadInteger("FVist", "SGHeight", 0), 0);
}

TEST_F(VistWindow, QuietFailureKeepsPolling) {
  {
    // The lock covers only the change of the fault and is released before the poll, since holding
    // it longer could block the simulator's answer.
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::VistMeter::Fault::kWrongChecksum;
  }
  auto form = std::make_unique<TFVist>(nullptr, 7, "12", kVistWindowCom);
  form->Timer2Timer();
  EXPECT_FALSE(form->DataFresh());
  // Auto-update is not ticked here, so it is the failure alone that keeps the timer running, at 50
  // ms instead of the 5000 ms used after a good automatic poll.
  EXPECT_TRUE(form->Timer2->isActive()) << "the poll repeats without a message";
  EXPECT_EQ(form->Timer2->interval(), 50);
  form->close();
}

TEST_F(VistWindow, RegisteredEntriesOpenTheWindow) {
  // Forgetting the family first also clears what an earlier test left behind when a failed ASSERT
  // made it return before its own cleanup.
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  // Without this flag the test would pass when the entry is missing, because the loop would then
  // check nothing.
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aVist") continue;
    direct = true;
    // An ASSERT, because the lines below dereference direct_tool.
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик ВИС.Т-НС ...");
    EXPECT_EQ(entry.direct_tool->prompt, "Сетевой номер : Виртуальный номер");
    EXPECT_EQ(entry.direct_tool->default_address, "255:0");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "255:0", kVistWindowCom);
    EXPECT_EQ(FVist, window.get());
    window->close();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TFVist"), nullptr);
  devkit::ForgetFamily("heat");
}

// The address text a heat or water meter window opens with is taken whole: a number
// outside its field or with a slip opens no window (a box names the field
// and its form) and nothing goes to a meter; never a number's low byte, its
// leading digits, or the broadcast address for a text that is none.
TEST_F(VistWindow, OpeningTextsOutsideTheirFieldsOpenNoWindow) {
  using Maker = std::unique_ptr<QDialog> (*)(QWidget*, const std::string&, uint8_t);
  // The numbers sit just past their fields or would turn into a valid one if cut: 256 and
  // 4294967296 would become 0 in 8 and 32 bits, 300 would become 44 in a byte, and "12a" would
  // give 12 to a parser that stops at the first bad character.
  const struct {
    Maker make;
    const char* text;
    const char* box;
  } refused[] = {
      {&heat::MakeVistWindow, "300:0", "Адрес: Значение «300:0» не принято: введите сетевой номер от 0 до 255"},
      {&heat::MakeVistWindow, "12:256", "Адрес: Значение «12:256» не принято"},
      {&heat::MakeVistWindow, "12a", "Адрес: Значение «12a» не принято"},
      {&heat::MakeVistWindow, "", "Адрес: Значение «» не принято"},
      {&heat::MakeVistModbusWindow, "24,7", "Адрес: Значение «24,7» не принято: введите число от 1 до 255"},
      {&heat::MakeVistModbusWindow, "256", "Адрес: Значение «256» не принято: введите число от 1 до 255"},
      {&heat::MakeVistModbusWindow, "0", "Адрес: Значение «0» не принято: введите число от 1 до 255"},
      {&heat::MakeTem106Window, "1a", "Адрес: Значение «1a» не принято: введите число от 0 до 99"},
      {&heat::MakeTem106Window, "100", "Адрес: Значение «100» не принято: введите число от 0 до 99"},
      {&heat::MakeTem106Window, "", "Адрес: Значение «» не принято: введите число от 0 до 99"},
      {&heat::MakeWehrleWindow, "28a", "Серийный номер: Значение «28a» не принято: введите число от 0 до 4294967295"},
      {&heat::MakeWehrleWindow, "-1", "Серийный номер: Значение «-1» не принято"},
      {&heat::MakeWehrle2Window, "4294967296", "Серийный номер: Значение «4294967296» не принято"},
      {&heat::MakeKm5Window, "123456789",
       "Серийный номер: Значение «123456789» не принято: введите от 1 до 8 шестнадцатеричных цифр (0..9, A..F)"},
      {&heat::MakeKm5Window, "0x", "Серийный номер: Значение «0x» не принято"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    // A new script for each row, so the count of shown boxes below belongs to this text alone.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.box, IDOK);
    std::unique_ptr<QDialog> window = c.make(nullptr, c.text, kVistWindowCom);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    // Reached only when the check above has failed; it keeps a wrongly made window from staying
    // open during the next rows.
    if (window) window->close();
  }
  // The windows of this test belonged to the loop, so no global may go on pointing at one.
  FVist = nullptr;
  FormVistModbus = nullptr;
  Tem106Form = nullptr;
  FKm5 = nullptr;
  EXPECT_TRUE(WithMeter([](sim::VistMeter& m) { return m.commands; }).empty()) << "nothing went to a meter";
}

// The windows themselves refuse such a text, whoever makes them: built
// directly, each throws with the message its maker shows, never falling
// back to a default number, address or the broadcast address; nothing goes
// to a meter. A text that names a meter still makes the window.
TEST_F(VistWindow, WindowsBuiltDirectlyRefuseTheSameTexts) {
  using Build = std::function<void(const std::string&)>;
  // Each of these lambdas makes a window as a temporary that is destroyed at once. They give
  // constructors with different parameters one signature, so a single table can drive them.
  const Build vist = [](const std::string& t) { TFVist(nullptr, 255, t, kVistWindowCom); };
  const Build vist_modbus = [](const std::string& t) { TFormVistModbus(nullptr, t, kVistWindowCom); };
  const Build tem106 = [](const std::string& t) { TTem106Form(nullptr, 7, DataFolder, t, kVistWindowCom); };
  const Build wehrle = [](const std::string& t) { TWehrle(nullptr, t, kVistWindowCom); };
  const Build wehrle2 = [](const std::string& t) { TWehrle2(nullptr, t, kVistWindowCom); };
  const Build km5 = [](const std::string& t) { TFKm5(nullptr, t, kVistWindowCom); };
  const Build spt941 = [](const std::string& t) { TFSpt941(nullptr, t, kVistWindowCom); };
  const Build spt943 = [](const std::string& t) { TFSpt943(nullptr, t, kVistWindowCom); };
  // The expected text comes from the refusal functions, so the wording may change there without
  // breaking this test. Km5AddressRefusal leaves out the field name, which is why it is added
  // here. Spaces around a number are accepted, as in " 7 ".
  const struct {
    const char* window;
    const Build* build;
    const char* text;
    std::string refusal;  // empty: the window is made
  } cases[] = {
      {"VIST", &vist, "300:0", heat::VistAddressRefusal("300:0")},
      {"VIST", &vist, "", heat::VistAddressRefusal("")},
      {"VIST", &vist, "12:0", ""},
      {"ВИСТ Modbus", &vist_modbus, "0", heat::VistModbusAddressRefusal("0")},
      {"ВИСТ Modbus", &vist_modbus, "24,7", heat::VistModbusAddressRefusal("24,7")},
      {"ВИСТ Modbus", &vist_modbus, " 7 ", ""},
      {"ТЭМ-106", &tem106, "100", heat::Tem106AddressRefusal("100")},
      {"ТЭМ-106", &tem106, "1a", heat::Tem106AddressRefusal("1a")},
      {"Энергоучет-1", &wehrle, "28a", heat::WehrleAddressRefusal("28a")},
      {"Энергоучет-2", &wehrle2, "4294967296", heat::WehrleAddressRefusal("4294967296")},
      {"КМ-5", &km5, "0x", "Серийный номер: " + heat::Km5AddressRefusal("0x")},
      {"КМ-5", &km5, "123456789", "Серийный номер: " + heat::Km5AddressRefusal("123456789")},
      {"СПТ941", &spt941, "300", heat::SptNumberRefusal("300")},
      {"СПТ943", &spt943, "12a", heat::SptNumberRefusal("12a")},
      {"СПТ943", &spt943, " 255 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " «" + c.text + "»");
    // Both results are needed: a refused text must leave made false and give the exact message, an
    // accepted one must set made and leave thrown empty.
    std::string thrown;
    bool made = false;
    try {
      (*c.build)(c.text);
      made = true;
    } catch (const std::invalid_argument& error) {
      thrown = error.what();
    }
    EXPECT_EQ(made, c.refusal.empty());
    EXPECT_EQ(thrown, c.refusal);
  }
  // Three rows do make a window, so the empty list also shows that building one sends nothing by
  // itself.
  EXPECT_TRUE(WithMeter([](sim::VistMeter& m) { return m.commands; }).empty()) << "nothing went to a meter";
}

// A registry ВИС.Т-НС opens the VIST window with its address text and its
// first serial setting as the speed, and the window polls the meter on the
// instrument's connection.
TEST_F(VistWindow, RegistryInstrumentOpensTheWindow) {
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  // This points into the registered list and is not a copy, so the family must stay registered
  // until the device opener that uses it has been removed.
  const devkit::WindowOpener* opener = nullptr;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    if (entry.family == "heat" && entry.instrument_type == heat::kVistInstrumentType) opener = &entry.open;
  // The lambda below dereferences the pointer, so the test has to stop here if no entry matched.
  ASSERT_NE(opener, nullptr);
  instruments::SetDeviceWindowOpener(heat::kVistInstrumentType,
                                     [opener](rs_device& device, int32_t line) { (*opener)(nullptr, device, line); });
  std::unique_ptr<rs_device> vist(CreateDevice(heat::kVistInstrumentType));
  vist->set_name("ВИСТ");
  vist->set_dir(dir_.path());
  // The port number is the fixture's, so the instrument's own connection reaches the simulated
  // meter.
  vist->set_conn("com" + std::to_string(kVistWindowCom) + ",7:0:0");
  vist->set_addr("12:0");
  // The instrument's connection becomes the current one while the window is
  // open.
  TZVDConnection* const fixture_connection = CurrentConnection;
  // Starting from null makes both later checks meaningful: a connection seen inside the window was
  // set by opening it, and null afterwards means it was taken away again.
  CurrentConnection = nullptr;
  int shown = 0;
  // The runner stands in for the modal loop, so these checks run while the window is open and
  // nobody has to close it. The lambda returns a value, which rules out ASSERT macros; a wrong
  // dialog is left by an early return instead.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* form = dynamic_cast<TFVist*>(&dialog);
    EXPECT_NE(form, nullptr) << dialog.metaObject()->className();
    if (!form) return int(QDialog::Rejected);
    ++shown;
    EXPECT_EQ(FVist, form);
    EXPECT_TRUE(form->m19200->isChecked());
    EXPECT_NE(CurrentConnection, nullptr);
    // The address "12:0" is split at the colon into network number 12 and virtual number 0.
    EXPECT_EQ(form->session().Network, 12);
    EXPECT_EQ(form->session().Virtual, 0);
    form->Timer2Timer();
    EXPECT_TRUE(form->DataFresh());
    EXPECT_EQ(VistCell(form->StringGrid1, 2, 1), "2.001");
    return int(QDialog::Rejected);
  });
  std::string errors;
  EXPECT_TRUE(vist->open_window(&errors)) << errors;
  foundation::SetModalRunner(previous);
  // Proves that the runner was called; otherwise its checks would have been skipped unnoticed.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(FVist, nullptr);
  EXPECT_EQ(CurrentConnection, nullptr) << "the connection goes with the window";
  // The fixture gets back the connection it had before the test.
  CurrentConnection = fixture_connection;
  // Removed before the family is forgotten, because the stored lambda holds a pointer into that
  // registration.
  instruments::SetDeviceWindowOpener(heat::kVistInstrumentType, {});
  devkit::ForgetFamily("heat");
}

}  // namespace
