/*
 * Carries log messages from producer threads to a text pane through a locked queue and a polling
 * timer. The producer methods only change fields under lock_ and start the timer; no widget is
 * touched until TimerHandler runs on the window's thread. Each tick acts on a pending show first,
 * then on the queue, then on a close request. The two panel buttons set a flag and run the same
 * handler at once. The functions at the end keep the single window, which can be created only
 * while a scope object lives.
 */
#include "link/ui/exchange_log_window.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace {

// The header column: 8 characters, right-aligned, bold.
constexpr int kHeaderWidth = 8;
// A timer that nothing has tuned yet ticks once a second.
constexpr int kInitialTimerIntervalMs = 1000;

}  // namespace

Tform_transspy::Tform_transspy(QWidget* owner) : TOrmixForm(owner) {
  setObjectName(QStringLiteral("form_transspy"));
  setWindowTitle(QStringLiteral("Лог"));

  pane_ = new QTextEdit(ClientArea());
  pane_->setObjectName(QStringLiteral("LogPane"));
  pane_->setReadOnly(true);
  pane_->setAcceptRichText(true);
  pane_->setLineWrapMode(QTextEdit::NoWrap);
  pane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont courier(QStringLiteral("Courier"));
  courier.setStyleHint(QFont::TypeWriter);
  pane_->setFont(courier);
  // The document gets the fixed-width font too, because the formats in AppendLine set only a
  // weight; without equal character widths the 8-character header column would not line up.
  pane_->document()->setDefaultFont(courier);

  panel_ = new QFrame(ClientArea());
  panel_->setObjectName(QStringLiteral("MessagesPanel"));
  panel_->setFrameShape(QFrame::StyledPanel);
  received_label_ = new QLabel(QStringLiteral("Сообщений принято:"), panel_);
  received_label_->setObjectName(QStringLiteral("ReceivedLabel"));
  count_label_ = new QLabel(panel_);
  count_label_->setObjectName(QStringLiteral("CountLabel"));
  QFont bold = count_label_->font();
  bold.setBold(true);
  count_label_->setFont(bold);
  show_all_button_ = new QPushButton(QStringLiteral("Показать все"), panel_);
  show_all_button_->setObjectName(QStringLiteral("ShowAllButton"));
  drop_all_button_ = new QPushButton(QStringLiteral("Отбросить все"), panel_);
  drop_all_button_->setObjectName(QStringLiteral("DropAllButton"));
  auto* panel_layout = new QHBoxLayout(panel_);
  panel_layout->addWidget(received_label_);
  panel_layout->addWidget(count_label_);
  panel_layout->addWidget(show_all_button_);
  panel_layout->addWidget(drop_all_button_);
  panel_->hide();

  // The pane fills the window; the panel sits at its bottom right.
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addStretch(1);
  bottom->addWidget(panel_);
  auto* layout = new QVBoxLayout(ClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pane_, 1);
  layout->addLayout(bottom);

  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("Timer"));
  timer_->setInterval(kInitialTimerIntervalMs);
  connect(timer_, &QTimer::timeout, this, &Tform_transspy::TimerHandler);
  connect(show_all_button_, &QPushButton::clicked, this, &Tform_transspy::ShowAllClick);
  connect(drop_all_button_, &QPushButton::clicked, this, &Tform_transspy::DropAllClick);

  resize(640, 400);
}

Tform_transspy::~Tform_transspy() = default;

// Header and message go in under one lock, so the handler finds the two lists equally long and can
// pair them by index.
void Tform_transspy::AddMessage(const std::string& header, const std::string& message) {
  {
    std::lock_guard lock(lock_);
    headers_.Add(header);
    messages_.Add(message);
  }
  EnableTimer();
}

void Tform_transspy::ShowDevice(const std::string& device_name) {
  {
    std::lock_guard lock(lock_);
    device_name_ = device_name;
    // Counting instead of setting a flag merges repeated requests: two calls before a tick take
    // the counter from 0 to 2, and the handler shows the window once, with the later name.
    ++show_counter_;
  }
  EnableTimer();
}

void Tform_transspy::RequestClose() {
  {
    std::lock_guard lock(lock_);
    close_request_ = 1;
  }
  EnableTimer();
}

void Tform_transspy::EnableTimer() {
  // Runs at once on the window's thread, queued from any other. Starting a
  // running timer would restart its interval, so a steady producer could
  // keep it from ever firing.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!timer_->isActive()) timer_->start();
      },
      Qt::AutoConnection);
}

// Counts messages, not lines. It takes lock_, which is not recursive, so code that already holds
// the lock must read messages_ directly.
int Tform_transspy::QueuedCount() const {
  std::lock_guard lock(lock_);
  return messages_.Count();
}

