// The writes of a retransmitter's set-up edited in the workbench's dialogs
// (radio interface, parameters, electricity-meter settings): each reads the
// block again just before it and writes what the retransmitter holds now
// with the operator's changes over it, one write at a time. A read or a
// write deleted from the queue before it ended (its tile, a clear of the
// queue) ends its write with nothing written, a deleted read saying so in a
// box; the writes of the same block of that retransmitter waiting behind it
// are not sent either, each saying so, and the next write goes on.

#include <QMetaObject>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dialog_seam.h"
#include "radio/block_id.h"
#include "radiobench/ui/gpne_form.h"

namespace {

constexpr uint32_t kRetransSetupAnswerMs = 20000;

}  // namespace

void TGpnE::QueueRetransSetupWrite(RetransSetupWrite write) {
  if (!write.through.Enabled || write.reads.empty() || !write.build) return;
  // The zone comes from the retransmitter tiles when each packet goes out.
  write.through.Zone = 0;
  retrans_writes_.push_back(std::move(write));
  StartRetransSetupWrite();
}

void TGpnE::StartRetransSetupWrite() {
  if (retrans_write_ || retrans_writes_.empty()) return;
  retrans_write_ = std::move(retrans_writes_.front());
  retrans_writes_.pop_front();
  ++retrans_write_serial_;
  retrans_write_read_.clear();
  retrans_write_step_ = 0;
  SendRetransSetupStep();
}

void TGpnE::WatchRetransSetupTask(radio::RF_TASK* task) {
  const uint64_t serial = retrans_write_serial_;
  task->answerTimeout = kRetransSetupAnswerMs;
  task->finished = [this, serial](const radio::RF_TASK& t) {
    std::vector<uint8_t> data;
    const bool done = t.state == radio::RF_TASK::kDone;
    if (done && t.Type() == 'e') {
      const auto a = t.answer.Area();
      const size_t count = std::min<size_t>(a[7], a.size() - 8);
      data.assign(a.begin() + 8, a.begin() + 8 + static_cast<std::ptrdiff_t>(count));
    }
    // Went on from the event loop: the queue is inside its own loop here.
    QMetaObject::invokeMethod(
        this, [this, serial, done, data = std::move(data)]() mutable { RetransSetupStepDone(serial, done, std::move(data)); },
        Qt::QueuedConnection);
  };
  // Deleted before it ended (its tile, a clear of the queue): the write
  // ends with nothing written, at once, so that a write the operator asks
  // for next does not wait for it.
  task->dropped = [this, serial](const radio::RF_TASK&) { RetransSetupStepDropped(serial); };
}

void TGpnE::SendRetransSetupStep() {
  const RetransSetupWrite& w = *retrans_write_;
  const TTDVE route = send_path_.DefaultSendInfo();
  radio::RF_TASK* task = nullptr;
  if (retrans_write_step_ < w.reads.size()) {
    const auto [address, count] = w.reads[retrans_write_step_];
    task = tasks_.QueueRetransEpromRequest(route, w.through, address, count);
    if (task) {
      task->retryOnTimeout = true;
      task->readBeforeWrite = true;
    }
  } else {
    const std::vector<uint8_t> bytes = w.build(retrans_write_read_);
    if (!bytes.empty())
      task = tasks_.QueueEpromWrite(route, w.through.Id.Value(), w.address, bytes, w.through, w.text, 0);
  }
  if (task) {
    WatchRetransSetupTask(task);
    return;
  }
  // Nothing could be queued: this write ends here.
  RetransSetupStepDone(retrans_write_serial_, false, {});
}

void TGpnE::RetransSetupStepDone(uint64_t serial, bool done, std::vector<uint8_t> data) {
  if (!retrans_write_ || serial != retrans_write_serial_) return;
  const bool reading = retrans_write_step_ < retrans_write_->reads.size();
  if (reading && done) {
    retrans_write_read_.insert(retrans_write_read_.end(), data.begin(), data.end());
    ++retrans_write_step_;
    SendRetransSetupStep();
    return;
  }
  const RetransSetupWrite ended = std::move(*retrans_write_);
  retrans_write_.reset();
  if (reading) {
    // What the retransmitter holds now is unknown: nothing is written over it.
    foundation::MessageBoxCaption(ended.text,
                                  "Не удалось прочитать настройки ретранслятора " +
                                      radio::BlockIdToText(ended.through.Id) + " перед записью.\nНичего не записано.",
                                  MB_OK | MB_ICONERROR);
  }
  StartRetransSetupWrite();
}

void TGpnE::RetransSetupStepDropped(uint64_t serial) {
  if (!retrans_write_ || serial != retrans_write_serial_) return;
  const bool reading = retrans_write_step_ < retrans_write_->reads.size();
  const RetransSetupWrite ended = std::move(*retrans_write_);
  retrans_write_.reset();
  const std::string number = radio::BlockIdToText(ended.through.Id);
  std::vector<std::pair<std::string, std::string>> boxes;
  if (reading) boxes.emplace_back(ended.text, "Задание чтения настроек ретранслятора " + number + " удалено.");
  // The writes of the same block of that retransmitter waiting behind it
  // were made with it still to come: none of them goes without the
  // operator's asking again.
  for (auto it = retrans_writes_.begin(); it != retrans_writes_.end();) {
    if (it->through.Id.Value() == ended.through.Id.Value() && it->address == ended.address) {
      boxes.emplace_back(it->text, "Предыдущая запись настроек ретранслятора " + number + " удалена.");
      it = retrans_writes_.erase(it);
    } else {
      ++it;
    }
  }
  // The boxes come from the event loop: the queue is still telling of the
  // tasks it deleted.
  for (const auto& box : boxes) {
    QMetaObject::invokeMethod(
        this,
        [caption = box.first, text = box.second + "\nНичего не записано."] {
          foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONERROR);
        },
        Qt::QueuedConnection);
  }
  StartRetransSetupWrite();
}
