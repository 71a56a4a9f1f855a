// The archive view window: the hourly archive with a spoilt record shown
// pink, the other-meter heads, the daily selection, the text export.

#include "gasverify/ui/archive_view_form.h"

#include <gtest/gtest.h>

#include <QTableWidget>

#include "gasverify/ui/row_colour_delegate.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace gasverify_ui {
namespace {

// Fills archive buffers by hand, shows them in the archive view window and reads the grid, the row
// colours and the exported text back. A record is 8 bytes: the reading with its low byte first,
// temperature, flags, a zero and the complement of the sum of bytes 0 to 6. A spoilt record has a
// check byte one too high, which the window must answer with a pink row without values. The hour
// and the date are set on the window before the archive is shown, so the labels don't depend on
// the clock.
void PutRecord(std::vector<uint8_t>& buffer, size_t record, uint32_t reading, uint8_t t, uint8_t flags, bool spoil) {
  uint8_t* r = buffer.data() + record * 8;
  for (int i = 0; i < 4; ++i) r[i] = static_cast<uint8_t>(reading >> (8 * i));
  r[4] = t;
  r[5] = flags;
  r[6] = 0;
  uint8_t sum = 0;
  for (int i = 0; i < 7; ++i) sum = static_cast<uint8_t>(sum + r[i]);
  r[7] = static_cast<uint8_t>(~sum + (spoil ? 1 : 0));
}

std::string Cell(const QTableWidget* grid, int row, int column) {
  // A cell without an item reads as empty text, so an expected "" holds for an unset cell as well
  // as for a blank one.
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

TEST(ArchiveViewFormGui, HourlyArchiveWithASpoiltRecord) {
  testsupport::EnsureApp();
  gasverify::ArchiveSource meter;
  meter.id = BLOCK_ID{345, 12};
  meter.kind = gasverify::kIrbasMeterKind;
  meter.has_hourly = true;
  meter.hourly.assign(192, 0);
  // All 24 records must be written: a record left as zeros would need the check byte 0xFF and so
  // be invalid too.
  for (size_t i = 0; i < 24; ++i) PutRecord(meter.hourly, i, 1000 * static_cast<uint32_t>(i), 20, 0, i == 22);
  meter.hour_index = 0;
  TViewArchiv view(nullptr);
  view.current_hour = 0;
  view.ShowHourlyArchive(meter);
  EXPECT_EQ(view.windowTitle().toStdString(), "Часовой архив счетчика ИРБАС-УВ №12-345");
  // One row of heads and 24 hours.
  ASSERT_EQ(view.StringGrid1->rowCount(), 25);
  EXPECT_EQ(Cell(view.StringGrid1, 0, 6), "Обрыв кл.");
  EXPECT_EQ(Cell(view.StringGrid1, 1, 1), "0:00");
  EXPECT_EQ(Cell(view.StringGrid1, 2, 1), "23:00");
  // Record 23 holds 23000, shown in thousands; the comparison stops before the decimal separator,
  // which depends on the system.
  EXPECT_EQ(Cell(view.StringGrid1, 1, 2).substr(0, 2), "23") << "record 23 first";
  EXPECT_EQ(RowColour(view.StringGrid1, 1, 0), gasverify::kArchiveValidColour);
  EXPECT_EQ(RowColour(view.StringGrid1, 2, 0), gasverify::kArchiveInvalidColour) << "record 22 is spoilt";
  EXPECT_EQ(Cell(view.StringGrid1, 2, 2), "") << "no values in a pink row";
  view.show();
  testsupport::Screenshot(view, "gasverify_archive_view");

  testsupport::TempDir dir;
  testsupport::ScriptedDialogs dialogs;
  // The export asks in this order: the file name, the notice that it is saved, and whether to open
  // it, which is declined here.
  dialogs.Expect("", IDOK, dir.File("archive.txt"));
  dialogs.Expect("Отчет сохранен", IDOK);
  dialogs.Expect("Открыть сохраненный файл", IDNO);
  view.pmToTextClick();
  const std::string text = testsupport::ReadFileBytes(dir.File("archive.txt"));
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "№\tЧас\tПоказания\tТемпература\tСаботаж\tБатарея\tОбрыв кл.\tЗаслонка\tУправление");
}

TEST(ArchiveViewFormGui, DailySelectionOfAnotherMeter) {
  testsupport::EnsureApp();
  gasverify::ArchiveSource meter;
  meter.id = BLOCK_ID{7, 20};
  meter.kind = 5;
  meter.has_daily = true;
  meter.day_offsets = {0, 1};
  meter.daily.assign(16, 0);
  // The other meter's reading is shown as a signed 32-bit number, so 0xFFFFFFFF becomes -1; flag
  // 0x20 gives the "Вкл" checked in column 8.
  PutRecord(meter.daily, 0, 0xFFFFFFFF, 0, 0x20, false);
  PutRecord(meter.daily, 1, 5, 0, 0, false);
  TViewArchiv view(nullptr);
  view.today = QDate(2026, 3, 2);
  view.ShowDailySelection(meter);
  EXPECT_EQ(view.windowTitle().toStdString(), "Выборка из суточного архива счетчика №20-7");
  ASSERT_EQ(view.StringGrid1->rowCount(), 3);
  EXPECT_EQ(Cell(view.StringGrid1, 0, 1), "Дата");
  EXPECT_EQ(Cell(view.StringGrid1, 0, 7), "Положение");
  EXPECT_EQ(Cell(view.StringGrid1, 1, 2), "-1");
  EXPECT_EQ(Cell(view.StringGrid1, 1, 8), "Вкл");
  // A record without buffer: title and heads only.
  TViewArchiv empty(nullptr);
  gasverify::ArchiveSource none = meter;
  none.has_hourly = false;
  empty.ShowHourlyArchive(none);
  EXPECT_EQ(Cell(empty.StringGrid1, 1, 1), "");
}

}  // namespace
}  // namespace gasverify_ui
