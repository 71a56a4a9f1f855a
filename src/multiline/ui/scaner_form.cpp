/*
 * Runs a threshold sweep against one block: a worker thread steps the controller through its
 * thresholds and counts answered probes, while the window draws the counts as a graph and a table.
 * The worker hands its calls to the window's thread through `main_calls_` and reports progress in
 * `position_`; `position_` at kScanThresholds means no sweep is under way. `Timer1Timer` draws
 * finished columns, then joins the worker and puts the threshold back. `Timer2Timer` chains such
 * sweeps into a batch and passes their counts to the results window. A sweep needs the
 * controller's threshold read first, because that value is written back at its end.
 */
#include "multiline/ui/scaner_form.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <utility>

#include "devkit/device_write.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/text_file_functions.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "multiline/ui/scan_results_form.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "site/controller_identity.h"
#include "site/found_device_list.h"
#include "ui_scaner_form.h"

namespace {
// Covers both the steps of a sweep and the write that restores the threshold afterwards; a
// threshold picked by double click goes out under its own action below.
DEVKIT_WRITE_ACTION(kScanerSweep, "multiline", "scaner_sweep", "Сканер порога", "Старт");
DEVKIT_WRITE_ACTION(kScanerChoice, "multiline", "scaner_choice", "Сканер порога",
                    "порог (двойной щелчок по строке или графику)");
}  // namespace

TScaner* Scaner = nullptr;

namespace multiline {

// Hands `call` to the owner's thread and blocks until it has run, so passing its address is
// enough: the caller's object outlives the wait. Either the queued event or `RunUntil` may pick it
// up, whichever comes first; a queued event that comes late finds nothing pending and returns.
// Calling this on the owner's own thread would block the loop that has to run the call.
void ScanerMainCalls::Call(QObject* owner, const std::function<void()>& call) {
  std::unique_lock<std::mutex> lock(mutex_);
  pending_ = &call;
  ran_ = false;
  QMetaObject::invokeMethod(
      owner,
      [this] {
        std::unique_lock<std::mutex> run_lock(mutex_);
        RunPending(run_lock);
      },
      Qt::QueuedConnection);
  // Wakes a `RunUntil` that is already waiting, since the queued event cannot be delivered while
  // that loop holds the owner's thread.
  changed_.notify_all();
  changed_.wait(lock, [this] { return ran_; });
  pending_ = nullptr;
}

// Expects the lock held and returns with it held. It is released around the call itself, because
// the call may take as long as a line exchange and may let other events in that need the same
// mutex.
void ScanerMainCalls::RunPending(std::unique_lock<std::mutex>& lock) {
  if (pending_ == nullptr || ran_) return;
  const std::function<void()>* call = pending_;
  lock.unlock();
  (*call)();
  lock.lock();
  ran_ = true;
  changed_.notify_all();
}

// Waits for `done` while still serving the worker's calls. A plain join here would deadlock: the
// worker waits for this thread to run its call, and this thread waits for the worker. `done` is
// evaluated with the mutex held, so it must not use this object.
void ScanerMainCalls::RunUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done()) {
    if (pending_ != nullptr && !ran_) {
      RunPending(lock);
      continue;
    }
    // The timeout is needed because `done` can turn true without anyone signalling `changed_`; the
    // condition is then noticed within about 5 ms.
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
}

}  // namespace multiline

namespace {

using foundation::U;

// Two pixel columns per threshold plus a border: threshold k has its bar at x = 2k + 1, so
// threshold 255 is drawn at 511. The height of 257 gives rows 0 to 256, with 100 % at row 0 and 0
// % at row 256.
constexpr int kScanerGraphWidth = 514;
constexpr int kScanerGraphHeight = 257;
constexpr int kScanerGraphLeft = 16;
constexpr int kScanerGraphTop = 20;
const char* const kScanerSection = "Scaner";
const QColor kScanerLime(0, 255, 0);
const QColor kScanerRed(255, 0, 0);
const QColor kScanerMagenta(255, 0, 255);

// Panel 0 takes prompts, readouts and errors, panel 1 the scan time, file path or batch address,
// and panel 2 the score. The 50 ms timer paces the drawing of a running sweep.
devkit::PollWindowSetup ScanerWindowSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.status_bar_name = "StatusBar1";
  setup.timer_ms = 50;
  setup.panel_widths = {300, 200, 260};
  setup.error_panel = 0;
  setup.message_panel = -1;
  setup.holds_connection = true;
  return setup;
}

