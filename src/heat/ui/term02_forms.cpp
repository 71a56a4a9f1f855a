#include "heat/ui/term02_forms.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "foundation/number_text.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/ormix_form.h"
#include "foundation/ui/qt_text.h"
#include "instruments/device_transceiver.h"

namespace heat {

namespace {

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

Tform_term02::Tform_term02(QWidget* owner, int mode, device_TERM02& device) : QDialog(owner), device_(device) {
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
  if (mode == 1) panel_arch->hide();
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  StartReader();
}

Tform_term02::~Tform_term02() { StopReader(); }

void Tform_term02::StartReader() {
  if (reader_) return;
  stopping_ = false;
  reader_ = std::make_unique<background_thread_t>(
      this, [this](void*) { Work(); }, nullptr, [this](void*) { Show(); }, nullptr, 0);
  reader_->Start();
}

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

void Tform_term02::closeEvent(QCloseEvent* event) {
  StopReader();
  QDialog::closeEvent(event);
}

void Tform_term02::done(int result) {
  StopReader();
  QDialog::done(result);
}

void Tform_term02::Rest(int ms) {
  for (int waited = 0; waited < ms && !stopping_.load(); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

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

void Tform_term02::Button1Click() {
  StopReader();
  {
    Tform_term02_arch archive(this, device_);
    foundation::ExecModal(archive);
  }
  StartReader();
}

// ---- the archive window ----

Tform_term02_arch::Tform_term02_arch(QWidget* owner, device_TERM02& device) : QDialog(owner), device_(device) {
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
  for (int i = 0; i < 11; ++i) list->setColumnWidth(i, widths[i]);
  for (int i = 0; i < kTerm02ArchiveRecords; ++i) list->addTopLevelItem(new QTreeWidgetItem());
  layout->addWidget(list);
  statusbar = new QStatusBar(this);
  statusbar->setObjectName("statusbar");
  layout->addWidget(statusbar);
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { listDblClick(); });
  reader_ = std::make_unique<background_thread_t>(
      this, [this](void*) { Work(); }, nullptr,
      [this](void*) {
        Show();
        cycles_.fetch_add(1);
      },
      nullptr, 0);
  reader_->Start();
}

Tform_term02_arch::~Tform_term02_arch() { StopReader(); }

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

void Tform_term02_arch::done(int result) {
  StopReader();
  QDialog::done(result);
}

void Tform_term02_arch::Rest(int ms) {
  for (int waited = 0; waited < ms && !stopping_.load(); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int Tform_term02_arch::RecordsRead() const {
  int n = 0;
  for (const Record& r : records_) n += r.read_level.load() >= 2 ? 1 : 0;
  return n;
}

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
    scan_ = 0;
  }
  // The next record due in the scan; none: every record is read, and the
  // reader rests instead of asking again.
  for (int looked = 0; looked < kTerm02ArchiveRecords; ++looked) {
    Record& record = records_[static_cast<size_t>(scan_)];
    const int index = scan_;
    scan_ = (scan_ + 1) % kTerm02ArchiveRecords;
    const int wanted = record.wanted_level.load();
    if (record.read_level.load() >= wanted) continue;
    std::array<uint8_t, kTerm02RecordSize> bytes{};
    std::string error;
    const int got = device_.read_archive(t, bytes.data(), index, kTerm02RecordSize, &error);
    if (got < kTerm02RecordSize) {
      message_ = error;
      Rest(200);
      device_.end_exchange(t);
      connected_ = false;
      Rest(100);
      return;
    }
    record.bytes = bytes;
    record.read_level = wanted;
    record_reads_.fetch_add(1);
    return;
  }
  Rest(100);
}

void Tform_term02_arch::Show() {
  statusbar->showMessage(foundation::U(message_));
  for (int i = 0; i < kTerm02ArchiveRecords; ++i) {
    Record& record = records_[static_cast<size_t>(i)];
    const int read = record.read_level.load();
    if (record.shown_level >= read) continue;
    double values[10] = {};
    const QDate date = device_.decode_archive_record(record.bytes, values);
    QTreeWidgetItem* item = list->topLevelItem(i);
    for (int c = 1; c < 11; ++c) item->setText(c, QString());
    item->setText(0, date.isValid() ? date.toString("dd.MM.yyyy") : QString());
    if (read > 1) {
      for (int v = 0; v < 10; ++v) {
        const bool three = v >= 3 && v <= 6;
        item->setText(v + 1, foundation::U(foundation::CFormat(three ? "%.3f" : "%.0f", values[v])));
      }
    }
    record.shown_level = read;
  }
}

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

void OpenTerm02Meter(QWidget* main_window, rs_device& device) {
  auto* meter = dynamic_cast<device_TERM02*>(&device);
  if (!meter) return;
  Tform_term02 form(main_window, meter->is_old() ? 0 : 1, *meter);
  foundation::ExecModal(form);
}

}  // namespace heat
