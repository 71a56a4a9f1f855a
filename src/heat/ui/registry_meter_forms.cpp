/*
 * Runs the windows of three registry heat meters, with a background thread that reads the meter
 * and UI steps that fill two tables. Showing a window starts the loop: PollWorker makes one
 * portion of reads for the page in front, stores the result under data_mutex_, and PollShow then
 * puts it into the cells and labels. The archive buttons change only the wanted record or date and
 * redraw; the worker notices the change on its next pass and fetches what is needed. The worker
 * uses members of the derived windows, so polling has to stop before those are destroyed.
 */
#include "heat/ui/registry_meter_forms.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "foundation/number_text.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/ormix_form.h"
#include "foundation/ui/qt_text.h"
#include "instruments/device_transceiver.h"

namespace heat {

namespace {

QPushButton* RegistryMeterButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* button = new QPushButton(foundation::U(caption), parent);
  button->setObjectName(name);
  button->setToolTip(foundation::U(hint));
  button->setFixedWidth(64);
  QFont font("Courier");
  font.setPixelSize(43);
  button->setFont(font);
  return button;
}

// Row 0 is left without text: the windows write their first parameter to row 1, so a caller passes
// the number of parameters plus one, for example 12 rows for 11 values.
QTableWidget* RegistryMeterGrid(QWidget* parent, const char* name, int rows) {
  auto* grid = new QTableWidget(rows, 2, parent);
  grid->setObjectName(name);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->hide();
  grid->horizontalHeader()->setDefaultSectionSize(256);
  grid->verticalHeader()->setDefaultSectionSize(16);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return grid;
}

}  // namespace

