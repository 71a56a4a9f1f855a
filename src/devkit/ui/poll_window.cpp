#include "devkit/ui/poll_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "devkit/ui/input_hold.h"
#include "devkit/ui/param_grid.h"
#include "devkit/ui/pumped_waits.h"
#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "foundation/ui/window_params.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

namespace devkit {

// Watches the whole application while a refusal is in view: the first key
// or mouse press that reaches a widget of the window takes it away. It
// never consumes the event, so the press does what it always does.
class TPollWindow::RefusalWatch final : public QObject {
 public:
  explicit RefusalWatch(TPollWindow* window) : QObject(window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_)
      window_->ClearRefusal();
    return false;
  }

 private:
  TPollWindow* window_;
};

TPollWindow::TPollWindow(QWidget* owner, PollWindowSetup setup, Qt::WindowFlags flags)
    : ormix_dialog(owner, flags), setup_(std::move(setup)) {
  timer_ = new QTimer(this);
  timer_->setObjectName(QString::fromStdString(setup_.timer_name));
  timer_->setInterval(setup_.timer_ms);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });

  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QString::fromStdString(setup_.status_bar_name));
  status_bar_->setSizeGripEnabled(false);
  for (size_t i = 0; i < setup_.panel_widths.size(); ++i) {
    auto* panel = new QLabel(status_bar_);
    if (i < setup_.panel_names.size()) panel->setObjectName(QString::fromStdString(setup_.panel_names[i]));
    panel->setMinimumWidth(setup_.panel_widths[i]);
    if (static_cast<int>(i) == setup_.message_panel) {
      // Takes the room the others leave; its long texts never push them.
      panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      status_bar_->addWidget(panel, 1);
    } else {
      status_bar_->addWidget(panel);
    }
    panels_.push_back(panel);
  }
  // Permanent: a status message of the poll never hides it.
  refusal_ = new QLabel(status_bar_);
  refusal_->setObjectName("RefusalLabel");
  refusal_->setStyleSheet("color: red;");
  refusal_->hide();
  status_bar_->addPermanentWidget(refusal_);
  refusal_watch_ = new RefusalWatch(this);
  input_hold_ = new ExchangeInputHold(this, [this](QObject* watched) {
    if (!watched->isWidgetType()) return false;
    for (const QPointer<QWidget>& allowed : allowed_during_exchange_)
      if (allowed && allowed.data() == watched) return true;
    return false;
  });
}

std::function<void()> TPollWindow::ExchangePump() {
  return [this] {
    if (pumping_ || !qApp) return;
    pumping_ = true;
    input_hold_->RunPendingEvents();
    pumping_ = false;
  };
}

TPollWindow::~TPollWindow() { ClearRefusal(); }

void TPollWindow::ShowRefusal(const std::string& text) {
  // The panel of long messages cuts its texts anyway: it gives up its
  // least width while the refusal, which must stand whole, is in view.
  if (setup_.message_panel >= 0 && setup_.message_panel < static_cast<int>(panels_.size()))
    panels_[static_cast<size_t>(setup_.message_panel)]->setMinimumWidth(0);
  refusal_->setText(QString::fromStdString(text));
  refusal_->setToolTip(refusal_->text());
  refusal_->show();
  qApp->removeEventFilter(refusal_watch_);
  qApp->installEventFilter(refusal_watch_);
}

std::string TPollWindow::RefusalText() const {
  return refusal_->isHidden() ? std::string() : refusal_->text().toStdString();
}

void TPollWindow::ClearRefusal() {
  if (qApp) qApp->removeEventFilter(refusal_watch_);
  if (refusal_->isHidden()) return;
  refusal_->hide();
  refusal_->clear();
  if (setup_.message_panel >= 0 && setup_.message_panel < static_cast<int>(panels_.size()))
    panels_[static_cast<size_t>(setup_.message_panel)]->setMinimumWidth(
        setup_.panel_widths[static_cast<size_t>(setup_.message_panel)]);
}

bool TPollWindow::ConnectionBusy() const {
  return !setup_.holds_connection && CurrentConnection != nullptr && CurrentConnection->busy();
}

void TPollWindow::OnTimer() {
  // A tick never starts inside another exchange, nor inside this window's
  // own tick (a tick that pumps events).
  if (ticking_ || pumping_ || ConnectionBusy()) {
    ++ticks_skipped_;
    return;
  }
  ticking_ = true;
  ++ticks_run_;
  // The tick's waits for the device take the window's events as the
  // exchange pump does, so a silent device holds nothing up; once the
  // window ends, they give up at once.
  RunWithPumpedWaits(*this, [this] { Tick(); });
  ticking_ = false;
}