QLabel* ScanerLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(U(text), parent);
  label->setObjectName(name);
  label->adjustSize();
  label->move(left, top);
  return label;
}

}  // namespace

// Builds the controls first and then asks the controller for its ID, version and threshold.
// Without a connection, or when a read fails, the window still opens and the remaining setup goes
// on.
TScaner::TScaner(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, ScanerWindowSetup()), ui(std::make_unique<Ui::TScaner>()), address_(address) {
  setObjectName(kScanerSection);
  ui->setupUi(this);
  setObjectName(kScanerSection);
  ui->MainLayout->addWidget(StatusPanels());
  BuildMenu();
  BuildGraph();
  ui->UpDownAdr->setValue(address);
  // Names the line edit inside the spin box so that it can be found by name as a control of its
  // own.
  ui->UpDownAdr->findChild<QLineEdit*>()->setObjectName("EditAdr");
  ui->StringGrid1->setRowCount(multiline::kScanThresholds);
  ui->StringGrid1->setColumnCount(2);
  ui->StringGrid1->setColumnWidth(0, 56);
  ui->StringGrid1->setColumnWidth(1, 86);
  ui->StringGrid1->horizontalHeader()->hide();
  ui->StringGrid1->verticalHeader()->hide();
  ui->StringGrid1->verticalHeader()->setDefaultSectionSize(18);
  ui->StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ui->StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  ui->StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(ui->SpeedButtonStart, &QPushButton::clicked, this, [this] { SpeedButtonStartClick(); });
  connect(ui->SpeedButtonStop, &QPushButton::clicked, this, [this] { SpeedButtonStopClick(); });
  connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(ui->StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid1DblClick(); });

  const int h = kScanerGraphHeight;
  // Rows of the 90, 50 and 10 % lines, counted from the top: 0.1 * 256 gives 25, 0.5 * 256 gives
  // 128 and 0.9 * 256 gives 230 after truncation. `BuildGraph` places its captions with the same
  // numbers, so both have to change together.
  Level90 = static_cast<int>(0.1 * (h - 1));
  Level50 = static_cast<int>(0.5 * (h - 1));
  Level10 = static_cast<int>(0.9 * (h - 1));

  // The scanner asks nothing when an exchange runs out of attempts.

  TZVDConnection* connection = CurrentConnection;
  if (connection != nullptr) {
    connection->Connect();
    // The result is kept so that the destructor calls `EndUse` only when this window's `BeginUse`
    // succeeded.
    used_connection_ = connection->BeginUse();
    identity_.address = address;
    const int32_t attempts = link_layer::TestOprosAttempts();
    uint8_t a1 = 0, a2 = 0;
    // The ID arrives in the second answer byte. The version is asked for only after the ID was
    // answered, and has its high byte in `a2`: a1 = 7 and a2 = 1 make 263.
    if (connection->LineExchange(address, 0, 255, 0, &a1, &a2, attempts, 1)) {
      identity_.id = a2;
      if (connection->LineExchange(address, 0, 248, 0, &a1, &a2, attempts, 1))
        identity_.version = static_cast<uint16_t>(a2 * 256 + a1);
      setWindowTitle(U(foundation::CFormat("ФНВ id=%u ver=%u [%s]", identity_.id, identity_.version,
                                           GetDeviceModelName(identity_).c_str())));
      SetPanel(0, "Задайте адрес и нажмите Старт...");
    } else {
      SetPanel(0, "Ошибка чтения ID датчика (ком.255)");
    }
    uint8_t threshold = 0;
    if (connection->ReadThreshold(&threshold)) {
      selected_threshold_ = threshold;
      threshold_read_ = true;
      controller_threshold_.store(threshold);
      ShowThreshold();
    }
    fnv_scale_ = multiline::IsFnvScale(connection->kind());
  }
  auto* left = findChild<QLabel*>("LabelLeft");
  auto* right = findChild<QLabel*>("LabelRight");
  auto* zero = findChild<QLabel*>("LabelZero");
  auto* zero_image = findChild<QLabel*>("ImageZero");
  left->setText(QString::number(multiline::DisplayThreshold(0, fnv_scale_)));
  right->setText((fnv_scale_ ? "+" : "") + QString::number(multiline::DisplayThreshold(255, fnv_scale_)));
  left->adjustSize();
  right->adjustSize();
  // `BuildGraph` puts the zero mark at threshold 30, which suits the FNV scale. On the other scale
  // it moves to the middle of the graph, near 16 + 2 * 128 = 272, less a few pixels for the width
  // of the sign.
  if (!fnv_scale_) {
    zero->move(269, zero->y());
    zero_image->move(267, zero_image->y());
  }
  // The cells must exist before the first `PaintBox1Paint`, because `DrawColumn` writes the
  // percentage into column 1 without checking for an item.
  for (int k = 0; k < multiline::kScanThresholds; ++k) {
    ui->StringGrid1->setItem(k, 0, new QTableWidgetItem(QString::number(multiline::DisplayThreshold(k, fnv_scale_))));
    ui->StringGrid1->setItem(k, 1, new QTableWidgetItem);
  }
  PaintBox1Paint();
  timer2_ = new QTimer(this);
  timer2_->setObjectName("Timer2");
  connect(timer2_, &QTimer::timeout, this, [this] { Timer2Timer(); });
  timer2_->start(100);
  StartPolling();
}