RegistryMeterForm::RegistryMeterForm(QWidget* owner, const char* form_name, const char* caption, rs_device& device,
                                     device_transceiver& transceiver, int current_rows, int archive_rows)
    : ormix_dialog(owner), device_(device), transceiver_(transceiver) {
  setObjectName(form_name);
  setWindowTitle(foundation::U(caption));
  QFont form_font("Tahoma");
  form_font.setPixelSize(11);
  setFont(form_font);
  resize(560, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  base_ = new TOrmixForm(this);
  base_->setObjectName(QString(form_name) + "Base");
  // Qt::Widget clears any top-level window type, so the base form sits in this dialog's layout
  // instead of opening as a window of its own.
  base_->setWindowFlags(Qt::Widget);
  layout->addWidget(base_);
  auto* client = new QVBoxLayout(base_->ClientArea());
  client->setContentsMargins(0, 0, 0, 0);
  pages = new QTabWidget(base_->ClientArea());
  pages->setObjectName("pages");
  client->addWidget(pages);

  auto* page_current = new QWidget(pages);
  page_current->setObjectName("pageCurrent");
  auto* current_layout = new QVBoxLayout(page_current);
  gridCurrent = RegistryMeterGrid(page_current, "gridCurrent", current_rows);
  current_layout->addWidget(gridCurrent);
  pages->addTab(page_current, foundation::U("Текущие значения"));

  auto* page_archives = new QWidget(pages);
  page_archives->setObjectName("pageArchives");
  auto* archive_layout = new QVBoxLayout(page_archives);
  auto* panel1 = new QWidget(page_archives);
  panel1->setObjectName("Panel1");
  panel1->setFixedHeight(73);
  auto* panel1_layout = new QHBoxLayout(panel1);
  panel1_layout->setContentsMargins(0, 0, 0, 0);
  buttonArchLeftPlus =
      RegistryMeterButton(panel1, "buttonArchLeftPlus", "<<", "Перейти на 10 записей назад во времени");
  buttonArchLeft = RegistryMeterButton(panel1, "buttonArchLeft", "<", "Предыдущая запись (назад во времени)");
  buttonArchRight = RegistryMeterButton(panel1, "buttonArchRight", ">", "Следующая запись (вперед во времени)");
  buttonArchRightPlus =
      RegistryMeterButton(panel1, "buttonArchRightPlus", ">>", "Перейти на 10 записей вперед во времени");
  auto* panel2 = new QWidget(panel1);
  panel2->setObjectName("Panel2");
  auto* panel2_layout = new QVBoxLayout(panel2);
  panel2_layout->setContentsMargins(0, 0, 0, 0);
  labelArchNum = new QLabel(foundation::U("Инициализация..."), panel2);
  labelArchNum->setObjectName("labelArchNum");
  labelArchNum->setStyleSheet("color: grey;");
  labelArchiveDate = new QLabel(panel2);
  labelArchiveDate->setObjectName("labelArchiveDate");
  labelArchiveDate->setAlignment(Qt::AlignCenter);
  QFont date_font("Courier");
  date_font.setPixelSize(29);
  labelArchiveDate->setFont(date_font);
  // The date label and the loading label share one place and take turns: one is hidden when the
  // other is shown. The window starts in the loading state.
  labelArchiveDate->hide();
  labelArchiveLoading = new QLabel(foundation::U("Загрузка..."), panel2);
  labelArchiveLoading->setObjectName("labelArchiveLoading");
  labelArchiveLoading->setAlignment(Qt::AlignCenter);
  labelArchiveLoading->setStyleSheet("color: grey;");
  panel2_layout->addWidget(labelArchNum);
  panel2_layout->addWidget(labelArchiveDate, 1);
  panel2_layout->addWidget(labelArchiveLoading, 1);
  panel1_layout->addWidget(buttonArchLeftPlus);
  panel1_layout->addWidget(buttonArchLeft);
  panel1_layout->addWidget(panel2, 1);
  panel1_layout->addWidget(buttonArchRight);
  panel1_layout->addWidget(buttonArchRightPlus);
  archive_layout->addWidget(panel1);
  gridArchive = RegistryMeterGrid(page_archives, "gridArchive", archive_rows);
  archive_layout->addWidget(gridArchive);
  pages->addTab(page_archives, foundation::U("Архив"));
  // The archive page is in front from the start, which agrees with current_active_ starting as
  // false. The signal is connected only after this call, so the flag relies on that initial value.
  pages->setCurrentWidget(page_archives);

  // Index 0 is the page of current values because it was added first; inserting a page before it
  // would break this test. The worker thread reads the flag, hence the atomic.
  connect(pages, &QTabWidget::currentChanged, this, [this](int index) { current_active_ = index == 0; });
  // Negative steps go back in time and positive ones forward; what one step means, a record or a
  // day, is decided by the window's own ArchiveStep.
  connect(buttonArchLeftPlus, &QPushButton::clicked, this, [this] { ArchiveStep(-10); });
  connect(buttonArchLeft, &QPushButton::clicked, this, [this] { ArchiveStep(-1); });
  connect(buttonArchRight, &QPushButton::clicked, this, [this] { ArchiveStep(1); });
  connect(buttonArchRightPlus, &QPushButton::clicked, this, [this] { ArchiveStep(10); });
  foundation::KeepGridColumnsFitted(this);
  // A long value (a meter's description, its error list) widens the window
  // rather than hide the value column behind the scroll bar.
  foundation::KeepColumnsInView(gridCurrent);
  foundation::KeepColumnsInView(gridArchive);
}

// The derived part is already destroyed here, so this call cannot replace the one in the derived
// destructors. After theirs the thread is no longer running and StopPolling returns at once.
RegistryMeterForm::~RegistryMeterForm() { StopPolling(); }

bool RegistryMeterForm::Polling() const { return base_->BackgroundThreadRunning(); }

// A window can receive further show events while it is open, so a running operation is left alone
// and keeps its error count.
void RegistryMeterForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (base_->BackgroundThreadRunning()) return;
  // Must be reset before the thread starts: after an earlier StopPolling the flag is still true,
  // and Rest would return without waiting.
  stopping_ = false;
  error_cycles_ = 0;
  // The first function is the worker's cycle and the second the UI step after it. The counter
  // grows after PollShow, so a changed Cycles() value means the widgets already hold that cycle's
  // result.
  base_->StartBackgroundThread([this](void*) { PollWorker(); }, nullptr,
                               [this](void*) {
                                 PollShow(true);
                                 cycles_.fetch_add(1);
                               },
                               nullptr, 0);
}

