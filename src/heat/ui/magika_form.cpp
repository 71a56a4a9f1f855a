/*
 * Provides the MAGIKA window shared by the direct and the gateway connection, and the direct
 * window itself. The base constructor builds the grids, menus and journal and takes the connection
 * into use; the derived constructor then creates its session and calls Opened or
 * OpenedReadingWhenShown, which need that session for the caption. The session reports back
 * through the host methods, which write into the grids and the journal. Ending the window sets a
 * flag that stops waits run under RunTakingEvents, and the destructor releases the connection and
 * stores the layout.
 */
#include "heat/ui/magika_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "devkit/ui/input_hold.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/wait_cursor.h"
#include "heat/ui/proto_list.h"
#include "link/controller_connection.h"
#include "platform/wait_pump.h"
#include "services/current_connection.h"
#include "ui_magika_form.h"

TMagikaForm* MagikaForm = nullptr;

namespace {

// Both headers are hidden, so the column titles are ordinary cells in row 0. The custom context
// menu policy is what makes a grid emit the signal that opens the export menu.
void MagikaSetUpGrid(QTableWidget* grid, int columns, int rows, int width) {
  grid->setColumnCount(columns);
  grid->setRowCount(rows);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(20);
  grid->horizontalHeader()->setDefaultSectionSize(width);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
}

}  // namespace

TMagikaWindow::TMagikaWindow(QWidget* owner, const char* section, int current_rows)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMagikaForm>()),
      section_(section) {
  ui->setupUi(this);
  setObjectName(section);
  QFont font("Tahoma");
  font.setPixelSize(13);
  setFont(font);
  setModal(true);
  ToolBar1 = ui->ToolBar1;
  CurrentToolButton = ui->CurrentToolButton;
  ArchToolButton = ui->ArchToolButton;
  ExitToolButton = ui->ExitToolButton;
  CurrentToolButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  ArchToolButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  ExitToolButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  PageControl1 = ui->PageControl1;
  SG = ui->SG;
  SGA = ui->SGA;
  ProtoLB = ui->ProtoLB;
  StatusBar = ui->StatusBar;
  StatusBar->showMessage("...");
  QFont courier("Courier New");
  courier.setPixelSize(13);
  ProtoLB->setFont(courier);
  MagikaSetUpGrid(SG, 2, current_rows, 70);
  SG->setColumnWidth(0, 330);
  SG->setColumnWidth(1, 181);
  // 300 rows are only the starting size; SetCell adds more when a record falls beyond them.
  MagikaSetUpGrid(SGA, 46, 300, 70);
  // A record's every value, 46 columns: wider than any screen, they scroll
  // sideways.
  foundation::MarkColumnsScrollSideways(SGA);
  const heat::ProtoMenu proto = heat::AddProtoMenu(this, ProtoLB);
  ProtoPM = proto.menu;
  N8 = proto.copy;
  mClearProto = proto.clear;
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  pmToText = PopupMenu1->addAction("Экспорт в текстовый файл");
  pmToText->setObjectName("pmToText");
  pmToExcel = PopupMenu1->addAction("Экспорт в CSV - файл для Microsoft Excel");
  pmToExcel->setObjectName("pmToExcel");
  pmMicrosoftEcxel = PopupMenu1->addAction("Экспорт в Microsoft Ecxel");
  pmMicrosoftEcxel->setObjectName("pmMicrosoftEcxel");
  connect(pmToText, &QAction::triggered, this, [this] { ExportGridToFile(this, ExportGrid(), false); });
  connect(pmToExcel, &QAction::triggered, this, [this] { ExportGridToFile(this, ExportGrid(), true); });
  connect(pmMicrosoftEcxel, &QAction::triggered, this,
          [this] { ExportGridToExcel(this, ExportGrid(), "Теплосчетчик МАГИКА"); });
  // The signal gives the position in viewport coordinates, so it is mapped through the viewport
  // and not through the grid itself.
  for (QTableWidget* grid : {SG, SGA})
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { PopupMenu1->popup(grid->viewport()->mapToGlobal(at)); });
  // The click handlers are pure virtual here. Calling them through a lambda is fine because the
  // call is resolved at the click, when the derived window is complete.
  connect(CurrentToolButton, &QToolButton::clicked, this, [this] { CurrentToolButtonClick(); });
  connect(ArchToolButton, &QToolButton::clicked, this, [this] { ArchToolButtonClick(); });
  // reject() ends in done(), so the exit button sets closing_ just as Esc does.
  connect(ExitToolButton, &QToolButton::clicked, this, &QDialog::reject);
  SetCell(SG, 0, 0, "Параметр");
  SetCell(SG, 0, 1, "Значение");
  // No retry question while the window is open; the window holds the
  // connection for its lifetime.
  connection_ = CurrentConnection;
  // Paired with EndUse in the destructor. Both go through the saved connection_, so the pair stays
  // matched even if CurrentConnection changes while the window is open.
  if (connection_) connection_->BeginUse();
  input_hold_ = new devkit::ExchangeInputHold(this, [this](QObject* watched) { return watched == ExitToolButton; });
  foundation::KeepGridColumnsFitted(this);
}

void TMagikaWindow::Opened(bool channel_open) {
  // Caption() of the derived window reads its session, so Opened must not be called before the
  // session is created.
  UpdateCaption();
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, section_, this);
    foundation::LoadGrid(*ParamsIni, section_, SG);
    foundation::LoadGrid(*ParamsIni, section_, SGA);
  }
  // Comes last, so the stored placement and column widths are in force before the read starts.
  if (channel_open) CurrentToolButtonClick();
}

