/*
 * Keeps one replaceable runner for modal dialogs; while it is empty, dialogs run their own exec().
 */
#include "shell/ui/modal_dialogs.h"

#include <QDialog>

#include <utility>

namespace {
ModalRunner g_runner;
}

ModalRunner shell::SetModalRunner(ModalRunner runner) { return std::exchange(g_runner, std::move(runner)); }

int shell::ExecModal(QDialog& dialog) { return g_runner ? g_runner(dialog) : dialog.exec(); }
