#include "radio/counters/tile_block_write.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/dialog_seam.h"
#include "radio/block_id.h"
#include "radio/radio_requests.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace radio_counters {

namespace {

// One operator write of a block: its read, then its write; the next write
// of the same block waits for it.
struct BlockChain {
  radio::RadioTaskQueue* queue = nullptr;
  TileBlockWrite write;
  std::shared_ptr<BlockChain> next;
  bool ended = false;
};

// The writes under way, to find the one a new write of the same block must
// wait for. A chain lives as long as a task of its queue (or the chain
// before it) holds it.
std::vector<std::weak_ptr<BlockChain>>& ChainsUnderWay() {
  static std::vector<std::weak_ptr<BlockChain>> chains;
  return chains;
}

void StartChain(const std::shared_ptr<BlockChain>& chain);

void EndChain(const std::shared_ptr<BlockChain>& chain) {
  chain->ended = true;
  if (std::shared_ptr<BlockChain> next = std::exchange(chain->next, nullptr)) StartChain(next);
}

void TellNothingWritten(const TileBlockWrite& w, const std::string& why) {
  PostTileBox(w.text.empty() ? "Запись в EPROM..." : w.text, why + "\nНичего не записано.", MB_OK | MB_ICONERROR);
}

// The read or the write of `chain` was deleted before it ended. The writes
// waiting behind it were made on what the operator saw with that write
// still to come: none of them goes without the operator's asking again.
void DropChain(const std::shared_ptr<BlockChain>& chain) {
  chain->ended = true;
  for (std::shared_ptr<BlockChain> waiting = std::exchange(chain->next, nullptr); waiting;
       waiting = std::exchange(waiting->next, nullptr)) {
    waiting->ended = true;
    TellNothingWritten(waiting->write, "Предыдущая запись настроек счетчика " + waiting->write.number + " удалена.");
  }
}

void ReadEnded(const std::shared_ptr<BlockChain>& chain, const radio::RF_TASK& read) {
  const TileBlockWrite& w = chain->write;
  const std::optional<std::vector<uint8_t>> now = AnsweredEpromBlock(read, w.address, w.shown.size());
  if (!now) {
    TellNothingWritten(w, "Не удалось прочитать настройки счетчика " + w.number + " перед записью.");
    EndChain(chain);
    return;
  }
  for (const radio::WrittenField& f : w.built_on_shown)
    for (size_t k = f.first; k <= f.last; ++k)
      if (((*now)[k] ^ w.shown[k]) & f.mask) {
        TellNothingWritten(w, w.changed);
        EndChain(chain);
        return;
      }
  const std::vector<uint8_t> bytes = radio::MergeEditedFields(*now, w.shown, w.edited, w.fields);
  radio::RF_TASK* task =
      bytes.empty() ? nullptr : chain->queue->QueueEpromWrite(w.info, w.id, w.address, bytes, w.route, w.text, 0);
  if (!task) {
    EndChain(chain);
    return;
  }
  // Queued while the meter still listens after its answer: it goes next.
  task->finished = [chain](const radio::RF_TASK&) { EndChain(chain); };
  task->dropped = [chain](const radio::RF_TASK&) { DropChain(chain); };
}

void StartChain(const std::shared_ptr<BlockChain>& chain) {
  const TileBlockWrite& w = chain->write;
  radio::RF_TASK* read =
      chain->queue->QueueEpromRead(w.info, w.id, w.address, static_cast<uint8_t>(w.shown.size()), w.route);
  if (!read) {
    EndChain(chain);
    return;
  }
  // Sent directly, only the meter's own answer for these bytes completes
  // the read; through a retransmitter the answer comes in the
  // retransmitter's envelope and its bytes are checked when it ends.
  read->readBeforeWrite = !w.route.Enabled;
  read->finished = [chain](const radio::RF_TASK& t) { ReadEnded(chain, t); };
  read->dropped = [chain](const radio::RF_TASK&) {
    TellNothingWritten(chain->write, "Задание чтения настроек счетчика " + chain->write.number + " удалено.");
    DropChain(chain);
  };
}

}  // namespace

TileBlockWrite CounterCorrectionBlock(const TTDVE& info, uint32_t id, const std::array<uint8_t, 3>& shown,
                                      const std::array<uint8_t, 3>& edited, const std::array<bool, 3>& typed,
                                      const std::array<bool, 3>& built_on_shown, std::string changed) {
  const auto shown_record = radio::CounterCorrectionRecord(shown[0], shown[1], shown[2]);
  const auto edited_record = radio::CounterCorrectionRecord(edited[0], edited[1], edited[2]);
  TileBlockWrite block;
  block.info = info;
  block.id = id;
  block.route = radio::ClearRetransAddr();
  block.address = kCounterCorrectionAddress;
  block.shown.assign(shown_record.begin(), shown_record.end());
  block.edited.assign(edited_record.begin(), edited_record.end());
  for (size_t i = 0; i < 3; ++i) {
    if (built_on_shown[i]) block.built_on_shown.push_back(kCounterCorrectionFields[i]);
    // A typed byte equal to the one shown is marked as changed.
    if (!typed[i] || edited[i] != shown[i]) continue;
    block.shown[2 * i] ^= 0xFF;
    block.shown[2 * i + 1] ^= 0xFF;
  }
  block.fields = kCounterCorrectionFields;
  block.text = "Запись коррекции счетчика...";
  block.number = radio::BlockIdToText(BLOCK_ID::FromValue(id));
  block.changed = std::move(changed);
  return block;
}

// The box comes from the event loop: the queue is inside its own loops
// when a task ends or is deleted. It carries its texts only: nothing of
// the queue or of a window is reached when it shows.
void PostTileBox(const std::string& caption, const std::string& text, unsigned flags) {
  auto show = [caption, text, flags] { foundation::MessageBoxCaption(caption, text, flags); };
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
  } else {
    show();
  }
}

std::optional<std::vector<uint8_t>> AnsweredEpromBlock(const radio::RF_TASK& read, uint8_t address, size_t count) {
  if (read.state != radio::RF_TASK::kDone || read.answer.Type() != 'O') return std::nullopt;
  const std::span<const uint8_t> a = read.answer.Area();
  if (a.size() < 8 + count || a[6] != address || a[7] != count || a[0] < 9 + count) return std::nullopt;
  return std::vector<uint8_t>(a.begin() + 8, a.begin() + 8 + static_cast<std::ptrdiff_t>(count));
}

bool QueueTileBlockWrite(radio::RadioTaskQueue& queue, TileBlockWrite write) {
  if (write.shown.empty() || write.shown.size() != write.edited.size() || write.shown.size() > 31) return false;
  for (const radio::WrittenField& f : write.built_on_shown)
    if (f.first > f.last || f.last >= write.shown.size()) return false;
  auto chain = std::make_shared<BlockChain>();
  chain->queue = &queue;
  chain->write = std::move(write);
  auto& chains = ChainsUnderWay();
  std::erase_if(chains, [](const std::weak_ptr<BlockChain>& c) { return c.expired(); });
  for (const std::weak_ptr<BlockChain>& held : chains) {
    std::shared_ptr<BlockChain> last = held.lock();
    if (!last || last->ended || last->queue != &queue || last->write.id != chain->write.id ||
        last->write.address != chain->write.address) {
      continue;
    }
    while (last->next) last = last->next;
    last->next = chain;
    chains.push_back(chain);
    return true;
  }
  chains.push_back(chain);
  StartChain(chain);
  return true;
}

}  // namespace radio_counters
