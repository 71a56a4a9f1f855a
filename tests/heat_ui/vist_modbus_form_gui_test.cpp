// The ВИСТ Modbus window on a pseudo-terminal against the meter simulator:
// the common characteristics block and the buttons it reveals, a heat system's
// characteristics block with its bold rows, an archive record by number (a number
// beyond 2375 refused), the clock correction, the address search into the
// search window, and the registered entries. Each reading leaves a
// screenshot.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/find_device_form.h"
#include "foundation/ui/modal_runner.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/register_heat.h"
#include "heat/ui/vist_modbus_form.h"
#include "sim/vist_modbus_sim.h"
#include "support/layout_check.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kVistModbusWindowCom = 75;

std::string VistModbusCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

int VistModbusRowOf(const QTableWidget* grid, const std::string& name) {
  for (int row = 0; row < grid->rowCount(); ++row)
    if (VistModbusCell(grid, row, 0) == name) return row;
  return -1;
}

class VistModbusWindow : public testsupport::MeterWindowTest<sim::VistModbusMeter, kVistModbusWindowCom> {};

TEST_F(VistModbusWindow, ReadingsRecordNumberAndClockCorrection) {
  // A text that is no slave address makes no window, never one on the
  // broadcast address.
  EXPECT_THROW(TFormVistModbus(nullptr, "0", kVistModbusWindowCom), std::invalid_argument);
  EXPECT_THROW(TFormVistModbus(nullptr, "300", kVistModbusWindowCom), std::invalid_argument);
  auto form = std::make_unique<TFormVistModbus>(nullptr, "5", kVistModbusWindowCom);
  EXPECT_EQ(form->objectName().toStdString(), "FormVistModbus");
  EXPECT_TRUE(form->mSpecCommon->isChecked());
  form->ExchangeTimeOut = 300;
  form->session().retry_pause_ms = 0;
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  EXPECT_EQ(VistModbusCell(form->StringGrid1, 0, 0), "Общие спецификации прибора");
  EXPECT_TRUE(form->StringGrid1->item(0, 0)->font().bold());
  EXPECT_EQ(VistModbusCell(form->StringGrid1, VistModbusRowOf(form->StringGrid1, "Тип (наименование) прибора"), 1),
            "VIST-T");
  EXPECT_FALSE(form->SpeedButtonTs[1]->isVisibleTo(form.get()));
  EXPECT_FALSE(form->mSpec[1]->isVisible());
  EXPECT_TRUE(form->SpeedButtonCur->isVisibleTo(form.get()));
  EXPECT_TRUE(form->windowTitle().startsWith("Теплосчётчик ВИСТ MODBUS адрес:5  ["));
  form->resize(629, 707);
  form->show();
  QApplication::processEvents();
  testsupport::Screenshot(*form, "heat_vist_modbus_common");

  form->SpeedButtonTs[0]->click();
  EXPECT_TRUE(form->mSpec[0]->isChecked());
  EXPECT_EQ(form->Timer1->interval(), 200);
  form->Timer1Timer();
  const int type_row = VistModbusRowOf(form->StringGrid1, "Тип теплосистемы (набор параметров)");
  ASSERT_GT(type_row, 0);
  EXPECT_EQ(VistModbusCell(form->StringGrid1, type_row, 1), "0x00000005");
  EXPECT_TRUE(form->StringGrid1->item(type_row, 1)->font().bold());
  EXPECT_EQ(VistModbusCell(form->StringGrid1, type_row + 1, 1), "Объемный расход №1");
  EXPECT_EQ(VistModbusCell(form->StringGrid1, type_row + 2, 1), "Температура №1");
  testsupport::Screenshot(*form, "heat_vist_modbus_system");

  testsupport::ScriptedDialogs dialogs;
  // A record number outside 0..2375 or with a leftover is refused with the
  // range ("2,5" is not record 2) and the reading stays.
  for (const char* typed : {"2376", "2,5", "-1"}) {
    dialogs.Expect("Введите число 0..2375", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 2375", IDOK);
    form->mRec[0]->trigger();
    EXPECT_EQ(form->RecordNumber(), 0) << typed;
    EXPECT_FALSE(form->mRec[0]->isChecked()) << typed;
  }
  dialogs.Expect("Введите число 0..2375", IDOK, "2");
  form->mRec[0]->trigger();
  EXPECT_EQ(form->RecordNumber(), 2);
  EXPECT_TRUE(form->mRec[0]->isChecked());
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  EXPECT_EQ(VistModbusCell(form->StringGrid1, 0, 0), "Запись 2 архивного файла теплосистемы 1");
  EXPECT_EQ(VistModbusCell(form->StringGrid1, VistModbusRowOf(form->StringGrid1, "Время наработки [ч]"), 1), "0.27");
  testsupport::Screenshot(*form, "heat_vist_modbus_record");

  // "Текущие" with one heat system fails on the second.
  dialogs.Expect("Не удалось прочитать данные...", IDOK);
  form->SpeedButtonCur->click();
  form->Timer1Timer();
  EXPECT_FALSE(form->DataFresh());
  EXPECT_NE(VistModbusRowOf(form->StringGrid1, "Теплосистема 2"), -1);

  dialogs.Expect("Введите пароль", IDOK, "001234");
  dialogs.Expect("Введите число секунд -32768..32767", IDOK, "15");
  dialogs.Expect("Коррекция выполнена...", IDOK);
  form->mCorrSec->trigger();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.writes, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}, {0, 1234}, {2, 15}}));
  }
  EXPECT_EQ(ParamsIni->ReadInteger("FormVistModbus", "Pass", 0), 1234);
  // The next offer has the leading zeros.
  dialogs.Expect("Введите пароль", IDCANCEL);
  form->mCorrSec->trigger();
  form->Timer1->stop();
  form->close();
}