// The order matters. stopping_ goes first so that Rest ends early and the archive reads given its
// address can see it, then the device is asked to cancel, then the thread is stopped. The cancel
// flag is cleared last, so the request stands during the whole stop yet does not stay set on the
// device afterwards. A repeated call, or one with no thread running, does nothing.
void RegistryMeterForm::StopPolling() {
  if (!base_ || !base_->BackgroundThreadRunning()) return;
  stopping_ = true;
  device_.request_cancel();
  base_->StopBackgroundThread();
  device_.cancel = false;
}

void RegistryMeterForm::closeEvent(QCloseEvent* event) {
  StopPolling();
  QDialog::closeEvent(event);
}

// accept() and reject() end in done() without a close event, so polling has to be stopped here
// too. When closing reaches both handlers, the second StopPolling finds no running thread.
void RegistryMeterForm::done(int result) {
  StopPolling();
  ormix_dialog::done(result);
}

// Waits in slices of 10 ms, so Rest(100) is up to ten sleeps and a stop request is noticed after
// about one slice rather than after the whole wait.
void RegistryMeterForm::Rest(int ms) {
  for (int waited = 0; waited < ms && !stopping_.load(); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Empty text means a good cycle: it hides the panel and restarts the count. Seven errors, one good
// cycle and seven more errors therefore never show the panel, while the eighth error in a row
// does. Later failures call ShowError again with the latest text.
void RegistryMeterForm::ShowCycleError(const std::string& error) {
  if (error.empty()) {
    base_->HidePanels();
    error_cycles_ = 0;
    return;
  }
  if (++error_cycles_ >= 8) base_->ShowError(foundation::U(error), foundation::U("Ошибка"));
}

// Rows past the end of the table are ignored, while a negative row or a wrong column is not
// checked. The item is created on first use, and equal text is not set again, so the frequent UI
// steps don't cause needless cell changes.
void RegistryMeterForm::SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
  if (row >= grid->rowCount()) return;
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem();
    grid->setItem(row, column, item);
  }
  const QString value = foundation::U(text);
  if (item->text() != value) item->setText(value);
}

// ---- ТЭМ-104 ----

TformTem104::TformTem104(QWidget* owner, device_TEM104& device, device_transceiver& transceiver)
    : RegistryMeterForm(owner, "formTem104", "ТЭМ-104", device, transceiver, 45, 17), meter_(device) {
  mem2k_.fill(0xAA);
  // Each parameter is stored with the number of its 64-byte block, so that one read can serve
  // several neighbouring rows.
  for (const TEM104_PARAM& param : Tem104CurrentParams()) current_.push_back(Row{param, Tem104Block(param), false, {}});
  for (size_t i = 0; i < current_.size(); ++i) SetCell(gridCurrent, static_cast<int>(i) + 1, 0, current_[i].param.name);
  const auto archive = Tem104ArchiveParams();
  archive_shown_.assign(archive.size(), false);
  archive_values_.assign(archive.size(), {});
  for (size_t i = 0; i < archive.size(); ++i) SetCell(gridArchive, static_cast<int>(i) + 1, 0, archive[i].name);
}

// Accepts an index out of range, including the -1 that shown_ holds before the archive pointer is
// read, and answers false for it.
bool TformTem104::record_loaded(int index) const {
  return index >= 0 && index < kTem104ArchiveRecords && cache_[static_cast<size_t>(index)].loaded.load();
}

