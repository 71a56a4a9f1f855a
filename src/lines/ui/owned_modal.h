#pragma once
// A modal window made with an owner: the owner's children are deleted with
// it, so a window whose owner is closed from outside while it is shown is
// gone when its modal loop ends. OwnedModal deletes the window once, unless
// its owner already has; Alive() tells which.

#include <QPointer>

#include <utility>

#include "foundation/ui/modal_runner.h"

namespace lines {

template <typename Form>
class OwnedModal {
 public:
  template <typename... Args>
  explicit OwnedModal(Args&&... args) : form_(new Form(std::forward<Args>(args)...)) {}
  ~OwnedModal() { delete form_.data(); }
  OwnedModal(const OwnedModal&) = delete;
  OwnedModal& operator=(const OwnedModal&) = delete;

  // The modal result; Rejected when the window went with its owner.
  int Exec() {
    const int result = foundation::ExecModal(*form_);
    return form_ ? result : QDialog::Rejected;
  }
  bool Alive() const { return !form_.isNull(); }
  Form* get() const { return form_.data(); }
  Form* operator->() const { return form_.data(); }

 private:
  QPointer<Form> form_;
};

}  // namespace lines
