/*
 * Shows a TERM-02 heat meter's current values and archive, and keeps reading the meter while a
 * window is open. The values window and the archive window each run a background reader built from
 * two callbacks: Work talks to the device through a transceiver, and Show puts the result into the
 * widgets. Both use the same device object, so the values window stops its reader before it opens
 * the archive window and starts it again afterwards. The older window has no thread: a one-second
 * timer drives a three-step exchange straight over the current connection.
 */
#include "heat/ui/term02_forms.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "devkit/ui/param_grid.h"
#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/list_text.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/text_file_functions.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/ormix_form.h"
#include "foundation/ui/qt_text.h"
#include "instruments/device_transceiver.h"

namespace heat {

namespace {

// Creates the cell's item on first use, so callers need not fill the grid beforehand. The text is
// set only when it differs, which spares the grid a change notice for each unchanged value on
// every refresh.
void Term02SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem();
    grid->setItem(row, column, item);
  }
  const QString value = foundation::U(text);
  if (item->text() != value) item->setText(value);
}

std::string Term02Caption(const device_TERM02& device) {
  return "Теплосчетчик ТЭРМ-02  №" + std::to_string(device.address.load()) + " [" + device.connection.describe() + "]";
}

}  // namespace

// ---- the values window ----

Tform_term02::Tform_term02(QWidget* owner, int mode, device_TERM02& device) : ormix_dialog(owner), device_(device) {
  // Refused before any widget or thread exists: a throwing constructor gets no destructor call, so
  // StopReader would not run for it.
  if (mode != 0 && mode != 1) throw std::invalid_argument("Конструктор Tform_term02 вызван не с теми параметрами");
  setObjectName("form_term02");
  setWindowTitle(foundation::U(Term02Caption(device)));
  resize(600, 560);
  auto* layout = new QVBoxLayout(this);
  panel_arch = new QWidget(this);
  panel_arch->setObjectName("panel_arch");
  auto* panel_layout = new QHBoxLayout(panel_arch);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  Button1 = new QPushButton(foundation::U("Архивные данные"), panel_arch);
  Button1->setObjectName("Button1");
  panel_layout->addWidget(Button1);
  panel_layout->addStretch();
  layout->addWidget(panel_arch);
  // The row set is fixed here for the window's life. Row 0 of the grid holds the headings, so
  // rows_[i] is shown in grid row i + 1, both here and in Show.
  rows_ = mode == 0 ? Term02OldRows() : Term02NewRows();
  strings = new QTableWidget(static_cast<int>(rows_.size()) + 1, 2, this);
  strings->setObjectName("strings");
  strings->horizontalHeader()->hide();
  strings->verticalHeader()->hide();
  strings->setColumnWidth(0, 394);
  strings->setColumnWidth(1, 179);
  strings->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Term02SetCell(strings, 0, 0, "Название");
  Term02SetCell(strings, 0, 1, "Значение");
  for (size_t i = 0; i < rows_.size(); ++i) Term02SetCell(strings, static_cast<int>(i) + 1, 0, rows_[i].name);
  layout->addWidget(strings);
  statusbar = new QStatusBar(this);
  statusbar->setObjectName("statusbar");
  layout->addWidget(statusbar);
  // Mode 1 has no way into the archive: the button lives on this panel.
  if (mode == 1) panel_arch->hide();
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  PopupMenu1 = devkit::AddGridExportMenu(this, strings, "Теплосчетчик ТЭРМ-02").menu;
  LoadFormParams(this);
  // Started only after strings, rows_ and statusbar are set up, because Show uses all three.
  StartReader();
  foundation::KeepGridColumnsFitted(this);
  // Every column in view: a long name or value widens the window.
  foundation::KeepColumnsInView(strings);
}

// StopReader does nothing if closing has already stopped the reader. It must come first here,
// since the callbacks hold this window's pointer.
Tform_term02::~Tform_term02() {
  StopReader();
  SaveFormParams(this, nullptr, 0);
}

