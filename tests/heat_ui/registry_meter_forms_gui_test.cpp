// The ТЭМ-104, СВ-200 and ВТ-200 windows on a pseudo-terminal against their
// simulators: the background reader fills the page that is active, the
// archive buttons move through the records, eight failing cycles show the
// error panel and a good one hides it, closing during a busy record
// selection ends the reader, and the registry instrument opens its window.
// Each window leaves a screenshot.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/ormix_form.h"
#include "heat/sv200_meter.h"
#include "heat/tem104_meter.h"
#include "heat/ui/registry_meter_forms.h"
#include "instruments/device_windows.h"
#include "platform/ticks.h"
#include "heat/registry_meter_line.h"
#include "sim/sv200_meter_sim.h"
#include "sim/tem104_meter_sim.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using Tem104UiLine = heattest::RegistryMeterLine<device_TEM104, sim::Tem104Meter>;
using Sv200UiLine = heattest::RegistryMeterLine<device_SV200, sim::Sv200Meter>;
using Vt200UiLine = heattest::RegistryMeterLine<device_VT200, sim::Sv200Meter>;

// Sets up a simulated meter line and a window on top of it, then pumps the event loop until the
// window's background reader has brought the expected text to a label or cell. Button clicks
// change the chosen record at once, while its contents come later, so indexes are checked directly
// and texts after a wait. The simulator is shared with the reader and is changed under its lock.
// Each window is declared after its line and so is destroyed first, because it works with the
// line's device and transceiver. An unfilled cell reads as an empty string, which the waits use as
// the sign that nothing has arrived.
std::string RegistryMeterCell(QTableWidget* grid, int row, int column) {
  QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Whether the grid's columns have been fitted to the texts it holds now and
// all stand in view (a grid on the page not shown is not in the picture).
// The window fits them on the round of the event loop after a poll filled
// the cells, and widens to them on the round after that: a picture taken as
// soon as the texts are there may show the columns as they were before.
bool RegistryMeterColumnsFitted(QTableWidget* grid) {
  // The hidden page's grid counts as fitted, otherwise the wait for both grids could never end
  // while its page is not shown.
  if (!grid->isVisible()) return true;
  QHeaderView* header = grid->horizontalHeader();
  for (int column = 0; column < grid->columnCount(); ++column)
    if (!grid->isColumnHidden(column) && grid->columnWidth(column) < foundation::ColumnNeed(grid, column)) return false;
  // Compares the columns' total width with the visible area: columns that are each wide enough may
  // still run out of view together.
  return header->length() <= grid->viewport()->width();
}

// Waits until the window's grids are fitted, then takes its picture.
void RegistryMeterScreenshot(heat::RegistryMeterForm& form, const std::string& name) {
  // An EXPECT and not an ASSERT, so a timed out wait marks the test as failed but still leaves a
  // picture to look at.
  EXPECT_TRUE(testsupport::PumpEventsUntil(
      [&] { return RegistryMeterColumnsFitted(form.gridCurrent) && RegistryMeterColumnsFitted(form.gridArchive); }));
  testsupport::Screenshot(form, name);
}

// The first four bytes are hour, day, month and year in BCD, so the day has to be passed as 0x15
// for the 15th. The record then shows as 12:00 15/03/2024.
std::vector<uint8_t> Tem104DayRecord(uint8_t day) {
  std::vector<uint8_t> record(64, 0);
  record[0] = 0x12;
  record[1] = day;
  record[2] = 0x03;
  record[3] = 0x24;
  record[7] = 100;  // volume integrator 100
  return record;
}

TEST(RegistryMeterForms, Tem104ArchiveNavigationAndCurrentValues) {
  testsupport::EnsureApp();
  Tem104UiLine line(88, "7");
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.sim.Lock();
    // The pointer names the place of the next record to be written, 64 bytes to a record from
    // 0x18000 on. Three records further means that records 0 to 2 are written.
    line.sim.SetNextDaily(0x18000 + 64 * 3);  // the newest record is 2
    line.sim.SetRecord(2, Tem104DayRecord(0x15));
    line.sim.SetRecord(1, Tem104DayRecord(0x14));
    // A record of zeros stands for one never written; the window shows its date as missing and
    // leaves the value cells blank.
    line.sim.SetRecord(361, std::vector<uint8_t>(64, 0));
  }
  heat::TformTem104 form(nullptr, *line.device, *line.transceiver);
  EXPECT_EQ(form.objectName().toStdString(), "formTem104");
  // The window starts on the archive page, so the reader fetches the newest daily record before
  // any current value.
  EXPECT_EQ(form.pages->currentIndex(), 1);
  form.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.labelArchiveDate->text() == "12:00 15/03/2024"; }));
  EXPECT_EQ(form.shown_index(), 2);
  EXPECT_EQ(form.labelArchNum->text().toStdString(), "Суточный архив, запись №2 из 368");
  EXPECT_EQ(RegistryMeterCell(form.gridArchive, 2, 1), "100.00 м3");
  EXPECT_EQ(RegistryMeterCell(form.gridArchive, 13, 0), "Температура 1");
  RegistryMeterScreenshot(form, "tem104_window_archive");
  form.buttonArchLeft->click();
  EXPECT_EQ(form.shown_index(), 1);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.labelArchiveDate->text() == "12:00 14/03/2024"; }));
  // Ten back from 1 wraps to 359; ten forward from there comes back.
  form.buttonArchLeftPlus->click();
  // The ring has 368 records, 0 to 367: 1 - 10 = -9, and -9 + 368 = 359.
  EXPECT_EQ(form.shown_index(), 359);
  form.buttonArchRight->click();
  form.buttonArchRight->click();
  EXPECT_EQ(form.shown_index(), 361);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.labelArchiveDate->text() == "Нет данных"; }));
  EXPECT_EQ(RegistryMeterCell(form.gridArchive, 2, 1), "");
  form.buttonArchRightPlus->click();
  // Wraps the other way: 361 + 10 = 371, and 371 - 368 = 3.
  EXPECT_EQ(form.shown_index(), 3);
  // The current page reads every row once.
  form.pages->setCurrentIndex(0);
  // Waits for the last row checked below and takes the rows above it as filled by then.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !RegistryMeterCell(form.gridCurrent, 44, 1).empty(); }));
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 1, 1), "12345678");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 5, 1), "2% от Gmax");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 6, 1), "100% от Gmax");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 21, 1), "1234.50 м3");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 32, 1), "60 град.");
  // The pointer set at the start comes back in decimal: 0x18000 is 98304, and 98304 + 192 = 98496.
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 37, 1), std::to_string(0x18000 + 64 * 3));
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 39, 1), "12.25 м3/ч");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 44, 1), "0.60 МПа");
  RegistryMeterScreenshot(form, "tem104_window_current");
  form.close();
  // close() has to have ended the reader by the time it returns, so there is no wait before this
  // check.
  EXPECT_FALSE(form.Polling());
}

