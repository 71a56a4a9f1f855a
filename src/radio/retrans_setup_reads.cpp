// The reads of a retransmitter's set-up: each is an EPROM request to the
// retransmitter itself. Retransmitters always listen, so an unanswered read
// goes out again after 20 s; the answer kind tells the answer handling which
// set-up step the bytes belong to.

#include <cstdint>
#include <span>

#include "radio/task_queue.h"

namespace radio {

namespace {

// One read: `count` bytes from `address`, and the kind put on the task for its answer. The plan
// {6, 10, 2} covers EPROM addresses 6 to 15.
struct RetransReadPlan {
  uint8_t address;
  uint8_t count;
  uint8_t reply_kind;
};

// This read and the kind 2 read below share answer kind 2 though their addresses differ, so the
// kind alone does not tell the two apart.
constexpr RetransReadPlan kRetransParamsRead{6, 10, 2};
constexpr RetransReadPlan kRetransKind1Read{36, 6, 1};
// This read and the next both start at 15 but take 10 and 17 bytes; their answer kinds, 3 and 2,
// keep them apart.
constexpr RetransReadPlan kRetransKind3Read{15, 10, 3};
constexpr RetransReadPlan kRetransKind2Read{15, 17, 2};
constexpr RetransReadPlan kRetransRestartsRead{33, 2, 4};
constexpr RetransReadPlan kRetransMercuryRead{35, 19, 5};

constexpr uint32_t kRetransReadTimeoutMs = 20000;

// The request is queued first and its retry settings are filled in through the returned pointer. A
// null from the queue is passed on, so callers must check the result before using the task.
RF_TASK* QueueRetransSetupRead(RadioTaskQueue& queue, const TTDVE& route, const RETRANS_ADDR& retrans,
                               const RetransReadPlan& plan) {
  RF_TASK* task = queue.QueueRetransEpromRequest(route, retrans, plan.address, plan.count);
  if (!task) return nullptr;
  task->replyKind = plan.reply_kind;
  task->retryOnTimeout = true;
  task->answerTimeout = kRetransReadTimeoutMs;
  return task;
}

}  // namespace

RF_TASK* RadioTaskQueue::QueueRetransParamsRequest(const TTDVE& route, const RETRANS_ADDR& retrans) {
  return QueueRetransSetupRead(*this, route, retrans, kRetransParamsRead);
}
RF_TASK* RadioTaskQueue::QueueRetransRequestKind1(const TTDVE& route, const RETRANS_ADDR& retrans) {
  return QueueRetransSetupRead(*this, route, retrans, kRetransKind1Read);
}
RF_TASK* RadioTaskQueue::QueueRetransRequestKind2(const TTDVE& route, const RETRANS_ADDR& retrans) {
  return QueueRetransSetupRead(*this, route, retrans, kRetransKind2Read);
}
RF_TASK* RadioTaskQueue::QueueRetransRequestKind3(const TTDVE& route, const RETRANS_ADDR& retrans) {
  return QueueRetransSetupRead(*this, route, retrans, kRetransKind3Read);
}
RF_TASK* RadioTaskQueue::QueueRetransRestartsRequest(const TTDVE& route, const RETRANS_ADDR& retrans) {
  return QueueRetransSetupRead(*this, route, retrans, kRetransRestartsRead);
}
RF_TASK* RadioTaskQueue::QueueRetransMercuryRequest(const TTDVE& route, const RETRANS_ADDR& retrans) {
  return QueueRetransSetupRead(*this, route, retrans, kRetransMercuryRead);
}

// Takes the parameters out of a service packet and writes them as one EPROM record. Both device
// kinds get the same record layout; only the start address, 59 or 25, and the task's title differ.
RF_TASK* RadioTaskQueue::QueueParamsWrite(const TTDVE& route, uint32_t id, std::span<const uint8_t> service_packet,
                                          const RETRANS_ADDR& retrans) {
  // Bytes past the end read as 0, so a short packet yields zero parameters instead of a read out
  // of bounds; one under 18 bytes always takes the branch for address 25.
  auto at = [&](size_t i) -> uint8_t { return i < service_packet.size() ? service_packet[i] : 0; };
  const bool irbas = at(17) == 4;
  // Low byte first: 0x2C at [12] and 0x01 at [13] give 0x012C, a period of 300.
  const uint16_t period = static_cast<uint16_t>(at(12) | at(13) << 8);
  const auto record = ParamSetRecord(at(10), at(11), period, at(14), at(15));
  return QueueEpromWrite(route, id, irbas ? 59 : 25, record, retrans,
                         irbas ? "Запись параметров ИРБАС-УВ..." : "Запись параметров ТДВ-К...", 0);
}

}  // namespace radio
