#include "electricity/ui/meter_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "electricity/merc230_texts.h"
#include "devkit/stored_timeout.h"
#include "electricity/meter_link.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace electricity {

namespace {

// The frame of a meter window: "Timer1" at 1 s, the fixed panels of
// "StatusBar1"; the window holds the direct connection while it is open.
devkit::PollWindowSetup FrameSetup(const MeterWindowSetup& setup) {
  devkit::PollWindowSetup frame;
  frame.timer_name = "Timer1";
  frame.status_bar_name = "StatusBar1";
  frame.timer_ms = 1000;
  frame.panel_widths = setup.panel_widths;
  frame.error_panel = 1;
  frame.message_panel = setup.message_panel;
  frame.holds_connection = true;
  return frame;
}

}  // namespace

TMeterWindow::TMeterWindow(QWidget* owner, MeterWindowSetup setup)
    : devkit::TPollWindow(owner, FrameSetup(setup),
                          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint),
      setup_(std::move(setup)),
      log_(std::make_unique<SERIAL_LOG>(DataFolder + setup_.log_file)) {
  ExchangeTimeOut = setup_.default_timeout;
  setObjectName(QString::fromStdString(setup_.section));
  setWindowTitle(QString::fromStdString(setup_.section));
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);
  setModal(true);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->setMenuBar(MainMenu1);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  Panel2 = new foundation::TGrayGradientPanel(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedWidth(169);
  buttons_ = new QVBoxLayout(Panel2);
  buttons_->setContentsMargins(8, 8, 8, 8);
  buttons_->addStretch(1);
  middle->addWidget(Panel2);

  StringGrid1 = new QTableWidget(setup_.grid_rows, setup_.grid_columns, this);
  SetUpParamGrid(StringGrid1, [this] { return DataFresh(); });
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  for (size_t i = 0; i < setup_.column_widths.size(); ++i)
    StringGrid1->setColumnWidth(static_cast<int>(i), setup_.column_widths[i]);
  middle->addWidget(StringGrid1, 1);
  root->addLayout(middle, 1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* bottom = new QHBoxLayout(Panel1);
  CheckBoxAuto = new QCheckBox("Автообновление", Panel1);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  bottom->addWidget(CheckBoxAuto);
  bottom->addStretch(1);
  root->addWidget(Panel1);

  StatusBar1 = StatusPanels();
  root->addWidget(StatusBar1);

  const GridExportMenu exports = AddGridExportMenu(this, StringGrid1, setup_.sheet_name);
  PopupMenu1 = exports.menu;
  pmToText = exports.to_text;
  pmToExcel = exports.to_csv;
  pmMicrosoftEcxel = exports.to_excel;

  Timer1 = PollTimer();
  Timer1->start();
  connect(CheckBoxAuto, &QCheckBox::clicked, this, [this](bool checked) {
    if (checked) Timer1->start();
  });
}

TMeterWindow::~TMeterWindow() { ReleaseConnection(); }

void TMeterWindow::HoldCurrentConnection() {
  ReleaseConnection();
  connection_ = CurrentConnection;
  if (connection_) connection_->BeginUse();
}

void TMeterWindow::ReleaseConnection() {
  if (connection_) connection_->EndUse();
  connection_ = nullptr;
}

void TMeterWindow::AddFontAndCopyRowItems(const char* font_caption) {
  pmFont = PopupMenu1->addAction(foundation::U(font_caption));
  pmFont->setObjectName("pmFont");
  connect(pmFont, &QAction::triggered, this, [this] { pmFontClick(); });
  pmCopyRow = PopupMenu1->addAction(foundation::U("Копировать строку в буфер обмена"));
  pmCopyRow->setObjectName("pmCopyRow");
  connect(pmCopyRow, &QAction::triggered, this, [this] { pmCopyRowClick(); });
}

QAction* TMeterWindow::AddMenuItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(foundation::U(caption));
  action->setObjectName(name);
  return action;
}

void TMeterWindow::pmFontClick() {
  QFontDialog dialog(StringGrid1->font(), this);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  StringGrid1->setFont(dialog.selectedFont());
  FontChosen();
}

void TMeterWindow::pmCopyRowClick() {
  const int row = StringGrid1->currentRow();
  if (row <= 0) return;
  const auto cell = [this, row](int column) {
    const QTableWidgetItem* item = StringGrid1->item(row, column);
    return item ? item->text() : QString();
  };
  QApplication::clipboard()->setText(cell(0) + ":" + cell(1));
}

