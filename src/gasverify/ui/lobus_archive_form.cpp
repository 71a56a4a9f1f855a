/*
 * Shows the daily or monthly archive of one LOBUS meter in a window, saves it as JSON and hands it
 * to the FumeVault upload window. The records live in `archive_`: callers step it or feed it
 * packets through the form, each such call redraws the whole grid with ShowRows, and the result
 * goes back to the caller, since nothing here sends a request itself. ShowRows also reveals the
 * upload panel once the archive reports that it may be shown. The identifier chosen there is kept
 * in the settings and affects the JSON. OpenLobusArchive is the entry point and keeps one window
 * per meter and view.
 */
#include "gasverify/ui/lobus_archive_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/window_params.h"
#include "gasverify/ui/archive_upload_form.h"
#include "platform/safe_file.h"
#include "radio/counters/counter_json.h"
#include "radio/counters/meter_tile.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasverify_ui {

namespace {

// The colour constants carry red in the lowest byte (0x00BBGGRR), while QColor takes red first, so
// the bytes are picked out one by one: 0x0000FF becomes QColor(255, 0, 0).
QColor RowColour(bool good) {
  const uint32_t c = good ? gasverify::kLobusGoodColour : gasverify::kLobusMissingColour;
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

// Builds the widgets in code and ends with the first ShowRows, which needs the grid, the status
// panels and the upload panel to exist already. The window deletes itself when closed, so a
// pointer to it must not be kept past that; FindLobusArchiveForm looks it up afresh.
TFormLobusArchive::TFormLobusArchive(QWidget* owner, gasverify::LobusView view, uint32_t meter_id,
                                     const std::string& meter_number_text)
    : QWidget(owner, Qt::Window), archive_(view, meter_id) {
  setObjectName(QStringLiteral("FormLobusArchive"));
  setAttribute(Qt::WA_DeleteOnClose);
  const BLOCK_ID id = BLOCK_ID::FromValue(meter_id & 0xFFFFFF);
  std::string caption = "Посуточные отчёты счётчика ЛОБУС №" + radio::SerialNumber24Text(id.Value()) +
                        " (RADIO_ID: " + radio::BlockIdToText(id) + ")";
  if (view == gasverify::LobusView::Monthly) caption = "Месячные архивы счётчика ЛОБУС №" + meter_number_text;
  setWindowTitle(QString::fromStdString(caption));
  resize(900, 500);
  // Comes after the default size, so that parameters stored by closeEvent are not overwritten by
  // it.
  LoadFormParams(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(2, 9, this);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->horizontalHeader()->setDefaultSectionSize(48);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(StringGrid1, 1);
  // The rows coming in and the vertical scroll bar change what the columns
  // need and the room in view.
  foundation::KeepColumnsInView(StringGrid1);

  PanelFumeVault = new QWidget(this);
  auto* panel = new QHBoxLayout(PanelFumeVault);
  ButtonToFumeVault = new QPushButton(QStringLiteral("Отправить архивы в FumeVault"), PanelFumeVault);
  RadioGroupId = new QGroupBox(QStringLiteral("Идентификатор в FumeVault"), PanelFumeVault);
  auto* radios = new QHBoxLayout(RadioGroupId);
  RadioGroupIdButtons = new QButtonGroup(this);
  // The buttons stay without text until ShowFumeVaultChoice gets the choices from the archive.
  // Their ids 0 and 1 are the item numbers that RadioGroupIdClick receives and stores as "IdType".
  for (int i = 0; i < 2; ++i) {
    auto* b = new QRadioButton(RadioGroupId);
    radios->addWidget(b);
    RadioGroupIdButtons->addButton(b, i);
  }
  panel->addWidget(ButtonToFumeVault);
  panel->addWidget(RadioGroupId, 1);
  PanelFumeVault->hide();
  layout->addWidget(PanelFumeVault);

  auto* status = new QWidget(this);
  auto* status_layout = new QHBoxLayout(status);
  status_layout->setContentsMargins(4, 0, 4, 2);
  const int widths[4] = {300, 200, 350, 50};
  // The third panel takes the spare width; ShowRows writes the first two.
  for (int i = 0; i < 4; ++i) {
    StatusPanels[i] = new QLabel(status);
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    status_layout->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
  layout->addWidget(status);

  PopupMenu = new QMenu(this);
  PopupMenu->addAction(QStringLiteral("Экспорт в текстовый файл"), this,
                       [this] { ExportGridToFile(this, StringGrid1, false); });
  PopupMenu->addAction(QStringLiteral("Экспорт в CSV - файл для Microsoft Excel и Open Office"), this,
                       [this] { ExportGridToFile(this, StringGrid1, true); });
  PopupMenu->addAction(QStringLiteral("Экспорт в Microsoft Ecxel"), this, [this] {
    const std::string sheet = windowTitle().toStdString();
    ExportGridToExcel(this, StringGrid1, sheet.c_str());
  });
  PopupMenu->addSeparator();
  PopupMenu->addAction(QStringLiteral("Сохранить JSON"), this, [this] { mSaveJSONClick(); });
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(StringGrid1->viewport()->mapToGlobal(at)); });
  connect(ButtonToFumeVault, &QPushButton::clicked, this, [this] { ButtonToFumeVaultClick(); });
  // idClicked comes from a click and not from setChecked, so restoring the choice in
  // ShowFumeVaultChoice does not write the setting back.
  connect(RadioGroupIdButtons, &QButtonGroup::idClicked, this, [this](int item) { RadioGroupIdClick(item); });

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();

  // Grid row 0 holds the titles as ordinary items, because the table's own headers are hidden.
  // ShowRows starts below it and leaves it alone.
  const auto& titles = gasverify::LobusColumnTitles(view);
  for (int c = 0; c < 9; ++c) StringGrid1->setItem(0, c, new QTableWidgetItem(QString::fromUtf8(titles[c])));
  ShowRows();
}

// Redraws everything from the archive: record r goes to grid row r + 1, so 3 records give 4 rows.
// setItem hands each item to the table, which deletes the one it replaces, so repeated calls do
// not pile up items.
void TFormLobusArchive::ShowRows() {
  const auto& rows = archive_.Rows();
  StringGrid1->setRowCount(static_cast<int>(rows.size()) + 1);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < 9; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[r].cells[c]));
      item->setTextAlignment(Qt::AlignCenter);
      // A row whose first cell is empty keeps the default background, whatever its `good` flag
      // says.
      if (!rows[r].cells[0].empty()) item->setBackground(RowColour(rows[r].good));
      StringGrid1->setItem(static_cast<int>(r) + 1, c, item);
    }
  }
  // The new texts at once, each column in view.
  FitColumns();
  // CurrentRow is used as a grid row directly, with the title row counted as 0, so no 1 is added
  // here.
  if (archive_.CurrentRow() < StringGrid1->rowCount()) StringGrid1->selectRow(archive_.CurrentRow());
  const auto& status = archive_.Status();
  StatusPanels[0]->setText(QString::fromStdString(status[0]));
  StatusPanels[1]->setText(QString::fromStdString(status[1]));
  // isHidden is asked rather than isVisible because ShowRows also runs before the window is shown.
  // A panel already switched on would still be not visible then, and the choice would be read from
  // the settings again at each redraw.
  if (archive_.UploadPanelShown() && PanelFumeVault->isHidden()) ShowFumeVaultChoice();
}

