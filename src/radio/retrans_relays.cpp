// The two relays reached through a retransmitter: its own relay output (a
// byte of its EPROM) and the relay of an electricity meter it reads (a
// parameter command carrying the meter's network address).

#include <array>
#include <cstdint>
#include <optional>

#include "radio/radio_requests.h"
#include "radio/task_queue.h"

namespace radio {

namespace {
// The relay is switched by writing one of the two values below to this EPROM address;
// QueueRetransRelay maps close to 0x00 and open to 0xAA.
constexpr uint8_t kRetransRelayEpromAddress = 1;
constexpr uint8_t kRetransRelayClosed = 0x00;
constexpr uint8_t kRetransRelayOpen = 0xAA;
constexpr uint8_t kMeterRelayParam = 8;

// An enabled address is taken as it stands. Otherwise the queue's ChooseRetransmitter hook
// decides, and without a hook there is no choice, so both relay methods return null and queue
// nothing.
std::optional<RETRANS_ADDR> RelayRetransChosen(const RadioTaskQueue& queue, const RETRANS_ADDR& retrans) {
  if (retrans.Enabled) return retrans;
  return queue.ChooseRetransmitter ? queue.ChooseRetransmitter(retrans) : std::nullopt;
}
}  // namespace

RF_TASK* RadioTaskQueue::QueueRetransRelay(const TTDVE& route, const RETRANS_ADDR& retrans, bool close,
                                           const std::function<uint8_t(const BLOCK_ID&)>& tile_zone_of) {
  const auto chosen = RelayRetransChosen(*this, retrans);
  if (!chosen) return nullptr;
  RETRANS_ADDR through = *chosen;
  // Zone 0 counts as not known: the zone of the tile is tried first, then 0xFF. With zone 0 and a
  // tile in zone 3 the write goes with 3; with no lookup, or a lookup giving 0, it goes with 0xFF.
  if (through.Zone == 0) {
    const uint8_t tile_zone = tile_zone_of ? tile_zone_of(through.Id) : 0;
    through.Zone = tile_zone != 0 ? tile_zone : 0xFF;
  }
  const uint8_t value = close ? kRetransRelayClosed : kRetransRelayOpen;
  // The retransmitter is both the target of the write and the way to it, so the same address gives
  // the identifier and the route.
  return QueueEpromWrite(RouteFilled(route), through.Id.Value(), kRetransRelayEpromAddress,
                         std::span<const uint8_t>(&value, 1), through, "", 0);
}

RF_TASK* RadioTaskQueue::QueueMeterRelay(const TTDVE& route, const RETRANS_ADDR& retrans, uint32_t meter,
                                         uint8_t state) {
  const auto chosen = RelayRetransChosen(*this, retrans);
  if (!chosen) return nullptr;
  // The meter address goes high byte first, then the state: meter 0x01020304 with state 1 gives 01
  // 02 03 04 01.
  const std::array<uint8_t, 5> data{static_cast<uint8_t>(meter >> 24), static_cast<uint8_t>(meter >> 16),
                                    static_cast<uint8_t>(meter >> 8), static_cast<uint8_t>(meter), state};
  auto task = NewTask(RouteFilled(route), *chosen, "Управление реле электросчётчика...");
  // The packet is addressed to the retransmitter; the meter appears only inside the data.
  BuildParamCommandPacket(task->packet, chosen->Id.Value(), kMeterRelayParam, data, password);
  return &AddTask(std::move(task));
}

// Unlike the relay methods, this one uses the given retransmitter unchanged and makes no choice
// when it is not enabled. The packet must be built before AddTask, because the task is moved away
// there and only the returned pointer remains usable.
RF_TASK* RadioTaskQueue::QueueParamCommand(const TTDVE& route, uint32_t id, uint8_t param,
                                           std::span<const uint8_t> data, const RETRANS_ADDR& retrans) {
  auto task = NewTask(RouteFilled(route), retrans,
                      "Запись параметра в радиоустройство...\nПараметр " + std::to_string(param));
  BuildParamCommandPacket(task->packet, id, param, data, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueDgbParamsRequest(const TTDVE& route, uint32_t id, uint8_t code, uint32_t value,
                                               const RETRANS_ADDR& retrans) {
  auto task = NewTask(RouteFilled(route), retrans, "Запрос параметров ДГБ ...");
  BuildParamWritePacket(task->packet, id, code, value, password);
  return &AddTask(std::move(task));
}

}  // namespace radio
