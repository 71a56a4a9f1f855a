// The ZB-BUS and ZB-DO3-DIH6-DI6 windows against a simulated module on a
// pseudo-terminal: each opens from its main-window entry and reads the
// module when shown (screenshots); the ZB-DO3's output menu writes one bit
// of the last read word; a failed input read leaves the input lamps yellow;
// a wrong image is refused before any request.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QRadioButton>

#include <fstream>
#include <sstream>
#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/register_engineering.h"
#include "engineering/ui/zbbus_io_module_form.h"
#include "foundation/date_separator.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "sim/controller_sim.h"
#include "sim/io_module_sim.h"
#include "support/meter_window_test.h"
#include "support/stored_timeout_cases.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TFormZbModule;

constexpr int kZbWindowCom = 87;

class ZbWindow : public testsupport::MeterWindowTest<sim::IoModuleLine, kZbWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.address = 6;
    for (uint16_t r = 0; r < 32; ++r) meter_.SetHolding(r, 0);
    for (uint16_t r = 100; r <= 101; ++r) meter_.SetHolding(r, 0);
    ini_->WriteInteger("FormZbBus", "TimeOut", static_cast<int>(sim::kLoadedMachineAnswerMs / 4));
    ini_->WriteInteger("FormBvDo2Dih6Di6", "TimeOut", static_cast<int>(sim::kLoadedMachineAnswerMs / 4));
  }
  std::unique_ptr<QDialog> Open(const char* action, const char* key, const char* address = "6") {
    devkit::ForgetFamily("engineering");
    devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
    const devkit::MenuEntry* found = nullptr;
    for (const devkit::MenuEntry& entry : devkit::MenuEntries())
      if (entry.family == "engineering" && entry.name == action) found = &entry;
    EXPECT_NE(found, nullptr);
    if (!found) return nullptr;
    EXPECT_EQ(found->direct_tool->prompt, "MODBUS адрес модуля");
    EXPECT_EQ(found->direct_tool->data_key, key);
    auto window = found->direct_tool->make_window(nullptr, address, kZbWindowCom);
    devkit::ForgetFamily("engineering");
    return window;
  }
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(ZbWindow, ZbBusReadsWhenShown) {
  meter_.SetHolding(0, 6);
  meter_.SetHolding(8, 0x0102);
  meter_.SetHolding(11, 0xAFC8);
  meter_.SetHolding(21, 3);
  meter_.SetHolding(30, 0x0002);
  auto window = Open("aZbBus", "ZbBus");
  auto* form = dynamic_cast<TFormZbModule*>(window.get());
  ASSERT_NE(form, nullptr);
  form->show();
  QApplication::processEvents();
  EXPECT_TRUE(form->session().data_valid);
  EXPECT_EQ(form->Cell(1, 2), "9600");
  const char separator = foundation::SystemDateSeparator();
  EXPECT_EQ(form->Cell(1, 5), std::string("15") + separator + "03" + separator + "2023");
  EXPECT_EQ(form->LampColour(1), engineering::kZbLampOn);
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  // The activity lamp: dark green after the first good read, lime after the
  // next, yellow again while a read fails.
  EXPECT_EQ(form->ShapeInfoColour(), 0x008000u);
  ASSERT_TRUE(form->ReadModule());
  EXPECT_EQ(form->ShapeInfoColour(), 0x00FF00u);
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Модуль расширения ZБ-БУС [", 0), 0u);
  EXPECT_FALSE(testsupport::Screenshot(*form, "engineering_zb_bus_window").empty());
  // A lamp click inverts its bit of the word read again just before.
  meter_.ClearRequests();
  form->LampClick(1);
  ASSERT_GE(meter_.Requests().size(), 2u);
  EXPECT_EQ(meter_.Requests()[0].function, 3);
  EXPECT_EQ(meter_.Requests()[0].start, 30);
  EXPECT_EQ(meter_.Requests()[1].function, 6);
  EXPECT_EQ(meter_.Requests()[1].start, 30);
  EXPECT_EQ(meter_.Requests()[1].value, 0x0003);
  // A wrong image is refused with both identifiers before any request.
  const std::string hex = dir_.File("fw.hex");
  std::ofstream(hex) << ":08020000FFFFFFFF0302120DD6\n:00000001FF\n";
  meter_.ClearRequests();
  dialogs_.Expect("Ошибочная длина (1024...32768): 520", IDOK);
  EXPECT_FALSE(form->StartUpdate(hex));
  EXPECT_TRUE(meter_.Requests().empty());
  form->close();
}

TEST_F(ZbWindow, ZbDo3InputsAndOutputMenu) {
  for (uint16_t r = 0; r < 11; ++r) meter_.SetHolding(r, 0);
  meter_.SetHolding(0, 0x0005);
  meter_.SetHolding(1, 6);
  meter_.SetHolding(5, 0xFFFF);
  meter_.SetHolding(6, 0xFFFF);
  meter_.SetInput(0, 0x0021);
  meter_.SetInput(1, 0x0012);
  auto window = Open("aBVDO2DIH6DI6", "BVDO2DIH6DI6");
  auto* form = dynamic_cast<TFormZbModule*>(window.get());
  ASSERT_NE(form, nullptr);
  // The system menu only: no minimise or maximise button.
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  form->show();
  QApplication::processEvents();
  ASSERT_TRUE(form->session().data_valid);
  EXPECT_EQ(form->Cell(1, 5), "Не задана");
  EXPECT_EQ(form->Cell(1, 10), "1");
  EXPECT_EQ(form->Cell(1, 15), "1");
  EXPECT_EQ(form->Cell(1, 17), "1");
  EXPECT_EQ(form->Cell(1, 20), "1");
  EXPECT_EQ(form->Cell(1, 11), "0");
  EXPECT_FALSE(testsupport::Screenshot(*form, "engineering_zb_do3_window").empty());
  meter_.ClearRequests();
  form->mOutputs[1][0]->trigger();  // "Выход DO2" / "Включить"
  ASSERT_GE(meter_.Requests().size(), 2u);
  EXPECT_EQ(meter_.Requests()[0].function, 3);
  EXPECT_EQ(meter_.Requests()[1].function, 6);
  EXPECT_EQ(meter_.Requests()[1].start, 0);
  EXPECT_EQ(meter_.Requests()[1].value, 0x0007);

  meter_.fail_inputs = true;
  EXPECT_FALSE(form->ReadModule());
  EXPECT_EQ(form->PanelText(1), "Ошибка чтения...");
  for (int lamp = 3; lamp < 15; ++lamp) EXPECT_EQ(form->LampColour(lamp), engineering::kZbLampWait) << lamp;
  form->close();
}

// The ZB-BUS window: "Тест ..." is greyed, the output items of "Управление"
// write one bit of the last read word as the lamps do and "Изменить адрес
// ..." writes register 0 as the button does; the journal gets the port's
// set-up and each read's outcome.
TEST_F(ZbWindow, ZbBusMenuItemsActAndTheJournalTellsTheReads) {
  meter_.SetHolding(0, 6);
  meter_.SetHolding(30, 0x0005);
  auto window = Open("aZbBus", "ZbBus");
  auto* form = dynamic_cast<TFormZbModule*>(window.get());
  ASSERT_NE(form, nullptr);
  QAction* keep = form->findChild<QAction*>("mLog");
  ASSERT_NE(keep, nullptr);
  keep->setChecked(false);
  keep->trigger();  // "Вести журнал обмена"
  form->show();
  QApplication::processEvents();
  ASSERT_TRUE(form->session().data_valid);
  ASSERT_NE(form->mTest, nullptr);
  EXPECT_EQ(form->mTest->text().toStdString(), "Тест ...");
  EXPECT_FALSE(form->mTest->isEnabled());
  EXPECT_NE(form->findChild<QLabel*>("LabelDoHint"), nullptr);
  const struct {
    int output;
    int on;
    uint16_t written;
  } cases[] = {{1, 1, 0x0004}, {2, 0, 0x0007}};
  for (const auto& c : cases) {
    meter_.SetHolding(30, 0x0005);
    ASSERT_TRUE(form->ReadModule());
    meter_.ClearRequests();
    ASSERT_NE(form->mOutputs[static_cast<size_t>(c.output - 1)][static_cast<size_t>(c.on)], nullptr);
    form->mOutputs[static_cast<size_t>(c.output - 1)][static_cast<size_t>(c.on)]->trigger();
    // The outputs word read again just before its write.
    ASSERT_GE(meter_.Requests().size(), 2u) << c.output;
    EXPECT_EQ(meter_.Requests()[0].function, 3);
    EXPECT_EQ(meter_.Requests()[0].start, 30);
    EXPECT_EQ(meter_.Requests()[1].function, 6);
    EXPECT_EQ(meter_.Requests()[1].start, 30);
    EXPECT_EQ(meter_.Requests()[1].value, c.written) << c.output;
  }
  meter_.ClearRequests();
  dialogs_.Expect("", IDOK, "9");
  form->mChangeAddress->trigger();
  ASSERT_FALSE(meter_.Requests().empty());
  EXPECT_EQ(meter_.Requests()[0].start, 0);
  EXPECT_EQ(meter_.Requests()[0].value, 9);
  form->close();
  std::ifstream in(DataFolder + "ZbBus.log", std::ios::binary);
  std::stringstream journal;
  journal << in.rdbuf();
  const std::string text = journal.str();
  EXPECT_NE(text.find("Установка параметров обмена ..."), std::string::npos) << text;
  EXPECT_NE(text.find("Подключение: "), std::string::npos);
  EXPECT_NE(text.find("Данные получены..."), std::string::npos);
}

// "Адрес модуля ..." refuses an address outside 1..247 with its range and
// changes nothing; a good one is the window's and is read; the local speed
// is kept as "Baud" and reopens the port.
// An address typed for the tool (or given by "-par=") that no module can
// have opens no window: 300 is refused with its range, not taken as 44.
TEST_F(ZbWindow, AnAddressOutOfRangeOpensNoWindow) {
  for (const char* text : {"300", "0", "5x"}) {
    dialogs_.Expect("1", IDOK);
    EXPECT_EQ(Open("aZbBus", "ZbBus", text), nullptr) << text;
    ASSERT_FALSE(dialogs_.Shown().empty());
    EXPECT_NE(dialogs_.Shown().back().text.find("247"), std::string::npos) << dialogs_.Shown().back().text;
  }
  auto window = Open("aBVDO2DIH6DI6", "BVDO2DIH6DI6", "12");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(static_cast<TFormZbModule*>(window.get())->session().address, 12);
}

TEST_F(ZbWindow, WindowAddressAndLocalSpeed) {
  meter_.SetHolding(0, 6);
  TFormZbModule form(nullptr, engineering::ZbBusMap(), "6", kZbWindowCom);
  ASSERT_TRUE(form.ReadModule());
  dialogs_.Expect("", IDOK, "300");
  dialogs_.Expect("300", IDOK);
  form.mWindowAddress->trigger();
  EXPECT_EQ(form.session().address, 6);
  meter_.address = 7;
  meter_.SetHolding(0, 7);
  dialogs_.Expect("", IDOK, "7");
  form.mWindowAddress->trigger();
  EXPECT_EQ(form.session().address, 7);
  EXPECT_EQ(form.PanelText(0), "Адрес: 7");
  EXPECT_EQ(form.Cell(1, 1), "7");
  form.mSpeed[5]->trigger();  // 57600
  EXPECT_EQ(ini_->ReadInteger("FormZbBus", "Baud", 0), 10);
  EXPECT_TRUE(form.session().port_open);
  form.close();
}

// "Изменить скорость ...": the dialog opens on the window's speed and the
// chosen item's code goes to the module's speed register; the window keeps
// its own speed.
TEST_F(ZbWindow, ModuleSpeedFromTheDialog) {
  meter_.SetHolding(0, 6);
  meter_.SetHolding(21, 4);
  TFormZbModule form(nullptr, engineering::ZbBusMap(), "6", kZbWindowCom);
  ASSERT_TRUE(form.ReadModule());
  int preselected = -1;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* speed = dynamic_cast<engineering_ui::TFormBv02Baud*>(&dialog);
    EXPECT_NE(speed, nullptr);
    if (!speed) return int(QDialog::Rejected);
    preselected = speed->Item();
    EXPECT_FALSE(testsupport::Screenshot(*speed, "engineering_zb_speed_dialog").empty());
    speed->Items[5]->setChecked(true);  // 57600
    return int(QDialog::Accepted);
  });
  form.mModuleSpeed->trigger();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(preselected, 3);  // 19200, the window's speed
  EXPECT_EQ(meter_.Holding(21), 6);
  EXPECT_EQ(form.session().baud_index, 7);
  form.close();
}

