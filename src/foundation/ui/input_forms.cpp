/*
 * Builds five small dialogs in code: a one-line input, a message window, a password prompt, a
 * popup choice list and a text replacement prompt. The constructors create the widgets, lay them
 * out and wire the buttons to accept() or reject(); what was entered stays in public fields for
 * the caller to read. Two forms also install themselves as event filters on their children, so
 * they see key presses or mouse releases before the child does. The message window measures its
 * text in FitText, so the memo must be filled first.
 */
#include "foundation/ui/input_forms.h"

#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

// TMessageForm sets and clears its own pointer; TStringInputForm's constructor leaves this one
// alone.
TStringInputForm* StringInputForm = nullptr;
TMessageForm* MessageForm = nullptr;

namespace {

// The leading stretch keeps the buttons at the right edge. The row has no parent until the caller
// hands it to addLayout().
QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

TStringInputForm::TStringInputForm(QWidget* owner) : QDialog(owner) {
  setObjectName("StringInputForm");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedHeight(160);
  setMinimumWidth(350);
  Label = new QLabel(this);
  Edit = new QLineEdit(this);
  Edit->setMaxLength(25);
  Edit->installEventFilter(this);
  OKButton = new QPushButton(QString::fromUtf8("О&К"), this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromUtf8("Отменить"), this);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label);
  layout->addWidget(Edit);
  layout->addStretch();
  layout->addLayout(ButtonRow(OKButton, CancelButton));
}

