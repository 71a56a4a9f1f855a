// The wired gas-meter window against the simulated meter on a
// pseudo-terminal: a poll fills the grid (screenshot), a new address
// reaches all three records, the valve, a silent meter's box, and the
// window opened from the main window's registered entry.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <mutex>
#include <string>

#include "devkit/ui/family_kit.h"
#include "gasverify/ui/wired_gas_meter_form.h"
#include "sim/wired_gas_meter_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr int kGazWindowCom = 86;
constexpr uint32_t kGazWindowMeter = 12345 + 12 * 65536;

std::string GazCell(const QTableWidget* grid, int row) {
  const QTableWidgetItem* item = grid->item(row, 1);
  return item ? item->text().toStdString() : std::string();
}

class GazWindow : public testsupport::MeterWindowTest<sim::WiredGasMeter, kGazWindowCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<sim::WiredGasMeter, kGazWindowCom>::SetUp();
    std::lock_guard<std::mutex> lock(mutex_);
    auto& m = meter_.AddMeter(12, 12345);
    m.eprom[1] = m.eprom[2] = m.eprom[3] = m.eprom[4] = 0xFF;
  }
  std::unique_ptr<gasverify_ui::TGaz> Open(const std::string& address = "798777") {
    auto form = std::make_unique<gasverify_ui::TGaz>(nullptr, address, kGazWindowCom);
    form->Link().set_timeout_ms(static_cast<int>(sim::kLoadedMachineAnswerMs));
    return form;
  }
};

TEST_F(GazWindow, RefreshFillsTheGrid) {
  auto form = Open();
  EXPECT_EQ(form->objectName().toStdString(), "Gaz");
  EXPECT_EQ(form->windowTitle().toStdString(), "Счетчик газа с интерфейсом M-BUS");
  EXPECT_EQ(form->Address(), kGazWindowMeter);
  testsupport::ScriptedDialogs dialogs;
  ASSERT_TRUE(form->Refresh());
  EXPECT_TRUE(form->DataValid());
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Счетчик газа адрес 798777  [", 0), 0u);
  EXPECT_EQ(GazCell(form->StringGrid1, 1), "001234.5678");
  EXPECT_EQ(GazCell(form->StringGrid1, 2), "21.5");
  EXPECT_EQ(GazCell(form->StringGrid1, 4), "10000 час");
  EXPECT_EQ(GazCell(form->StringGrid1, 6), "12-12345");
  EXPECT_EQ(GazCell(form->StringGrid1, 7), "798777");
  EXPECT_EQ(GazCell(form->StringGrid1, 8), "7");
  EXPECT_EQ(GazCell(form->StringGrid1, 10), "Не задана");
  EXPECT_EQ(form->PanelText(0), "ОК");
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "gasverify_wired_gas_meter_window").empty());
  form->close();
}

TEST_F(GazWindow, NewAddressIsWrittenIntoAllThreeRecordsAndABadOneIsRefused) {
  auto form = Open();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& e = meter_.meters.at(kGazWindowMeter).eprom;
    for (int i = 36; i <= 50; ++i) e[i] = 0xEE;
  }
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите номер", IDOK, "12-12345");
  form->SpeedButtonSetAdr->click();
  EXPECT_EQ(form->PanelText(1), "Иннициализация");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& m = meter_.meters.at(kGazWindowMeter);
    const std::vector<uint8_t> copy{0x39, 0x30, 12, 0, 0x8B};
    for (int base : {36, 41, 46}) EXPECT_EQ(std::vector<uint8_t>(m.eprom.begin() + base, m.eprom.begin() + base + 5), copy);
    EXPECT_EQ(m.initialised, 1);
  }
  const int heard = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.requests;
  }();
  dialogs.Expect("Введите номер", IDOK, "1212345");
  dialogs.Expect("Ошибка в серийном номере...", IDOK);
  form->SpeedButtonSetAdr->click();
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(meter_.requests, heard) << "nothing sent for a refused number";
}

TEST_F(GazWindow, ValveAndASilentMeter) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  form->SpeedButtonClose->click();
  EXPECT_EQ(form->PanelText(1), "Клапан закрыт...");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_TRUE(meter_.meters.at(kGazWindowMeter).valve_closed);
    meter_.fault = sim::WiredGasMeter::Fault::kSilent;
  }
  form->Link().set_timeout_ms(200);
  dialogs.Expect("Счетчик газа не отвечает...", IDOK);
  EXPECT_FALSE(form->Refresh());
  EXPECT_FALSE(form->DataValid());
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
}

TEST_F(GazWindow, RegisteredEntryOpensTheWindow) {
  devkit::ForgetFamily("gasverify");
  devkit::RegisterFamily("gasverify", &gasverify_ui::RegisterWiredGasMeter);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aGazG4") continue;
    found = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Счетчик газа ИРБАС-УВ G4 ...");
    EXPECT_EQ(entry.direct_tool->prompt, "Сетевой адрес счетчика");
    EXPECT_EQ(entry.direct_tool->max_length, 30);
    EXPECT_EQ(entry.direct_tool->data_key, "GazG4");
    EXPECT_EQ(entry.direct_tool->default_address, "0");
    auto window = entry.direct_tool->make_window(nullptr, "5", kGazWindowCom);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName().toStdString(), "Gaz");
  }
  EXPECT_TRUE(found);
  devkit::ForgetFamily("gasverify");
}

}  // namespace
