// The ROMB4 lift program views: lifts with their alarm bits and the
// identification, signals with their values, an empty list, the copy of a
// name and the modal openers.

#include "lift/ui/romb4_forms.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableWidget>

#include "foundation/ui/modal_runner.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

// An absent item and a blank one both come back as an empty string, so the "" checks below accept
// either.
std::string Romb4Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

TEST(Romb4Views, LiftsWithAlarmsAndIdentification) {
  testsupport::EnsureApp();
  std::string shown;
  // The runner stands in for the dialog's modal loop, and the 1 it returns comes back as the
  // result of OpenRomb4Lifts.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto& view = dynamic_cast<TFormRomb4MB&>(dialog);
    EXPECT_EQ(FormRomb4MB, &view);
    view.show();
    QApplication::processEvents();
    // Copied out because the window is gone once the opener returns; the later check on it also
    // proves that the runner was called.
    shown = view.windowTitle().toStdString();
    const QTableWidget* grid = view.StringGrid1;
    EXPECT_EQ(Romb4Cell(grid, 0, 2), "Авария");
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(Romb4Cell(grid, 1, 0), "1");
    EXPECT_EQ(Romb4Cell(grid, 1, 1), "Лифт 1");
    EXPECT_EQ(Romb4Cell(grid, 1, 2), "ДА");
    EXPECT_EQ(Romb4Cell(grid, 2, 2), "");
    EXPECT_EQ(Romb4Cell(grid, 3, 2), "ДА");
    EXPECT_EQ(view.PanelText(0, 0), "Лифтов: 3");
    EXPECT_EQ(view.PanelText(0, 1), "Аварий: 7");  // the count given, not counted
    EXPECT_EQ(view.PanelText(1, 0), "Прозводитель: ЛифтСофт");
    EXPECT_EQ(view.PanelText(1, 2), "ПO: 4.2");
    testsupport::Screenshot(view, "lift_romb4_lifts");
    return 1;
  });
  lift_ui::Romb4Lifts data;
  data.site = "Дом 5";
  data.names = {"Лифт 1", "Лифт 2", "Лифт 3"};
  // One bit per lift, lowest first: 0x05 is binary 101, so rows 1 and 3 read "ДА" and row 2 stays
  // blank.
  data.bits = {0x05};
  data.alarms = 7;
  data.maker = "ЛифтСофт";
  data.product = "ROMB4";
  data.version = "4.2";
  EXPECT_EQ(lift_ui::OpenRomb4Lifts(nullptr, data), 1);
  foundation::SetModalRunner(previous);
  EXPECT_EQ(shown, "Дом 5 (Лифты)");
  EXPECT_EQ(FormRomb4MB, nullptr);
}

TEST(Romb4Views, SignalsEmptyListAndCopy) {
  testsupport::EnsureApp();
  TFormRomb4Sig view(nullptr);
  std::vector<std::string> names;
  for (int i = 1; i <= 9; ++i) names.push_back("Сигнал " + std::to_string(i));
  // The ninth signal is bit 0 of the second byte, so row 9 shows "1" while the zero first byte
  // gives "0" in rows 1 to 8.
  const uint8_t bits[2] = {0x00, 0x01};
  view.ShowSignals(names, bits);
  EXPECT_EQ(Romb4Cell(view.StringGrid1, 0, 2), "Значение");
  EXPECT_EQ(Romb4Cell(view.StringGrid1, 9, 2), "1");
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(Romb4Cell(view.StringGrid1, row, 2), "0") << row;
  EXPECT_EQ(view.PanelText(0, 0), "Сигналов: 9");
  testsupport::Screenshot(view, "lift_romb4_signals");

  // A known text makes it visible that copying from the header row leaves the clipboard alone.
  QApplication::clipboard()->setText("before");
  view.StringGrid1->setCurrentCell(0, 1);
  view.pmCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  view.StringGrid1->setCurrentCell(4, 1);
  view.pmCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "Сигнал 4");

  // An empty list blanks the first name but leaves the count panel at its earlier text.
  view.ShowSignals({}, {});
  EXPECT_EQ(Romb4Cell(view.StringGrid1, 1, 1), "");
  EXPECT_EQ(view.PanelText(0, 0), "Сигналов: 9");
  // Two bytes hold bits 0 to 15, so 16 is the first index past the end and must read as false.
  EXPECT_FALSE(lift::Romb4Bit(bits, 16));
}

}  // namespace