TEST(RegistryMeterForms, Tem104PointerOutsideTheRingAndTheErrorPanelRule) {
  testsupport::EnsureApp();
  Tem104UiLine line(89, "7");
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.sim.Lock();
    // Place 400 lies beyond the ring of 368, so no newest record can be worked out from it and the
    // index stays at -1.
    line.sim.SetNextDaily(0x18000 + 64 * 400);
  }
  heat::TformTem104 form(nullptr, *line.device, *line.transceiver);
  form.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.base().ErrorPanel()->isVisible(); }));
  // A lower bound, because the reader may finish further cycles before the test gets to look.
  EXPECT_GE(form.Cycles(), 8u);
  EXPECT_EQ(form.shown_index(), -1);
  EXPECT_TRUE(form.base().ErrorTextLabel()->text().startsWith("Неверный адрес следующей суточной записи"));
  EXPECT_EQ(form.base().ErrorHeadLabel()->text().toStdString(), "Ошибка");
  // Buttons do nothing while the record is unknown.
  form.buttonArchLeft->click();
  EXPECT_EQ(form.shown_index(), -1);
  {
    auto lock = line.sim.Lock();
    // One place past the last record is still valid: it means that record 367 was the last one
    // written. This is the upper edge of what the window accepts.
    line.sim.SetNextDaily(0x18000 + 64 * 368);
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form.base().ErrorPanel()->isVisible(); }));
  // The panel can be gone before the record has been read, so the picture waits for the record as
  // well.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.record_loaded(367); }));
  EXPECT_EQ(form.shown_index(), 367);
  RegistryMeterScreenshot(form, "tem104_window_last_record");
}

