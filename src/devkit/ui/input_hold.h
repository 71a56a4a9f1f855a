#pragma once
// The operator's input held back while a window's exchange takes the
// program's events: key and mouse presses, wheel, shortcuts and context
// menus anywhere in the program, except an Esc key and what reaches the
// widgets the window still allows (its close button), so that nothing the
// operator does starts another exchange inside the one under way.

#include <QObject>

#include <functional>

namespace devkit {

class ExchangeInputHold final : public QObject {
 public:
  // `allowed`: the operator's input to this object still passes.
  ExchangeInputHold(QObject* owner, std::function<bool(QObject*)> allowed);

  // Pending events run with the input held as said above.
  void RunPendingEvents();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool(QObject*)> allowed_;
};

}  // namespace devkit
