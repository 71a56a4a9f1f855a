#include "radio/counters/server_address_write.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "foundation/dialog_seam.h"
#include "radio/counters/tile_block_write.h"
#include "radio/counters/tile_commands.h"
#include "radio/task_queue.h"

namespace radio_counters {

namespace {

constexpr uint8_t kAddressHalf = 26;

// One operator write of the address: its two writes, then its two reads.
struct AddressChain {
  radio::RadioTaskQueue* queue = nullptr;
  ServerAddressWrite write;
  std::array<uint8_t, 52> block{};
  int halves_ended = 0;
  int halves_confirmed = 0;
  bool halves_acknowledged = true;
  bool half_deleted = false;
  int reads_ended = 0;
  // What the reads gave: bytes 26..51 and 0..25.
  std::optional<std::vector<uint8_t>> high, low;
  // A write of the address to the same meter made while this one is under
  // way: it goes once this one has been read back and told.
  std::shared_ptr<AddressChain> next;
  bool ended = false;
};

// The writes under way, to find the one a new write to the same meter must
// wait for; a chain lives as long as a task (or the chain before it) holds
// it.
std::vector<std::weak_ptr<AddressChain>>& AddressChainsUnderWay() {
  static std::vector<std::weak_ptr<AddressChain>> chains;
  return chains;
}

void StartAddressChain(const std::shared_ptr<AddressChain>& chain);

void EndAddressChain(const std::shared_ptr<AddressChain>& chain) {
  chain->ended = true;
  std::shared_ptr<AddressChain> next = std::exchange(chain->next, nullptr);
  if (!next) return;
  if (!chain->half_deleted) {
    StartAddressChain(next);
    return;
  }
  // The operator took a write of the address away: those made behind it
  // do not go without the operator's asking again.
  for (; next; next = std::exchange(next->next, nullptr)) {
    next->ended = true;
    PostTileBox(kServerAddressTaskText, "Предыдущая запись адреса сервера удалена.\nНичего не записано.",
                MB_OK | MB_ICONERROR);
  }
}

// The text the meter holds, for the box: the characters up to the first
// NUL, those it cannot show as '?'.
std::string AddressHeldCharacters(std::span<const uint8_t> block) {
  std::string text;
  for (size_t i = 0; i < 50 && block[i] != 0; ++i)
    text += block[i] >= 0x20 && block[i] < 0x7F ? static_cast<char>(block[i]) : '?';
  return text;
}

void SayAddressOutcome(const AddressChain& c) {
  std::optional<std::vector<uint8_t>> held;
  if (c.high && c.low) {
    held = *c.low;
    held->insert(held->end(), c.high->begin(), c.high->end());
  }
  const bool same = held && std::equal(held->begin(), held->end(), c.block.begin(), c.block.end());
  if (c.halves_acknowledged && same) {
    PostTileBox(kServerAddressTaskText, "Адрес сервера записан: " + c.write.text, MB_OK | MB_ICONINFORMATION);
    return;
  }
  std::string why;
  if (c.half_deleted) {
    why = "задание записи удалено после того, как счётчик подтвердил одну часть адреса.";
  } else if (!c.halves_acknowledged) {
    why = "счётчик подтвердил не обе части адреса.";
  } else if (!held) {
    why = "не удалось прочитать адрес после записи.";
  } else {
    why = "счётчик хранит не тот адрес, что записан.";
  }
  std::string now;
  if (c.half_deleted) {
    now = "Что хранит счётчик, не прочитано.";
  } else if (!held) {
    now = "Не удалось прочитать, что хранит счётчик.";
  } else if (const std::optional<std::string> text = ServerAddressText(*held)) {
    now = "Счётчик хранит: «" + *text + "».";
  } else {
    now = "Счётчик хранит адрес с неверным контрольным байтом: «" + AddressHeldCharacters(*held) + "».";
  }
  PostTileBox(kServerAddressTaskText, "Адрес сервера записан не полностью: " + why + "\n" + now,
              MB_OK | MB_ICONERROR);
}

void TellAddressOutcome(const std::shared_ptr<AddressChain>& chain) {
  SayAddressOutcome(*chain);
  EndAddressChain(chain);
}

void AddressReadEnded(const std::shared_ptr<AddressChain>& chain, const radio::RF_TASK* read, bool high) {
  AddressChain& c = *chain;
  const uint8_t address = static_cast<uint8_t>(high ? c.write.base + kAddressHalf : c.write.base);
  if (read) (high ? c.high : c.low) = AnsweredEpromBlock(*read, address, kAddressHalf);
  if (++c.reads_ended == 2) TellAddressOutcome(chain);
}

void QueueAddressRead(const std::shared_ptr<AddressChain>& chain, bool high) {
  const AddressChain& c = *chain;
  const uint8_t address = static_cast<uint8_t>(high ? c.write.base + kAddressHalf : c.write.base);
  radio::RF_TASK* read = c.queue->QueueEpromRead(c.write.info, c.write.id, address, kAddressHalf, c.write.route);
  if (!read) {
    AddressReadEnded(chain, nullptr, high);
    return;
  }
  // Only the meter's own answer for these bytes is taken.
  read->readBeforeWrite = !c.write.route.Enabled;
  read->finished = [chain, high](const radio::RF_TASK& t) { AddressReadEnded(chain, &t, high); };
  read->dropped = [chain, high](const radio::RF_TASK&) { AddressReadEnded(chain, nullptr, high); };
}

void AddressHalfEnded(const std::shared_ptr<AddressChain>& chain, bool acknowledged, bool deleted) {
  AddressChain& c = *chain;
  c.halves_acknowledged = c.halves_acknowledged && acknowledged;
  if (acknowledged) ++c.halves_confirmed;
  c.half_deleted = c.half_deleted || deleted;
  if (++c.halves_ended < 2) return;
  if (c.half_deleted) {
    // The operator took the write away (or the workbench closed with it):
    // nothing more goes to the meter. Only when one half is known to have
    // landed does the meter surely hold a mixed block, and that is told.
    if (c.halves_confirmed > 0) {
      TellAddressOutcome(chain);
    } else {
      EndAddressChain(chain);
    }
    return;
  }
  QueueAddressRead(chain, true);
  QueueAddressRead(chain, false);
}

bool QueueAddressHalf(const std::shared_ptr<AddressChain>& chain, bool high) {
  const AddressChain& c = *chain;
  const uint8_t address = static_cast<uint8_t>(high ? c.write.base + kAddressHalf : c.write.base);
  const std::span<const uint8_t> bytes(c.block.data() + (high ? kAddressHalf : 0), kAddressHalf);
  radio::RF_TASK* task =
      c.queue->QueueEpromWrite(c.write.info, c.write.id, address, bytes, c.write.route, kServerAddressTaskText, 0);
  if (!task) return false;
  task->finished = [chain](const radio::RF_TASK& t) { AddressHalfEnded(chain, t.state == radio::RF_TASK::kDone, false); };
  task->dropped = [chain](const radio::RF_TASK&) { AddressHalfEnded(chain, false, true); };
  return true;
}

void StartAddressChain(const std::shared_ptr<AddressChain>& chain) {
  // A half that could not be queued counts as ended unacknowledged: the
  // other one is still read back.
  if (!QueueAddressHalf(chain, true)) AddressHalfEnded(chain, false, false);
  if (!QueueAddressHalf(chain, false)) AddressHalfEnded(chain, false, false);
}

}  // namespace

bool QueueServerAddressWrite(radio::RadioTaskQueue& queue, const ServerAddressWrite& write) {
  if (write.text.size() > 50) return false;
  auto chain = std::make_shared<AddressChain>();
  chain->queue = &queue;
  chain->write = write;
  chain->block = ServerAddressBlock(write.text);
  auto& chains = AddressChainsUnderWay();
  std::erase_if(chains, [](const std::weak_ptr<AddressChain>& c) { return c.expired(); });
  for (const std::weak_ptr<AddressChain>& held : chains) {
    std::shared_ptr<AddressChain> last = held.lock();
    if (!last || last->ended || last->queue != &queue || last->write.id != write.id || last->write.base != write.base)
      continue;
    while (last->next) last = last->next;
    last->next = chain;
    chains.push_back(chain);
    return true;
  }
  chains.push_back(chain);
  StartAddressChain(chain);
  return true;
}

}  // namespace radio_counters
