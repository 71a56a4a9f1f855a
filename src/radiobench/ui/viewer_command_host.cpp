// The workbench's side of the packet viewer's command buttons: its task
// queue, the route question, the service access check and its dialogs for
// a serial number, a memory request and a gas meter's flow correction.

#include <QAction>
#include <QLineEdit>

#include "foundation/access_password.h"
#include "foundation/input_dialogs.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiobench/ui/gpne_form.h"

void TGpnE::InstallViewerCommands() {
  radio_viewer_ui::ViewerCommandHost& h = viewer_commands_;
  h.bench.tasks = &tasks_;
  h.bench.NowMs = answers_.NowMs;
  h.bench.AskRetransIfNeeded = [this](radio::RETRANS_ADDR& route) {
    // A route marked for a retransmitter is offered again for choosing, as
    // is every route while access through a retransmitter is on.
    if (!route.Enabled && !mNeedRetrans->isChecked()) return true;
    const auto chosen = ChooseRetransmitter(route);
    if (!chosen) return false;
    route = *chosen;
    return true;
  };
  h.bench.CheckAccessPassword = [this] { return CheckAccess(); };
  h.bench.ChooseFirmwareFile = [this] { return ChooseFirmwareFile(); };
  h.bench.QueueProgramming = [this](const TTDVE& route, uint32_t id, const radio::RETRANS_ADDR& retrans,
                                    const std::string& text) {
    programmer_.QueueProgramming(route, retrans, id, radio::kProgramBaseBlock, text);
  };
  h.bench.AddTaskFromPacket = [this](const TTDVE& route, std::span<const uint8_t> packet,
                                     const radio::RETRANS_ADDR& retrans) { AddTaskFromPacket(route, packet, retrans); };
  h.bench.ChangeRetransSerial = [this](const TTDVE&, const radio::RETRANS_ADDR& retrans) {
    ChangeRetransSerial(retrans);
  };
  h.bench.AskRetransTable = [this](const TTDVE& route, const radio::RETRANS_ADDR& retrans) {
    AskRetransTable(route, retrans);
  };
  h.SerialNumber = [](QWidget* owner, uint32_t id,
                      const radio::RETRANS_ADDR& route) -> std::optional<std::pair<uint32_t, radio::RETRANS_ADDR>> {
    TAskId dialog(owner);
    dialog.SetBlockId(id);
    dialog.FrameRetrans1->SetRetransAddr(route);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return std::make_pair(dialog.GetBlockId().Value(), dialog.FrameRetrans1->GetRetransAddr());
  };
  h.Memory = [](QWidget* owner, const std::string& caption, long start,
                const radio::RETRANS_ADDR& route) -> std::optional<radio_view::MemoryRequest> {
    TAskEpromForm dialog(owner);
    // An EPROM address is one byte; RAM and FLASH take 16 bits.
    dialog.Setup(caption, static_cast<int>(start), 32, route, caption == "Запрос EPROM" ? 255 : 65535);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return radio_view::MemoryRequest{dialog.GetAddress(), dialog.GetLength(), dialog.FrameRetrans1->GetRetransAddr()};
  };
  h.Correction = [](QWidget* owner) -> std::optional<std::array<std::string, 3>> {
    TFGazCor dialog(owner);
    for (QLineEdit* edit : {dialog.EditMin, dialog.EditMid, dialog.EditMax}) edit->setText("0.0");
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return std::array<std::string, 3>{dialog.EditMin->text().toStdString(), dialog.EditMid->text().toStdString(),
                                      dialog.EditMax->text().toStdString()};
  };
  radio_viewer_ui::SetViewerCommandHost(&viewer_commands_);
}