// Restores the stored identifier choice, item 0 when there are no settings, no section or no
// value. The buttons are then checked by the item the archive reports back, not by the number
// read.
void TFormLobusArchive::ShowFumeVaultChoice() {
  const auto choices = archive_.IdChoices();
  int item = 0;
  if (ParamsIni) {
    if (TIniSection* s = ParamsIni->FindSection("FormLobusArchive")) item = s->ReadInteger("IdType", 0);
  }
  archive_.SetIdItem(item);
  for (int i = 0; i < 2; ++i) {
    RadioGroupIdButtons->button(i)->setText(QString::fromStdString(choices[i]));
    RadioGroupIdButtons->button(i)->setChecked(i == archive_.IdItem());
  }
  PanelFumeVault->show();
}

void TFormLobusArchive::RadioGroupIdClick(int item) {
  archive_.SetIdItem(item);
  if (ParamsIni) {
    TIniSection* s = ParamsIni->FindSection("FormLobusArchive");
    if (!s) s = ParamsIni->AddSection("FormLobusArchive");
    s->WriteInteger("IdType", archive_.IdItem());
  }
}

// Steps the archive first and redraws after, so the grid already shows the new state when the
// caller gets the number.
int TFormLobusArchive::NextRecord() {
  const int next = archive_.NextRecord();
  ShowRows();
  return next;
}

