// The loop threshold dialog: its grid's titles, the track bar following the
// current cell and writing it (all eight rows of a column with "Все
// шлейфы"), the resistance label, nothing written from a title cell, the
// standard settings, Esc cancelling, the column widths and a screenshot.

#include "network/ui/ohr_set_form.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

#include "foundation/ui/grid_fit.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

std::string OhrCell(const TOhrSet& dialog, int column, int row) { return dialog.Cell(column, row).toStdString(); }

TEST(OhrSetDialog, TrackBarWritesTheCurrentCellOrTheWholeColumn) {
  testsupport::EnsureApp();
  TOhrSet dialog(nullptr);
  EXPECT_EQ(OhrCell(dialog, 3, 0), "Порог \"Сухой контакт\" [Код 0..255]");
  EXPECT_EQ(OhrCell(dialog, 0, 8), "Шлейф 8");
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 3; ++c) dialog.SetCell(c, r, QString::number(10 * r + c));

  dialog.StringGrid1->setCurrentCell(2, 1);
  EXPECT_EQ(dialog.TrackBar1->value(), 21);
  dialog.TrackBar1->setValue(159);
  EXPECT_EQ(OhrCell(dialog, 1, 2), "159");
  EXPECT_EQ(dialog.Label1->text().toStdString(), "1656 Ом");
  EXPECT_EQ(OhrCell(dialog, 1, 3), "31");

  // A title cell: the track bar moves, no cell and no label change.
  dialog.StringGrid1->setCurrentCell(0, 2);
  dialog.TrackBar1->setValue(7);
  EXPECT_EQ(OhrCell(dialog, 2, 0), "Верх нормы ОШ [Код 0..255]");
  EXPECT_EQ(dialog.Label1->text().toStdString(), "1656 Ом");
  dialog.StringGrid1->setCurrentCell(4, 0);
  dialog.TrackBar1->setValue(200);
  EXPECT_EQ(OhrCell(dialog, 0, 4), "Шлейф 4");

  // "Все шлейфы": column 3 of every row, columns 1 and 2 left alone.
  dialog.CheckBoxAll->setChecked(true);
  dialog.StringGrid1->setCurrentCell(5, 3);
  dialog.TrackBar1->setValue(212);
  for (int r = 1; r <= 8; ++r) {
    EXPECT_EQ(OhrCell(dialog, 3, r), "212") << r;
    EXPECT_EQ(OhrCell(dialog, 2, r), std::to_string(10 * r + 2)) << r;
  }
  EXPECT_EQ(dialog.Label1->text().toStdString(), "4930 Ом");
  // A cell without a number puts the bar at 0.
  dialog.SetCell(1, 6, "абв");
  dialog.StringGrid1->setCurrentCell(6, 1);
  EXPECT_EQ(dialog.TrackBar1->value(), 0);

  dialog.ButtonStandart->click();
  for (int r = 1; r <= 8; ++r) {
    EXPECT_EQ(OhrCell(dialog, 1, r), "159");
    EXPECT_EQ(OhrCell(dialog, 2, r), "212");
    EXPECT_EQ(OhrCell(dialog, 3, r), "196");
  }

  // OK refuses a cell that holds no code with the range, makes it current
  // and stays open; the bar does not overwrite the typed text (300 was once
  // taken as code 44, and as 255 by the bar).
  dialog.CheckBoxAll->setChecked(false);
  {
    testsupport::ScriptedDialogs dialogs;
    for (const char* typed : {"300", "2,5", "12x", "-1"}) {
      SCOPED_TRACE(typed);
      dialog.SetCell(2, 7, typed);
      dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 255", IDOK);
      EXPECT_FALSE(dialog.BitBtnOKClick());
      EXPECT_EQ(dialog.StringGrid1->currentRow(), 7);
      EXPECT_EQ(dialog.StringGrid1->currentColumn(), 2);
      EXPECT_EQ(OhrCell(dialog, 2, 7), typed);
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    dialog.SetCell(2, 7, " 212 ");
  }

  dialog.resize(620, 360);
  dialog.show();
  QApplication::processEvents();
  const int client = dialog.width();
  // A share of the window (a tenth, 29 hundredths), grown where the head or
  // a text needs more, and every column in the grid's view.
  const int shares[4] = {client * 10 / 100, client * 29 / 100, client * 29 / 100, client * 29 / 100};
  int total = 0;
  for (int c = 0; c < 4; ++c) {
    const int need = foundation::ColumnNeed(dialog.StringGrid1, c);
    EXPECT_GE(dialog.StringGrid1->columnWidth(c), need) << c;
    EXPECT_LE(dialog.StringGrid1->columnWidth(c), std::max(need, shares[c])) << c;
    total += dialog.StringGrid1->columnWidth(c);
  }
  EXPECT_LE(total, dialog.StringGrid1->viewport()->width());
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(dialog, "lines_ohr_set_form").empty());
  }
  dialog.resize(120, 300);
  QApplication::processEvents();
  EXPECT_GE(dialog.width(), 200);

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