void TMagikaWindow::OpenedReadingWhenShown(bool channel_open) {
  // Passing false does all the opening work except the read; the channel's real state is kept for
  // showEvent.
  Opened(false);
  read_when_shown_ = channel_open;
}

void TMagikaWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!read_when_shown_) return;
  // Cleared before the read is queued, so hiding and showing the window again does not cause a
  // second automatic read.
  read_when_shown_ = false;
  // After the showing is done, so the window is in view while it reads.
  QTimer::singleShot(0, this, [this] {
    // The window may have been ended between the showing and this queued call. Having the window
    // as the timer's context also drops the call if the object is already gone.
    if (!closing_) CurrentToolButtonClick();
  });
}

void TMagikaWindow::done(int result) {
  // Set before the base class hides the dialog, so a wait still in progress sees it. It is not
  // reset, so RunTakingEvents refuses any later work on this object.
  closing_ = true;
  QDialog::done(result);
}

void TMagikaWindow::RunTakingEvents(const std::function<void()>& exchanges) {
  if (closing_) return;
  // The pump is in force only while this object lives, so it must stay in scope until exchanges()
  // returns. Each pass delivers the pending events and then tells the wait whether to go on.
  sys::ScopedWaitPump waits([this] {
    input_hold_->RunPendingEvents();
    return !closing_;
  });
  exchanges();
}

TMagikaWindow::~TMagikaWindow() {
  if (connection_) connection_->EndUse();
  if (ParamsIni) {
    // The derived part, with its session, is already destroyed here, so only base members may be
    // used; Caption() would no longer reach the derived class. The widgets still exist until the
    // body ends.
    foundation::StoreForm(*ParamsIni, section_, this);
    foundation::StoreGrid(*ParamsIni, section_, SG);
    foundation::StoreGrid(*ParamsIni, section_, SGA);
  }
}

void TMagikaWindow::Log(const std::string& text) { heat::AppendProtoLine(ProtoLB, StatusBar, text); }

void TMagikaWindow::ProcessMessages() {
  // Inside RunTakingEvents the events run as its pump runs them.
  if (sys::WaitPumped())
    sys::PumpWait();
  else
    QCoreApplication::processEvents();
}

void TMagikaWindow::SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
  // QTableWidget has no place for an item outside its size, so the grid grows first: writing row
  // 300 into a 300-row grid makes it 301 rows.
  if (row >= grid->rowCount()) grid->setRowCount(row + 1);
  if (column >= grid->columnCount()) grid->setColumnCount(column + 1);
  const QString value = QString::fromStdString(text);
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    grid->setItem(row, column, new QTableWidgetItem(value));
  } else if (item->text() != value) {
    item->setText(value);
  }
}

void TMagikaWindow::SetCurrentRow(int row, const std::string& name, const std::string& value) {
  SetCell(SG, row, 0, name);
  SetCell(SG, row, 1, value);
}

// Writes only as many columns as there are cells; with 40 cells, columns 40 to 45 keep what they
// held before.
void TMagikaWindow::SetArchiveRow(int n, const std::vector<std::string>& cells) {
  for (size_t column = 0; column < cells.size(); ++column) SetCell(SGA, n, static_cast<int>(column), cells[column]);
}

void TMagikaWindow::UpdateCaption() { setWindowTitle(QString::fromStdString(Caption())); }

QTableWidget* TMagikaWindow::ExportGrid() const {
  // Focus decides first; without it, page index 1 means the archive grid and any other page the
  // current values.
  if (SGA->hasFocus()) return SGA;
  if (SG->hasFocus()) return SG;
  return PageControl1->currentIndex() == 1 ? SGA : SG;
}

TMagikaForm::TMagikaForm(QWidget* owner, uint8_t port) : TMagikaWindow(owner, "MagikaForm", 33) {
  session_ = std::make_unique<heat::MagikaSession>(CurrentConnection, this, port);
  // When the channel opens, the first read runs inside this constructor, before the window is
  // shown. The virtual call already reaches this class, and session_ is set, so the order of these
  // two lines matters.
  Opened(session_->OpenChannel());
}

TMagikaForm::~TMagikaForm() {
  if (MagikaForm == this) MagikaForm = nullptr;
}

void TMagikaForm::SetArchiveRow(int n, const std::vector<std::string>& cells) {
  // Records count from 1 and row 0 belongs to the titles. Record 1 therefore fills rows 0 and 1,
  // while record 2 fills row 2 alone.
  if (n == 1) {
    const std::vector<std::string> titles = heat::MagikaArchiveTitles();
    for (size_t column = 0; column < titles.size(); ++column) SetCell(SGA, 0, static_cast<int>(column), titles[column]);
  }
  TMagikaWindow::SetArchiveRow(n, cells);
}

void TMagikaForm::CurrentToolButtonClick() {
  TWaitCursor wait;
  // The serial number is read before StartLink, and the reads that follow run between StartLink
  // and EndLink. The caption is refreshed after the number and again after the configuration and
  // flags, since its text comes from the session.
  session_->SerialNumber = session_->ReadSerialNumber();
  UpdateCaption();
  session_->StartLink();
  session_->ReadConfiguration();
  session_->ReadModelFlags();
  UpdateCaption();
  session_->ReadCurrent();
  session_->ReadIntegrators();
  session_->EndLink();
}

void TMagikaForm::ArchToolButtonClick() {
  TWaitCursor wait;
  // The archive read opens and ends its own link, separately from the one used for current values.
  session_->StartLink();
  session_->ReadArchive();
  session_->EndLink();
}