int TFormLobusArchive::NextMonthRecord() {
  const int next = archive_.NextMonthRecord();
  ShowRows();
  return next;
}

std::optional<int> TFormLobusArchive::TakeDailyAnswer(std::span<const uint8_t> packet) {
  const std::optional<int> next = archive_.TakeDailyAnswer(packet);
  ShowRows();
  // A negative number brings the window to the front; an empty result or a number from 0 up leaves
  // the window order as it is.
  if (next && *next < 0) raise();
  return next;
}

std::optional<gasverify::LobusArchive::RegisterRequest> TFormLobusArchive::TakeMonthlyReply(
    std::span<const uint8_t> packet) {
  const auto next = archive_.TakeMonthlyReply(packet);
  ShowRows();
  return next;
}

// Without the counters window, or when it does not know this meter, the JSON is built from the
// archive alone. Otherwise the meter's tile is turned into JSON first, with a flag telling whether
// identifier item 1 is chosen.
std::string TFormLobusArchive::BuildArchiveJson(bool pretty) const {
  // The meter's own state leads the records when the counters window knows
  // it; its model then gives the monthly records their "mf".
  if (Cnts) {
    if (const TFrameCnt* frame = Cnts->FindCounter(archive_.MeterId())) {
      const radio_counters::MeterTile& tile = frame->data();
      return archive_.BuildArchiveJson(pretty, radio_counters::CounterToJson(tile, pretty, archive_.IdItem() == 1),
                                       tile.Model);
    }
  }
  return archive_.BuildArchiveJson(pretty);
}

// Returns true once the file is written, whatever the answer to the question about opening it; a
// cancelled dialog, an empty name or a failed write gives false. The suggested name has no leading
// zeros: 5 March 2024, 9:07 gives "Json_", the block id, then "  5_3_2024  9_7.txt", with "Month"
// in front for the monthly view.
bool TFormLobusArchive::mSaveJSONClick() {
  const QDateTime now = QDateTime::currentDateTime();
  const BLOCK_ID id = BLOCK_ID::FromValue(archive_.MeterId());
  std::string name = "Json_" + radio::BlockIdToText(id) + "  " + std::to_string(now.date().day()) + "_" +
                     std::to_string(now.date().month()) + "_" + std::to_string(now.date().year()) + "  " +
                     std::to_string(now.time().hour()) + "_" + std::to_string(now.time().minute());
  if (archive_.View() == gasverify::LobusView::Monthly) name = "Month" + name;
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = "Текстовый JSON (*.txt)|*.txt";
  ask.value = name + ".txt";
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return false;
  int error = 0;
  if (!sys::WriteFileAtomically(chosen.value, BuildArchiveJson(true), &error)) {
    foundation::MessageBoxCaption("Ошибка", "Не удалось записать файл " + chosen.value + ": " + std::strerror(error),
                                  MB_OK | MB_ICONERROR);
    return false;
  }
  DialogRequest open;
  open.caption = chosen.value;
  open.text = "Открыть сохраненный файл ?";
  open.flags = MB_YESNO | MB_ICONQUESTION;
  if (foundation::RunDialog(open).button == IDYES) {
    saved_file_ = chosen.value;
    // Five ticks of the 100 ms timer, so the viewer starts about half a second after the answer
    // and not from within this call.
    open_countdown_ = 5;
  }
  return true;
}

