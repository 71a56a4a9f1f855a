/*
 * Edits one touch-memory key record with immediate feedback. The text handlers write each change
 * into key_ and set the lamp and the OK button from the validity of the code, so the record,
 * valid_ and the display move together. SetKey goes through the same handlers to show a given key.
 * The two buttons stand outside any layout and are placed by FormResize, which an event filter on
 * their panel calls.
 */
#include "network/ui/tm_key_form.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "foundation/ui/qt_text.h"
#include "platform/codepage.h"

namespace {

const QColor kLampValid(0x00, 0xFF, 0x00);    // lime
const QColor kLampInvalid(0xFF, 0x00, 0x00);  // red

QFont CodeFont() {
  QFont font("Courier New");
  font.setPixelSize(16);
  font.setBold(true);
  return font;
}

// The palette colour shows because the lamp has autoFillBackground switched on in the constructor;
// without that the square would stay unpainted.
void PaintLamp(QWidget* lamp, const QColor& colour) {
  QPalette palette = lamp->palette();
  palette.setColor(QPalette::Window, colour);
  lamp->setPalette(palette);
}

// A touch-memory key: the round steel button on its plastic holder.
QPixmap KeyPicture() {
  // Drawn back to front: the holder comes first, then the steel disc, which reaches x = 44 and so
  // covers the holder's left end at 34.
  QPixmap picture(96, 48);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  QPainterPath holder;
  holder.addRoundedRect(QRectF(34, 14, 58, 20), 8, 8);
  painter.fillPath(holder, QColor(40, 90, 200));
  painter.drawPath(holder);
  painter.setBrush(QColor(70, 70, 70));
  painter.drawEllipse(QPointF(80, 24), 5, 5);
  // The gradient's centre lies up and left of the disc's centre (24, 24), which makes the
  // highlight look lit from that side.
  QRadialGradient steel(QPointF(20, 20), 22);
  steel.setColorAt(0, QColor(245, 245, 245));
  steel.setColorAt(1, QColor(120, 120, 120));
  painter.setBrush(steel);
  painter.drawEllipse(QPointF(24, 24), 20, 20);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(24, 24), 14, 14);
  return picture;
}

}  // namespace

TTmKeyForm::TTmKeyForm(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  using foundation::U;
  setObjectName("TmKeyForm");
  setWindowTitle(U("Ключ TOUCH MEMORY"));
  QFont font("Tahoma");
  font.setPixelSize(13);
  setFont(font);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(U("Ключ:"), this));
  EditKey = new QLineEdit(this);
  EditKey->setObjectName("EditKey");
  EditKey->setFont(CodeFont());
  // Eight code bytes at two hex digits each.
  EditKey->setMaxLength(16);
  EditKey->setMinimumWidth(QFontMetrics(EditKey->font()).horizontalAdvance(QString(18, QChar('0'))));
  top->addWidget(EditKey, 1);
  ShapeOK = new QWidget(this);
  ShapeOK->setObjectName("ShapeOK");
  ShapeOK->setFixedSize(16, 16);
  ShapeOK->setAutoFillBackground(true);
  // Red matches valid_ being false and OK being disabled until a code has been parsed.
  PaintLamp(ShapeOK, kLampInvalid);
  top->addWidget(ShapeOK);

  auto* middle = new QHBoxLayout;
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(KeyPicture());
  middle->addWidget(Image1);
  middle->addWidget(new QLabel(U("Пример:"), this));
  auto* example = new QLabel(U("66000000FBC52B01"), this);
  example->setObjectName("LabelExample");
  example->setFont(CodeFont());
  example->setTextInteractionFlags(Qt::TextSelectableByMouse);
  middle->addWidget(example);
  middle->addStretch(1);

  auto* lower = new QHBoxLayout;
  lower->addWidget(new QLabel(U("Владелец:"), this));
  EditName = new QLineEdit(this);
  EditName->setObjectName("EditName");
  EditName->setFont(CodeFont());
  // One place of the name field is left for the closing zero; in CP1251 each character takes one
  // byte.
  EditName->setMaxLength(SDs1990Key::kNameSize - 1);
  lower->addWidget(EditName, 1);

  // The buttons sit either side of the window's centre (FormResize).
  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName("ButtonPanel");
  BitBtnOK = new QPushButton(U("       OK"), ButtonPanel);
  BitBtnOK->setObjectName("BitBtnOK");
  BitBtnOK->setDefault(true);
  BitBtnOK->setEnabled(false);
  BitBtnCancel = new QPushButton(U("   Отмена"), ButtonPanel);
  BitBtnCancel->setObjectName("BitBtnCancel");
  const int button_width = std::max(BitBtnOK->sizeHint().width(), BitBtnCancel->sizeHint().width());
  BitBtnOK->resize(button_width, BitBtnOK->sizeHint().height());
  BitBtnCancel->resize(button_width, BitBtnCancel->sizeHint().height());
  ButtonPanel->setFixedHeight(BitBtnOK->height() + 8);
  // The buttons stand 4 pixels either side of the centre, so the minimum leaves 4 at each edge:
  // with buttons 80 wide the panel is at least 176, OK covers 4..84 and Cancel 92..172.
  ButtonPanel->setMinimumWidth(2 * button_width + 16);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle);
  layout->addLayout(lower);
  layout->addWidget(ButtonPanel);
  // No layout manages the two buttons, so the panel's resize events have to be caught to centre
  // them again.
  ButtonPanel->installEventFilter(this);

  connect(EditKey, &QLineEdit::textChanged, this, [this] { EditKeyChange(); });
  connect(EditName, &QLineEdit::textChanged, this, [this] { EditNameChange(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(420, sizeHint().height());
  FormResize();
}

void TTmKeyForm::SetKey(const SDs1990Key& key) {
  key_ = key;
  // The name may fill its field without a closing zero, so the length is bounded by the field. It
  // is converted before the edits change, since their handlers write into key_.
  const size_t length = strnlen(key.name, SDs1990Key::kNameSize);
  const std::string name = cp::Cp1251ToUtf8(std::string_view(key.name, length));
  EditKey->setText(foundation::U(Ds1990CodeToHex(key.code)));
  EditName->setText(foundation::U(name));
  // Equal texts run no change handler: the state is shown all the same.
  EditKeyChange();
  EditNameChange();
}

void SetTmKeyFormKey(TTmKeyForm& form, const SDs1990Key& key) { form.SetKey(key); }

void TTmKeyForm::EditKeyChange() {
  // The bytes are kept whether the code is valid or not.
  valid_ = ParseDs1990Code(key_.code, EditKey->text().toStdString());
  PaintLamp(ShapeOK, valid_ ? kLampValid : kLampInvalid);
  BitBtnOK->setEnabled(valid_);
}

void TTmKeyForm::EditNameChange() { key_.SetName(EditName->text().toStdString()); }

void TTmKeyForm::FormResize() {
  const int centre = ButtonPanel->width() / 2;
  const int top = (ButtonPanel->height() - BitBtnOK->height()) / 2;
  BitBtnOK->move(centre - BitBtnOK->width() - 4, top);
  BitBtnCancel->move(centre + 4, top);
}

bool TTmKeyForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ButtonPanel && event->type() == QEvent::Resize) FormResize();
  // The resize is passed on to the base class, so the panel still handles it itself.
  return QDialog::eventFilter(watched, event);
}

void TTmKeyForm::BitBtnOKClick() {
  // The handler is public and can be called without the button, so the disabled state alone does
  // not keep an invalid code from being accepted.
  if (!valid_) return;
  accept();
}
