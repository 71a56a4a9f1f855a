#include "heat/ui/magika_gate_form.h"

#include <QString>

#include "foundation/ui/wait_cursor.h"
#include "services/current_connection.h"

TMagikaGateForm* MagikaGateForm = nullptr;

TMagikaGateForm::TMagikaGateForm(QWidget* owner, uint8_t port) : TMagikaWindow(owner, "MagikaGateForm", 90) {
  setWindowTitle(QString::fromUtf8("МАГИКА через шлюз RS232-RS232"));
  session_ = std::make_unique<heat::MagikaGateSession>(CurrentConnection, this, port);
  // The first read is made once the window is in view, so that it takes
  // the window's events while a silent meter is awaited (the gateway's
  // answer time is 30 s).
  OpenedReadingWhenShown(session_->OpenChannel());
}

TMagikaGateForm::~TMagikaGateForm() {
  if (MagikaGateForm == this) MagikaGateForm = nullptr;
}

void TMagikaGateForm::CurrentToolButtonClick() {
  TWaitCursor wait;
  RunTakingEvents([this] {
    session_->ReadIdentity();
    UpdateCaption();
    session_->ShowCurrentValues();
  });
}

void TMagikaGateForm::ArchToolButtonClick() {
  TWaitCursor wait;
  RunTakingEvents([this] { session_->ObmenDayArchive(); });
}