// One call does at most one portion of work: a block of current values, or the archive pointer if
// still unknown followed by one record. Current values are read once per window: a row marked
// shown is not read again, and when all are shown the worker only rests.
void TformTem104::PollWorker() {
  device_transceiver* t = &transceiver_;
  if (CurrentPageActive()) {
    size_t first = 0;
    while (first < current_.size() && current_[first].shown) ++first;
    if (first == current_.size()) {
      Rest(100);
      return;
    }
    const int block = current_[first].block;
    std::array<uint8_t, 64> bytes{};
    int failed = 0;
    std::span<uint8_t> image;
    uint32_t at = 0;
    // Block 1024 begins at 1024 * 64 = 0x10000, the same limit that splits the rows into RAM and
    // the other memory below. The remainder gives the address inside RAM: block 1025 gives 65600 %
    // 65536 = 64.
    if (block >= 1024) {
      at = (64u * static_cast<uint32_t>(block)) % 0x10000;
      image = ram_;
      failed = meter_.read_ram(t, at, 64, bytes.data());
    } else {
      at = 64u * static_cast<uint32_t>(block);
      image = mem2k_;
      failed = meter_.read_mem2k(t, at, 64, bytes.data());
    }
    // Taken only after the exchange with the meter, so the UI step does not wait for the line. On
    // failure the rows stay unshown, and the next cycle asks for the same block again.
    std::lock_guard<std::mutex> lock(data_mutex_);
    if (failed) {
      cycle_error_ = meter_.error_text;
      return;
    }
    meter_.error_text.clear();
    cycle_error_.clear();
    // The images hold only the first 512 bytes of one memory and the first 256 of the other. A
    // block beyond them is not stored, but its rows are still marked below, so the search for the
    // next unread row moves on.
    if (at + 64 <= image.size()) std::copy(bytes.begin(), bytes.end(), image.begin() + at);
    // Stops at the first row of another block, so rows sharing a block should be adjacent in the
    // parameter table. A separated one still gets its value, at the cost of reading the block
    // again.
    for (size_t i = first; i < current_.size() && current_[i].block == block; ++i) {
      Row& row = current_[i];
      row.shown = true;
      const bool in_ram = row.param.address >= 0x10000;
      const std::span<const uint8_t> source = in_ram ? std::span<const uint8_t>(ram_) : std::span<const uint8_t>(mem2k_);
      // A RAM address of 0x10040 becomes offset 0x40 in ram_; lower addresses are used as they
      // are. An offset outside the image gives an empty value.
      const uint32_t offset = in_ram ? row.param.address - 0x10000 : row.param.address;
      row.value = offset < source.size()
                      ? Tem104FormatValue(source.subspan(offset), row.param.type, row.param.scale)
                      : std::string();
    }
    return;
  }
  // The pointer is read once per window; -1 means not yet known, so a failed read is tried again
  // in the next cycle.
  if (next_.load() == -1) {
    uint8_t pointer[4] = {};
    if (meter_.read_mem2k(t, kTem104NextDailyCell, 4, pointer) != 0) {
      std::lock_guard<std::mutex> lock(data_mutex_);
      cycle_error_ = meter_.error_text;
      return;
    }
    // The most significant byte comes first: bytes 00 01 02 03 give 0x00010203.
    const uint32_t address = (uint32_t{pointer[0]} << 24) | (uint32_t{pointer[1]} << 16) |
                             (uint32_t{pointer[2]} << 8) | pointer[3];
    const int next = Tem104NextIndex(address);
    if (next < 0) {
      // A pointer outside the ring: the archive cannot be placed.
      std::lock_guard<std::mutex> lock(data_mutex_);
      cycle_error_ = "Неверный адрес следующей суточной записи - " + std::to_string(address);
      Rest(100);
      return;
    }
    next_ = next;
    // The pointer names the cell to be written next, so one step back is the latest daily record.
    // Setting shown_ also brings ShowArchive and the buttons to life, as both do nothing while it
    // is -1.
    shown_ = Tem104StepIndex(next, -1);
  }
  // Copied once for the whole read: a button may change shown_ meanwhile, and the bytes must still
  // go to the cache slot of the record that was requested.
  const int shown = shown_.load();
  if (record_loaded(shown)) {
    std::lock_guard<std::mutex> lock(data_mutex_);
    cycle_error_.clear();
    Rest(100);
    return;
  }
  std::array<uint8_t, kTem104RecordSize> record{};
  const int failed =
      meter_.read_flash(t, kTem104ArchiveBase + static_cast<uint32_t>(kTem104RecordSize * shown), kTem104RecordSize,
                        record.data());
  std::lock_guard<std::mutex> lock(data_mutex_);
  if (failed) {
    cycle_error_ = meter_.error_text;
    return;
  }
  CacheEntry& entry = cache_[static_cast<size_t>(shown)];
  entry.bytes = record;
  // Set after the bytes, because record_loaded tests this flag without taking the mutex. Cached
  // records stay for the life of the window, so going back to one needs no new read.
  entry.loaded = true;
  meter_.error_text.clear();
  cycle_error_.clear();
}

