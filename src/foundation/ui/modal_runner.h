#pragma once
// Modal windows go through ExecModal, so that a test can play the
// engineer's part: it installs a runner that fills in the dialog and returns
// its result instead of entering an event loop.

#include <functional>

class QDialog;

using ModalRunner = std::function<int(QDialog&)>;

namespace foundation {

// Installs the runner; returns the previous one (empty: the dialog's exec()).
ModalRunner SetModalRunner(ModalRunner runner);
// The dialog's result (QDialog::Accepted or Rejected).
int ExecModal(QDialog& dialog);

}  // namespace foundation