// The batch is ended and its timer stopped first, so that no new sweep can start while
// `StopWorker` serves the worker's last calls. The worker has to be gone before the members it
// works on, `scan_`, `position_` and `main_calls_`, are destroyed.
TScaner::~TScaner() {
  BatchIndex = multiline::kScanThresholds;
  if (timer2_ != nullptr) timer2_->stop();
  StopWorker();
  if (used_connection_ && CurrentConnection != nullptr) CurrentConnection->EndUse();
  if (Scaner == this) Scaner = nullptr;
}

void TScaner::BuildMenu() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu1");
  QMenu* file = bar->addMenu(U("&Файл"));
  auto add = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> run) {
    QAction* action = menu->addAction(U(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
  };
  add(file, "mFileSaveAs", "&Сохранить как...", [this] { mFileSaveAsClick(); });
  add(file, "mFileOpen", "&Открыть...", [this] { mFileOpenClick(); });
  file->addSeparator();
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "mSave" + std::to_string(n);
    const std::string caption = "Сохранить N" + std::to_string(n);
    add(file, name.c_str(), caption.c_str(), [this, n] { SaveNumbered(n); });
  }
  file->addSeparator();
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "mLoad" + std::to_string(n);
    const std::string caption = "Загрузить " + std::to_string(n);
    add(file, name.c_str(), caption.c_str(), [this, n] { LoadNumbered(n); });
  }
  file->addSeparator();
  add(file, "mClose", "&Закрыть", [this] { close(); });
  QMenu* run = bar->addMenu(U("&Выполнить"));
  mScanFound = add(run, "mScanFound", "Сканирование всех найденных датчиков...", [this] { mScanFindResultClick(); });
  mScanAll = add(run, "mScanAll", "Сканирование всех адресов...", [this] { mScanAllClick(); });
  run->addSeparator();
  // This item and the autostart one do nothing when clicked. Their check marks are the setting
  // itself, read by `AddScanResult` and `showEvent` and kept by `SavePlacement`.
  mSkipZero = add(run, "mSkipZero", "Не показывать \"пустые\" сканы", [] {});
  mSkipZero->setCheckable(true);
  mSkipZero->setChecked(true);
  mAutoStart = add(run, "mAutoStart", "Автостарт", [] {});
  mAutoStart->setCheckable(true);
  ui->MainLayout->setMenuBar(bar);
}

// The graph box is a bare widget: the picture lives in `canvas_`, and `eventFilter` copies it to
// the screen and takes the mouse. Drawing therefore can happen at any time, followed by an update
// of the box.
void TScaner::BuildGraph() {
  QWidget* panel = ui->GraphPanel;
  auto* box = new QWidget(panel);
  box->setObjectName("PaintBox1");
  box->setGeometry(kScanerGraphLeft, kScanerGraphTop, kScanerGraphWidth, kScanerGraphHeight);
  box->setMouseTracking(true);
  box->installEventFilter(this);
  canvas_ = QImage(kScanerGraphWidth, kScanerGraphHeight, QImage::Format_RGB32);
  canvas_.fill(Qt::white);
  Marker = new QLabel(panel);
  Marker->setObjectName("Marker");
  Marker->setGeometry(kScanerGraphLeft, 2, 16, 16);
  Marker->setText(QString::fromUtf8("▼"));
  Marker->setAlignment(Qt::AlignCenter);
  Marker->hide();
  const int right = kScanerGraphLeft + kScanerGraphWidth + 4;
  ScanerLabel(panel, "Label100", "100 %", right, kScanerGraphTop - 6);
  // The offsets 25, 128 and 230 are the rows of the level lines, and 6 pixels are taken off to
  // centre the text on its line.
  ScanerLabel(panel, "Label90", "90 %", right, kScanerGraphTop + 25 - 6);
  ScanerLabel(panel, "Label50", "50 %", right, kScanerGraphTop + 128 - 6);
  ScanerLabel(panel, "Label10", "10 %", right, kScanerGraphTop + 230 - 6);
  const int below = kScanerGraphTop + kScanerGraphHeight + 4;
  ScanerLabel(panel, "LabelLeft", "-30", kScanerGraphLeft, below);
  ScanerLabel(panel, "LabelRight", "+225", kScanerGraphLeft + kScanerGraphWidth - 28, below);
  QLabel* zero_image = ScanerLabel(panel, "ImageZero", "▲", kScanerGraphLeft + 2 * 30 - 4, below);
  zero_image->setFixedSize(8, 8);
  ScanerLabel(panel, "LabelZero", "0", kScanerGraphLeft + 2 * 30 - 2, below + 10);
}