void TformTem104::PollShow(bool cycle) {
  std::string error;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    for (size_t i = 0; i < current_.size(); ++i)
      SetCell(gridCurrent, static_cast<int>(i) + 1, 1,
              current_[i].shown ? current_[i].value + current_[i].param.units : std::string());
    error = cycle_error_;
  }
  // Has to stay outside the locked block above: ShowArchive takes data_mutex_ itself, and a
  // std::mutex must not be locked twice by one thread.
  ShowArchive();
  if (cycle) ShowCycleError(error);
}

void TformTem104::ShowArchive() {
  const int shown = shown_.load();
  if (shown < 0) return;
  const auto params = Tem104ArchiveParams();
  if (archive_changed_) {
    std::fill(archive_shown_.begin(), archive_shown_.end(), false);
    archive_changed_ = false;
  }
  const bool loaded = record_loaded(shown);
  std::array<uint8_t, kTem104RecordSize> record{};
  if (loaded) {
    std::lock_guard<std::mutex> lock(data_mutex_);
    record = cache_[static_cast<size_t>(shown)].bytes;
  }
  // The flags are set together, so the first one speaks for the whole record. The texts are
  // formatted once after a step; if the record is not loaded yet, the flags stay false and a later
  // UI step does it.
  if (loaded && !archive_shown_[0]) {
    for (size_t i = 0; i < params.size(); ++i) {
      archive_shown_[i] = true;
      archive_values_[i] = Tem104FormatValue(std::span<const uint8_t>(record).subspan(params[i].address),
                                             params[i].type, params[i].scale);
    }
  }
  labelArchNum->setText(foundation::U(foundation::CFormat("Суточный архив, запись №%d из 368", shown)));
  // Four zero bytes at the start mark an empty record. An unloaded record also looks like this,
  // since the array starts as zeros, so loaded is tested before empty is used.
  const bool empty = record[0] == 0 && record[1] == 0 && record[2] == 0 && record[3] == 0;
  if (!loaded) {
    labelArchiveDate->clear();
    labelArchiveDate->hide();
    labelArchiveLoading->show();
  } else {
    labelArchiveLoading->hide();
    // Relies on the first archive parameter being the record's date.
    labelArchiveDate->setText(empty ? foundation::U("Нет данных") : foundation::U(archive_values_[0]));
    labelArchiveDate->show();
  }
  for (size_t i = 0; i < params.size(); ++i)
    SetCell(gridArchive, static_cast<int>(i) + 1, 1,
            loaded && !empty ? archive_values_[i] + params[i].units : std::string());
}

void TformTem104::ArchiveStep(int step) {
  const int shown = shown_.load();
  if (shown == -1) return;
  shown_ = Tem104StepIndex(shown, step);
  // Set before ShowArchive, which would otherwise show the formatted texts of the previous record
  // under the new number.
  archive_changed_ = true;
  ShowArchive();
}

// ---- СВ-200 ----