TEST(RegistryMeterForms, Sv200CurrentValuesArchiveAndSilentMeter) {
  testsupport::EnsureApp();
  Sv200UiLine line(90, "1");
  ASSERT_TRUE(line.ok()) << line.error;
  heat::TformSV200 form(nullptr, *line.device, *line.transceiver);
  EXPECT_EQ(form.windowTitle().toStdString(), "СВ-200");
  form.show();
  // The date label is hidden while a record is loading, so its showing up is the sign that the
  // record is there.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.labelArchiveDate->isVisible(); }));
  EXPECT_FALSE(form.labelArchiveLoading->isVisible());
  EXPECT_EQ(form.labelArchiveDate->text().toStdString(), "01/03/2024");
  EXPECT_EQ(form.labelArchNum->text().toStdString(), "Запись №0");
  EXPECT_EQ(RegistryMeterCell(form.gridArchive, 2, 1), "10");
  EXPECT_EQ(RegistryMeterCell(form.gridArchive, 3, 1), "24:00:00");
  // "<" at 0 and "<<" below 10 do nothing.
  form.buttonArchLeft->click();
  form.buttonArchLeftPlus->click();
  // Unlike the ТЭМ-104's ring this archive does not wrap, so a step that would go below 0 leaves
  // the index alone.
  EXPECT_EQ(form.archive_index(), 0);
  form.buttonArchRightPlus->click();
  form.buttonArchRight->click();
  EXPECT_EQ(form.archive_index(), 11);
  // The old date goes away with the click, so the date of record 0 never stands beside number 11.
  EXPECT_FALSE(form.labelArchiveDate->isVisible());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.labelArchiveDate->text() == "12/03/2024"; }));
  // The simulator's records count up with their number: record 0 has 10 on 01/03/2024, so record
  // 11 has 21 on 12/03/2024.
  EXPECT_EQ(RegistryMeterCell(form.gridArchive, 2, 1), "21");
  RegistryMeterScreenshot(form, "sv200_window_archive");
  form.pages->setCurrentIndex(0);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !RegistryMeterCell(form.gridCurrent, 1, 1).empty(); }));
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 1, 1), "12");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 2, 1),
            "двухканальный, ДУ=20-200мм c часовым, суточным и месячным архивом, c поддержкой токового или "
            "частотного выхода");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 3, 1), "4321");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 4, 1), "2.5");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 6, 1), "сбой EEPROM, нет сигнала ПЭП-1");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 8, 1), "07/03/2024 12:30:05");
  RegistryMeterScreenshot(form, "sv200_window_current");
  // A silent meter: the error panel after eight cycles.
  line.device->answer_ms = 200;
  {
    auto lock = line.sim.Lock();
    line.sim.fault = sim::Sv200Meter::Fault::kSilent;
    line.sim.fault_count = -1;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.base().ErrorPanel()->isVisible(); }));
  EXPECT_EQ(form.base().ErrorHeadLabel()->text().toStdString(), "Ошибка");
  {
    auto lock = line.sim.Lock();
    line.sim.fault = sim::Sv200Meter::Fault::kNone;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form.base().ErrorPanel()->isVisible(); }));
}

