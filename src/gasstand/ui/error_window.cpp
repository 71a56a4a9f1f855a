/*
 * Shows a single on-top error window with a blinking icon, without blocking the caller.
 * ShowIrbasError creates the window or reuses the open one through the global IrbasError, then
 * sets its texts and position. Closing deletes the window, and the destructor clears the global so
 * that the next call builds a new one.
 */
#include "gasstand/ui/error_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "foundation/ui/qt_text.h"

namespace gasstand_ui {

using foundation::U;

TIrbasError* IrbasError = nullptr;

TIrbasError::TIrbasError(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("IrbasError");
  // Qt deletes the dialog once it is closed, so it must be created with new, and a pointer to it
  // must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(U("Ошибка калибровки"));
  resize(548, 308);
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(96, 96));
  Image1->setFixedSize(110, 110);
  top->addWidget(Image1);
  auto* texts = new QVBoxLayout;
  // Adds one bold, centred, wrapping text line to the column beside the icon; the order of the
  // calls is the order on screen.
  const auto label = [&](const char* name, const char* text, int size) {
    auto* l = new QLabel(U(text), this);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSize(size);
    f.setBold(true);
    l->setFont(f);
    texts->addWidget(l);
    return l;
  };
  Label4 = label("Label4", "ВНИМАНИЕ!", 18);
  Label1 = label("Label1", "Неисправен датчик давления!", 14);
  LabelStopped = label("LabelStopped", "Калибровка прервана!...", 14);
  top->addLayout(texts, 1);
  outer->addLayout(top);
  Label2 = new QLabel(U("Проверить подключение датчика к контроллеру!..."), this);
  Label2->setObjectName("Label2");
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignCenter);
  outer->addWidget(Label2, 1);
  Button1 = new QPushButton(U("&Закрыть"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  outer->addWidget(Button1, 0, Qt::AlignCenter);
  connect(Button1, &QPushButton::clicked, this, &QDialog::close);
  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

TIrbasError::~TIrbasError() {
  // The comparison keeps the destruction of another instance from clearing the pointer to the
  // shared one.
  if (IrbasError == this) IrbasError = nullptr;
}

void TIrbasError::Timer1Timer() { Image1->setVisible(!Image1->isVisible()); }

// A second call while the window is open replaces the texts and recentres it, but its parent stays
// the owner of the first call.
TIrbasError* ShowIrbasError(QWidget* owner, const std::string& fault, const std::string& advice) {
  if (!IrbasError) IrbasError = new TIrbasError(owner);
  IrbasError->Label1->setText(U(fault));
  IrbasError->Label2->setText(U(advice));
  if (owner) {
    const QRect frame = owner->frameGeometry();
    // Centres on the owner: a 548 by 308 window has its centre at (273, 153), so an owner centred
    // at (800, 500) puts it at (527, 347).
    IrbasError->move(frame.center() - IrbasError->rect().center());
  }
  IrbasError->show();
  IrbasError->raise();
  return IrbasError;
}

}  // namespace gasstand_ui