namespace {
// The order must match the texts array in PollShow, since names and values meet only by their
// index; the same holds for the archive names below.
const char* const kSv200CurrentNames[11] = {"Номер версии программного обеспечения",
                                            "Тип прибора",
                                            "Заводской номер прибора",
                                            "Текущий расход-1 (м^3/ч)",
                                            "Накопленный объем-1 (м^3)",
                                            "Текущий код ошибки прибора",
                                            "Время наработки-1",
                                            "Текущие Дата/Время",
                                            "Текущий расход-2 (м^3/ч)",
                                            "Накопленный объем-2 (м^3)",
                                            "Время наработки-2"};
const char* const kSv200ArchiveNames[9] = {"Дата",
                                           "Объем за сутки-1 (м3)",
                                           "Время работы за сутки-1",
                                           "Итоговый объем-1 (м3)",
                                           "Итоговое время работы-1",
                                           "Объем за сутки-2 (м3)",
                                           "Время работы за сутки-2",
                                           "Итоговый объем-2 (м3)",
                                           "Итоговое время работы-2"};
}  // namespace

TformSV200::TformSV200(QWidget* owner, device_SV200& device, device_transceiver& transceiver)
    : RegistryMeterForm(owner, "formSV200", "СВ-200", device, transceiver, 12, 10), meter_(device) {
  for (int i = 0; i < 11; ++i) SetCell(gridCurrent, i + 1, 0, kSv200CurrentNames[i]);
  for (int i = 0; i < 9; ++i) SetCell(gridArchive, i + 1, 0, kSv200ArchiveNames[i]);
}

// Unlike the ТЭМ-104 window, the current page is read anew in every cycle. An archive record is
// read once and then left alone until a button drops archive_valid_.
void TformSV200::PollWorker() {
  device_transceiver* t = &transceiver_;
  if (CurrentPageActive()) {
    std::array<uint16_t, 20> block{};
    const int failed = meter_.read_input_registers(t, 0, 20, block.data());
    std::lock_guard<std::mutex> lock(data_mutex_);
    if (failed) {
      cycle_error_ = meter_.error_text;
      return;
    }
    current_ = block;
    current_valid_ = true;
    meter_.error_text.clear();
    cycle_error_.clear();
    return;
  }
  if (archive_valid_.load()) {
    Rest(100);
    return;
  }
  const int index = index_.load();
  // Registers 0..16 are read; the 18th keeps what it held.
  std::array<uint16_t, 18> block{};
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    block = archive_;
  }
  const int failed = meter_.read_archive_record(t, index, block.data(), &stopping_);
  std::lock_guard<std::mutex> lock(data_mutex_);
  if (failed) {
    cycle_error_ = meter_.error_text;
    return;
  }
  archive_ = block;
  // A button pressed during the read makes the result outdated. If record 3 was read and index_ is
  // now 4, the flag stays false and the next cycle reads record 4.
  archive_valid_ = index_.load() == index;
  meter_.error_text.clear();
  cycle_error_.clear();
}