void TPollWindow::SetPanel(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(panels_.size())) return;
  // A refusal stands once, whole, in its own box: the panel keeps the text
  // it had, and the window is not widened for a second copy.
  if (foundation::HoldsFieldRangeMessage(text)) {
    ShowRefusal(text);
    return;
  }
  QLabel* panel = panels_[static_cast<size_t>(index)];
  panel->setText(QString::fromStdString(text));
  if (index != setup_.message_panel)
    panel->setMinimumWidth(std::max(setup_.panel_widths[static_cast<size_t>(index)], panel->sizeHint().width()));
}

std::string TPollWindow::PanelText(int index) const {
  if (index < 0 || index >= static_cast<int>(panels_.size())) return std::string();
  return panels_[static_cast<size_t>(index)]->text().toStdString();
}

namespace {
// The status line that ShowStatus last put as the bar's hint.
constexpr const char* kStatusTip = "ormixStatusTip";
}  // namespace

void TPollWindow::ShowStatus(const std::string& text, const std::string& hint) {
  status_bar_->showMessage(QString::fromStdString(text));
  if (foundation::HoldsFieldRangeMessage(text)) ShowRefusal(text);
  if (!hint.empty()) {
    status_hint_ = true;
    status_bar_->setToolTip(QString::fromStdString(hint));
  } else if (!status_hint_ && (status_bar_->toolTip().isEmpty() ||
                                status_bar_->toolTip() == status_bar_->property(kStatusTip).toString())) {
    // A window without a hint of its own (none given here, none put on the
    // bar by the window): the status line on hover, whole (the bar cuts a
    // status wider than the window, such as two long error texts of the
    // controller).
    status_bar_->setProperty(kStatusTip, QString::fromStdString(text));
    status_bar_->setToolTip(QString::fromStdString(text));
  }
}

void TPollWindow::ShowErrorBox(const std::string& text) {
  timer_->stop();
  // An exchange ended by the window's closing is no error to show.
  if (closing_) return;
  SetPanel(setup_.error_panel, text);
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

void TPollWindow::StartPolling() {
  LoadPlacement();
  timer_->start();
}

void TPollWindow::LoadPlacement() { LoadFormParams(this); }

void TPollWindow::SavePlacement() const { SaveFormParams(this); }

void TPollWindow::FormClose() { SavePlacement(); }

JournalMenu TPollWindow::AddJournalMenu(QMenuBar* menu_bar, SERIAL_LOG* log, const std::string& keep_caption,
                                        const std::string& view_caption) {
  JournalMenu& m = journal_;
  m.menu = menu_bar->addMenu("Журнал обмена");
  m.menu->setObjectName("mLogMenu");
  m.keep = m.menu->addAction(QString::fromStdString(keep_caption));
  m.keep->setObjectName("mLog");
  m.keep->setCheckable(true);
  m.view = m.menu->addAction("Просмотр журнала обмена");
  m.view->setObjectName("mViewLog");
  m.menu->addSeparator();
  m.clear = m.menu->addAction("Очистить журнал обмена");
  m.clear->setObjectName("mLogClear");
  m.clear_on_renew = m.menu->addAction("Очищать журнал при нажатии кнопки \"Обновить\"");
  m.clear_on_renew->setObjectName("mClearOnRenew");
  m.clear_on_renew->setCheckable(true);
  connect(m.keep, &QAction::triggered, this, [log](bool on) { log->enable(on); });
  connect(m.view, &QAction::triggered, this, [this, log, view_caption] { log->show(this, view_caption); });
  connect(m.clear, &QAction::triggered, this, [log] { log->clear(); });
  return m;
}

void GridWindowParts::TakeExportMenu(const GridExportMenu& menu) {
  PopupMenu1 = menu.menu;
  pmToText = menu.to_text;
  pmToExcel = menu.to_csv;
  pmMicrosoftEcxel = menu.to_excel;
}

void GridWindowParts::TakeJournalMenu(const JournalMenu& menu) {
  mLogMenu = menu.menu;
  mLog = menu.keep;
  mViewLog = menu.view;
  mLogClear = menu.clear;
  mClearOnRenew = menu.clear_on_renew;
}

void TPollWindow::HideJournalMenu() {
  if (!journal_.menu) return;
  journal_.keep->setChecked(false);
  journal_.menu->menuAction()->setVisible(false);
}

void TPollWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  if (journal_.menu && event->key() == Qt::Key_L && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    journal_.menu->menuAction()->setVisible(true);
    return;
  }
  QDialog::keyPressEvent(event);
}

void TPollWindow::FinishOnce() {
  timer_->stop();
  closing_ = true;
  if (finished_) return;
  finished_ = true;
  FormClose();
}

void TPollWindow::closeEvent(QCloseEvent* event) {
  FinishOnce();
  QDialog::closeEvent(event);
}

void TPollWindow::done(int result) {
  FinishOnce();
  ormix_dialog::done(result);
}

}  // namespace devkit