// The stored answer time-out of either module's section comes back within
// what the window's own box lets through (50 to 2000 ms); a value that is no
// number is the default.
TEST_F(ZbWindow, AStoredTimeOutOpensWithinItsRange) {
  const struct {
    const char* action;
    const char* key;
    const char* section;
  } kModules[] = {{"aZbBus", "ZbBus", "FormZbBus"}, {"aBVDO2DIH6DI6", "BVDO2DIH6DI6", "FormBvDo2Dih6Di6"}};
  for (const auto& module : kModules) {
    for (const auto& c : testsupport::StoredTimeoutCases(200, 50, 2000, 1500)) {
      testsupport::StoreTimeout(*ini_, module.section, "TimeOut", c);
      auto window = Open(module.action, module.key);
      auto* form = dynamic_cast<TFormZbModule*>(window.get());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->session().timeout, c.expected) << module.section << " " << testsupport::Describe(c);
    }
  }
}

// The stored attempt count comes back within what the window lets through
// (1 to 50), and the time-out box offers the time-out the window works
// with, not the raw stored value.
TEST_F(ZbWindow, StoredAttemptsAndTheTimeOutPromptStayInTheirRanges) {
  auto cases = testsupport::StoredTimeoutCases(5, 1, 50, 7);
  cases.push_back({true, "999999999", 50});
  for (const auto& c : cases) {
    testsupport::StoreTimeout(*ini_, "FormZbBus", "Attempts", c);
    auto window = Open("aZbBus", "ZbBus");
    auto* form = dynamic_cast<TFormZbModule*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->session().attempts, c.expected) << testsupport::Describe(c);
  }
  for (const char* stored : {"999999", "abc"}) {
    SCOPED_TRACE(stored);
    ini_->EraseSection("FormZbBus");
    ini_->WriteString("FormZbBus", "TimeOut", stored);
    auto window = Open("aZbBus", "ZbBus");
    auto* form = dynamic_cast<TFormZbModule*>(window.get());
    ASSERT_NE(form, nullptr);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDCANCEL);
    form->mTimeoutClick();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Введите таймаут 50...2000 мс");
    EXPECT_EQ(dialogs.Shown()[0].value, std::to_string(form->session().timeout));
    EXPECT_EQ(form->session().timeout, std::string(stored) == "abc" ? 200 : 2000);
  }
}

}  // namespace
