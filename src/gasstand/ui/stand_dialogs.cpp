/*
 * Builds the stand's small dialogs and diagram frames in code and turns clicks and keys into
 * result codes or callbacks. The dialogs finish through done() with the kModal values, and their
 * reject() is overridden so that Escape or the close box gives kModalCancel instead of Qt's 0. The
 * caller reads the entered values from the public widgets afterwards. The valve frame passes mouse
 * presses on in its parent's coordinates, the same system PointInControl compares in.
 */
#include "gasstand/ui/stand_dialogs.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"

using foundation::U;

namespace gasstand_ui {

TSelOperator::TSelOperator(QWidget* owner) : QDialog(owner) {
  setObjectName("SelOperator");
  setWindowTitle(U("Выбор оператора"));
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1);
  auto* buttons = new QHBoxLayout;
  ButtonOK = new QPushButton(U("OK"), this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  // Stays disabled until a list item is clicked, so OK cannot end the dialog before a choice.
  ButtonOK->setEnabled(false);
  Button2 = new QPushButton(U("Отмена"), this);
  Button2->setObjectName("Button2");
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ButtonOK->setEnabled(true); });
  // A double click chooses and confirms in one step, with the same code as OK.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { done(kModalOk); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(kModalCancel); });
}

TFormPass::TFormPass(QWidget* owner) : QDialog(owner, Qt::Tool) {
  setObjectName("FormPass");
  setWindowTitle(U("Введите пароль"));
  auto* layout = new QVBoxLayout(this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setEchoMode(QLineEdit::Password);
  // "*" for every character, whatever the style's own mark.
  Edit1->setStyleSheet("lineedit-password-character: 42;");
  layout->addWidget(Edit1);
  // The filter sees the keys before the line edit does; keyPressEvent alone would miss those the
  // edit consumes.
  Edit1->installEventFilter(this);
  // A matching text closes the dialog by itself, letter case included.
  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Tested on each change of the text, so there is no confirming key: the last matching
    // character ends the dialog.
    if (text == Password) done(kModalOk);
  });
}

bool TFormPass::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return and Enter cancel like Escape, because a matching text would already have closed the
    // dialog. Returning true keeps the key from being handled a second time.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
      done(kModalCancel);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The same rule for keys that reach the dialog itself and not the edit.
void TFormPass::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    done(kModalCancel);
    return;
  }
  QDialog::keyPressEvent(event);
}

TFormBlockId::TFormBlockId(QWidget* owner) : QDialog(owner) {
  setObjectName("FormBlockId");
  setWindowTitle(U("Ввод серийного номера"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  EditYear = new QLineEdit(U("10"), this);
  EditYear->setObjectName("EditYear");
  EditNum = new QLineEdit(U("0"), this);
  EditNum->setObjectName("EditNum");
  UpNum = new QToolButton(this);
  UpNum->setObjectName("UpDownNumUp");
  UpNum->setArrowType(Qt::UpArrow);
  DownNum = new QToolButton(this);
  DownNum->setObjectName("UpDownNumDown");
  DownNum->setArrowType(Qt::DownArrow);
  row->addWidget(EditYear);
  row->addWidget(new QLabel(U("-"), this));
  row->addWidget(EditNum);
  auto* arrows = new QVBoxLayout;
  arrows->addWidget(UpNum);
  arrows->addWidget(DownNum);
  row->addLayout(arrows);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(U("OK"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton(U("Отмена"), this);
  Button2->setObjectName("Button2");
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  connect(UpNum, &QToolButton::clicked, this, [this] { UpDownNumClick(true); });
  connect(DownNum, &QToolButton::clicked, this, [this] { UpDownNumClick(false); });
  connect(Button1, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(kModalCancel); });
}

// Works on the text of EditNum alone; the year is not touched. The upper limit of 2147483646 lets
// a step up end at 2147483647, the largest signed 32-bit value.
void TFormBlockId::UpDownNumClick(bool up) {
  // A text that is no whole number counts as 0.
  const int64_t n = foundation::ReadFieldInteger(EditNum->text().trimmed().toStdString(), -2147483647LL,
                                                 2147483646LL)
                        .value_or(0);
  // " 7 " goes up to 8 or down to 6. At 0 or below, down changes no value: 0 stays 0 and -5 stays
  // -5, but the text is rewritten, so "abc" becomes 0. Up from "abc" gives 1.
  if (up)
    EditNum->setText(QString::number(n + 1));
  else if (n > 0)
    EditNum->setText(QString::number(n - 1));
  else
    EditNum->setText(QString::number(n));
}

// With only the title hint the window has no close box; the answer comes from one of the three
// buttons or from Escape, which counts as cancel.
TFormKalibSave::TFormKalibSave(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("FormKalibSave");
  setWindowTitle(U("Подтверждение"));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(U("Результаты не были сохранены в файл..."), this);
  Label1->setObjectName("Label1");
  layout->addWidget(Label1);
  auto* buttons = new QHBoxLayout;
  BitBtnSave = new QPushButton(U("    Сохранить и продолжить"), this);
  BitBtnSave->setObjectName("BitBtnSave");
  BitBtnSave->setDefault(true);
  BitBtn1 = new QPushButton(U("    Продолжить без сохранения"), this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn2 = new QPushButton(U("    Отмена"), this);
  BitBtn2->setObjectName("BitBtn2");
  for (QPushButton* b : {BitBtnSave, BitBtn1, BitBtn2}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(BitBtnSave, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(kModalNoSave); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { done(kModalCancel); });
}

TFrameKlapan::TFrameKlapan(QWidget* parent, const QString& name) : QFrame(parent) {
  setObjectName("Klapan" + name);
  setFixedSize(37, 37);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, 37, 37);
  QPixmap valve(37, 37);
  // A new pixmap has undefined contents; the transparent fill lets the diagram show around the
  // valve.
  valve.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is handed to the label.
    QPainter painter(&valve);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 160), 2));
    painter.setBrush(QColor(255, 220, 0));
    // Two triangles that meet at (18, 18) make the valve sign.
    painter.drawPolygon(QPolygon({QPoint(3, 8), QPoint(18, 18), QPoint(3, 28)}));
    painter.drawPolygon(QPolygon({QPoint(33, 8), QPoint(18, 18), QPoint(33, 28)}));
  }
  Image1->setPixmap(valve);
  Label1 = new QLabel(name, this);
  Label1->setObjectName("Label1");
  Label1->move(5, 10);
  Label1->adjustSize();
  // The two labels receive the presses in place of the frame, so the frame listens on both.
  Image1->installEventFilter(this);
  Label1->installEventFilter(this);
}