// ">" and ">>" stop at the last record number the meter's selection
// register holds.
TEST(RegistryMeterForms, Sv200ArchiveButtonsStopAtTheRegistersLastRecord) {
  testsupport::EnsureApp();
  Sv200UiLine line(79, "1");
  ASSERT_TRUE(line.ok()) << line.error;
  heat::TformSV200 form(nullptr, *line.device, *line.transceiver);
  while (form.archive_index() + 10 <= heat::kSv200LastArchiveIndex) form.buttonArchRightPlus->click();
  // 65530 is the last multiple of ten that fits; another ten would give 65540, past the last
  // number 65535, so the step is dropped whole and not cut short.
  EXPECT_EQ(form.archive_index(), 65530);
  form.buttonArchRightPlus->click();
  EXPECT_EQ(form.archive_index(), 65530);
  // Five of the eight clicks reach 65535 and the other three must change nothing.
  for (int i = 0; i < 8; ++i) form.buttonArchRight->click();
  EXPECT_EQ(form.archive_index(), 65535);
  EXPECT_EQ(form.labelArchNum->text().toStdString(), "Запись №65535");
}

// "<<" and "<" stop at the first day of the years the VT-200's selection
// holds.
TEST(RegistryMeterForms, Vt200ArchiveButtonsStopAtTheFirstSelectableDay) {
  testsupport::EnsureApp();
  Vt200UiLine line(80, "1", true);
  ASSERT_TRUE(line.ok()) << line.error;
  heat::TformVT200 form(nullptr, *line.device, *line.transceiver);
  while (form.archive_date().addDays(-10).year() >= heat::kVt200FirstYear) form.buttonArchLeftPlus->click();
  // The stepping begins at the present day, so where it ends depends on the day the test runs:
  // somewhere from 1 to 10 January 2000. The date is therefore kept and compared, not written out.
  const QDate near = form.archive_date();
  form.buttonArchLeftPlus->click();
  EXPECT_EQ(form.archive_date(), near);
  // At most nine single steps are needed from there, so at least three of the twelve clicks run
  // against the limit.
  for (int i = 0; i < 12; ++i) form.buttonArchLeft->click();
  EXPECT_EQ(form.archive_date(), QDate(2000, 1, 1));
}

TEST(RegistryMeterForms, Sv200ClosingDuringBusyAnswersEndsTheReader) {
  testsupport::EnsureApp();
  Sv200UiLine line(91, "1");
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.sim.Lock();
    // Keeps the meter answering busy for as long as the test runs, so the reader cannot get out of
    // the record selection by itself.
    line.sim.busy_selections = -1;
  }
  heat::TformSV200 form(nullptr, *line.device, *line.transceiver);
  form.show();
  // Three requests show that the reader is in the middle of its work when the window closes. The
  // lock is taken anew for each look, so the simulator can go on answering in between.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    auto lock = line.sim.Lock();
    return line.sim.requests >= 3;
  }));
  const uint64_t start = sys::GetTickCount64();
  form.close();
  EXPECT_FALSE(form.Polling());
  EXPECT_LT(sys::GetTickCount64() - start, 15000u);
  // The cancel flag must be down again after closing, or the device could not be used for a
  // further exchange.
  EXPECT_FALSE(line.device->cancel.load());
}