// The window as drawn before and after the readings of a meter with three
// heat systems (every button of the left panel shown): the caption names the port, the left panel's
// buttons stay apart and the grid keeps its head row.
TEST_F(VistModbusWindow, IsDrawnUsable) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const sim::VistModbusMeter three(3);
    meter_.holding = three.holding;
    meter_.input = three.input;
  }
  auto form = std::make_unique<TFormVistModbus>(nullptr, "5", kVistModbusWindowCom);
  form->ExchangeTimeOut = 300;
  form->session().retry_pause_ms = 0;
  testsupport::ShowLaidOut(form.get());
  EXPECT_EQ(VistModbusCell(form->StringGrid1, 0, 1), " Значение");
  EXPECT_TRUE(testsupport::CheckLayout(form.get()));
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  EXPECT_FALSE(form->windowTitle().endsWith("  []"));
  // A heat system's block: its title heads column 0, column 1 keeps its head.
  form->SpeedButtonTs[0]->click();
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  EXPECT_EQ(VistModbusCell(form->StringGrid1, 0, 0), "Cпецификации теплосистемы №1");
  EXPECT_EQ(VistModbusCell(form->StringGrid1, 0, 1), " Значение");
  EXPECT_TRUE(form->SpeedButtonTs[2]->isVisibleTo(form.get()));
  testsupport::ShowLaidOut(form.get());
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_vist_modbus_layout").empty());
  EXPECT_TRUE(testsupport::CheckLayout(form.get()));
  form->Timer1->stop();
  form->close();
}

TEST_F(VistModbusWindow, StatusOnlyFontAndCopyRow) {
  auto form = std::make_unique<TFormVistModbus>(nullptr, "5", kVistModbusWindowCom);
  form->ExchangeTimeOut = 300;
  form->session().retry_pause_ms = 0;
  EXPECT_EQ(form->mStatusOnly->text().toStdString(), "Сообщения только в статусной строке");
  EXPECT_TRUE(form->mStatusOnly->isCheckable());
  EXPECT_EQ(form->pmToExcel->text().toStdString(), "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  const int row = VistModbusRowOf(form->StringGrid1, "Тип (наименование) прибора");
  ASSERT_GT(row, 0);
  form->StringGrid1->setCurrentCell(row, 1);
  form->pmCopyRow->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Тип (наименование) прибора:VIST-T");

  // The font chosen is kept and comes back with the next window.
  foundation::SetModalRunner([](QDialog& dialog) {
    auto* fonts = dynamic_cast<QFontDialog*>(&dialog);
    if (!fonts) return static_cast<int>(QDialog::Rejected);
    QFont font = fonts->currentFont();
    font.setPointSize(17);
    fonts->setCurrentFont(font);
    return static_cast<int>(QDialog::Accepted);
  });
  // The password and the record number kept beside the font stay.
  ParamsIni->WriteInteger("FormVistModbus", "Pass", 4321);
  ParamsIni->WriteInteger("FormVistModbus", "RecNum", 17);
  form->pmFont->trigger();
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(form->StringGrid1->font().pointSize(), 17);
  EXPECT_TRUE(ParamsIni->ValueExists("FormVistModbus", "Font_Name"));
  EXPECT_EQ(ParamsIni->ReadInteger("FormVistModbus", "Pass", 0), 4321);
  EXPECT_EQ(ParamsIni->ReadInteger("FormVistModbus", "RecNum", 0), 17);

  // Messages in the status line only: a silent meter shows no box (the
  // scripted dialogs fail the test on any box).
  testsupport::ScriptedDialogs dialogs;
  form->mStatusOnly->trigger();
  ASSERT_TRUE(form->mStatusOnly->isChecked());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::VistModbusMeter::Fault::kSilent;
  }
  form->Timer1Timer();
  EXPECT_FALSE(form->DataFresh());
  EXPECT_FALSE(form->PanelText(1).empty());
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_TRUE(dialogs.Shown().empty());
  form->close();
  form.reset();
  auto again = std::make_unique<TFormVistModbus>(nullptr, "5", kVistModbusWindowCom);
  EXPECT_TRUE(again->mStatusOnly->isChecked());
  EXPECT_EQ(again->StringGrid1->font().pointSize(), 17);
  again->Timer1->stop();
  again->close();
}

