// The main window's side of the control program: the write request the
// program editor and the generator post after saving a changed program.
// The compile and exchange work is in shell/program_write.h.

#include <QEvent>

#include <string>

#include "foundation/message_log.h"
#include "foundation/window_message.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/main_window_services.h"
#include "shell/program_write.h"
#include "shell/ui/main_form.h"

bool TMainForm::event(QEvent* event) {
  if (event->type() == TWindowMessageEvent::EventType()) {
    const auto* message = static_cast<TWindowMessageEvent*>(event);
    if (message->Message() == kWriteProgramMessage) {
      WriteObjectProgram();
      return true;
    }
  }
  return QMainWindow::event(event);
}

void TMainForm::WriteObjectProgram() {
  TZVDConnection* connection = CurrentConnection;
  // The editors work on the selected site: its program goes only into the
  // controller of that same site.
  if (connection == nullptr || ConnectedSiteIndex < 0 || SelectedSiteIndex() != ConnectedSiteIndex) {
    SetStatusText(QString::fromStdString(ErrorText(zvderr::kNotConnected)));
    return;
  }
  // A request while another exchange runs (the progress window lets
  // messages run) is not stacked on it; the operator learns that the
  // program did not go into the controller.
  if (connection->busy()) {
    static const char* const kBusyText =
        "Программа автоуправления не записана в ФНВ: связь с контроллером занята другим обменом.\n"
        "Запишите программу после его окончания.";
    SetStatusText(QString::fromUtf8(kBusyText).section('\n', 0, 0));
    ShowErrorMessage("%s", kBusyText);
    return;
  }
  SetStatusText(QString::fromUtf8("Запись программы автоуправления..."));
  const SProgramWriteResult result = shell::WriteSiteProgram(*connection, ConnectedSiteIndex);
  SetStatusText(QString::fromStdString(result.status));
}
