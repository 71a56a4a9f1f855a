// The workbench's frequency scanner (key S, after the access check): at
// most one, given the default sending receiver as it opens; its commands go
// through the workbench's task queue and the TDV-E's own EPROM, and the
// packets of the scanned block come to it from the receive path.

#include <QApplication>
#include <QKeyEvent>
#include <utility>

#include "radiobench/ui/gpne_form.h"
#include "foundation/list_text.h"
#include "foundation/ui/keyboard_state.h"
#include "radio/levels.h"
#include "radionet/scanner/ui/frscan_form.h"

radionet_scanner_ui::TFrScan* TGpnE::ShowFrequencyScanner() {
  if (FrScan) {
    FrScan->show();
    FrScan->raise();
    return FrScan;
  }
  const TTDVE route = send_path_.DefaultSendInfo();
  radionet_scanner_ui::ScanWorkbench link;
  link.queue.EpromWritePending = [this](const BLOCK_ID& block) {
    return tasks_.FindEpromWriteTask(block.Value(), 0, 0, 0);
  };
  link.queue.RequestAnswer = [this, route](const BLOCK_ID& block) {
    tasks_.QueueGasValve(route, block.Value(), false, radionet_scanner::kAnswerTimeoutMs, radionet_scanner::kFastOption,
                         radio::ClearRetransAddr());
  };
  link.queue.QueueBlockFrequency = [this, route](const BLOCK_ID& block, uint16_t divider, uint8_t option,
                                                 bool restore) {
    radio::RF_TASK* task =
        tasks_.QueueCarrierFrequencyWrite(route, block.Value(), divider, option, radio::ClearRetransAddr());
    if (task && restore) task->restoresFrequency = true;
  };
  link.queue.SetTdveDivider = [this](uint16_t divider) { return SetFrequencyDivider(divider); };
  link.queue.DeleteEpromWrites = [this](const BLOCK_ID& block) { tasks_.DeleteEpromWriteTasks(block.Value()); };
  link.SendEndChecked = [this] { return mSendEND->isChecked(); };
  link.SetSendEnd = [this](bool on) { mSendEND->setChecked(on); };
  link.CheckAutoDeleteTask = [this] { tasks_.auto_delete_done = true; };
  auto* scanner = new radionet_scanner_ui::TFrScan(this, std::move(link), ini_, program_folder_);
  receive_.windows.FrequencyScanner = [](const BUFFER_PACKET& packet, const radio::RETRANS_ADDR& via) {
    if (!FrScan) return;  // closed: the hook stays idle until the next one
    const auto id = radio::PacketBlockId(packet.Bytes());
    const BLOCK_ID& scanned = FrScan->ScanBlock();
    if (!id || id->Number != scanned.Number || id->Year != scanned.Year) return;
    FrScan->OnPacket(packet.Bytes(), packet.Info.Level, via.Enabled != 0, via.Id);
  };
  scanner->show();
  return scanner;
}

namespace {

// The workbench previews the keys of every one of its controls, and the
// keys let go: it takes each key at the control it goes to first (the one
// with the focus), before that control, and not again when the control
// leaves the key to its parents up to the window; a key given to the window
// itself is taken there.
class GpnEKeyPreview final : public QObject {
 public:
  explicit GpnEKeyPreview(TGpnE* bench) : QObject(bench), bench_(bench) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    if (watched == bench_) {
      // Come up from the focused control, where it was taken.
      if (std::exchange(taken_at_control_, nullptr) == event) return false;
    } else {
      QWidget* focus = QApplication::focusWidget();
      if (watched != focus || focus->window() != bench_) return false;
      taken_at_control_ = event;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress)
      bench_->FormKeyDown(key);
    else
      bench_->FormKeyUp(key);
    return false;
  }

 private:
  TGpnE* bench_;
  const QEvent* taken_at_control_ = nullptr;
};

}  // namespace

void TGpnE::InstallKeyPreview() { new GpnEKeyPreview(this); }

void TGpnE::FormKeyDown(QKeyEvent* event) {
  ShiftState = foundation::KeyboardStateBits(event->modifiers());
  if (event->key() == Qt::Key_S) {
    if (!CheckAccess()) return;
    ShowFrequencyScanner();
    return;
  }
  // Shift+Ctrl+L: the journal menu, hidden outside a service copy.
  const Qt::KeyboardModifiers shift_ctrl = Qt::ShiftModifier | Qt::ControlModifier;
  if (event->key() == Qt::Key_L && (event->modifiers() & shift_ctrl) == shift_ctrl)
    mJournal->menuAction()->setVisible(true);
}

void TGpnE::FormKeyUp(QKeyEvent* event) { ShiftState = foundation::KeyboardStateBits(event->modifiers()); }