void TformSV200::PollShow(bool cycle) {
  std::string error;
  std::array<uint16_t, 20> c{};
  std::array<uint16_t, 18> a{};
  bool current_valid = false;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    c = current_;
    a = archive_;
    current_valid = current_valid_;
    error = cycle_error_;
  }
  if (current_valid) {
    // Paired by index with kSv200CurrentNames. Register 13 is not shown, and the type is taken
    // from the low byte of register 1 alone.
    const std::string texts[11] = {std::to_string(static_cast<int16_t>(c[0])),
                                   Sv200TypeText(static_cast<uint8_t>(c[1] & 0xFF)),
                                   std::to_string(static_cast<int16_t>(c[2])),
                                   Sv200FloatText(c[3], c[4]),
                                   Sv200FloatText(c[5], c[6]),
                                   Sv200ErrorText(c[7]),
                                   Sv200HoursText(c[8], c[9]),
                                   Sv200DateTimeText(c[10], c[11], c[12]),
                                   Sv200FloatText(c[14], c[15]),
                                   Sv200FloatText(c[16], c[17]),
                                   Sv200HoursText(c[18], c[19])};
    for (int i = 0; i < 11; ++i) SetCell(gridCurrent, i + 1, 1, texts[i]);
  }
  labelArchNum->setText(foundation::U("Запись №" + std::to_string(index_.load())));
  if (archive_valid_.load()) {
    // The month is the high byte of the first register, the year its low byte counted from 2000,
    // and the day the low byte of the second. With a[0] = 0x0517 and a[1] = 0x0009 the text is
    // 09/05/2023.
    const std::string texts[9] = {foundation::CFormat("%02d/%02d/%04d", a[1] & 0xFF, a[0] >> 8, (a[0] & 0xFF) + 2000),
                                  Sv200FloatText(a[2], a[3]),   Sv200HoursText(a[4], a[5]),
                                  Sv200FloatText(a[6], a[7]),   Sv200HoursText(a[8], a[9]),
                                  Sv200FloatText(a[10], a[11]), Sv200HoursText(a[12], a[13]),
                                  Sv200FloatText(a[14], a[15]), Sv200HoursText(a[16], a[17])};
    labelArchiveDate->setText(foundation::U(texts[0]));
    labelArchiveDate->show();
    labelArchiveLoading->hide();
    for (int i = 0; i < 9; ++i) SetCell(gridArchive, i + 1, 1, texts[i]);
  } else {
    // The cells are emptied too, so that values of the previous record don't stand beside the new
    // number while it loads.
    labelArchiveDate->hide();
    labelArchiveLoading->show();
    for (int i = 0; i < 9; ++i) SetCell(gridArchive, i + 1, 1, {});
  }
  if (cycle) ShowCycleError(error);
}

// A step that would leave the range is dropped whole, not shortened: from record 5 a step of -10
// changes nothing.
void TformSV200::ArchiveStep(int step) {
  const int index = index_.load();
  // The record number stays within what the meter's selection register
  // holds.
  if (index + step < 0 || index + step > kSv200LastArchiveIndex) return;
  // The number changes before the flag is dropped. The other way round, the worker could finish a
  // read of the old number in between and mark it valid for the new one.
  index_ = index + step;
  archive_valid_ = false;
  PollShow(false);
}

// ---- ВТ-200 ----

TformVT200::TformVT200(QWidget* owner, device_VT200& device, device_transceiver& transceiver)
    : RegistryMeterForm(owner, "formVT200", "ВТ-200", device, transceiver, 44, 32), meter_(device) {
  labelArchNum->hide();
  // Without registers FillGrid writes the names and sets the row count from the table, which
  // overrides the counts given to the base constructor.
  FillGrid(nullptr, Vt200CurrentParams(), gridCurrent);
  FillGrid(nullptr, Vt200ArchiveParams(), gridArchive);
  // Starts from today's date. It is kept as a Julian day because a plain integer fits an atomic
  // that both threads use.
  date_ = QDate::currentDate().toJulianDay();
  labelArchiveLoading->setText(archive_date().toString("dd.MM.yyyy"));
}

// Works in two modes: with null regs it writes the names and clears the values, otherwise it
// writes the values alone. The names must therefore have been filled by an earlier null call.
// Entry 0 goes to row 1, so a table of 3 entries gets 4 rows.
void TformVT200::FillGrid(const Vt200Registers* regs, std::span<const VT200_PARAM> table, QTableWidget* grid) {
  grid->setRowCount(static_cast<int>(table.size()) + 1);
  grid->setColumnCount(2);
  for (size_t i = 0; i < table.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (!regs) {
      SetCell(grid, row, 0, table[i].name);
      SetCell(grid, row, 1, {});
      continue;
    }
    std::string text = Vt200ValueText(*regs, table[i]);
    // The space is added only when there are units, so a value without them has no trailing blank.
    // The units pointer itself must not be null.
    if (*table[i].units) text += std::string(" ") + table[i].units;
    SetCell(grid, row, 1, text);
  }
}

