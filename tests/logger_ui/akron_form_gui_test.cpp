// The AKRON-01 window against the simulated meter on a pseudo-terminal: the
// poll's four frames on the wire and its rows, the meter's error answer, a
// faulty answer's report (or only the status line), the daily archive page
// by page, the address search that finds nothing or the meter, and the main
// window's entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "logger/akron_meter.h"
#include "logger/ui/akron_form.h"
#include "logger/ui/register_logger.h"
#include "sim/akron_meter_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kAkronWindowCom = 87;

class AkronWindow : public testsupport::MeterWindowTest<sim::AkronMeter, kAkronWindowCom> {
 protected:
  template <class F>
  auto WithMeter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // The window on slave 5, shown; its first poll has ended.
  std::unique_ptr<logger_ui::TFormAkron> Open(uint8_t slave = 5) {
    auto form = std::make_unique<logger_ui::TFormAkron>(nullptr, slave, kAkronWindowCom);
    form->ExchangeTimeOut = 1500;
    form->show();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->ReadCount() >= 1 && !form->PanelText(1).empty() &&
                                            form->PanelText(1) != "Запрос параметров счётчика..."; }));
    return form;
  }
  std::vector<std::vector<uint8_t>> Heard() {
    return WithMeter([](sim::AkronMeter& m) { return m.heard; });
  }
};

TEST_F(AkronWindow, PollSendsTheFourFramesAndFillsTheRows) {
  auto form = Open();
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(2), "Slave: 5");
  const auto heard = Heard();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0], logger::AkronRequest(5, 101));
  EXPECT_EQ(heard[1], logger::AkronRequest(5, 102));
  EXPECT_EQ(heard[2], logger::AkronRequest(5, 103));
  EXPECT_EQ(heard[3], logger::AkronRegisterRequest(5));
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Акрон-01  [", 0), 0u);
  EXPECT_EQ(form->Value(2), "2.3");
  EXPECT_EQ(form->Value(3), "210045");
  EXPECT_EQ(form->Value(21), "12:30:45");
  EXPECT_EQ(form->Value(23), "15:03:2024");
  for (int row = 1; row < logger::kAkronRows; ++row) EXPECT_TRUE(form->RowMarked(row)) << row;
  EXPECT_EQ(form->StringGrid1->item(0, 2)->text().toStdString(), "Значение");
  EXPECT_EQ(form->StringGrid1->item(21, 1)->text().toStdString(), "Время (час:мин:сек)");
  {
    // The grid's painter: grey heads and labels, the rows this poll set in
    // green, the selected row in blue (each cell's top line is its colour).
    form->resize(640, 560);
    form->StringGrid1->setCurrentCell(6, 2);
    QApplication::processEvents();
    const QImage image = form->StringGrid1->viewport()->grab().toImage();
    auto top = [&](int row, int column) {
      const QRect cell = form->StringGrid1->visualRect(form->StringGrid1->model()->index(row, column));
      return image.pixelColor(cell.left() + 2, cell.top());
    };
    EXPECT_EQ(top(0, 2), QColor(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(top(5, 0), QColor(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(top(5, 2), QColor(0, 255, 0));
    EXPECT_EQ(top(6, 2), QColor(0, 0, 255));
  }
  // Without "Автообновление" the poll does not come again by itself.
  EXPECT_FALSE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PollTimer()->interval(), 1000);
  form->resize(640, 560);
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "logger_akron_window").empty());
  // With it the next poll comes 6 s on, by the timer.
  form->CheckBoxAuto->setChecked(true);
  form->SpeedButtonRenewClick();
  EXPECT_TRUE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PollTimer()->interval(), 6000);
  const int polls = form->ReadCount();
  form->PollTimer()->setInterval(50);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->ReadCount() > polls; })) << form->PanelText(1);
  form->close();
}

TEST_F(AkronWindow, TheMetersErrorAnswerIsReportedWithItsCode) {
  WithMeter([](sim::AkronMeter& m) { return m.error_code = 2; });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Счётчик выдал сообщение об ошибке: 2", IDOK);
  auto form = Open();
  EXPECT_EQ(form->PanelText(1), "Счётчик выдал сообщение об ошибке: 2");
  // The identity came, the current values did not: the poll ended there.
  EXPECT_TRUE(form->RowMarked(3));
  EXPECT_FALSE(form->RowMarked(4));
  {
    form->StringGrid1->clearSelection();
    QApplication::processEvents();
    const QImage image = form->StringGrid1->viewport()->grab().toImage();
    auto top = [&](int row) {
      const QRect cell = form->StringGrid1->visualRect(form->StringGrid1->model()->index(row, 2));
      return image.pixelColor(cell.left() + 2, cell.top());
    };
    EXPECT_EQ(top(3), QColor(0, 255, 0)) << "set by this poll";
    EXPECT_EQ(top(4), QColor(255, 255, 255)) << "not set";
  }
  EXPECT_EQ(Heard().size(), 2u);
  form->close();
}