QToolButton* TMeterWindow::AddSpeedButton(const char* name, const char* caption, int standard_icon) {
  QToolButton* button = devkit::MakeSpeedButton(Panel2, name, caption, standard_icon, this);
  button->setFixedSize(153, 100);
  buttons_->insertWidget(buttons_->count() - 1, button);
  return button;
}

bool TMeterWindow::eventFilter(QObject* watched, QEvent* event) {
  devkit::TrackSpeedButtonHover(watched, event);
  return devkit::TPollWindow::eventFilter(watched, event);
}

void TMeterWindow::AddLogMenu() {
  const devkit::JournalMenu journal =
      AddJournalMenu(MainMenu1, log_.get(), setup_.log_item, setup_.log_view_caption);
  mLogMenu = journal.menu;
  mLog = journal.keep;
  mViewLog = journal.view;
  mLogClear = journal.clear;
  mClearOnRenew = journal.clear_on_renew;
}

void TMeterWindow::SetHeader(const std::vector<std::string>& heads) {
  for (size_t i = 0; i < heads.size() && static_cast<int>(i) < StringGrid1->columnCount(); ++i)
    StringGrid1->setItem(0, static_cast<int>(i), new QTableWidgetItem(QString::fromStdString(heads[i])));
}

void TMeterWindow::FitColumnsToTexts() {
  for (int column = 0; column < StringGrid1->columnCount(); ++column) {
    const int width = StringGrid1->columnWidth(column);
    StringGrid1->resizeColumnToContents(column);
    if (StringGrid1->columnWidth(column) < width) StringGrid1->setColumnWidth(column, width);
  }
}

void TMeterWindow::RearmAfterPass() {
  const electricity::PollTimer next = TimerAfterPass(CheckBoxAuto->isChecked());
  Timer1->setInterval(next.interval_ms);
  if (next.enabled) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
}

void TMeterWindow::Renew() {
  if (mClearOnRenew && mClearOnRenew->isChecked()) log_->clear();
  Timer1->start();
}

void TMeterWindow::AskTimeout() {
  std::string value = std::to_string(ExchangeTimeOut);
  if (InputStringWithPrompt("Таймаут", "Задайте таймаут в мс...", value, 0, 0, false, false) != IDOK) return;
  std::string refusal;
  const std::optional<uint32_t> typed = electricity::ReadMeterField(value, 0, INT32_MAX, &refusal);
  if (!typed) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  ExchangeTimeOut = std::max<int>(50, static_cast<int>(*typed));
  if (ParamsIni) ParamsIni->WriteInteger(setup_.section, setup_.timeout_key, ExchangeTimeOut);
}

void TMeterWindow::LoadSettings() {
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, setup_.section, this);
    foundation::LoadGrid(*ParamsIni, setup_.section, StringGrid1);
    if (mLog) mLog->setChecked(ParamsIni->ReadBool(setup_.section, "Log", false));
    if (mClearOnRenew) mClearOnRenew->setChecked(ParamsIni->ReadBool(setup_.section, "ClearOnRenew", false));
    ExchangeTimeOut = devkit::ReadStoredTimeout(*ParamsIni, setup_.section, setup_.timeout_key, setup_.default_timeout,
                                                {setup_.min_timeout, devkit::kLongestAnswerTimeoutMs});
  }
  if (!IsServiceCopy() && !setup_.journal_always_shown) HideJournalMenu();
  if (mLog && mLog->isChecked()) log_->enable(true);
}

void TMeterWindow::SaveSettings() {
  if (!ParamsIni) return;
  foundation::StoreForm(*ParamsIni, setup_.section, this);
  foundation::StoreGrid(*ParamsIni, setup_.section, StringGrid1);
  if (mLog) ParamsIni->WriteBool(setup_.section, "Log", mLog->isChecked());
  if (mClearOnRenew) ParamsIni->WriteBool(setup_.section, "ClearOnRenew", mClearOnRenew->isChecked());
  ParamsIni->WriteInteger(setup_.section, setup_.timeout_key, ExchangeTimeOut);
}

void TMeterWindow::FormClose() { SaveSettings(); }

void TMeterWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

}  // namespace electricity

int electricity::AttentionBox(const std::string& text, unsigned flags) {
  DialogRequest box;
  box.caption = "ВНИМАНИЕ";
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}

bool electricity::AskValue(const char* caption, const char* prompt, std::string& value, int max_length) {
  return InputStringWithPrompt(caption, prompt, value, 0, max_length, false, false) == IDOK;
}