// Does nothing while a reader exists. stopping_ has to be cleared before the thread starts; left
// set from the last stop, it would make Work return before its exchange.
void Tform_term02::StartReader() {
  if (reader_) return;
  stopping_ = false;
  reader_ = std::make_unique<background_thread_t>(
      this, [this](void*) { Work(); }, nullptr, [this](void*) { Show(); }, nullptr, 0);
  reader_->Start();
}

// The order matters. stopping_ ends a Rest and request_cancel is raised for an exchange under way,
// then the thread is waited for. Only after that is the transceiver freed, because Work uses it
// through a plain pointer. The cancel flag is lowered last as the device outlives this reader and
// serves the next one.
void Tform_term02::StopReader() {
  if (!reader_) return;
  stopping_ = true;
  device_.request_cancel();
  reader_->Terminate();
  reader_->WaitFor();
  reader_.reset();
  device_.cancel = false;
  transceiver_.reset();
}

// QDialog::closeEvent goes on to reject and so to done, which calls StopReader again; the second
// call finds no reader and returns.
void Tform_term02::closeEvent(QCloseEvent* event) {
  StopReader();
  QDialog::closeEvent(event);
}

void Tform_term02::done(int result) {
  StopReader();
  ormix_dialog::done(result);
}

// Sleeps in 10 ms slices, so a stop is noticed within about one slice instead of after the full
// wait: Rest(500) is up to 50 slices.
void Tform_term02::Rest(int ms) {
  for (int waited = 0; waited < ms && !stopping_.load(); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// One reading pass. The transceiver is created on the first pass that succeeds in it and kept for
// later ones, while the exchange is begun and ended within each pass. refresh_ is lowered first,
// so a failed pass changes only the status line and the last good values stay in the grid.
void Tform_term02::Work() {
  refresh_ = false;
  if (!transceiver_) {
    std::string error;
    transceiver_.reset(device_.create_transceiver(&error));
    if (!transceiver_) {
      message_ = "Не удалось установить соединение с прибором: " + error;
      Rest(500);
      return;
    }
  }
  device_transceiver* t = transceiver_.get();
  Rest(500);
  if (stopping_.load()) return;
  if (!device_.begin_exchange(t)) {
    message_ = "Не удалось начать связь с прибором: " + t->error_text;
    device_.end_exchange(t);
    return;
  }
  if (device_.read_current(t)) {
    refresh_ = true;
    reads_.fetch_add(1);
    message_ = "Текущие значения получены";
    // With the 500 ms at the start of the next pass this leaves about 1.5 s between good readings.
    // If end_exchange reports failure, the extra second is skipped.
    if (device_.end_exchange(t)) Rest(1000);
  } else {
    message_ = "Не удалось получить текущие значения: " + t->error_text;
    device_.end_exchange(t);
  }
}

void Tform_term02::Show() {
  statusbar->showMessage(foundation::U(message_));
  if (!refresh_) return;
  for (size_t i = 0; i < rows_.size(); ++i)
    Term02SetCell(strings, static_cast<int>(i) + 1, 1, Term02RowText(rows_[i], device_.data));
}

// The inner block is needed: it destroys the archive window, and with it that window's reader,
// before this one starts again. Otherwise two readers could use the same device at once.
void Tform_term02::Button1Click() {
  StopReader();
  {
    Tform_term02_arch archive(this, device_);
    foundation::ExecModal(archive);
  }
  StartReader();
}

// ---- the archive window ----

Tform_term02_arch::Tform_term02_arch(QWidget* owner, device_TERM02& device) : ormix_dialog(owner), device_(device) {
  setObjectName("form_term02_arch");
  setWindowTitle((owner ? owner->windowTitle() : foundation::U(Term02Caption(device))) + foundation::U(", архивные данные"));
  resize(900, 600);
  auto* layout = new QVBoxLayout(this);
  list = new QTreeWidget(this);
  list->setObjectName("list");
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const char* const captions[11] = {"Дата",   "Час",    "G1, м3",   "G2, м3", "T1, °C", "T2, °C",
                                    "W1,ГДж", "Q1, ГКал", "G3, м3", "P1, МПа", "P2, МПа"};
  const int widths[11] = {106, 104, 104, 100, 60, 60, 60, 60, 70, 70, 100};
  QStringList header;
  for (const char* caption : captions) header << foundation::U(caption);
  list->setHeaderLabels(header);
  int32_t saved[11] = {};
  LoadFormParams(this, saved, 11);
  // saved starts as zeros, and a width of 4 or less counts as not stored. For column 0, a stored 0
  // gives the default 106 and a stored 120 gives 120.
  for (int i = 0; i < 11; ++i) list->setColumnWidth(i, saved[i] > 4 ? saved[i] : widths[i]);
  // One empty item per archive record, made up front: item i stands for records_[i]. Show and
  // listDblClick both rely on this, so the items must not be sorted, removed or inserted between.
  for (int i = 0; i < kTerm02ArchiveRecords; ++i) list->addTopLevelItem(new QTreeWidgetItem());
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  save_popup = new QMenu(this);
  save_popup->setObjectName("save_popup");
  pmToText = save_popup->addAction(foundation::U("Экспорт в текстовый файл"));
  pmToText->setObjectName("pmToText");
  connect(pmToText, &QAction::triggered, this, [this] { ExportList(1); });
  pmToExcel = save_popup->addAction(foundation::U("Экспорт в Microsoft Excel"));
  pmToExcel->setObjectName("pmToExcel");
  connect(pmToExcel, &QAction::triggered, this, [this] { ExportList(0); });
  connect(list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { save_popup->popup(list->viewport()->mapToGlobal(at)); });
  layout->addWidget(list);
  statusbar = new QStatusBar(this);
  statusbar->setObjectName("statusbar");
  layout->addWidget(statusbar);
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { listDblClick(); });
  reader_ = std::make_unique<background_thread_t>(
      this, [this](void*) { Work(); }, nullptr,
      [this](void*) {
        Show();
        // Counted after Show, so a finished cycle has its results in the list already.
        cycles_.fetch_add(1);
      },
      nullptr, 0);
  reader_->Start();
  foundation::KeepGridColumnsFitted(this);
  // Every column in view: the window widens to the columns' heads and texts.
  foundation::KeepColumnsInView(list);
}

Tform_term02_arch::~Tform_term02_arch() { StopReader(); }

// Like the values window's stop, with one more step: the exchange stays open between passes here,
// so it has to be ended before the transceiver is freed. That is done after the thread is gone and
// the cancel flag is lowered.
void Tform_term02_arch::StopReader() {
  if (!reader_) return;
  stopping_ = true;
  device_.request_cancel();
  reader_->Terminate();
  reader_->WaitFor();
  reader_.reset();
  device_.cancel = false;
  if (transceiver_ && connected_) device_.end_exchange(transceiver_.get());
  transceiver_.reset();
}

void Tform_term02_arch::closeEvent(QCloseEvent* event) {
  StopReader();
  QDialog::closeEvent(event);
}

// Column widths are saved here and not in the destructor; closing by the window frame also arrives
// here, through reject. The count and order must match the array loaded in the constructor.
void Tform_term02_arch::done(int result) {
  int32_t widths[11];
  for (int i = 0; i < 11; ++i) widths[i] = list->columnWidth(i);
  SaveFormParams(this, widths, 11);
  StopReader();
  ormix_dialog::done(result);
}

// Exports every row of the list, including records not read yet, whose cells are empty. Format 0
// is CSV and 1 is plain text. Returns false when the dialog is cancelled or gives no name, and
// also when writing fails, but only the last shows a message.
bool Tform_term02_arch::ExportList(int format) {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "SaveDialog1";
  request.text = format == 0 ? "CSV файл|*.csv" : "текстовый файл|*.txt";
  request.value = format == 0 ? "csv" : "txt";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return false;
  std::vector<std::string> captions;
  for (int c = 0; c < list->columnCount(); ++c) captions.push_back(list->headerItem()->text(c).toStdString());
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    std::vector<std::string> row;
    for (int c = 0; c < list->columnCount(); ++c) row.push_back(list->topLevelItem(i)->text(c).toStdString());
    rows.push_back(std::move(row));
  }
  // The file writer turns each LF into CR LF.
  std::string text = foundation::ListTableText(captions, rows, format);
  std::string lf;
  // Drops a CR only when an LF follows, so "a\r\nb" becomes "a\nb" and the writer does not produce
  // a doubled CR. A lone CR is kept.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  if (!WriteFileText(answer.value, lf)) {
    ShowErrorMessage("Ошибка записи файла \"%s\" !", answer.value.c_str());
    return false;
  }
  return true;
}