// Every number typed into the window is one whole number of its field, or
// refused with the field's range and nothing is changed or sent: an address
// of 256 is not 0, a correction of 40000 is not cut to 16 bits, "24,7" is
// not 24 and a search bound of 300 is not clamped to 255.
TEST_F(VistModbusWindow, TypedNumbersOutsideTheirFieldAreRefusedWithTheRange) {
  EXPECT_THROW(TFormVistModbus(nullptr, "24,7", kVistModbusWindowCom), std::invalid_argument);
  EXPECT_EQ(TFormVistModbus(nullptr, " 7 ", kVistModbusWindowCom).Address(), 7);
  auto form = std::make_unique<TFormVistModbus>(nullptr, "5", kVistModbusWindowCom);
  form->ExchangeTimeOut = 300;
  testsupport::ScriptedDialogs dialogs;
  const auto refusal = [](const std::string& typed, const char* range) {
    return "Значение «" + typed + "» не принято: введите число от " + range;
  };
  const struct {
    const char* typed;
    const char* range;
  } addresses[] = {{"256", "0 до 255"}, {"24,7", "0 до 255"}, {"24.7", "0 до 255"}, {"-1", "0 до 255"}};
  for (const auto& a : addresses) {
    dialogs.Expect("Введите адрес счётчика", IDOK, a.typed);
    dialogs.Expect(refusal(a.typed, a.range), IDOK);
    form->mByAdr->trigger();
    EXPECT_EQ(form->Address(), 5) << a.typed;
  }
  dialogs.Expect("Введите адрес счётчика", IDOK, "7");
  form->mByAdr->trigger();
  EXPECT_EQ(form->Address(), 7);
  dialogs.Expect("Введите адрес счётчика", IDOK, "5");  // the meter's own
  form->mByAdr->trigger();
  form->Timer1->stop();

  const struct {
    const char* first;
    const char* last;
    const char* refused;
  } bounds[] = {{"300", "5", "300"}, {"1", "2,5", "2,5"}, {"1x", "5", "1x"}};
  for (const auto& b : bounds) {
    dialogs.Expect("Введите начальный адрес поиска", IDOK, b.first);
    dialogs.Expect("Введите конечный адрес поиска", IDOK, b.last);
    dialogs.Expect(refusal(b.refused, "0 до 255"), IDOK);
    form->mFindAll->trigger();
    EXPECT_FALSE(form->SearchRunning()) << b.refused;
    EXPECT_EQ(form->SearchWindow(), nullptr) << b.refused;
  }

  // The password: refused before anything is written or stored.
  dialogs.Expect("Введите пароль", IDOK, "12a");
  dialogs.Expect(refusal("12a", "0 до 2147483647"), IDOK);
  form->mCorrSec->trigger();
  EXPECT_EQ(ParamsIni->ReadInteger("FormVistModbus", "Pass", -1), -1);
  // The correction: the password goes out, a refused number does not.
  for (const char* seconds : {"40000", "1,5", "-32769"}) {
    dialogs.Expect("Введите пароль", IDOK, "1234");
    dialogs.Expect("Введите число секунд -32768..32767", IDOK, seconds);
    dialogs.Expect(refusal(seconds, "-32768 до 32767"), IDOK);
    form->mCorrSec->trigger();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& write : meter_.writes) EXPECT_NE(write.first, 2) << "no correction was written";
    EXPECT_EQ(meter_.writes.size(), 6u) << "the password's two registers, three times";
  }
  form->Timer1->stop();
  form->close();
}

