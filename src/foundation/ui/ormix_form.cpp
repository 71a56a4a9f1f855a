/*
 * Gives windows a remembered layout, message panels and a repeating background job. The layout is
 * read at the first show and written at close, through the same ini section and key names, so the
 * two sides must change together. The background loop alternates a worker step on its own thread
 * with an interface step queued to the context's thread, and waits for the second before going on.
 * A mutex and condition variable in a shared block carry the stop request and the end of the
 * interface step between the threads.
 */
#include "foundation/ui/ormix_form.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QShowEvent>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>

#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/window_params.h"

namespace {

QFrame* NewPanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::StyledPanel);
  // An explicit hide keeps the panel from appearing together with its parent when the form is
  // first shown.
  panel->hide();
  return panel;
}

// The horizontal header of each named grid of the window, with its key.
template <typename F>
void ForEachGridHeader(const QWidget* form, F f) {
  // The search goes through all nested children. Grids without an object name are skipped because
  // the name is the prefix of their ini keys, and two grids with the same name would share stored
  // widths.
  for (QTreeView* view : form->findChildren<QTreeView*>()) {
    if (!view->objectName().isEmpty() && view->header()) f(view->objectName().toStdString(), view->header());
  }
  for (QTableView* view : form->findChildren<QTableView*>()) {
    if (!view->objectName().isEmpty() && view->horizontalHeader())
      f(view->objectName().toStdString(), view->horizontalHeader());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ormix_form

ormix_form::ormix_form(QWidget* owner) : QWidget(owner, Qt::Window) {}

ormix_form::~ormix_form() = default;

// The folder and file name are joined as they are, so DataFolder must end with its own separator.
// An empty result tells LoadLayout and SaveLayout to do nothing.
std::string ormix_form::LayoutFileName() { return DataFolder.empty() ? std::string() : DataFolder + "position_ex.ini"; }

bool ormix_form::LoadLayout() {
  const std::string file = LayoutFileName();
  if (file.empty()) return false;
  TMYIniFile ini(file);
  const std::string section = foundation::FormSectionName(this);
  if (!ini.SectionExists(section)) return false;
  // A damaged number keeps the window's own (foundation::ReadLayoutNumber).
  int left = foundation::ReadLayoutNumber(ini, section, "Left", x());
  int top = foundation::ReadLayoutNumber(ini, section, "Top", y());
  int width = foundation::ReadLayoutNumber(ini, section, "Width", this->width());
  int height = foundation::ReadLayoutNumber(ini, section, "Height", this->height());
  // A width or height that is not positive discards the stored position as well, leaving the
  // window's own geometry.
  if (width > 0 && height > 0) {
    FitWindowToDesktop(left, top, width, height);
    setGeometry(left, top, width, height);
  }
  const std::string font_name = ini.ReadString(section, "FontName", "");
  const int font_size = foundation::ReadLayoutNumber(ini, section, "FontSize", 0);
  // Name and size are applied independently, so a section holding only one of them changes just
  // that half of the current font.
  if (!font_name.empty() || font_size > 0) {
    QFont f = font();
    if (!font_name.empty()) f.setFamily(QString::fromStdString(font_name));
    if (font_size > 0) f.setPointSize(font_size);
    setFont(f);
  }
  ForEachGridHeader(this, [&](const std::string& name, QHeaderView* header) {
    for (int i = 0; i < header->count(); ++i) {
      // Keys count columns from 1 while sections count from 0: section 0 of a grid named "Grid" is
      // "Grid_col1". The default of -1 marks a missing width, and a stored 0, which is what a
      // hidden section reports, is not applied either. Only columns that exist by the first show
      // can get their width back.
      const int w = foundation::ReadLayoutNumber(ini, section, name + "_col" + std::to_string(i + 1), -1);
      if (w > 0) header->resizeSection(i, w);
    }
  });
  return true;
}

bool ormix_form::SaveLayout() const {
  const std::string file = LayoutFileName();
  if (file.empty()) return false;
  TMYIniFile ini(file);
  const std::string section = foundation::FormSectionName(this);
  // For a maximized or full-screen window this is the size it returns to, so the enlarged size is
  // not stored as the normal one.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  ini.WriteInteger(section, "Left", g.x());
  ini.WriteInteger(section, "Top", g.y());
  ini.WriteInteger(section, "Width", g.width());
  ini.WriteInteger(section, "Height", g.height());
  ini.WriteString(section, "FontName", font().family().toStdString());
  // A font sized in pixels reports -1 here, which LoadLayout ignores because it takes only sizes
  // above 0.
  ini.WriteInteger(section, "FontSize", font().pointSize());
  ForEachGridHeader(this, [&](const std::string& name, QHeaderView* header) {
    for (int i = 0; i < header->count(); ++i)
      ini.WriteInteger(section, name + "_col" + std::to_string(i + 1), header->sectionSize(i));
  });
  const bool ok = ini.UpdateFile();
  // Runs whether or not the write succeeded; the result was taken beforehand, so a failure still
  // reaches the caller.
  ini.ClearModified();
  return ok;
}

void ormix_form::showEvent(QShowEvent* event) {
  // Only the first show loads; a window hidden and shown again keeps what the user has set since.
  if (!layout_loaded_) {
    layout_loaded_ = true;
    LoadLayout();
  }
  QWidget::showEvent(event);
}

void ormix_form::closeEvent(QCloseEvent* event) {
  // A window that was never shown has not loaded its layout, and saving it would overwrite the
  // stored values with defaults.
  if (layout_loaded_) SaveLayout();
  QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------
// background_thread_t

struct background_thread_t::Shared {
  std::mutex mutex;
  std::condition_variable cv;
  bool terminated = false;
  bool ui_done = false;
};

background_thread_t::background_thread_t(QObject* context, TStep worker, void* worker_data, TStep ui_step,
                                         void* ui_data, uint32_t pause_ms)
    : context_(context),
      worker_(std::move(worker)),
      worker_data_(worker_data),
      ui_step_(std::move(ui_step)),
      ui_data_(ui_data),
      pause_ms_(pause_ms),
      shared_(std::make_shared<Shared>()) {}

// The thread has to be joined before its std::thread member goes, since destroying a joinable one
// ends the process.
background_thread_t::~background_thread_t() {
  Terminate();
  WaitFor();
}

void background_thread_t::Start() {
  // A second call while the thread is held does nothing. The terminated flag is never cleared, so
  // a stopped object cannot be restarted: a new thread would return at its first check.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Loop(); });
}

void background_thread_t::Terminate() {
  {
    // Setting the flag under the mutex keeps a waiter from testing it, missing the notification
    // and then sleeping on. A worker step already running is not interrupted.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->terminated = true;
  }
  shared_->cv.notify_all();
}

void background_thread_t::WaitFor() {
  // A thread cannot join itself, so a call from the worker step returns without waiting.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool background_thread_t::Terminated() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->terminated;
}

void background_thread_t::Loop() {
  for (;;) {
    if (Terminated()) return;
    if (worker_) worker_(worker_data_);
    ++cycles_;
    // Checked again because the stop may have come during the worker step; no interface step is
    // queued then.
    if (Terminated()) return;
    if (ui_step_ && context_) {
      {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Must be cleared before the call is queued, otherwise the wait below would see the
        // previous cycle's true and not wait at all.
        shared_->ui_done = false;
      }
      // The step runs on the context's (main) thread; Qt drops it when the
      // context is gone, and it does nothing once the thread was stopped.
      std::shared_ptr<Shared> shared = shared_;
      // The queued call gets copies and never touches this object, which may be gone by the time
      // the call runs.
      TStep step = ui_step_;
      void* data = ui_data_;
      QMetaObject::invokeMethod(
          context_,
          [shared, step, data] {
            {
              std::lock_guard<std::mutex> lock(shared->mutex);
              if (shared->terminated) return;
            }
            // Runs with the mutex released, so the step may itself call Terminate or Terminated,
            // which lock it.
            step(data);
            {
              std::lock_guard<std::mutex> lock(shared->mutex);
              shared->ui_done = true;
            }
            shared->cv.notify_all();
          },
          Qt::QueuedConnection);
      std::unique_lock<std::mutex> lock(shared_->mutex);
      // The stop flag must end this wait too: a main thread blocked in WaitFor cannot run the
      // queued step, and each thread would wait for the other forever.
      shared_->cv.wait(lock, [this] { return shared_->ui_done || shared_->terminated; });
      if (shared_->terminated) return;
    }
    if (pause_ms_ > 0) {
      std::unique_lock<std::mutex> lock(shared_->mutex);
      // A wait on the condition instead of a sleep, so Terminate cuts the pause short. The pause
      // follows both steps: 30 ms of work, 20 ms of interface step and a pause of 100 give a cycle
      // of about 150 ms.
      shared_->cv.wait_for(lock, std::chrono::milliseconds(pause_ms_), [this] { return shared_->terminated; });
    }
  }
}

// ---------------------------------------------------------------------------
// TOrmixForm

TOrmixForm::TOrmixForm(QWidget* owner) : ormix_form(owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  client_area_ = new QWidget(this);
  client_area_->setObjectName(QStringLiteral("ClientArea"));
  // Only the client area has a stretch factor, so it takes the spare height and gives it up when a
  // panel below appears.
  layout->addWidget(client_area_, 1);

  message_panel_ = NewPanel(this, "MessagePanel");
  message_label_ = new QLabel(message_panel_);
  message_label_->setObjectName(QStringLiteral("MessageLabel"));
  message_label_->setWordWrap(true);
  auto* message_layout = new QVBoxLayout(message_panel_);
  message_layout->addWidget(message_label_);
  layout->addWidget(message_panel_);

  error_panel_ = NewPanel(this, "ErrorPanel");
  error_head_label_ = new QLabel(error_panel_);
  error_head_label_->setObjectName(QStringLiteral("ErrorHeadLabel"));
  QFont bold = error_head_label_->font();
  bold.setBold(true);
  error_head_label_->setFont(bold);
  error_text_label_ = new QLabel(error_panel_);
  error_text_label_->setObjectName(QStringLiteral("ErrorTextLabel"));
  error_text_label_->setWordWrap(true);
  auto* error_layout = new QVBoxLayout(error_panel_);
  error_layout->addWidget(error_head_label_);
  error_layout->addWidget(error_text_label_);
  layout->addWidget(error_panel_);

  progress_panel_ = NewPanel(this, "ProgressPanel");
  progress_bar_ = new QProgressBar(progress_panel_);
  progress_bar_->setObjectName(QStringLiteral("ProgressBar"));
  auto* progress_layout = new QVBoxLayout(progress_panel_);
  progress_layout->addWidget(progress_bar_);
  layout->addWidget(progress_panel_);

  status_line_ = new QLabel(this);
  status_line_->setObjectName(QStringLiteral("StatusLine"));
  status_line_->setFrameShape(QFrame::StyledPanel);
  status_line_->hide();
  layout->addWidget(status_line_);
}

// Derived destructors have already run by now, so a class whose steps use its own members must
// call StopBackgroundThread in its own destructor.
TOrmixForm::~TOrmixForm() { StopBackgroundThread(); }

void TOrmixForm::ShowSay(const QString& text) {
  message_label_->setText(text);
  message_panel_->setVisible(!text.isEmpty());
}

// The message and progress panels are hidden even when the text is empty, in which case the error
// panel goes too.
void TOrmixForm::ShowError(const QString& text, const QString& head) {
  message_panel_->hide();
  progress_panel_->hide();
  error_head_label_->setText(head);
  error_text_label_->setText(text);
  error_panel_->setVisible(!text.isEmpty());
}

void TOrmixForm::SetStatus(const QString& text) {
  status_line_->setText(text);
  status_line_->setVisible(!text.isEmpty());
}

void TOrmixForm::HidePanels() {
  message_panel_->hide();
  error_panel_->hide();
  progress_panel_->hide();
  status_line_->hide();
}

void TOrmixForm::SetProgressPanel(int position, int maximum) {
  // A range of 0 to 0 would turn the bar into a busy indicator, so a maximum without a positive
  // value hides the panel.
  if (maximum <= 0) {
    progress_panel_->hide();
    return;
  }
  progress_bar_->setRange(0, maximum);
  // Clamped to the range: with a maximum of 10, position 12 shows as 10 and -3 as 0.
  progress_bar_->setValue(position < 0 ? 0 : (position > maximum ? maximum : position));
  progress_panel_->show();
}

bool TOrmixForm::StartBackgroundThread(background_thread_t::TStep worker, void* worker_data,
                                       background_thread_t::TStep ui_step, void* ui_data, uint32_t pause_ms) {
  // Refused as long as a thread object is held, even if its loop has ended; StopBackgroundThread
  // has to release it first.
  if (background_thread_) return false;
  background_thread_ =
      std::make_unique<background_thread_t>(this, std::move(worker), worker_data, std::move(ui_step), ui_data, pause_ms);
  background_thread_->Start();
  return true;
}

void TOrmixForm::StopBackgroundThread() {
  if (!background_thread_) return;
  // The stop request must come before the join, or the loop would never end. The caller is blocked
  // until a worker step in progress returns.
  background_thread_->Terminate();
  background_thread_->WaitFor();
  background_thread_.reset();
}