// Missing keys give skipping of empty scans on and autostart off. `showEvent` reads the autostart
// mark, so this has to run before the window is shown for a saved mark to count.
void TScaner::LoadPlacement() {
  if (ParamsIni == nullptr) return;
  foundation::LoadForm(*ParamsIni, kScanerSection, this);
  mSkipZero->setChecked(ParamsIni->ReadBool(kScanerSection, "SkipZero", true));
  mAutoStart->setChecked(ParamsIni->ReadBool(kScanerSection, "AutoStart", false));
}

void TScaner::SavePlacement() const {
  if (ParamsIni == nullptr) return;
  foundation::StoreForm(*ParamsIni, kScanerSection, this);
  ParamsIni->WriteBool(kScanerSection, "SkipZero", mSkipZero->isChecked());
  ParamsIni->WriteBool(kScanerSection, "AutoStart", mAutoStart->isChecked());
}

// `StartOnce` asks for a sweep at a single showing and is cleared here even when autostart would
// have started it anyway. Autostart applies again at later showings.
void TScaner::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (mAutoStart->isChecked() || StartOnce) SpeedButtonStartClick();
  StartOnce = false;
}

// Ends the batch before stopping the worker, so `Timer2Timer` does not begin the next address. The
// threshold is written back only after the worker has ended, otherwise a late step of the sweep
// could overwrite it. With no worker there is nothing to restore.
void TScaner::FormClose() {
  BatchIndex = multiline::kScanThresholds;
  if (worker_) {
    StopWorker();
    worker_.reset();
    // The window goes with its status bar: a controller left on a swept
    // threshold is told in a box.
    if (!WriteBackThreshold()) foundation::MessageBoxText(WriteBackFailedText(), MB_OK | MB_ICONERROR);
  }
  devkit::TPollWindow::FormClose();
}

// Asks the worker to end, serves its pending calls until it is done, then joins it. `worker_`
// stays set, so the caller can still read the outcome and must reset it itself.
void TScaner::StopWorker() {
  if (!worker_) return;
  worker_->Terminate();
  multiline::TPorogThread* worker = worker_.get();
  main_calls_.RunUntil([worker] { return worker->Done(); });
  worker_->WaitFor();
}

// Gates single sweeps and batches alike. On success the selection, the threshold label and the
// marked line on the graph take the controller's present value; on failure the earlier selection
// stays and only the status text changes.
bool TScaner::EnsureThresholdRead() {
  // Read again before every sweep: the sweep ends by putting back the
  // threshold the controller has now, which another tool may have changed
  // since the window read it.
  uint8_t threshold = 0;
  if (CurrentConnection != nullptr && CurrentConnection->ReadThreshold(&threshold)) {
    selected_threshold_ = threshold;
    threshold_read_ = true;
    controller_threshold_.store(threshold);
    ShowThreshold();
    PaintBox1Paint();
    return true;
  }
  // A sweep ends by writing the threshold back: without the controller's
  // own there is nothing sound to write.
  SetPanel(0, "Не удалось прочитать порог контроллера: сканирование не запущено");
  return false;
}

// Writes the selected threshold, not a copy taken at the start, so a choice made during the sweep
// takes effect here. `controller_threshold_` changes only on success, which lets
// `WriteBackFailedText` name the value that stayed in the controller.
bool TScaner::WriteBackThreshold() {
  const auto threshold = static_cast<uint8_t>(selected_threshold_);
  if (CurrentConnection == nullptr ||
      !devkit::SendWrite(kScanerSweep, [&] { return CurrentConnection->WriteThreshold(threshold); }))
    return false;
  controller_threshold_.store(threshold);
  return true;
}

