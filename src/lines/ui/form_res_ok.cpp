/*
 * Puts up one blinking notice that a test is over. ShowTestFinishedNotice makes the window when
 * FormResOk is empty and otherwise raises the open one, so the global pointer decides between the
 * two. The button and a click on the window both end in close(), where closeEvent stops the
 * blinking and empties the pointer before the window is deleted.
 */
#include "lines/ui/form_res_ok.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"

TFormResOk* FormResOk = nullptr;

namespace {
// A green tick on a round plate.
QPixmap ResOkPicture() {
  QPixmap picture(64, 64);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0, 170, 0));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 60, 60);
  painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygon({QPoint(17, 33), QPoint(28, 44), QPoint(47, 21)}));
  return picture;
}
}  // namespace

TFormResOk::TFormResOk(QWidget* owner)
    : ormix_dialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  using foundation::U;
  setObjectName("FormResOk");
  setWindowTitle(U("Сообщение"));
  setAttribute(Qt::WA_DeleteOnClose);
  QFont bold = font();
  bold.setFamily(QStringLiteral("Tahoma"));
  bold.setBold(true);
  bold.setPixelSize(16);
  setFont(bold);
  Label1 = new QLabel(U("Текущий тест завершен !"), this);
  Label1->setObjectName("Label1");
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(64, 64);
  Image1->setPixmap(ResOkPicture());
  Image1->setAttribute(Qt::WA_TranslucentBackground);
  // The picture blinks in its place: the text beside it does not move.
  QSizePolicy keep_place = Image1->sizePolicy();
  keep_place.setRetainSizeWhenHidden(true);
  Image1->setSizePolicy(keep_place);
  BitBtn1 = new QPushButton(U("Закрыть"), this);
  BitBtn1->setObjectName("BitBtn1");
  QFont button_font = bold;
  button_font.setPixelSize(13);
  BitBtn1->setFont(button_font);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();

  auto* top = new QHBoxLayout;
  top->addWidget(Image1);
  top->addWidget(Label1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
}

TFormResOk::~TFormResOk() {
  // Reached without closeEvent when the owner is destroyed and takes its child along. The
  // comparison leaves the pointer of a newer notice alone.
  if (FormResOk == this) FormResOk = nullptr;
}

// isHidden tells only whether the picture itself was hidden, whatever the state of the window
// around it.
void TFormResOk::Timer1Timer() { Image1->setVisible(Image1->isHidden()); }

void TFormResOk::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  close();
}

void TFormResOk::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  // Deletion waits for the event loop, so a notice asked for in between must get a new window, not
  // this closing one.
  if (FormResOk == this) FormResOk = nullptr;
  QDialog::closeEvent(event);
}

namespace lines {

TFormResOk* ShowTestFinishedNotice(QWidget* owner) {
  if (!FormResOk) FormResOk = new TFormResOk(owner);
  FormResOk->show();
  FormResOk->raise();
  // An owner centred at (500, 400) and a notice of 300 x 120, whose own centre is (149, 59), give
  // the corner (351, 341).
  if (owner) FormResOk->move(owner->geometry().center() - FormResOk->rect().center());
  return FormResOk;
}

}  // namespace lines
