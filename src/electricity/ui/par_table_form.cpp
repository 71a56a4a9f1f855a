/*
 * Shows a meter's energy readings in a grid that fills while the meter is still being read.
 * NewParTable creates the window and publishes it in ParTable; FillParTable then shows it, runs
 * the caller's read through a TParTableFill and marks the table complete if the read succeeded.
 * The operator can close the window during the read, and a closed window deletes itself, so the
 * filling code holds it by QPointer and tests it before use. The columns are shared out again at
 * each change of size.
 */
#include "electricity/ui/par_table_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "electricity/merc230_commands.h"
#include "electricity/ui/meter_window.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"

TParTable* ParTable = nullptr;

TParTable::TParTable(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint) {
  setObjectName("ParTable");
  // Closing frees the window, so code that keeps a pointer to it across event processing needs a
  // QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  QFont font("Tahoma");
  font.setPixelSize(14);
  setFont(font);
  // The narrowest the window gets is what its layout keeps: every column
  // of the grid whole in view (KeepColumnsInView below).
  resize(671, 597);

  // The size is set before the grid exists. Qt holds back the resize event of a hidden widget
  // until it is shown, so resizeEvent can rely on StringGrid1.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  StringGrid1 = new QTableWidget(28, 5, this);
  // The grid gets a callback and not the flag's present value, so setting DataReceived later is
  // enough to change how the cells are drawn.
  electricity::SetUpParamGrid(StringGrid1, [this] { return DataReceived; });
  const int widths[5] = {200, 96, 88, 87, 96};
  for (int c = 0; c < 5; ++c) {
    StringGrid1->setColumnWidth(c, widths[c]);
    // The heads are ordinary items in row 0, so that row is not free for readings.
    StringGrid1->setItem(0, c, new QTableWidgetItem(QString::fromUtf8(electricity::kEnergyColumnHeads[c])));
  }
  foundation::KeepColumnsFitted(StringGrid1);
  foundation::KeepColumnsInView(StringGrid1);
  root->addWidget(StringGrid1, 1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(90);
  auto* bottom = new QHBoxLayout(Panel1);
  Image1 = new QLabel(Panel1);
  Image1->setObjectName("Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
  bottom->addWidget(Image1);
  bottom->addStretch(1);
  SpeedButtonClose = new QToolButton(Panel1);
  SpeedButtonClose->setObjectName("SpeedButtonClose");
  SpeedButtonClose->setText("   Закрыть");
  SpeedButtonClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  SpeedButtonClose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bottom->addWidget(SpeedButtonClose);
  root->addWidget(Panel1);
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  const int panel_widths[2] = {400, 50};
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel(StatusBar1);
    panels_[i]->setMinimumWidth(panel_widths[i]);
    StatusBar1->addWidget(panels_[i]);
  }
  root->addWidget(StatusBar1);

  // The workbook's sheet is named after the window's caption.
  const electricity::GridExportMenu exports = electricity::AddGridExportMenu(this, StringGrid1, "");
  PopupMenu1 = exports.menu;
  pmToText = exports.to_text;
  pmToExcel = exports.to_csv;
  pmMicrosoftEcxel = exports.to_excel;

  LoadFormParams(this);
}

TParTable::~TParTable() {
  // A newer window may have taken over ParTable, and its pointer must survive the end of this one.
  if (ParTable == this) ParTable = nullptr;
}

void TParTable::SetPanel(int index, const QString& text) {
  if (index == 0 || index == 1) panels_[index]->setText(text);
}

QString TParTable::PanelText(int index) const {
  return (index == 0 || index == 1) ? panels_[index]->text() : QString();
}

void TParTable::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  // Qt deletes a closed window later, from the event loop. Clearing the pointer here keeps
  // ParTable from naming a closed window until then.
  if (ParTable == this) ParTable = nullptr;
  QWidget::closeEvent(event);
}

void TParTable::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TParTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The inner resize brings its own resize event, which sets the columns, so this pass stops here.
  if (width() < 200) {
    resize(200, height());
    return;
  }
  // The shares are of the grid's visible width (inside its frame and
  // beside its scroll bar): the last column is never behind the scroll bar.
  const int client = StringGrid1->viewport()->width();
  const int columns = StringGrid1->columnCount();
  if (columns == 5) {
    // The shares add up to 100 and the division rounds down: a client width of 671 gives 268 and
    // four times 100, which leaves 3 pixels over.
    const int percent[5] = {40, 15, 15, 15, 15};
    for (int c = 0; c < 5; ++c) StringGrid1->setColumnWidth(c, client * percent[c] / 100);
  } else if (columns == 9) {
    // Nine columns share the width as 36 + 8 × 8 = 100 percent.
    StringGrid1->setColumnWidth(0, client * 36 / 100);
    for (int c = 1; c < 9; ++c) StringGrid1->setColumnWidth(c, client * 8 / 100);
  }
  // A share of the width that would cut a column's texts grows to them;
  // the room a column then lacks comes from the others' spare room, else
  // the window widens.
  foundation::FitColumnsNow(StringGrid1);
  foundation::FitColumnsInViewNow(StringGrid1);
}

bool TParTableFill::SetCell(int row, int column, const std::string& text) {
  // Closing hides the window at once although it is freed later, so the visibility test covers the
  // time in which the pointer is still set. A minimised window still counts as visible and goes on
  // filling.
  if (!table_ || !table_->isVisible()) return false;
  // Rows grow on demand: row 28 in a grid of 28 rows makes it 29. Columns do not, so the column
  // must lie within the grid.
  if (row >= table_->StringGrid1->rowCount()) table_->StringGrid1->setRowCount(row + 1);
  table_->StringGrid1->setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
  return true;
}

TParTable* NewParTable(QWidget* owner, const QString& caption) {
  auto* table = new TParTable(owner);
  // An earlier table stays open and loses only its place in ParTable.
  ParTable = table;
  // The owner's title is read here, so the owner must not be null.
  table->setWindowTitle(caption + owner->windowTitle());
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale = QLocale::system();
  table->SetPanel(0, "Время чтения: " + locale.toString(now.date(), QLocale::ShortFormat) + " " +
                         locale.toString(now.time(), QLocale::LongFormat));
  return table;
}

void FillParTable(TParTable* table, bool* busy, const std::function<bool(electricity::EnergyTableView*)>& read) {
  QPointer<TParTable> guard(table);
  table->show();
  // Lets the empty table appear before the read starts. The operator's close can be handled here
  // too, which is why the guard is set first.
  QCoreApplication::processEvents();
  *busy = true;
  bool done = false;
  {
    TWaitCursor wait;
    TParTableFill fill(guard);
    // The guard is tested first, so a window that is already gone starts no read.
    done = guard && read(&fill);
  }
  *busy = false;
  // The busy flag is cleared before this return, so a closed table or a failed read does not leave
  // the meter window locked.
  if (!guard || !done) return;
  guard->DataReceived = true;
  guard->SetPanel(1, "Данные получены...");
  // The flag changes no item, so the grid has to be told to repaint.
  guard->StringGrid1->viewport()->update();
}