void TformVT200::PollWorker() {
  device_transceiver* t = &transceiver_;
  if (CurrentPageActive()) {
    std::array<uint16_t, 45> first{};
    std::array<uint16_t, 36> second{};
    // The second read is skipped if the first fails, so error_text belongs to the read that
    // failed. Nothing is stored unless both succeed, which keeps the two blocks from the same
    // cycle.
    const int failed = meter_.read_input_registers(t, 0, 45, first.data()) != 0 ||
                       meter_.read_input_registers(t, 0x1300, 36, second.data()) != 0;
    std::lock_guard<std::mutex> lock(data_mutex_);
    if (failed) {
      cycle_error_ = meter_.error_text;
      return;
    }
    current_.SetBlock(0, first);
    current_.SetBlock(0x1300, second);
    current_valid_ = true;
    meter_.error_text.clear();
    cycle_error_.clear();
    return;
  }
  if (archive_valid_.load()) {
    Rest(100);
    return;
  }
  const qint64 day = date_.load();
  std::array<uint16_t, 62> block{};
  const int failed = meter_.read_archive_date(t, QDate::fromJulianDay(day), block.data(), &stopping_);
  std::lock_guard<std::mutex> lock(data_mutex_);
  if (failed) {
    cycle_error_ = meter_.error_text;
    return;
  }
  // Stored under the register address it belongs to, because PollShow and the parameter table look
  // values up by address, not by position in the block.
  archive_.SetBlock(kSv200ArchiveRegister, block);
  archive_valid_ = date_.load() == day;
  meter_.error_text.clear();
  cycle_error_.clear();
}

void TformVT200::PollShow(bool cycle) {
  std::string error;
  Vt200Registers current, archive;
  bool current_valid = false;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    current = current_;
    archive = archive_;
    current_valid = current_valid_;
    error = cycle_error_;
  }
  if (current_valid) FillGrid(&current, Vt200CurrentParams(), gridCurrent);
  if (archive_valid_.load()) {
    // The date shown comes from the first two registers of the record itself, not from the date
    // that was asked for.
    labelArchiveDate->setText(
        foundation::U(Vt200DateText(archive.At(kSv200ArchiveRegister), archive.At(kSv200ArchiveRegister + 1))));
    labelArchiveDate->show();
    labelArchiveLoading->hide();
    FillGrid(&archive, Vt200ArchiveParams(), gridArchive);
  } else {
    labelArchiveDate->hide();
    // While the record is loading, this label shows the requested date, so repeated presses can be
    // followed without waiting for the meter.
    labelArchiveLoading->setText(archive_date().toString("dd.MM.yyyy"));
    labelArchiveLoading->show();
    FillGrid(nullptr, Vt200ArchiveParams(), gridArchive);
  }
  if (cycle) ShowCycleError(error);
}

// One step is one day: from 05.03.2024 a step of -10 leads to 24.02.2024. A date that cannot be
// selected leaves the window as it was.
void TformVT200::ArchiveStep(int step) {
  // The date stays within the years the meter's selection holds.
  const QDate date = archive_date().addDays(step);
  if (!Vt200DateSelectable(date)) return;
  date_ = date.toJulianDay();
  archive_valid_ = false;
  PollShow(false);
}

// The window is chosen by the device's actual class; for another class, or a device without a
// window transceiver, nothing opens. The form lives only for the modal run, and its destructor
// ends the polling. It keeps references to the device and transceiver, so both must outlive it.
void OpenRegistryHeatMeter(QWidget* main_window, rs_device& device) {
  if (auto* vt = dynamic_cast<device_VT200*>(&device)) {
    if (!vt->window_transceiver) return;
    TformVT200 form(main_window, *vt, *vt->window_transceiver);
    foundation::ExecModal(form);
  } else if (auto* sv = dynamic_cast<device_SV200*>(&device)) {
    if (!sv->window_transceiver) return;
    TformSV200 form(main_window, *sv, *sv->window_transceiver);
    foundation::ExecModal(form);
  } else if (auto* tem = dynamic_cast<device_TEM104*>(&device)) {
    if (!tem->window_transceiver) return;
    TformTem104 form(main_window, *tem, *tem->window_transceiver);
    foundation::ExecModal(form);
  }
}

}  // namespace heat