bool TStringInputForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the key before Edit gets it. Keys that carry no text, such as the
  // arrows, skip the loop and still work.
  if (digits_only_ && watched == Edit && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    for (const QChar c : text)
      if (!foundation::IsDigitsOnlyKey(c.unicode())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

TMessageForm::TMessageForm(QWidget* owner) : QDialog(owner) {
  setObjectName("MessageForm");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  setMinimumSize(400, 180);
  setMaximumSize(800, 600);
  resize(400, 180);
  auto* group = new QGroupBox(this);
  Image = new QLabel(group);
  Image->setFixedSize(32, 32);
  Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  Memo = new QPlainTextEdit(group);
  Memo->setReadOnly(true);
  Memo->setBackgroundRole(QPalette::Button);
  Memo->setAutoFillBackground(true);
  QPalette palette = Memo->palette();
  // A text edit paints its viewport with the Base colour, so Base takes the Button colour to make
  // the memo blend into the window.
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  Memo->setPalette(palette);
  auto* inner = new QHBoxLayout(group);
  inner->addWidget(Image, 0, Qt::AlignTop);
  inner->addWidget(Memo, 1);
  OkButton = new QPushButton(QString::fromUtf8("  OK"), this);
  CloseButton = new QPushButton(QString::fromUtf8("  Закрыть"), this);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(OkButton);
  row->addWidget(CloseButton);
  row->addStretch();
  layout->addLayout(row);
  // Qt deletes the form once it is closed, so a pointer to it or its widgets must not be used
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  MessageForm = this;
}

TMessageForm::~TMessageForm() {
  // Cleared only while it still points here, so the end of an older form does not wipe the pointer
  // to a newer one.
  if (MessageForm == this) MessageForm = nullptr;
}

void TMessageForm::SetIcon(bool icon) {
  Image->setVisible(icon);
  CloseButton->setVisible(icon);
  OkButton->setVisible(!icon);
  (icon ? CloseButton : OkButton)->setFocus();
  (icon ? CloseButton : OkButton)->setDefault(true);
}

int TMessageForm::VisibleLines() const {
  const QFontMetrics metrics(Memo->font());
  const int line = std::max(1, metrics.lineSpacing());
  return Memo->viewport()->height() / line;
}

// Counts paragraphs of the document; a long paragraph wrapped over several rows still counts as
// one.
int TMessageForm::TextLines() const { return Memo->document()->blockCount(); }

void TMessageForm::FitText() {
  // Applies the pending layout first, since VisibleLines reads the viewport's real height.
  if (layout()) layout()->activate();
  auto grow_font = [this](int delta) {
    QFont font = Memo->font();
    font.setPointSize(font.pointSize() + delta);
    Memo->setFont(font);
  };
  // Each font step makes lines taller and VisibleLines smaller. With four lines in a 100 pixel
  // viewport, a spacing of 20 shows 5, so the font grows; at 25 it shows 4 and the loop stops.
  if (TextLines() < VisibleLines()) {
    while (TextLines() < VisibleLines() && Memo->font().pointSize() < 16) grow_font(1);
    // A step can overshoot: at a spacing of 26 the same viewport shows only 3 of the four lines,
    // so the last step is undone.
    if (TextLines() > VisibleLines()) grow_font(-1);
  } else {
    // At most ten steps, so a window of 400 by 180 ends no larger than 550 by 380; longer text is
    // scrolled.
    for (int i = 0; i < 10 && TextLines() > VisibleLines(); ++i) {
      resize(std::min(maximumWidth(), width() + 15), std::min(maximumHeight(), height() + 20));
      if (layout()) layout()->activate();
    }
  }
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
  // QDialog would treat Escape as a rejection; here it accepts, like both buttons.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

TInputPasswordBox::TInputPasswordBox(QWidget* owner) : QDialog(owner) {
  setObjectName("InputPasswordBox");
  setWindowTitle(QString::fromUtf8("Доступ к изменениям параметров"));
  Label1 = new QLabel(QString::fromUtf8("Введите пароль:"), this);
  ePassword = new QLineEdit(this);
  ePassword->setMaxLength(32);
  ePassword->setEchoMode(QLineEdit::Password);
  bOK = new QPushButton(QString::fromUtf8("ОК"), this);
  bOK->setDefault(true);
  bCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
  connect(bOK, &QPushButton::clicked, this, [this] {
    // Set before accept() so that it already holds when the dialog ends. Escape goes straight to
    // reject() and leaves the flag as it was, false on a new form.
    confirmed = true;
    accept();
  });
  connect(bCancel, &QPushButton::clicked, this, [this] {
    confirmed = false;
    reject();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ePassword);
  layout->addLayout(ButtonRow(bOK, bCancel));
  ePassword->setFocus();
}

Tchoice_form::Tchoice_form(QWidget* owner, const std::string& choices, const std::string& current)
    : QDialog(owner, Qt::Popup | Qt::FramelessWindowHint), items_(foundation::ParseChoices(choices)) {
  setObjectName("choice_form");
  const int width = 220;
  current_index = foundation::CurrentChoiceIndex(items_, current);
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* button = new QPushButton(QString::fromStdString(items_[i].label), this);
    // Buttons stand 48 pixels apart and are 42 high, which leaves gaps of 6. Three items give a
    // window of 156, with the last button ending at 146.
    button->setGeometry(8, static_cast<int>(i) * 48 + 8, width - 16, 42);
    button->installEventFilter(this);
    const std::string value = items_[i].value;
    connect(button, &QPushButton::clicked, this, [this, value] {
      chosen = value;
      accept();
    });
    buttons.push_back(button);
  }
  setFixedSize(width, static_cast<int>(items_.size()) * 48 + 12);
  const QPoint cursor = QCursor::pos();
  // Opens the popup with the current item under the cursor. For index 2 the cursor lies 123 pixels
  // below the window's top, inside that button's span of 104 to 146.
  move(cursor.x() - width / 2, cursor.y() - current_index * 48 - 27);
  mouse_timer = new QTimer(this);
  mouse_timer->setInterval(100);
  connect(mouse_timer, &QTimer::timeout, this, [this] {
    // Polled every 100 ms: moving the cursor off the popup cancels the choice and leaves chosen
    // empty.
    if (!frameGeometry().contains(QCursor::pos())) reject();
  });
}

void Tchoice_form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  shown_.start();
  mouse_timer->start();
}

bool Tchoice_form::eventFilter(QObject* watched, QEvent* event) {
  // The click that opened the popup may be released over a button, so releases in the first 250 ms
  // are ignored. Later ones choose here, and the button never sees them; its clicked handler
  // serves the keyboard.
  if (event->type() == QEvent::MouseButtonRelease && shown_.isValid() && shown_.elapsed() > 250) {
    for (size_t i = 0; i < buttons.size(); ++i) {
      // buttons and items_ run in parallel, so the button's index finds its value.
      if (buttons[i] == watched) {
        chosen = items_[i].value;
        accept();
        return true;
      }
    }
  }
  if (event->type() == QEvent::MouseButtonRelease) return true;  // the opening click's release chooses nothing
  return QDialog::eventFilter(watched, event);
}

TTextReplaceForm::TTextReplaceForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TextReplaceForm");
  setWindowTitle(QString::fromUtf8("Замена текста"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
  FindEdit = new QLineEdit(this);
  ReplaceEdit = new QLineEdit(this);
  OKButton = new QPushButton(QString::fromUtf8("О&К"), this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromUtf8("О&тменить"), this);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Искать текст"), this));
  layout->addWidget(FindEdit);
  layout->addWidget(new QLabel(QString::fromUtf8("Заменить на"), this));
  layout->addWidget(ReplaceEdit);
  layout->addLayout(ButtonRow(OKButton, CancelButton));
}
