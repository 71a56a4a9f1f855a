#pragma once
// Modal windows of the shell go through the one modal runner of the window
// layer (foundation/ui/modal_runner.h), so that a test can play the
// engineer's part.

#include <utility>

#include "foundation/ui/modal_runner.h"

namespace shell {

// Installs the runner; returns the previous one (empty: the dialog's exec()).
inline ModalRunner SetModalRunner(ModalRunner runner) { return foundation::SetModalRunner(std::move(runner)); }
// The dialog's result (QDialog::Accepted or Rejected).
inline int ExecModal(QDialog& dialog) { return foundation::ExecModal(dialog); }

}  // namespace shell