std::string TScaner::WriteBackFailedText() const {
  const int left = controller_threshold_.load();
  std::string text = "Не удалось вернуть в контроллер порог " + multiline::SelectedThresholdText(selected_threshold_);
  if (left >= 0) text += ", в контроллере остался порог " + multiline::SelectedThresholdText(left);
  return text;
}

// Prepares the shared state before the new worker exists: the old worker is joined before the
// counts it fills are cleared, and the probe count is set before the repaint that divides by it.
void TScaner::SpeedButtonStartClick() {
  if (!EnsureThresholdRead()) return;
  if (worker_) {
    StopWorker();
    worker_.reset();
  }
  scan_.counts.fill(0);
  for (int k = 0; k < multiline::kScanThresholds; ++k) ui->StringGrid1->item(k, 1)->setText(QString());
  SetPanel(2, std::string());
  // Type 1 applies when no button is checked. The form has to provide buttons named ScanerType0 to
  // ScanerType3, as the loop uses what it finds directly.
  int type = 1;
  for (int i = 0; i < 4; ++i)
    if (findChild<QRadioButton*>(QString("ScanerType%1").arg(i))->isChecked()) type = i;
  scan_.probes = multiline::ScanTypeOf(type).probes;
  PaintBox1Paint();
  // From here `Timer2Timer` treats a sweep as running, while `Timer1Timer` still waits for
  // `worker_` to be set.
  position_.store(0, std::memory_order_release);
  start_tick_ = static_cast<int64_t>(sys::GetTickCount64());
  Marker->move(kScanerGraphLeft, Marker->y());
  Marker->show();
  ui->SpeedButtonStart->setEnabled(false);
  ui->SpeedButtonStop->setEnabled(true);
  drawn_ = 0;
  TZVDConnection* connection = CurrentConnection;
  // Address and connection are captured once, so editing the address field during a sweep does not
  // redirect its probes.
  const auto block = static_cast<uint8_t>(ui->UpDownAdr->value());
  multiline::TPorogThread::WriteThreshold write = [this, connection](uint8_t t) {
    if (connection == nullptr || !devkit::SendWrite(kScanerSweep, [&] { return connection->SetScanThreshold(t); }))
      return false;
    // Noted at each step so that, if the write back fails, the message can tell which swept
    // threshold is left in the controller.
    controller_threshold_.store(t);
    return true;
  };
  multiline::TPorogThread::Probe probe = [this, connection, block](uint8_t* id) {
    if (connection == nullptr) return false;
    // Marks the exchange as open. `Timer1Timer` can be entered while the exchange waits, and must
    // then leave the worker alone.
    probing_ = true;
    uint8_t a1 = 0, a2 = 0;
    const bool ok = connection->LineExchange(block, 0, 255, 0, &a1, &a2, link_layer::TestOprosAttempts(), 1);
    probing_ = false;
    if (ok) *id = a2;
    return ok;
  };
  worker_ = std::make_unique<multiline::TPorogThread>(
      scan_, position_, type, std::move(write), std::move(probe),
      [this](const std::function<void()>& call) { main_calls_.Call(this, call); });
  TestOpros = 1;
}

// Only asks the worker to end and does not wait for it. Moving `position_` to the end sends a
// following `Timer1Timer` tick down its finishing path, which joins the worker and restores the
// threshold. Ending the batch keeps `Timer2Timer` from going on to the next address.
void TScaner::SpeedButtonStopClick() {
  BatchIndex = multiline::kScanThresholds;
  if (worker_) worker_->Terminate();
  position_.store(multiline::kScanThresholds, std::memory_order_release);
  SetPanel(0, "Стоп");
  Marker->hide();
  ShowScore();
  ui->SpeedButtonStart->setEnabled(true);
  ui->SpeedButtonStop->setEnabled(false);
}