TEST_F(AkronWindow, FaultyAnswersAreReportedOrOnlyShownInTheStatusLine) {
  struct Case {
    sim::AkronMeter::Fault fault;
    std::string text;
  };
  const Case cases[] = {
      {sim::AkronMeter::Fault::kWrongChecksum, "Ошибка CRC"},
      {sim::AkronMeter::Fault::kWrongAddress, "Ошибка в ответе: Slave=6"},
      {sim::AkronMeter::Fault::kSilent, "Нет ответа от счётчика ..."},
      {sim::AkronMeter::Fault::kShort, "Нет ответа от счётчика ..."},
      {sim::AkronMeter::Fault::kGarbled, "Ошибка номера функции: 117 вместо 101"},
  };
  for (const Case& c : cases) {
    WithMeter([&](sim::AkronMeter& m) {
      m.fault_count = 1;
      return m.fault = c.fault;
    });
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.text, IDOK);
    auto form = Open();
    EXPECT_EQ(form->PanelText(1), c.text);
    EXPECT_FALSE(form->RowMarked(1));
    form->close();
  }
  // "Сообщения только в статусной строке": no box.
  WithMeter([](sim::AkronMeter& m) {
    m.fault_count = 1;
    return m.fault = sim::AkronMeter::Fault::kWrongChecksum;
  });
  ParamsIni->WriteBool("FormAkron", "StatusOnly", true);
  auto form = Open();
  EXPECT_TRUE(form->mStatusOnly->isChecked());
  EXPECT_EQ(form->PanelText(1), "Ошибка CRC");
  form->close();
}

TEST_F(AkronWindow, DailyArchivePageByPage) {
  auto form = Open();
  form->PageControl1->setCurrentIndex(1);
  form->EditAkronRecNum->setText("0");
  form->EditAkronRecCount->setText("40");
  form->ListBoxAkronDay->addItem("old");
  form->ButtonAkronDaysClick();
  EXPECT_EQ(form->PanelText(1), "ОK");
  EXPECT_EQ(form->EditAkronRecCount->text().toStdString(), "31");
  EXPECT_EQ(form->EditAkronRecNum->text().toStdString(), "32");
  ASSERT_EQ(form->ListBoxAkronDay->count(), 31);
  EXPECT_EQ(form->ListBoxAkronDay->item(0)->text().toStdString(), "1. 02/03/2024 1.005");
  EXPECT_EQ(Heard().back(), logger::AkronArchiveRequest(5, 1, 31));
  // The next press reads on and appends; records past the meter's are empty.
  form->ButtonAkronDaysClick();
  ASSERT_EQ(form->ListBoxAkronDay->count(), 62);
  EXPECT_EQ(form->ListBoxAkronDay->item(40)->text().toStdString(), "41. нет");
  // A record number the request cannot carry is refused, nothing is sent.
  const size_t sent = Heard().size();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("65535", IDOK);
  form->EditAkronRecNum->setText("70000");
  form->ButtonAkronDaysClick();
  EXPECT_EQ(Heard().size(), sent);
  form->mDebug->setChecked(true);
  form->EditAkronRecNum->setText("2");
  form->EditAkronRecCount->setText("1");
  form->ButtonAkronDaysClick();
  EXPECT_EQ(form->ListBoxAkronDay->item(62)->text().toStdString(), "Запрос записи: 2");
  EXPECT_EQ(form->ListBoxAkronDay->item(63)->text().toStdString().rfind("Ответ: 05 69 01 ", 0), 0u);
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "logger_akron_archive").empty());
  form->close();
}

TEST_F(AkronWindow, SearchWithoutAMeterProbesEachAddressAndKeepsTheSlave) {
  WithMeter([](sim::AkronMeter& m) { return m.slave = 40; });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Нет ответа от счётчика ...", IDOK);
  auto form = Open(5);
  WithMeter([](sim::AkronMeter& m) {
    m.heard.clear();
    return 0;
  });
  form->ExchangeTimeOut = 100;
  dialogs.Expect("Введите начальный сетевой адрес поиска", IDOK, "10");
  dialogs.Expect("Введите конечный сетевой адрес поиска", IDOK, "12");
  form->SpeedButtonSearchClick();
  EXPECT_TRUE(form->Timer2->isActive());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form->Timer2->isActive(); }));
  const auto heard = Heard();
  ASSERT_EQ(heard.size(), 3u);
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(heard[i], logger::AkronRequest(static_cast<uint8_t>(10 + i), 101));
  EXPECT_EQ(form->Slave(), 5);
  EXPECT_EQ(form->SearchPosition(), 256);

  // A search that reaches the meter makes its address the slave and polls.
  dialogs.Expect("Введите начальный сетевой адрес поиска", IDOK, "38");
  dialogs.Expect("Введите конечный сетевой адрес поиска", IDOK, "45");
  form->SpeedButtonSearchClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form->Timer2->isActive() && form->PanelText(1) == "Данные получены..."; }));
  EXPECT_EQ(form->Slave(), 40);
  EXPECT_EQ(form->Value(3), "210045");
  // An end below the start is refused with its range.
  dialogs.Expect("Введите начальный сетевой адрес поиска", IDOK, "20");
  dialogs.Expect("Введите конечный сетевой адрес поиска", IDOK, "19");
  dialogs.Expect("255", IDOK);
  form->SpeedButtonSearchClick();
  EXPECT_FALSE(form->Timer2->isActive());
  form->close();
}

