#pragma once
// "Сообщение": the notice that a running test has come to its end -- a
// non-modal stay-on-top tool window with "Текущий тест завершен !" and a
// picture that blinks once a second until the operator closes it by its
// button or a click on the window. It deletes itself when closed.

#include <QDialog>

#include "foundation/ui/ormix_dialog.h"

class QLabel;
class QPushButton;
class QTimer;

class TFormResOk : public ormix_dialog {
 public:
  explicit TFormResOk(QWidget* owner);
  ~TFormResOk() override;

  void Timer1Timer();
  void BitBtn1Click() { close(); }

  QLabel* Label1 = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // The window goes (deleted once its events are done) and FormResOk is
  // emptied at once.
  void closeEvent(QCloseEvent* event) override;
};

// The open notice; empty when none is open.
extern TFormResOk* FormResOk;

namespace lines {
// Creates the notice owned by `owner`, keeps it in FormResOk and shows it
// centred on its owner; the notice open already is kept and raised.
TFormResOk* ShowTestFinishedNotice(QWidget* owner);
}  // namespace lines