void TFrameKlapan::Image1MouseDown(Qt::MouseButton button, int x, int y) {
  // The picture starts at the frame's corner, so only the frame's position is added: a press at
  // (10, 12) in a frame at (100, 50) is reported as (110, 62). Without a handler nothing happens.
  if (mouse_down_) mouse_down_(*this, button, x + this->x(), y + this->y());
}

void TFrameKlapan::Label1MouseDown(Qt::MouseButton button, int x, int y) {
  // The name has its own offset inside the frame. With the label at (5, 10) and the frame at (100,
  // 50), a press at (2, 3) becomes (107, 63).
  if (mouse_down_) mouse_down_(*this, button, x + Label1->x() + this->x(), y + Label1->y() + this->y());
}

bool TFrameKlapan::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint p = mouse->position().toPoint();
    if (watched == Image1) Image1MouseDown(mouse->button(), p.x(), p.y());
    if (watched == Label1) Label1MouseDown(mouse->button(), p.x(), p.y());
    // The press counts as handled even when no handler is set, so it does not travel on to the
    // label or its parents.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

TFrameRCnt::TFrameRCnt(QWidget* parent, int place) : QFrame(parent) {
  setObjectName(QString("FrameRCnt%1").arg(place));
  setFixedSize(36, 36);
  // Places above 20 are numbered from 1 again: 20 shows 20 and 21 shows 1. The object name keeps
  // the full number, so FrameRCnt1 and FrameRCnt21 stay distinct.
  Label5 = new QLabel(QString::number(place > 20 ? place - 20 : place), this);
  Label5->setObjectName("Label5");
  Label5->setAlignment(Qt::AlignCenter);
  Label5->setGeometry(0, 0, 35, 35);
}

// Draws only the square; the number is a child widget and is painted after its parent, on top.
void TFrameRCnt::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 255, 0), 3));
  painter.setBrush(QColor(0, 128, 0));
  painter.drawRoundedRect(QRect(1, 1, 33, 33), 6, 6);
}

// The point must be in the coordinates of the control's parent, as x() and y() are. A control at
// 10 with width 36 takes 10 to 46, so two controls side by side share an edge and the order in
// which the caller tests them decides.
bool PointInControl(const QWidget& control, int x, int y) {
  return control.x() <= x && x <= control.x() + control.width() && control.y() <= y &&
         y <= control.y() + control.height();
}

}  // namespace gasstand_ui
