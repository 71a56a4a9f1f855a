/*
 * Shows link traffic as text lines in two windows that share a base class. Showing a window
 * registers it as the sink of its hook and hiding it removes it; the base class handles the
 * events, and each derived class supplies Register for its own hook. Reports then arrive through
 * the Add methods, which format a line and pass it to AppendLine.
 */
#include "controllers/ui/spy_forms.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "link/controller_connection.h"

namespace controllers_ui {

namespace {
// Two digits a byte with single spaces between: 05, A0 and FF give "05 A0 FF". A null pointer
// gives an empty text whatever the count.
QString HexBytes(const uint8_t* bytes, int32_t count) {
  QString text;
  text.reserve(count * 3);
  for (int32_t i = 0; bytes && i < count; ++i) {
    if (i) text += ' ';
    text += QString::asprintf("%02X", bytes[i]);
  }
  return text;
}

// Registers `self` as the sink, or removes it when it is the one
// registered (another window's sink stays).
template <class Sink>
void RegisterSink(Sink* self, bool on, Sink* (*set)(Sink*)) {
  // The setter returns the sink it replaces, which is the way to learn who was registered. Removal
  // therefore clears the hook first and puts the previous sink back when it was another window's.
  if (on) {
    set(self);
  } else if (Sink* previous = set(nullptr); previous != self) {
    set(previous);
  }
}

QString Answer(uint16_t answer) {
  return answer == kSpyNoAnswer ? QStringLiteral("----") : QString::asprintf("%04X", answer);
}
}  // namespace

SpyWindowBase::SpyWindowBase(QWidget* owner, const QString& caption) : QWidget(owner, Qt::Window) {
  setWindowTitle(caption);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  // Bounds the memory of a long session: past the limit the pane drops its oldest lines.
  Memo->setMaximumBlockCount(kSpyLineLimit);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Monospace"));
  font.setStyleHint(QFont::TypeWriter);
  Memo->setFont(font);
  ClearButton = new QPushButton(QString::fromUtf8("Очистить"), this);
  ClearButton->setObjectName("ClearButton");
  connect(ClearButton, &QPushButton::clicked, this, [this] { Clear(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ClearButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo);
  layout->addLayout(buttons);
  resize(560, 360);
}

QStringList SpyWindowBase::Lines() const {
  QStringList lines;
  // An empty document still holds one empty block, which would otherwise be returned as a line.
  if (Memo->document()->isEmpty()) return lines;
  for (QTextBlock b = Memo->document()->firstBlock(); b.isValid(); b = b.next()) lines << b.text();
  return lines;
}

void SpyWindowBase::Clear() { Memo->clear(); }

void SpyWindowBase::AppendLine(const QString& line) { Memo->appendPlainText(line); }

void SpyWindowBase::showEvent(QShowEvent* event) {
  // Calls the derived class's Register, so the event must not reach this base while only the base
  // part of the object exists.
  Register(true);
  QWidget::showEvent(event);
}

void SpyWindowBase::hideEvent(QHideEvent* event) {
  Register(false);
  QWidget::hideEvent(event);
}

}  // namespace controllers_ui

// ---------------------------------------------------------------------------

TSpyForm::TSpyForm(QWidget* owner) : SpyWindowBase(owner, QString::fromUtf8("Шпион линии")) {
  setObjectName("SpyForm");
}

// Destroying a shown window must not leave its pointer in the hook. It is done here because
// Register can no longer reach this class once the base destructor runs.
TSpyForm::~TSpyForm() { Register(false); }

void TSpyForm::Register(bool on) { controllers_ui::RegisterSink<LineSpySink>(this, on, &spy::SetLineSpySink); }

void TSpyForm::AddLineExchange(uint8_t address, uint8_t data, uint8_t command, uint16_t answer1, uint16_t answer2,
                               int32_t last_error) {
  QString line = QString::asprintf("A=%03u D=%02X C=%02X -> ", address, data, command) +
                 controllers_ui::Answer(answer1) + ' ' + controllers_ui::Answer(answer2);
  if (last_error != 0)
    line += QString::asprintf(" ОШИБКА [%d] ", last_error) + QString::fromStdString(ErrorText(last_error));
  AppendLine(line);
}

TFnvSpyForm::TFnvSpyForm(QWidget* owner) : SpyWindowBase(owner, QString::fromUtf8("Шпион обмена с ФНВ")) {
  setObjectName("FnvSpyForm");
}

TFnvSpyForm::~TFnvSpyForm() { Register(false); }

void TFnvSpyForm::Register(bool on) {
  controllers_ui::RegisterSink<ControllerSpySink>(this, on, &spy::SetControllerSpySink);
}

void TFnvSpyForm::AddBytes(const uint8_t* sent, int32_t sent_count, const uint8_t* received, int32_t received_count) {
  // Nothing sent gives no "> " line, but nothing received is still reported, as "< --".
  if (sent_count > 0) AppendLine("> " + controllers_ui::HexBytes(sent, sent_count));
  if (received_count > 0) AppendLine("< " + controllers_ui::HexBytes(received, received_count));
  else AppendLine(QStringLiteral("< --"));
}

void TFnvSpyForm::AddByte(uint8_t sent, uint16_t received) {
  // The no-answer mark is tested on the full 16 bits before the mask; cut to a byte it would look
  // like received data. An answer of 0x0105 prints as 05.
  AppendLine(QString::asprintf("> %02X < ", sent) +
             (received == kSpyNoAnswer ? QStringLiteral("--") : QString::asprintf("%02X", received & 0xFF)));
}

void TFnvSpyForm::AddText(const std::string& text) { AppendLine(QString::fromStdString(text)); }