// Works in two phases. While `position_` is below the end it draws the columns finished since the
// last tick; once the end is reached it joins the worker, writes the threshold back and repaints
// the whole graph, which also brings in the columns not yet drawn.
void TScaner::Timer1Timer() {
  if (!worker_) return;
  const int position = position_.load(std::memory_order_acquire);
  if (position < multiline::kScanThresholds) {
    // A worker that ended early, for instance because a threshold could not be set, leaves
    // `position_` short of the end. Moving it there lets the next tick finish the sweep.
    if (worker_->Done()) {
      position_.store(multiline::kScanThresholds, std::memory_order_release);
      return;
    }
    {
      QPainter painter(&canvas_);
      // Takes only completed thresholds: with `drawn_` at 3 and `position` at 5, columns 3 and 4
      // are drawn. Each is wiped white first, because `DrawColumn` adds a bar but does not erase
      // an older, taller one.
      for (int k = drawn_; k < position; ++k) {
        painter.setPen(Qt::white);
        painter.drawLine(2 * k + 1, 0, 2 * k + 1, kScanerGraphHeight - 1);
        DrawColumn(painter, k);
        SetPanel(0, multiline::DescribeThreshold(scan_, k, fnv_scale_));
        ui->StringGrid1->selectRow(k);
      }
    }
    drawn_ = std::max(drawn_, position);
    Marker->move(2 * position + kScanerGraphLeft, Marker->y());
    ShowScore();
    if (auto* box = findChild<QWidget*>("PaintBox1")) box->update();
    return;
  }
  // A probe that waits for its answer may let this tick in: the worker
  // cannot end before the probe does.
  if (probing_) return;
  StopWorker();
  // The outcome has to be read between the join and the reset. `last_id_` outlives the worker
  // because `Timer2Timer` needs it for the row of this address.
  const bool failed = worker_->Failed();
  last_id_ = worker_->LastId();
  worker_.reset();
  const bool written_back = WriteBackThreshold();
  ShowThreshold();
  std::string report;
  if (failed) report = "Не удалось установить порог в ФНВ...";
  if (!written_back) report += (report.empty() ? "" : " ") + WriteBackFailedText();
  if (!report.empty()) SetPanel(0, report);
  position_.store(multiline::kScanThresholds, std::memory_order_release);
  Marker->hide();
  duration_ms_ = static_cast<int64_t>(sys::GetTickCount64()) - start_tick_;
  ShowScanTime();
  ui->SpeedButtonStart->setEnabled(true);
  ui->SpeedButtonStop->setEnabled(false);
  PaintBox1Paint();
}

// Draws one threshold's bar and fills its table cell. With 5 answers out of 8 probes, the top is
// 256 - 5 * 256 / 8 = 96 and the share is 62 %, so the bar is blue and runs from row 256 up to row
// 96. Below 11 % it is red, from 90 % green. A zero count leaves just the baseline dot, and zero
// probes count as 0 %.
void TScaner::DrawColumn(QPainter& painter, int k) {
  const int64_t p = scan_.probes;
  const int64_t c = scan_.counts[static_cast<size_t>(k)];
  int64_t top = kScanerGraphHeight;
  int64_t q = 0;
  if (p != 0) {
    top = 256 - c * 256 / p;
    q = c * 100 / p;
  }
  const QColor colour = q < 11 ? kScanerRed : q < 90 ? QColor(0, 0, 255) : QColor(0, 128, 0);
  const int x = 2 * k + 1;
  // The level pixels go in before the bar, so a bar that reaches a level covers its line.
  canvas_.setPixelColor(x, Level90, kScanerLime);
  canvas_.setPixelColor(x, Level50, Qt::black);
  canvas_.setPixelColor(x, Level10, kScanerRed);
  painter.setPen(colour);
  const int top_row = static_cast<int>(std::clamp<int64_t>(top, -1, kScanerGraphHeight));
  if (top_row < 256) painter.drawLine(x, 256, x, top_row);
  ui->StringGrid1->item(k, 1)->setText(QString::number(q) + " %");
  painter.setPen(Qt::black);
  painter.drawPoint(x, 256);
}

// Redraws the whole canvas from `scan_`: frame, level lines, bars and the selected threshold. A
// scan without a probe count is given one first, so that the bars have a divisor.
void TScaner::PaintBox1Paint() {
  if (scan_.probes == 0) scan_.probes = multiline::kScanThresholds;
  canvas_.fill(Qt::white);
  {
    QPainter painter(&canvas_);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, kScanerGraphWidth - 1, kScanerGraphHeight - 1);
    painter.setPen(kScanerLime);
    painter.drawLine(0, Level90, kScanerGraphWidth - 1, Level90);
    painter.setPen(Qt::black);
    painter.drawLine(0, Level50, kScanerGraphWidth - 1, Level50);
    painter.setPen(kScanerRed);
    painter.drawLine(0, Level10, kScanerGraphWidth - 1, Level10);
    for (int k = 0; k < multiline::kScanThresholds; ++k) DrawColumn(painter, k);
    painter.setPen(kScanerMagenta);
    // The selection takes the even pixel column and the bars the odd ones: threshold 100 has its
    // line at x = 200 and its bar at 201. Columns redrawn during a sweep thus leave the line
    // intact.
    painter.drawLine(2 * selected_threshold_, 0, 2 * selected_threshold_, kScanerGraphHeight - 1);
  }
  ShowScore();
  if (auto* box = findChild<QWidget*>("PaintBox1")) box->update();
}