TEST_F(AkronWindow, AddressAndTimeOutAreTakenOnlyInTheirRanges) {
  auto form = Open();
  const size_t polled = Heard().size();
  testsupport::ScriptedDialogs dialogs;
  // 300 is no slave address: refused with the range, nothing sent.
  dialogs.Expect("Введите сетевой адрес 1...247", IDOK, "300");
  dialogs.Expect("255", IDOK);
  form->mAddress->trigger();
  EXPECT_EQ(form->Slave(), 5);
  EXPECT_EQ(Heard().size(), polled);
  // A new address polls at once.
  dialogs.Expect("Введите сетевой адрес 1...247", IDOK, "7");
  dialogs.Expect("Нет ответа от счётчика ...", IDOK);
  form->ExchangeTimeOut = 100;
  form->mAddress->trigger();
  EXPECT_EQ(form->Slave(), 7);
  EXPECT_EQ(Heard().back(), logger::AkronRequest(7, 101));
  // A time-out outside 5..60000 ms or no number is refused with the range
  // (2 was once made 5, 600000 taken: ten minutes of a still window).
  for (const char* typed : {"2", "abc", "600000", "250x"}) {
    SCOPED_TRACE(typed);
    dialogs.Expect("Введите значение в мс 5...", IDOK, typed);
    dialogs.Expect("введите число от 5 до 60000", IDOK);
    form->mTimeOut->trigger();
    EXPECT_EQ(form->ExchangeTimeOut, 100);
  }
  dialogs.Expect("Введите значение в мс 5...", IDOK, "5");
  form->mTimeOut->trigger();
  EXPECT_EQ(form->ExchangeTimeOut, 5);
  form->close();
  // The time-out and the speed are kept for the next opening.
  EXPECT_EQ(ParamsIni->ReadInteger("FormAkron", "TimeOut", 0), 5);
  EXPECT_EQ(ParamsIni->ReadInteger("FormAkron", "Baud", 0), 3);
}

// The stored answer time-out comes back within what the window's own box
// lets through (5 to 60000 ms); a value that is no number is the default
// (999999999 once made each unanswered request wait 11.6 days, "abc" 5 ms).
TEST_F(AkronWindow, AStoredTimeOutOpensWithinItsRange) {
  auto cases = testsupport::StoredTimeoutCases(200, 5, 60000, 1500);
  cases.push_back({true, "999999999", 60000});
  for (const auto& c : cases) {
    testsupport::StoreTimeout(*ParamsIni, "FormAkron", "TimeOut", c);
    logger_ui::TFormAkron form(nullptr, 5, kAkronWindowCom);
    EXPECT_EQ(form.ExchangeTimeOut, c.expected) << testsupport::Describe(c);
  }
}

TEST_F(AkronWindow, TheMainWindowEntryOpensTheWindowOnTheTypedAddress) {
  devkit::ForgetFamily("logger");
  devkit::RegisterFamily("logger", &logger_ui::RegisterLogger);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aAkronTest") continue;
    found = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Прибор \"Акрон-01\" ...");
    EXPECT_EQ(entry.direct_tool->prompt, "Сетевой адрес прибора Акрон-01");
    EXPECT_EQ(entry.direct_tool->data_key, "Akron");
    EXPECT_EQ(entry.direct_tool->default_address, "1");
    EXPECT_EQ(entry.path.submenu_name, "HeatMetersMenu");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "5", kAkronWindowCom);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName().toStdString(), "FormAkron");
    EXPECT_EQ(window->windowTitle().toStdString(), "Счётчик воды АКРОН-01");
    EXPECT_EQ(logger_ui::FormAkron, window.get());
    EXPECT_EQ(static_cast<logger_ui::TFormAkron*>(window.get())->Slave(), 5);
    window->close();
    // An address past a byte is refused, no window is made.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("255", IDOK);
    EXPECT_EQ(entry.direct_tool->make_window(nullptr, "300", kAkronWindowCom), nullptr);
  }
  EXPECT_TRUE(found);
  devkit::ForgetFamily("logger");
}

}  // namespace
