// The Wehrle "Энергоучет-2" window against the simulated meter at two frame
// addresses on a pseudo-terminal: the poll into the grid and labels
// (screenshot), the retries, the password-guarded counter and transmitter
// writes to N and N + 1, the duplicate-address question, the scan list
// and the monthly values, and the registered entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/register_heat.h"
#include "heat/ui/wehrle2_form.h"
#include "link/serial_log.h"
#include "sim/wehrle_meter_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

constexpr int kWehrle2WindowCom = 96;

std::string Wehrle2Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// 1 + the sum from the start byte through the last data byte.
uint8_t Wehrle2FullRunSum(uint8_t command, uint32_t address, const std::vector<uint8_t>& data) {
  unsigned sum = 1 + 0xAA + command + (address & 0xFF) + (address >> 8 & 0xFF) + (address >> 16 & 0xFF) + data.size();
  for (uint8_t b : data) sum += b;
  return static_cast<uint8_t>(sum);
}

class Wehrle2Window : public testsupport::MeterWindowTest<sim::WehrleMeter, kWehrle2WindowCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<sim::WehrleMeter, kWehrle2WindowCom>::SetUp();
    meter_.two = true;
    meter_.address = 284;
    Wehrle2PasswordAccepted = false;
  }
  template <class F>
  void WithMeter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(meter_);
  }
  std::unique_ptr<TWehrle2> Open() {
    auto form = std::make_unique<TWehrle2>(nullptr, "284", kWehrle2WindowCom);
    form->ExchangeTimeOut = 1500;
    form->session().WritePauseMs = 20;
    return form;
  }
  // The second half of the transmitter addresses goes out unanswered: the
  // simulator may take it a little after the window has moved on.
  template <class F>
  void MeterTakes(F taken) {
    bool done = false;
    testsupport::PumpEventsUntil([&] {
      WithMeter([&](sim::WehrleMeter& m) { done = taken(m); });
      return done;
    });
  }
  // Runs the poll the window's timer started.
  void PollAgain(TWehrle2& form) {
    ASSERT_TRUE(form.Timer1->isActive());
    form.Timer1Timer();
  }
};

TEST_F(Wehrle2Window, PollRetriesAndScreenshot) {
  WithMeter([](sim::WehrleMeter& m) {
    m.fault = sim::WehrleMeter::Fault::kSilent;
    m.fault_count = 1;
    m.sync_flags[1] = 0x02;  // transmitter 6 (address 0) and 6's bit
    m.status = 0x20;
  });
  auto form = Open();
  form->ExchangeTimeOut = 300;
  form->mLog->setChecked(true);
  form->Log()->enable(true);
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh()) << "the second attempt answered";
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 0, 3), "Значение счетчиков");
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 1, 0), "Передатчик 1");
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 1, 1), "1001");
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 1, 2), "90 %");
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 2, 2), "Синхронизован");
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 12, 2), "Не подключен");
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 1, 3), "1234.5 м3 (12345 имп) - ХВ");
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 2, 3), "0.2 м3 (2 имп) - ГВ");
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 9, 3), "0.0 м3 (9 имп) - ХВ") << "pulse type 2 of N + 1";
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 16, 4), "15");
  EXPECT_EQ(form->lDate->text().toStdString(), "07.03.2024 12:34");
  EXPECT_EQ(form->lModeScan->text().toStdString(), "Выкл");
  EXPECT_EQ(form->lBatt->text().toStdString(), "Разряжен");
  form->Log()->enable(false);
  std::ifstream log(DataFolder + "Wehrle2.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("ждем ответа длиной 14 байт (Попытка №1)"), std::string::npos);
  EXPECT_NE(text.str().find("ждем ответа длиной 14 байт (Попытка №2)"), std::string::npos);
  form->resize(720, 520);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_wehrle2_window").empty());

  // A transmitter with an address and its flag bit set.
  WithMeter([](sim::WehrleMeter& m) { m.transmitters[5].address = 1006; });
  form->SpeedButtonRenewClick();
  PollAgain(*form);
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 12, 2), "Не синхронизован");
  form->close();
}