// Header "a" becomes seven spaces and "a", then a space and the line. An empty header gives eight
// spaces, which indents continuation lines under the first. A header longer than 8 characters is
// not cut: its text from the ninth character on appears in normal weight.
void Tform_transspy::AppendLine(const QString& header, const QString& line) {
  const QString text = header.rightJustified(kHeaderWidth, QLatin1Char(' ')) + QLatin1Char(' ') + line;
  QTextCharFormat normal;
  normal.setFontWeight(QFont::Normal);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  QTextCursor cursor(pane_->document());
  cursor.movePosition(QTextCursor::End);
  // An empty document already has one block, so the first line goes into it; a new block there
  // would leave a blank line at the top.
  if (!pane_->document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(text.left(kHeaderWidth), bold);
  cursor.insertText(text.mid(kHeaderWidth), normal);
}

// Runs inside TimerHandler's lock, so producers wait until the appends are done, and nothing
// called from here may take lock_ again.
void Tform_transspy::MoveQueuedMessages() {
  // The operator's selection survives the appends.
  const QTextCursor view = pane_->textCursor();
  // The offsets are kept as plain numbers because a cursor standing at the end of the text would
  // move along with the inserted lines. Text is only added at the end, so the old offsets still
  // mark the same characters.
  const int anchor = view.anchor();
  const int position = view.position();
  // Every queued message goes, oldest first; the lists are taken whole
  // rather than one front element at a time.
  std::vector<TStringList::Item> messages;
  std::vector<TStringList::Item> headers;
  messages.swap(messages_.Items());
  headers.swap(headers_.Items());
  // The first messages to arrive switch the timer from its slow initial interval to the 100 ms
  // one.
  if (!messages.empty()) timer_->setInterval(kTimerIntervalMs);
  for (size_t i = 0; i < messages.size(); ++i) {
    const QString header = i < headers.size() ? QString::fromStdString(headers[i].text) : QString();
    const QString message = QString::fromStdString(messages[i].text);
    bool first = true;
    // With header "12:00:01", the message "a\r\n\r\nb" gives two lines: "a" with the header and
    // "b" with blanks. The empty piece is skipped without using up the header, and a message made
    // only of empty pieces adds nothing.
    for (const QString& line : message.split(QStringLiteral("\r\n"))) {
      if (line.isEmpty()) continue;
      AppendLine(first ? header : QString(), line);
      first = false;
    }
  }
  const bool moved = !messages.empty();
  QTextCursor restored(pane_->document());
  // The first call moves both ends of the selection to the anchor, the second only the position,
  // so a selection made backwards keeps its direction.
  restored.setPosition(anchor);
  restored.setPosition(position, QTextCursor::KeepAnchor);
  pane_->setTextCursor(restored);
  // Scrolling comes last because setting the text cursor can itself scroll the view. With nothing
  // moved, the operator's scroll position is left alone.
  if (moved) {
    QScrollBar* bar = pane_->verticalScrollBar();
    bar->setValue(bar->maximum());
  }
}

void Tform_transspy::TimerHandler() {
  bool close_now = false;
  {
    std::lock_guard lock(lock_);
    if (show_counter_ != shown_counter_) {
      shown_counter_ = show_counter_;
      setWindowTitle(QStringLiteral("Лог обмена с ") + QString::fromStdString(device_name_));
      show();
    }
    // While the window is hidden, messages stay queued. A show handled just above makes it visible
    // already, so the waiting messages are dealt with in the same tick.
    if (isVisible()) {
      // Dropping takes precedence over moving. Otherwise up to 10 waiting messages are moved at
      // once, while 11 or more stay queued behind the panel until a button is pressed.
      if (drop_all_) {
        messages_.Clear();
        headers_.Clear();
        drop_all_ = false;
      } else if (messages_.Count() < kScreenful || show_all_) {
        MoveQueuedMessages();
        show_all_ = false;
      } else {
        panel_->show();
      }
      if (panel_->isVisible()) count_label_->setText(QString::number(messages_.Count()));
    }
    // Checked after the show request, so a show and a close that fall into one tick leave the
    // window closed.
    if (close_request_ != 0) {
      close_request_ = 0;
      messages_.Clear();
      headers_.Clear();
      close_now = true;
    }
  }
  // The pane is cleared and the window closed after the lock is released, since close() delivers
  // its event at once and a handler that needs lock_ would block on it.
  if (close_now) {
    pane_->clear();
    close();
  }
}

// The flag is set in its own block because TimerHandler locks the same mutex. Calling it directly
// spares the operator the wait for the next tick.
void Tform_transspy::ShowAllClick() {
  {
    std::lock_guard lock(lock_);
    show_all_ = true;
  }
  panel_->hide();
  TimerHandler();
}

void Tform_transspy::DropAllClick() {
  {
    std::lock_guard lock(lock_);
    drop_all_ = true;
  }
  panel_->hide();
  TimerHandler();
}

namespace link_ui {

namespace {
bool g_exchange_log_scope = false;
Tform_transspy* g_exchange_log_window = nullptr;
}  // namespace

// The pointer and the flag have no lock, so calls belong on the main thread. A window that exists
// is returned as it is; a new one needs a living scope.
Tform_transspy* ExchangeLogWindow() {
  if (!g_exchange_log_window && g_exchange_log_scope) g_exchange_log_window = new Tform_transspy(nullptr);
  return g_exchange_log_window;
}

bool ExchangeLogWindowMade() { return g_exchange_log_window != nullptr; }

ExchangeLogWindowScope::ExchangeLogWindowScope() { g_exchange_log_scope = true; }

ExchangeLogWindowScope::~ExchangeLogWindowScope() {
  g_exchange_log_scope = false;
  delete g_exchange_log_window;
  // Cleared after the delete so that no later call returns the dead window, and a later scope can
  // make a fresh one.
  g_exchange_log_window = nullptr;
}

}  // namespace link_ui
