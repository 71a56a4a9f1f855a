// The workbench's side of the GDU-31 methane alarm window: its menu item,
// the packets of the alarm's modules it hands over, the requests the window
// sends at once through the default TDV-E, the EPROM and parameter tasks it
// queues (answered within 500 ms, resent on time-out, the first attempt
// counted at once), the firmware update of a module, the desktop shortcut
// and the close of a program started for the window alone ("-dm").

#include <QAction>
#include <QMenu>
#include <QTabWidget>

#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "gas/ui/gdu_radio_form.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiobench/ui/gpne_form.h"

namespace {

constexpr uint32_t kGduAnswerMs = 500;
constexpr uint32_t kGduProgramAnswerMs = 1000;

}  // namespace

class TGpnEGduHost final : public gas_ui::GduWindowHost {
 public:
  explicit TGpnEGduHost(TGpnE& form) : form_(form) {}

  void SendDynamentRequest(BLOCK_ID id, gas::GduCommand command) override {
    form_.send_path().SendDynamentRequest(id.Value(), static_cast<uint8_t>(command));
  }
  void SendStreamPacket(BLOCK_ID id, uint8_t control, std::span<const uint8_t> data) override {
    form_.send_path().SendStreamPacket(id.Value(), control, data);
  }
  bool QueueEpromWrite(BLOCK_ID id, uint8_t address, std::span<const uint8_t> data, const std::string& text,
                       BLOCK_ID done_on_packet_from) override {
    radio::RF_TASK* task = form_.tasks().QueueEpromWrite(form_.send_path().DefaultSendInfo(), id.Value(), address,
                                                         data, radio::ClearRetransAddr(), text, 0);
    if (!task) return false;
    // An identifier change is done when the module speaks with the new one.
    if (done_on_packet_from.Value() != 0) task->newIdWrite = true;
    Arm(*task, kGduAnswerMs);
    return true;
  }
  bool QueueEpromRead(BLOCK_ID id, uint8_t address, uint8_t count) override {
    radio::RF_TASK* task = form_.tasks().QueueEpromRead(form_.send_path().DefaultSendInfo(), id.Value(), address,
                                                        count, radio::ClearRetransAddr());
    if (!task) return false;
    Arm(*task, kGduAnswerMs);
    return true;
  }
  bool QueueParamWrite(BLOCK_ID id, uint8_t param, uint32_t value) override {
    radio::RF_TASK* task = form_.tasks().QueueParamWrite(form_.send_path().DefaultSendInfo(), id.Value(), param,
                                                         value, radio::ClearRetransAddr());
    if (!task) return false;
    Arm(*task, kGduAnswerMs);
    return true;
  }
  std::optional<BLOCK_ID> AskBlockId(const std::string& caption, BLOCK_ID preset) override {
    TAskId dialog(&form_);
    dialog.setWindowTitle(foundation::U(caption));
    dialog.SetBlockId(preset.Value());
    dialog.PanelRetrans->hide();
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.GetBlockId();
  }
  bool StartFirmwareUpdate(BLOCK_ID id) override {
    // The workbench asks for the image and checks it before a byte goes.
    radio::RF_TASK* task =
        form_.QueueProgramming(form_.send_path().DefaultSendInfo(), radio::ClearRetransAddr(), id.Value());
    if (!task) return false;
    task->text = std::string("Обновление ПО датчика метана...").substr(0, 128);
    task->retryOnTimeout = true;
    task->answerTimeout = kGduProgramAnswerMs;
    form_.ProgramBlockStep(*task, task->route);
    return true;
  }
  bool CreateShortcut(const std::string& name, const std::string& key) override {
    return form_.CreateObjectShortcut(name, key);
  }
  void StartedWindowClosed() override {
    QMetaObject::invokeMethod(&form_, [form = &form_] { form->close(); }, Qt::QueuedConnection);
  }

 private:
  void Arm(radio::RF_TASK& task, uint32_t answer_ms) {
    task.answerTimeout = answer_ms;
    task.retryOnTimeout = true;
    form_.tasks().MarkTaskAttempt(task, "");
  }

  TGpnE& form_;
};

void TGpnE::InstallGdu() {
  gdu_host_ = std::make_shared<TGpnEGduHost>(*this);
  mDM = mView->addAction(foundation::U("Окно \"Сигнализатор ГДУ-31\""));
  mDM->setObjectName("mDM");
  connect(mDM, &QAction::triggered, this, [this] { mDMClick(); });
  receive_.windows.GasAlarm = [this](const BUFFER_PACKET& packet) {
    if (gas_ui::FormGd && gas_ui::FormGd->parentWidget() == this) gas_ui::FormGd->HandleRadioPacket(packet.Bytes());
  };
}

void TGpnE::mDMClick() {
  PageControl1->setCurrentWidget(TabSheetPackets);
  bool started_for_window = false;
  for (size_t i = 1; i < start_arguments.size(); ++i)
    if (QString::fromStdString(start_arguments[i]).startsWith("-dm", Qt::CaseInsensitive)) started_for_window = true;
  gas_ui::ShowFormGd(this, gdu_host_.get(), ini_, started_for_window);
  gdu_host_->SendDynamentRequest(BLOCK_ID{0, 0}, gas::GduCommand::Search);
}

void TGpnE::CloseGdu() {
  if (gas_ui::FormGd && gas_ui::FormGd->parentWidget() == this) gas_ui::FormGd->close();
}
