/*
 * Both functions share one process-wide runner without a lock; it is looked up at every ExecModal
 * call.
 */
#include "foundation/ui/modal_runner.h"

#include <QDialog>

#include <utility>

namespace {
ModalRunner g_runner;
}  // namespace

ModalRunner foundation::SetModalRunner(ModalRunner runner) { return std::exchange(g_runner, std::move(runner)); }

int foundation::ExecModal(QDialog& dialog) { return g_runner ? g_runner(dialog) : dialog.exec(); }
