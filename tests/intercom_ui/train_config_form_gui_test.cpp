// The train configuration grid: its cells take only the characters of a
// number, a selected cell is light blue with white text, and a double click
// below the last row appends an entry.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>

#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/train_config.h"
#include "intercom/ui/train_config_form.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

// Drives the train configuration form through its real grid and compares both the cells and the
// list behind them. Each test gets a form over a two-entry list, with the global ParamsIni
// pointing at a file in a temporary folder until teardown. The form works on the fixture's own
// list, so an edit or an added row can be read back from list_ directly. Key and mouse events are
// built by hand and sent synchronously, while edits that may open a box are followed by a short
// pump of the event loop.
class TrainConfigGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // The global is swapped before the form is built, so settings reached through ParamsIni come
    // from the temporary file; the old pointer is put back in TearDown.
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    intercom::VTI_TRAIN_PU vti;
    vti.IsVti = 1;
    vti.WagonPP = 1;
    list_.Add(vti);
    intercom::VTI_TRAIN_PU panel;
    panel.WagonPP = 1;
    list_.Add(panel);
    form_ = new TFormVtiFromServer(nullptr, &list_);
    form_->resize(800, 400);
    form_->show();
  }
  void TearDown() override {
    // The form is closed through the global pointer, checked for null first, and events are pumped
    // while ini_ and list_ still exist.
    if (FormVtiFromServer) FormVtiFromServer->close();
    testsupport::PumpEvents(20);
    ParamsIni = saved_ini_;
  }

  // Members are destroyed in reverse order, so the ini object goes before the folder that holds
  // its file.
  testsupport::TempDir dir_;
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<TFastIniFile> ini_;
  intercom::VTI_TRAIN_PU_LIST list_;
  TFormVtiFromServer* form_ = nullptr;
};

TEST_F(TrainConfigGridTest, CellsTakeOnlyTheCharactersOfANumber) {
  QTableWidget& grid = *form_->StringGrid1;
  grid.setCurrentCell(1, 3);
  grid.editItem(grid.item(1, 3));
  // The line edit exists only once editItem has opened the cell's editor, so it is looked up
  // afterwards.
  auto* editor = grid.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->clear();
  // The filter works on single characters, not on the shape of the number: "a", "x" and the space
  // are dropped, yet a minus after "12" stays, which gives "12-.5".
  for (const char* typed : {"1", "a", "2", "-", "x", ".", "5", " "}) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(typed));
    QApplication::sendEvent(editor, &press);
  }
  EXPECT_EQ(editor->text().toStdString(), "12-.5");
}

// A typed number the controller's field cannot hold is refused where it is
// typed, naming the entry, the field and the range, and the entry keeps its
// value; the largest that fits is taken.
TEST_F(TrainConfigGridTest, ATypedNumberBeyondItsFieldIsRefusedWithTheRange) {
  struct Case {
    int column;
    const char* typed;
    const char* refusal;  // nullptr: taken
  };
  // Each accepted maximum comes just before a refused value in the same column, so the refusal
  // must leave that maximum standing: 255 is stored in column 2, then 256 is refused and 255
  // remains.
  const Case cases[] = {
      {2, "255", nullptr},
      {2, "256", "\"№пп вагона\", номер в списке 1: Значение «256» не принято: введите число от 0 до 255"},
      {3, "65535", nullptr},
      {3, "65536", "\"Зав. номер поезда\", номер в списке 1: Значение «65536» не принято: введите число от 0 до 65535"},
      {4, "255", nullptr},
      {4, "300", "\"Зав. номер вагона\", номер в списке 1: Значение «300» не принято: введите число от 0 до 255"},
      {5, "255", nullptr},
      {5, "-1", "\"Идентификатор ПУ в вагоне\", номер в списке 1: Значение «-1» не принято: введите число от 0 до 255"},
  };
  // Columns 2 to 5 map to indexes 0 to 3, so no other column may be passed. The entry is fetched
  // anew on each call, which lets the same lambda serve before and after an edit.
  const auto field = [this](int column) {
    const intercom::VTI_TRAIN_PU& e = *list_.Get(1);
    const int32_t values[4] = {e.WagonPP, e.Train, e.Wagon, e.IdPu};
    return values[column - 2];
  };
  for (const Case& c : cases) {
    const int32_t before = field(c.column);
    testsupport::ScriptedDialogs dialogs;
    // The answer is scripted before setText, because the change may bring up the box at once.
    if (c.refusal) dialogs.Expect(c.refusal, IDOK);
    form_->StringGrid1->item(1, c.column)->setText(QString::fromUtf8(c.typed));
    testsupport::PumpEvents(20);
    if (c.refusal) {
      EXPECT_EQ(dialogs.Shown().size(), 1u) << c.typed;
      EXPECT_EQ(field(c.column), before) << c.typed;
    } else {
      EXPECT_EQ(field(c.column), std::stoi(c.typed));
    }
  }
}

TEST_F(TrainConfigGridTest, ASelectedCellIsLightBlue) {
  QTableWidget& grid = *form_->StringGrid1;
  grid.setCurrentCell(1, 3);
  grid.viewport()->repaint();
  const QImage image = grid.viewport()->grab().toImage();
  const QRect cell = grid.visualRect(grid.model()->index(1, 3));
  // Sampled two pixels inside the cell's corner, where the background shows rather than the
  // digits.
  EXPECT_EQ(image.pixelColor(cell.left() + 2, cell.top() + 2), QColor(217, 236, 255));
  EXPECT_EQ(grid.palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));
}

TEST_F(TrainConfigGridTest, ADoubleClickBelowTheLastRowAppendsAnEntry) {
  QTableWidget& grid = *form_->StringGrid1;
  ASSERT_EQ(grid.rowCount(), 2);
  const QRect last = grid.visualRect(grid.model()->index(1, 2));
  const QPointF below(last.center().x(), last.bottom() + 20);
  // The point 20 pixels below the last row must still lie inside the viewport, or the click would
  // prove nothing.
  ASSERT_LT(below.y(), grid.viewport()->height());
  QMouseEvent click(QEvent::MouseButtonDblClick, below, grid.viewport()->mapToGlobal(below), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &click);
  ASSERT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(list_.Count(), 3u);
  EXPECT_EQ(list_.Get(2)->WagonPP, 1) << "the new entry follows the last one's car";
  // A double click on a row's number does not append.
  const QPointF on_row = grid.visualRect(grid.model()->index(0, 0)).center();
  QMouseEvent on(QEvent::MouseButtonDblClick, on_row, grid.viewport()->mapToGlobal(on_row), Qt::LeftButton,
                 Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &on);
  EXPECT_EQ(grid.rowCount(), 3);
}

TEST_F(TrainConfigGridTest, ColumnsAreDraggedWiderByTheirTitles) {
  QTableWidget& grid = *form_->StringGrid1;
  const QString title = grid.horizontalHeaderItem(5)->text();
  EXPECT_GE(grid.columnWidth(5), grid.fontMetrics().horizontalAdvance(title)) << "as wide as its title at first";
  const int wider = grid.columnWidth(3) + 60;
  // Resizing the section stands in for the mouse drag; 60 pixels over the present width makes the
  // change visible whatever the title's width.
  grid.horizontalHeader()->resizeSection(3, wider);
  EXPECT_EQ(grid.columnWidth(3), wider);
}

}  // namespace