bool TScaner::eventFilter(QObject* watched, QEvent* event) {
  if (watched->objectName() != "PaintBox1") return devkit::TPollWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Paint: {
      QPainter painter(static_cast<QWidget*>(watched));
      painter.drawImage(0, 0, canvas_);
      // The canvas covers the whole box, so the widget's own painting is suppressed. Mouse events
      // return false and go on to the box as usual.
      return true;
    }
    case QEvent::MouseMove:
      PaintBox1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint().x());
      return false;
    case QEvent::MouseButtonPress:
      // A press first updates the hovered threshold from its own position, so the click selects
      // the right row even if no move event came before it.
      PaintBox1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint().x());
      PaintBox1Click();
      return false;
    case QEvent::MouseButtonDblClick:
      PaintBox1DblClick();
      return false;
    default:
      return false;
  }
}

// Ignored while a worker exists, since panel 0 then shows the progress of the sweep. Halving x
// maps both pixel columns of a threshold to it: 200 and 201 give 100.
void TScaner::PaintBox1MouseMove(int x) {
  if (worker_) return;
  // The graph's last pixel column lies past threshold 255.
  hover_index_ = std::clamp(x / 2, 0, multiline::kScanThresholds - 1);
  if (scan_.probes != 0) SetPanel(0, multiline::DescribeThreshold(scan_, hover_index_, fnv_scale_));
}

void TScaner::PaintBox1Click() { ui->StringGrid1->selectRow(hover_index_); }

void TScaner::PaintBox1DblClick() { ChooseThreshold(hover_index_); }

void TScaner::StringGrid1DblClick() { ChooseThreshold(ui->StringGrid1->currentRow()); }

void TScaner::ChooseThreshold(int k) {
  // Also catches the row of -1 that the table reports when it has no current row.
  if (k < 0 || k >= multiline::kScanThresholds) return;
  selected_threshold_ = k;
  ui->StringGrid1->selectRow(k);
  PaintBox1Paint();
  // During a sweep the worker owns the line; the choice is written when the
  // sweep ends.
  if (!worker_ && CurrentConnection != nullptr && devkit::SendWrite(kScanerChoice, [&] {
        return CurrentConnection->WriteThreshold(static_cast<uint8_t>(k));
      }))
    controller_threshold_.store(k);
  ShowThreshold();
}

void TScaner::ShowThreshold() { ui->Val_SOS->setText(U(multiline::SelectedThresholdText(selected_threshold_))); }

void TScaner::ShowScore() { SetPanel(2, multiline::ScoreText(scan_, fnv_scale_)); }

// Stays empty until a first sweep has set `start_tick_`. Seconds are truncated: 12999 ms shows as
// 12.
void TScaner::ShowScanTime() {
  SetPanel(1, start_tick_ == 0 ? std::string()
                               : "Время сканирования: " + std::to_string(duration_ms_ / 1000) + " сек");
}

// Builds, for n = 2, the name N2.scan in the data folder, adding a slash only if the folder lacks
// one. An empty folder gives a path relative to the current directory.
std::string TScaner::NumberedScanPath(int n) {
  std::string folder = DataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "N" + std::to_string(n) + ".scan";
}

bool TScaner::SaveScan(const std::string& path, bool replace) {
  (void)replace;  // the whole file is written anew either way
  const services::FileSave saved = services::SaveUserFile(path, multiline::ScanFileText(scan_));
  if (!saved) {
    foundation::MessageBoxText("Не удалось записать файл " + path + ": " + saved.reason, MB_OK | MB_ICONERROR);
    return false;
  }
  SetPanel(1, "Записано в файл: " + path);
  return true;
}