// "Таймаут" (10 ms the least) is kept under "TimeOut" when the window
// closes; "Обновить" goes back to the common parameters; each poll is
// counted, and a failed one is journalled and shown with the error icon.
TEST_F(VistModbusWindow, TimeOutRenewAndErrorReport) {
  auto form = std::make_unique<TFormVistModbus>(nullptr, "5", kVistModbusWindowCom);
  form->session().retry_pause_ms = 0;
  form->Log()->enable(true);
  EXPECT_EQ(form->mTimeOut->text().toStdString(), "Таймаут");
  testsupport::ScriptedDialogs dialogs;
  const struct {
    const char* typed;
    int kept;
  } times[] = {{"5", 10}, {"abc", 10}, {"-20", 10}, {"300", 300}};
  for (const auto& t : times) {
    dialogs.Expect("Введите таймаут в мс", IDOK, t.typed);
    form->mTimeOut->trigger();
    EXPECT_EQ(form->ExchangeTimeOut, t.kept) << t.typed;
    EXPECT_FALSE(ParamsIni->ValueExists("FormVistModbus", "TimeOut")) << t.typed;
  }

  form->mCur->trigger();
  form->Timer1->stop();
  form->SpeedButtonRenew->click();
  EXPECT_TRUE(form->mSpecCommon->isChecked());
  EXPECT_TRUE(form->Timer1->isActive());
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  EXPECT_EQ(VistModbusCell(form->StringGrid1, 0, 0), "Общие спецификации прибора");
  EXPECT_EQ(form->PanelText(0), "Чтение номер 1");

  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::VistModbusMeter::Fault::kSilent;
    meter_.fault_count = -1;
  }
  dialogs.Expect("Не удалось прочитать данные...", IDOK);
  form->Timer1Timer();
  EXPECT_FALSE(form->DataFresh());
  EXPECT_EQ(form->PanelText(0), "Чтение номер 2");
  EXPECT_EQ(form->PanelText(1), "Не удалось прочитать данные...");
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  EXPECT_EQ(dialogs.Shown().back().flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  EXPECT_NE(testsupport::ReadFileBytes(dir_.File("VistModbus.log")).find("Не удалось прочитать данные..."),
            std::string::npos);
  EXPECT_FALSE(form->Timer1->isActive());
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FormVistModbus", "TimeOut", 0), 300);
}

TEST_F(VistModbusWindow, AddressSearchFindsTheMeter) {
  auto form = std::make_unique<TFormVistModbus>(nullptr, "255", kVistModbusWindowCom);
  form->ExchangeTimeOut = 200;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите начальный адрес поиска", IDOK, "1");
  dialogs.Expect("Введите конечный адрес поиска", IDOK, "5");
  form->mFindAll->trigger();
  ASSERT_TRUE(form->SearchRunning());
  // The test ticks the window itself: the window's own timer would poll the
  // window's address (no meter there) as soon as the search has ended, and
  // its error box would come up while the test still looks at the results.
  form->Timer1->stop();
  TFindDevice* window = form->SearchWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    if (form->SearchRunning()) form->Timer1Timer();
    return !form->SearchRunning() && window->finished;
  }));
  ASSERT_EQ(window->ListBox1->count(), 1);
  EXPECT_EQ(window->ListBox1->item(0)->text().toStdString(), "5");
  EXPECT_EQ(form->Address(), 255);  // the window's own address is kept
  testsupport::Screenshot(*window, "heat_vist_modbus_search");
  window->close();
  // A search can be closed with the window.
  dialogs.Expect("Введите начальный адрес поиска", IDOK, "1");
  dialogs.Expect("Введите конечный адрес поиска", IDOK, "200");
  form->mFindAll->trigger();
  ASSERT_TRUE(form->SearchRunning());
  form->Timer1->stop();
  form->close();
  EXPECT_FALSE(form->SearchRunning());
}

TEST_F(VistModbusWindow, RegisteredEntriesOpenTheWindow) {
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aVistModbus") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик ВИСТ-MODBUS ...");
    EXPECT_EQ(entry.direct_tool->data_key, "VISTMODBUS");
    EXPECT_EQ(entry.direct_tool->default_address, "255");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "5", kVistModbusWindowCom);
    EXPECT_EQ(FormVistModbus, window.get());
    window->close();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TFormVistModbus"), nullptr);
  devkit::ForgetFamily("heat");
}

}  // namespace