// Runs all the time the window lives and does nothing while the countdown is 0. A countdown of 5
// falls to 0 on the fifth tick, which opens the file once.
void TFormLobusArchive::Timer1Timer() {
  if (open_countdown_ <= 0) return;
  if (--open_countdown_ == 0) OpenFileInViewer(saved_file_);
}

// Passes compact JSON, and as owner this window's own parent rather than this window, which is
// deleted on closing.
void TFormLobusArchive::ButtonToFumeVaultClick() {
  // A running upload window keeps its data: the opener only tells to wait.
  OpenFumeVault(parentWidget(), BuildArchiveJson(false));
}

void TFormLobusArchive::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QWidget::closeEvent(event);
}

void TFormLobusArchive::keyPressEvent(QKeyEvent* event) {
  // Escape goes through close() and thus closeEvent, so the window parameters are saved this way
  // too.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TFormLobusArchive::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitColumns();
}

void TFormLobusArchive::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first resize comes before the grid is laid out: its room in view
  // (with the vertical scroll bar the rows ask for) is known only now.
  FitColumns();
}

void TFormLobusArchive::FitColumns() {
  // Widths are reckoned for a window of at least 400 pixels, less 24, so the shares never start
  // from fewer than 376.
  const int w = std::max(400, width()) - 24;
  const int first = StringGrid1->fontMetrics().horizontalAdvance(QStringLiteral("  0990  "));
  // Shares of the window's width, but never narrower than a column's title
  // and longest text: the grid scrolls sideways instead of cutting them.
  StringGrid1->setColumnWidth(0, std::max(first, foundation::ColumnNeed(StringGrid1, 0)));
  // Percentages for columns 1 to 8, adding up to 100, of what column 0's base width leaves. At a
  // window width of 900 and a base of 48, 828 pixels are shared: 10 gives 82 and 20 gives 165,
  // fractions dropped. Changing one share means adjusting another.
  static constexpr int kShares[8] = {10, 8, 13, 13, 12, 12, 12, 20};
  for (int c = 1; c < 9; ++c)
    StringGrid1->setColumnWidth(c, std::max((w - first) * kShares[c - 1] / 100, foundation::ColumnNeed(StringGrid1, c)));
  // A share wider than its texts gives back what the others need, and the
  // window never gets narrower than every column's need: no column hides
  // behind the scroll bar. Only once the grid is laid out: before, its
  // viewport keeps its first size, and the room it has is not known.
  if (StringGrid1->isVisible()) foundation::FitColumnsInViewNow(StringGrid1);
}

// The form is found among the top-level widgets even though it has an owner, because it is created
// with Qt::Window. Only the low 24 bits of the given id count: 0x12345678 looks for 0x345678. The
// view must match as well, so the daily and monthly windows of one meter can be open together.
TFormLobusArchive* FindLobusArchiveForm(uint32_t meter_id, gasverify::LobusView view) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* form = dynamic_cast<TFormLobusArchive*>(w);
    if (form && form->Archive().MeterId() == (meter_id & 0xFFFFFF) && form->Archive().View() == view) return form;
  }
  return nullptr;
}

// An empty result means the window was already open and has just been brought forward; its archive
// is not stepped, so a reading under way keeps its place. For a new window the first number is
// returned: the daily view steps to its next record, while the monthly view gives its present
// month index without stepping.
std::optional<int> OpenLobusArchive(QWidget* owner, uint32_t meter_id, bool daily, const std::string& number_text) {
  const gasverify::LobusView view = daily ? gasverify::LobusView::Daily : gasverify::LobusView::Monthly;
  if (TFormLobusArchive* open = FindLobusArchiveForm(meter_id, view)) {
    open->show();
    open->raise();
    open->activateWindow();
    return std::nullopt;
  }
  auto* form = new TFormLobusArchive(owner, view, meter_id, number_text);
  const int first = daily ? form->NextRecord() : form->Archive().MonthIndex();
  form->show();
  return first;
}

}  // namespace gasverify_ui