TEST_F(Wehrle2Window, PasswordGuardsTheCounterWrites) {
  auto form = Open();
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  testsupport::ScriptedDialogs dialogs;
  // Cancel leaves the meter alone.
  dialogs.Expect("Введите пароль:", IDCANCEL);
  form->CounterItems[0]->trigger();
  size_t heard = 0;
  WithMeter([&](sim::WehrleMeter& m) { heard = m.heard.size(); });
  // A wrong password asks again; the right one opens the edit.
  dialogs.Expect("Введите пароль:", IDOK, "galvek");
  dialogs.Expect("Неверный пароль", IDOK);
  dialogs.Expect("Введите пароль:", IDOK, "Galvek");
  dialogs.Expect("Введите значение в импульсах...", IDOK, "4000000000");
  form->CounterItems[9]->trigger();
  EXPECT_TRUE(Wehrle2PasswordAccepted);
  // The second half of the counters goes out unanswered.
  MeterTakes([&](sim::WehrleMeter& m) { return m.heard.size() >= heard + 4; });
  WithMeter([&](sim::WehrleMeter& m) {
    EXPECT_EQ(m.counters[9], 4000000000u);
    EXPECT_EQ(m.counters[0], 12345u) << "the others keep the meter's values";
    // The frames after the cancelled edit: both halves read again (3 to N
    // and to N + 1), then 0x82 to N, then to N + 1.
    ASSERT_GE(m.heard.size(), heard + 4);
    EXPECT_EQ(m.heard[heard].command, 3);
    EXPECT_EQ(m.heard[heard].address, 284u);
    EXPECT_EQ(m.heard[heard + 1].command, 3);
    EXPECT_EQ(m.heard[heard + 1].address, 285u);
    const sim::WehrleMeter::Heard& first = m.heard[heard + 2];
    const sim::WehrleMeter::Heard& second = m.heard[heard + 3];
    EXPECT_EQ(first.command, 0x82);
    EXPECT_EQ(first.address, 284u);
    EXPECT_EQ(second.command, 0x82);
    EXPECT_EQ(second.address, 285u);
    EXPECT_TRUE(first.checksum_ok);
    EXPECT_TRUE(second.checksum_ok);
    ASSERT_EQ(second.data.size(), 32u);
    EXPECT_EQ(second.data[4], 0x00);
    EXPECT_EQ(second.data[7], 0xEE) << "4000000000 = 0xEE6B2800";
  });
  const std::string shown = dialogs.Shown()[2].caption;
  EXPECT_EQ(shown, "Ошибка");
  PollAgain(*form);
  EXPECT_EQ(Wehrle2Cell(form->StringGrid1, 10, 3), "40000000.0 м3 (4000000000 имп) - ГВ");

  // A second window of the same run asks no more.
  auto other = Open();
  dialogs.Expect("Введите значение в импульсах...", IDOK, "7");
  other->CounterItems[0]->trigger();
  WithMeter([](sim::WehrleMeter& m) { EXPECT_EQ(m.counters[0], 7u); });
  other->close();
  form->close();
}