void Tform_term02_arch::Rest(int ms) {
  for (int waited = 0; waited < ms && !stopping_.load(); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Level 2 means the record is shown in full. A record at level 1 has only its date in the list and
// is not counted.
int Tform_term02_arch::RecordsRead() const {
  int n = 0;
  for (const Record& r : records_) n += r.read_level.load() >= 2 ? 1 : 0;
  return n;
}

// One pass reads at most one record, so Show can display each as it arrives. The connection and
// exchange carry over from pass to pass until a read fails.
void Tform_term02_arch::Work() {
  if (!transceiver_) {
    std::string error;
    transceiver_.reset(device_.create_transceiver(&error));
    if (!transceiver_) {
      message_ = "Не удалось установить соединение с прибором: " + error;
      Rest(500);
      return;
    }
  }
  device_transceiver* t = transceiver_.get();
  if (!connected_) {
    if (!device_.begin_exchange(t)) {
      message_ = "Не удалось начать связь с прибором: " + t->error_text;
      Rest(500);
      return;
    }
    message_ = "Связь установлена";
    connected_ = true;
    // Every new exchange scans from the first record. Nothing is read twice for that: if records 0
    // to 4 are done and 5 failed, the scan skips 0 to 4 and asks for 5 again.
    scan_ = 0;
  }
  // The next record due in the scan; none: every record is read, and the
  // reader rests instead of asking again.
  for (int looked = 0; looked < kTerm02ArchiveRecords; ++looked) {
    Record& record = records_[static_cast<size_t>(scan_)];
    const int index = scan_;
    scan_ = (scan_ + 1) % kTerm02ArchiveRecords;
    // The level is taken once, before the read, and stored as read_level afterwards. If a double
    // click raises wanted_level from 1 to 2 meanwhile, the record ends at 1 and is still due.
    const int wanted = record.wanted_level.load();
    if (record.read_level.load() >= wanted) continue;
    std::array<uint8_t, kTerm02RecordSize> bytes{};
    std::string error;
    const int got = device_.read_archive(t, bytes.data(), index, kTerm02RecordSize, &error);
    // A short answer counts as a failure and its bytes are discarded. The exchange is closed and
    // connected_ lowered, so the next pass begins a new one on the same transceiver.
    if (got < kTerm02RecordSize) {
      message_ = error;
      Rest(200);
      device_.end_exchange(t);
      connected_ = false;
      Rest(100);
      return;
    }
    // The bytes go in before the level is raised, because Show decodes a record as soon as its
    // read_level exceeds shown_level.
    record.bytes = bytes;
    record.read_level = wanted;
    record_reads_.fetch_add(1);
    return;
  }
  Rest(100);
}

// Redraws only records whose read level has risen since they were last shown. After a double click
// both levels are 0, so the old text stays until the new reading arrives.
void Tform_term02_arch::Show() {
  statusbar->showMessage(foundation::U(message_));
  for (int i = 0; i < kTerm02ArchiveRecords; ++i) {
    Record& record = records_[static_cast<size_t>(i)];
    const int read = record.read_level.load();
    if (record.shown_level >= read) continue;
    double values[10] = {};
    const QDate date = device_.decode_archive_record(record.bytes, values);
    QTreeWidgetItem* item = list->topLevelItem(i);
    // Cleared first, so a record read at level 1 keeps no values from an earlier, fuller reading.
    for (int c = 1; c < 11; ++c) item->setText(c, QString());
    item->setText(0, date.isValid() ? date.toString("dd.MM.yyyy") : QString());
    if (read > 1) {
      for (int v = 0; v < 10; ++v) {
        // values[v] goes to column v + 1, as column 0 holds the date. Indexes 3 to 6 are therefore
        // T1, T2, W1 and Q1.
        const bool three = v >= 3 && v <= 6;
        item->setText(v + 1, foundation::U(foundation::FormatFixedPoint(values[v], three ? 3 : 0)));
      }
    }
    record.shown_level = read;
  }
}

// Asks for a full reading of every selected row, not just the one clicked. Zeroing read_level
// makes even a fully read record due again, since 0 is below the wanted 2; the reader picks it up
// when its scan comes round.
void Tform_term02_arch::listDblClick() {
  for (QTreeWidgetItem* item : list->selectedItems()) {
    const int i = list->indexOfTopLevelItem(item);
    if (i < 0) continue;
    Record& record = records_[static_cast<size_t>(i)];
    record.read_level = 0;
    record.shown_level = 0;
    record.wanted_level = 2;
  }
}

// ---- the older window ----

TTerm02Form::TTerm02Form(QWidget* owner, const std::string& address_text, uint8_t port)
    : QDialog(owner), port_(port), connection_(CurrentConnection) {
  setObjectName("Term02Form");
  setWindowTitle(foundation::U("ТЭРМ-02"));
  resize(460, 640);
  auto* layout = new QVBoxLayout(this);
  const std::span<const TERM02_ROW> rows = Term02NewRows();
  // One heading row and up to 27 values; the loops that fill the grid stop at 27 for this reason.
  SG = new QTableWidget(28, 2, this);
  SG->setObjectName("SG");
  SG->horizontalHeader()->hide();
  SG->verticalHeader()->hide();
  SG->setColumnWidth(0, 200);
  SG->setColumnWidth(1, 200);
  SG->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Term02SetCell(SG, 0, 0, "Название");
  Term02SetCell(SG, 0, 1, "Значение");
  for (size_t i = 0; i < rows.size() && i < 27; ++i) Term02SetCell(SG, static_cast<int>(i) + 1, 0, rows[i].name);
  layout->addWidget(SG, 1);
  PopupMenu1 = devkit::AddGridExportMenu(this, SG, "Теплосчетчик ТЭРМ-02").menu;
  auto* bottom = new QHBoxLayout;
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  bottom->addWidget(StatusBar, 1);
  CancelButton = new QPushButton(foundation::U("&Закрыть"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setToolTip(foundation::U("Закрыть окно"));
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(CancelButton);
  layout->addLayout(bottom);
  int32_t widths[2] = {0, 0};
  LoadFormParams(this, widths, 2);
  // Only stored widths from 6 to 399 are used. Anything else, such as the initial 0, leaves the
  // column at 200.
  for (int c = 0; c < 2; ++c)
    if (widths[c] > 5 && widths[c] < 400) SG->setColumnWidth(c, widths[c]);
  // The number is decimal, 0..9999 (the meter's four address characters).
  const std::optional<int64_t> value = foundation::ReadFieldInteger(address_text, 0, 9999);
  address_valid_ = value.has_value();
  address_ = static_cast<uint16_t>(address_valid_ ? *value : 0);
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  // The retry question of the controller connections stays off while the
  // window is open: a failed step is reported in the status line.
  if (connection_) connection_->BeginUse();
  // With a bad address the timer is not started, so nothing is sent to the meter and the message
  // stays in view; address_ is then just 0.
  if (address_valid_) {
    Timer->start();
  } else {
    StatusBar->showMessage(foundation::U("Номер ТЭРМ-02 должен быть десятичным числом от 0 до 9999"));
  }
  foundation::KeepGridColumnsFitted(this);
  // Every column in view: a long name or value widens the window.
  foundation::KeepColumnsInView(SG);
}

TTerm02Form::~TTerm02Form() {
  // Pairs with the constructor's BeginUse on the same connection pointer, which is kept from
  // construction even if the current connection changes later.
  if (connection_) connection_->EndUse();
  const int32_t widths[2] = {SG->columnWidth(0), SG->columnWidth(1)};
  SaveFormParams(this, widths, 2);
}

// Going back to step 0 makes the next tick send a fresh request, so an error costs one cycle and
// needs no action from the operator.
void TTerm02Form::Fail(const std::string& text) {
  StatusBar->showMessage(foundation::U(text));
  step_ = 0;
}

// Takes one step per tick: send the request, check the state byte, read the block. The second
// between ticks is the meter's time to answer, and a good cycle takes three ticks.
void TTerm02Form::TimerTimer() {
  if (!connection_) {
    Fail("Can't set serial mode: нет подключения");
    return;
  }
  switch (step_) {
    case 0: {
      StatusBar->showMessage(foundation::U("Запрос к счетчику..."));
      // The port is kept open from cycle to cycle and opened again only when it is no longer held.
      // The title is renewed at that moment because it describes the opened adapter.
      if (!link_layer::AdapterPortHeld(port_open_, connection_)) {
        if (!connection_->AdapterOpen(port_, 6, 0, 0, 0)) {
          Fail("Can't set serial mode: " + connection_->GetLastErrorText());
          return;
        }
        port_open_ = true;
        setWindowTitle(foundation::U("Теплосчетчик ТЭРМ-02  №" + std::to_string(address_) + "  [" +
                                     connection_->AdapterDescribe(100) + "]"));
      }
      // Clears what a failed cycle left unread; otherwise a stale byte could be taken for the
      // state byte in step 1.
      connection_->AdapterPurge();
      const std::array<uint8_t, 4> chars = Term02AddressChars(address_);
      // 0x1B is 27, the command number named in the length error below; the four address
      // characters follow it.
      const uint8_t request[5] = {0x1B, chars[0], chars[1], chars[2], chars[3]};
      if (!connection_->AdapterWrite(request, 5)) {
        Fail("Can't send data");
        return;
      }
      step_ = 1;
      return;
    }
    case 1: {
      uint8_t state = 0;
      if (!connection_->AdapterReadByte(&state)) {
        Fail("TERM-02 no answer");
        return;
      }
      if (state != 7) {
        Fail("State byte <> 7 !");
        return;
      }
      step_ = 2;
      return;
    }
    default: {
      int32_t count = 0;
      if (!connection_->AdapterGetInQueue(&count)) {
        Fail("Can't read count of recived bytes");
        return;
      }
      // The state byte was consumed in step 1, so the queue must hold exactly the 152 characters
      // of the block. A block still arriving is treated as an error and requested anew.
      if (count != 152) {
        Fail(foundation::CFormat("Cmd 27 received %u need %u bytes", static_cast<unsigned>(count), 152u));
        return;
      }
      std::array<uint8_t, 152> chars{};
      for (uint8_t& c : chars) {
        if (!connection_->AdapterReadByte(&c)) {
          Fail("Can't read byte");
          return;
        }
      }
      const std::vector<uint8_t> block = Term02Decode(chars);
      // Checked before any cell is written, so a damaged block leaves the previous values in the
      // grid.
      if (!Term02BlockSumOk(block)) {
        Fail("Invalid check sum");
        return;
      }
      const std::span<const TERM02_ROW> rows = Term02NewRows();
      for (size_t i = 0; i < rows.size() && i < 27; ++i) {
        std::string text = Term02RowText(rows[i], block);
        if (rows[i].kind == Term02Kind::kMinutes) {
          // The offset is capped at the block's size because subspan past the end is undefined; at
          // worst the counter gets an empty span.
          const uint32_t minutes = Term02Counter24(std::span<const uint8_t>(block).subspan(
              std::min(block.size(), static_cast<size_t>(rows[i].offset))));
          // Hours are not wrapped at 24: 1505 minutes gives 1505 / 60 = 25 and remainder 5, shown
          // as "25:05".
          text = foundation::CFormat("%02u:%02u", minutes / 60, minutes % 60);
        }
        Term02SetCell(SG, static_cast<int>(i) + 1, 1, text);
      }
      StatusBar->showMessage(foundation::U("OK"));
      step_ = 0;
      return;
    }
  }
}

// A device of another type is ignored without a message. The call returns only when the window is
// closed, and the form's destructor has then stopped the reader, so the caller's device must live
// just until the return.
void OpenTerm02Meter(QWidget* main_window, rs_device& device) {
  auto* meter = dynamic_cast<device_TERM02*>(&device);
  if (!meter) return;
  Tform_term02 form(main_window, meter->is_old() ? 0 : 1, *meter);
  foundation::ExecModal(form);
}

}  // namespace heat
