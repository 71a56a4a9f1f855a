/*
 * Gives the serial log a callback that opens a new text window, owned by the caller's widget.
 */
#include "shell/ui/log_viewer.h"

#include "foundation/ui/text_view_form.h"
#include "link/serial_log.h"

void shell::InstallSerialLogViewer() {
  link_layer::SetSerialLogViewer([](QWidget* owner, const std::string& path, const std::string& caption) {
    auto* viewer = new TTextViewForm(owner, caption, path, false);
    viewer->show();
  });
}