TEST_F(Wehrle2Window, TransmitterAddressesScanAndMonthlyValues) {
  Wehrle2PasswordAccepted = true;
  auto form = Open();
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  testsupport::ScriptedDialogs dialogs;
  size_t heard = 0;
  WithMeter([&](sim::WehrleMeter& m) { heard = m.heard.size(); });
  // The address of transmitter 3 for transmitter 5: No sends nothing.
  dialogs.Expect("Введите адрес передатчика...", IDOK, "1003");
  dialogs.Expect("совпадает с адресом передатчика 3", IDNO);
  form->TransItems[4]->trigger();
  EXPECT_EQ(dialogs.Shown().back().caption, "Сообщение");
  EXPECT_EQ(dialogs.Shown().back().flags, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING));
  WithMeter([&](sim::WehrleMeter& m) { EXPECT_EQ(m.heard.size(), heard); });
  // An address beyond 16 bits is refused with its range: nothing is sent
  // (70000 would have gone as 4464).
  dialogs.Expect("Введите адрес передатчика...", IDOK, "70000");
  dialogs.Expect("Адрес передатчика:", IDOK);
  form->TransItems[4]->trigger();
  EXPECT_NE(dialogs.Shown().back().text.find("65535"), std::string::npos) << dialogs.Shown().back().text;
  WithMeter([&](sim::WehrleMeter& m) { EXPECT_EQ(m.heard.size(), heard); });
  // A new address goes to N + 1 for transmitter 5.
  dialogs.Expect("Введите адрес передатчика...", IDOK, "3005");
  form->TransItems[4]->trigger();
  MeterTakes([](sim::WehrleMeter& m) { return m.transmitters[4].address == 3005; });
  WithMeter([](sim::WehrleMeter& m) {
    EXPECT_EQ(m.transmitters[4].address, 3005);
    EXPECT_EQ(m.transmitters[0].address, 1001);
    const sim::WehrleMeter::Heard& last = m.heard.back();
    EXPECT_EQ(last.command, 0x86);
    EXPECT_EQ(last.address, 285u);
    EXPECT_EQ(last.data, (std::vector<uint8_t>{0xBD, 0x0B, 0x00, 0x00, 0xEF, 0x03, 0xF0, 0x03, 0x00}));
  });

  // The scan list and a write from it.
  dialogs.Expect("запипишется значением 2002", IDYES);
  bool listed = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* scan = dynamic_cast<TScanResult*>(&dialog);
    if (!scan) return static_cast<int>(QDialog::Rejected);
    listed = scan->ListTrans->topLevelItemCount() == 2 &&
             scan->ListTrans->topLevelItem(1)->text(0).toStdString() == "2002" &&
             scan->ListTrans->topLevelItem(1)->text(2).toStdString() == "3";
    scan->show();
    EXPECT_FALSE(testsupport::Screenshot(*scan, "heat_wehrle2_scan").empty());
    scan->ListTrans->setCurrentItem(scan->ListTrans->topLevelItem(1));
    scan->WriteItems[7]->trigger();
    return static_cast<int>(QDialog::Accepted);
  });
  form->mScanResult->trigger();
  EXPECT_TRUE(listed);
  MeterTakes([](sim::WehrleMeter& m) { return m.transmitters[7].address == 2002; });
  WithMeter([](sim::WehrleMeter& m) { EXPECT_EQ(m.transmitters[7].address, 2002); });

  // Scan mode on.
  form->mScanOn->trigger();
  EXPECT_EQ(form->lModeScan->text().toStdString(), "Вкл");

  // The monthly values: channel 12 from N + 1 with channel byte 3.
  std::string cell;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* values = dynamic_cast<TfMonValues*>(&dialog);
    if (!values) return static_cast<int>(QDialog::Rejected);
    cell = Wehrle2Cell(values->StringGrid1, 12, 2);
    EXPECT_EQ(Wehrle2Cell(values->StringGrid1, 0, 1), "Январь");
    EXPECT_EQ(Wehrle2Cell(values->StringGrid1, 12, 0), "Канал №12");
    values->show();
    // The archive's columns scroll sideways; every other column, cell and
    // control lies in view.
    const testsupport::ScopedViewCutsFail archive_in_view;
    EXPECT_FALSE(testsupport::Screenshot(*values, "heat_wehrle2_monthly").empty());
    return static_cast<int>(QDialog::Accepted);
  });
  size_t before = 0;
  WithMeter([&](sim::WehrleMeter& m) { before = m.heard.size(); });
  form->mMonValues->trigger();
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(cell, "120.0 м3 (12001 имп)") << "pulse type 2 of N + 1";
  WithMeter([&](sim::WehrleMeter& m) {
    ASSERT_EQ(m.heard.size(), before + 16);
    const sim::WehrleMeter::Heard& twelfth = m.heard[before + 11];
    EXPECT_EQ(twelfth.command, 15);
    EXPECT_EQ(twelfth.address, 285u);
    EXPECT_EQ(twelfth.data, std::vector<uint8_t>{3});
  });
  form->close();
}

TEST(Wehrle2Frames, LongWritesSumTheirLastDataByte) {
  std::vector<uint8_t> data(9, 0);
  data[6] = 0x34;
  data[7] = 0x12;
  const std::vector<uint8_t> frame = heat::WehrleRequest(0x86, 285, data);
  ASSERT_EQ(frame.size(), 40u);
  EXPECT_EQ(frame[38], Wehrle2FullRunSum(0x86, 285, data));
  std::vector<uint8_t> counters(32, 0);
  counters[31] = 0x80;
  const std::vector<uint8_t> write = heat::WehrleRequest(0x82, 285, counters);
  EXPECT_EQ(write[61], Wehrle2FullRunSum(0x82, 285, counters));
}

TEST_F(Wehrle2Window, RegisteredEntriesOpenTheWindow) {
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aWehrle2") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Прибор Wehrle (Энергоучет-2) ...");
    EXPECT_EQ(entry.direct_tool->prompt, "Серийный номер прибора Wehrle после точки");
    EXPECT_EQ(entry.direct_tool->default_address, "284");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "284", kWehrle2WindowCom);
    EXPECT_NE(dynamic_cast<TWehrle2*>(window.get()), nullptr);
    window->close();
  }
  EXPECT_TRUE(direct);
  bool opener = false;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    opener = opener || entry.instrument_type == heat::kWehrle2InstrumentType;
  EXPECT_TRUE(opener);
  devkit::ForgetFamily("heat");
}

}  // namespace