// Replaces counts and probe count together and repaints. The selected threshold and the controller
// are not touched by a loaded scan.
bool TScaner::LoadScan(const std::string& path) {
  if (!QFileInfo(U(path)).isFile()) {
    foundation::MessageBoxText("Файл не найден: " + path, MB_OK | MB_ICONERROR);
    return false;
  }
  // A damaged file leaves the scan shown as it is.
  std::string error;
  const std::optional<multiline::ScanCounts> read = multiline::ParseScanFile(ReadFileText(path), path, &error);
  if (!read) {
    foundation::MessageBoxText(error, MB_OK | MB_ICONERROR);
    return false;
  }
  scan_ = *read;
  PaintBox1Paint();
  SetPanel(1, path);
  return true;
}

void TScaner::SaveNumbered(int n) { SaveScan(NumberedScanPath(n), false); }

void TScaner::LoadNumbered(int n) { LoadScan(NumberedScanPath(n)); }

void TScaner::mFileSaveAsClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "SaveDialog1";
  request.text = "Файл сканера (*.scan)|*.scan";
  request.value = "scan";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  SaveScan(answer.value, true);
}

void TScaner::mFileOpenClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "OpenDialog1";
  request.text = "Файл сканера (*.scan)|*.scan";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  LoadScan(answer.value);
}

void TScaner::mScanFindResultClick() { StartBatch(false); }

void TScaner::mScanAllClick() { StartBatch(true); }

// A disabled Start button means a sweep is running, and the request is dropped. The threshold is
// read before the results window is created, so a failed read opens no empty window.
void TScaner::StartBatch(bool all_addresses) {
  if (!ui->SpeedButtonStart->isEnabled()) return;
  if (!EnsureThresholdRead()) return;
  BatchAllAddresses = all_addresses;
  // A results window of an earlier batch stays open on its own.
  FScanRes = new TFScanRes(this, fnv_scale_);
  // One before the first index: `Timer2Timer` then adds no row on its first pass, moves to 0 and
  // starts the first sweep.
  BatchIndex = -1;
  FScanRes->show();
}

// Advances the batch by one step per finished sweep: it files the result for `BatchIndex`,
// increments the index, sets the next address and starts again. An index at kScanThresholds means
// no batch. A batch also ends when the results window is gone or the list of found devices is used
// up.
void TScaner::Timer2Timer() {
  if (BatchIndex >= multiline::kScanThresholds) return;
  if (FScanRes == nullptr) {
    BatchIndex = multiline::kScanThresholds;
    return;
  }
  // Both tests are needed: `position_` reaches the end before the worker is joined, and `worker_`
  // goes away only when `Timer1Timer` has collected the result.
  if (Position() < multiline::kScanThresholds || worker_) return;
  const TRUFSearchList* found = CurrentRufSearchList;
  const int listed = found == nullptr ? 0 : found->count();
  if (BatchIndex >= 0) {
    SRufDevice record{};
    bool have = true;
    if (BatchAllAddresses) {
      record.address = static_cast<uint8_t>(BatchIndex);
      record.id = last_id_;
      // The device type is asked for only if some probe brought an ID; a silent address keeps the
      // zeroed kind and costs no further exchange.
      if (record.id != 0 && CurrentConnection != nullptr)
        record.kind = static_cast<uint8_t>(CurrentConnection->DetectDeviceType(record.address));
    } else if (BatchIndex < listed) {
      record = (*found)[BatchIndex];
    } else {
      have = false;
    }
    if (have) AddScanResult(record);
  }
  ++BatchIndex;
  if (BatchIndex >= multiline::kScanThresholds) return;
  if (BatchAllAddresses) {
    ui->UpDownAdr->setValue(BatchIndex);
    SetPanel(1, "Адрес: " + std::to_string(BatchIndex));
  } else if (BatchIndex < listed) {
    ui->UpDownAdr->setValue((*found)[BatchIndex].address);
    SetPanel(1, "Тип:" + GetDeviceKindName((*found)[BatchIndex]));
  } else {
    BatchIndex = multiline::kScanThresholds;
    return;
  }
  SpeedButtonStartClick();
}

// Drops empty scans only in a batch over all addresses, where most rows could be silent ones; a
// device from the found list gets its row even with all counts at zero. The block label is left
// out only for an address that gave no ID.
void TScaner::AddScanResult(const SRufDevice& record) {
  if (FScanRes == nullptr) return;
  if (BatchAllAddresses && mSkipZero->isChecked() &&
      std::all_of(scan_.counts.begin(), scan_.counts.end(), [](int32_t c) { return c == 0; }))
    return;
  FScanRes->AddRow(record, !BatchAllAddresses || record.id != 0, scan_);
}