TEST(RegistryMeterForms, Vt200CurrentValuesAndArchiveByDate) {
  testsupport::EnsureApp();
  Vt200UiLine line(92, "1", true);
  ASSERT_TRUE(line.ok()) << line.error;
  const QDate today = QDate::currentDate();
  {
    auto lock = line.sim.Lock();
    std::vector<uint16_t> record(62, 0);
    const QDate day = today.addDays(-1);
    // Day and month share one word and the year after 2000 has its own: 7 March 2024 gives 0x0703
    // and 0x0018.
    record[0] = static_cast<uint16_t>(day.day() << 8 | day.month());
    record[1] = static_cast<uint16_t>(day.year() - 2000);
    // The upper half of the float 10.0, which is 0x41200000; the lower half stays 0, and the grid
    // shows 10.
    record[2] = 0x4120;
    record[16] = 0x0005;
    record[17] = 0x0F1E;
    // The simulator finds a record by its date packed into one number, the day on top: 7 March
    // 2024 is 0x070318.
    line.sim.records[static_cast<uint32_t>(day.day() << 16 | day.month() << 8 | (day.year() - 2000))] = record;
  }
  heat::TformVT200 form(nullptr, *line.device, *line.transceiver);
  // isVisibleTo() tells whether the label would show together with the form, so it works before
  // show(), when isVisible() is false for everything.
  EXPECT_FALSE(form.labelArchNum->isVisibleTo(&form));
  EXPECT_EQ(form.gridCurrent->rowCount(), 44);
  EXPECT_EQ(form.gridArchive->rowCount(), 32);
  EXPECT_EQ(form.archive_date(), today);
  form.show();
  // The window opens on today, for which no record was stored, so the test steps back to
  // yesterday, where there is one.
  form.buttonArchLeft->click();
  EXPECT_EQ(form.archive_date(), today.addDays(-1));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.labelArchiveDate->isVisible(); }));
  EXPECT_EQ(form.labelArchiveDate->text(), today.addDays(-1).toString("dd.MM.yyyy"));
  EXPECT_EQ(RegistryMeterCell(form.gridArchive, 2, 1), "10");
  EXPECT_EQ(RegistryMeterCell(form.gridArchive, 9, 1), "5.5 ч.");
  RegistryMeterScreenshot(form, "vt200_window_archive");
  form.buttonArchRightPlus->click();
  // Ten days forward from yesterday is today + 9, so the window lets the date run past today.
  EXPECT_EQ(form.archive_date(), today.addDays(9));
  form.pages->setCurrentIndex(0);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !RegistryMeterCell(form.gridCurrent, 2, 1).empty(); }));
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 2, 1), "Измерение тепла по четырем контурам");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 4, 1), "10 Гкал");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 13, 1),
            "расход теплоносителя меньше нижнего значения, разряд батареи, датчик давления Р3 неисправен");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 14, 1), "5.5 ч.");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 15, 1), "07.03.2024 12:30:05");
  EXPECT_EQ(RegistryMeterCell(form.gridCurrent, 24, 1), "100 Ом");
  RegistryMeterScreenshot(form, "vt200_window_current");
}

TEST(RegistryMeterForms, RegistryInstrumentsOpenTheirWindows) {
  testsupport::EnsureApp();
  heat::RegisterRegistryHeatMeters();
  for (uint32_t type : {heat::kTem104InstrumentType, heat::kSv200InstrumentType, heat::kVt200InstrumentType})
    instruments::SetDeviceWindowOpener(type, [](rs_device& device, int32_t) { heat::OpenRegistryHeatMeter(nullptr, device); });
  Tem104UiLine tem(93, "7");
  Sv200UiLine sv(94, "1");
  ASSERT_TRUE(tem.ok() && sv.ok());
  std::vector<std::string> captions;
  // The runner plays the user for both windows: it shows the window, waits for one finished cycle
  // and closes it, so open_window() can return.
  foundation::SetModalRunner([&](QDialog& dialog) {
    captions.push_back(dialog.windowTitle().toStdString());
    // A cast to a reference throws std::bad_cast if some other dialog turns up, so a wrong window
    // cannot slip through.
    auto& form = dynamic_cast<heat::RegistryMeterForm&>(dialog);
    form.show();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form.Cycles() > 0; }));
    form.close();
    EXPECT_FALSE(form.Polling());
    return 0;
  });
  {
    testsupport::ScriptedDialogs dialogs;
    tem.transceiver.reset();  // the windows make their own
    sv.transceiver.reset();
    std::string errors;
    EXPECT_TRUE(tem.device->open_window(&errors)) << errors;
    EXPECT_TRUE(sv.device->open_window(&errors)) << errors;
  }
  // The runner refers to the local captions, so it is taken out before the test ends.
  foundation::SetModalRunner(nullptr);
  // Two entries in this order show that each device opened its own window and opened it once.
  EXPECT_EQ(captions, (std::vector<std::string>{"ТЭМ-104", "СВ-200"}));
  // The transceiver belonged to the closed window, so the device must not keep a pointer to it.
  EXPECT_EQ(tem.device->window_transceiver, nullptr);
}

}  // namespace
