#include "heat/ui/magika_gate_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/wait_cursor.h"
#include "heat/ui/proto_list.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "ui_magika_form.h"

TMagikaGateForm* MagikaGateForm = nullptr;

namespace {

constexpr const char* kMagikaGateSection = "MagikaGateForm";

void MagikaGateSetUpGrid(QTableWidget* grid, int columns, int rows, int width) {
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

TMagikaGateForm::TMagikaGateForm(QWidget* owner, uint8_t port)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMagikaForm>()) {
  ui->setupUi(this);
  setObjectName("MagikaGateForm");
  setWindowTitle("МАГИКА через шлюз RS232-RS232");
  QFont font("Tahoma");
  font.setPixelSize(13);
  setFont(font);
  setModal(true);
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
  MagikaGateSetUpGrid(SG, 2, 90, 70);
  SG->setColumnWidth(0, 330);
  SG->setColumnWidth(1, 181);
  MagikaGateSetUpGrid(SGA, 46, 300, 70);
  heat::AddProtoMenu(this, ProtoLB);
  auto* popup = new QMenu(this);
  popup->setObjectName("PopupMenu1");
  QAction* to_text = popup->addAction("Экспорт в текстовый файл");
  to_text->setObjectName("pmToText");
  QAction* to_csv = popup->addAction("Экспорт в CSV - файл для Microsoft Excel");
  to_csv->setObjectName("pmToExcel");
  QAction* to_excel = popup->addAction("Экспорт в Microsoft Ecxel");
  to_excel->setObjectName("pmMicrosoftEcxel");
  connect(to_text, &QAction::triggered, this, [this] { ExportGridToFile(this, ExportGrid(), false); });
  connect(to_csv, &QAction::triggered, this, [this] { ExportGridToFile(this, ExportGrid(), true); });
  connect(to_excel, &QAction::triggered, this,
          [this] { ExportGridToExcel(this, ExportGrid(), "Теплосчетчик МАГИКА"); });
  for (QTableWidget* grid : {SG, SGA})
    connect(grid, &QWidget::customContextMenuRequested, this,
            [popup, grid](const QPoint& at) { popup->popup(grid->viewport()->mapToGlobal(at)); });
  connect(CurrentToolButton, &QToolButton::clicked, this, [this] { CurrentToolButtonClick(); });
  connect(ArchToolButton, &QToolButton::clicked, this, [this] { ArchToolButtonClick(); });
  connect(ExitToolButton, &QToolButton::clicked, this, &QDialog::reject);
  SetCell(SG, 0, 0, "Параметр");
  SetCell(SG, 0, 1, "Значение");

  session_ = std::make_unique<heat::MagikaGateSession>(CurrentConnection, this, port);
  // No retry question while the window is open; the window holds the
  // connection for its lifetime.
  saved_ask_ = AskOnRetryExhausted;
  AskOnRetryExhausted = 0;
  connection_ = CurrentConnection;
  if (connection_) connection_->BeginUse();
  const bool opened = session_->OpenChannel();
  UpdateCaption();
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kMagikaGateSection, this);
    foundation::LoadGrid(*ParamsIni, kMagikaGateSection, SG);
    foundation::LoadGrid(*ParamsIni, kMagikaGateSection, SGA);
  }
  if (opened) CurrentToolButtonClick();
}

TMagikaGateForm::~TMagikaGateForm() {
  if (connection_) connection_->EndUse();
  AskOnRetryExhausted = saved_ask_;
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kMagikaGateSection, this);
    foundation::StoreGrid(*ParamsIni, kMagikaGateSection, SG);
    foundation::StoreGrid(*ParamsIni, kMagikaGateSection, SGA);
  }
  if (MagikaGateForm == this) MagikaGateForm = nullptr;
}

void TMagikaGateForm::Log(const std::string& text) { heat::AppendProtoLine(ProtoLB, StatusBar, text); }

void TMagikaGateForm::ProcessMessages() { QCoreApplication::processEvents(); }

void TMagikaGateForm::SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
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

void TMagikaGateForm::SetCurrentRow(int row, const std::string& name, const std::string& value) {
  SetCell(SG, row, 0, name);
  SetCell(SG, row, 1, value);
}

void TMagikaGateForm::SetArchiveRow(int n, const std::vector<std::string>& cells) {
  for (size_t column = 0; column < cells.size(); ++column) SetCell(SGA, n, static_cast<int>(column), cells[column]);
}

void TMagikaGateForm::UpdateCaption() { setWindowTitle(QString::fromStdString(session_->Caption())); }

void TMagikaGateForm::CurrentToolButtonClick() {
  TWaitCursor wait;
  session_->ReadIdentity();
  UpdateCaption();
  session_->ShowCurrentValues();
}

void TMagikaGateForm::ArchToolButtonClick() {
  TWaitCursor wait;
  session_->ObmenDayArchive();
}

QTableWidget* TMagikaGateForm::ExportGrid() const {
  if (SGA->hasFocus()) return SGA;
  if (SG->hasFocus()) return SG;
  return PageControl1->currentIndex() == 1 ? SGA : SG;
}
