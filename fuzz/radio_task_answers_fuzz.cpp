// Arbitrary radio packets as answers to the workbench's queued tasks: a
// block has one task of each kind waiting (EPROM, RAM, FLASH, archive and
// Modbus reads, parameter, number and key-fob writes, the retransmitter's
// set-up reads of every answer kind), each sent once; then every packet of
// the input (a byte n, a type, a flag byte and n - 2 bytes from the area's
// byte 5 on) arrives under the block's number or its own, directly or
// through the retransmitter. The set-up reads hand on exactly the EPROM
// bytes of their kind, kept parts included; a task completes at most once;
// nothing is read past the 128-byte area.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "radio/meter_packets.h"
#include "radio/send_path.h"
#include "radio/task_answers.h"
#include "radio/task_queue.h"

namespace {

constexpr uint32_t kBlock = 300 + (21u << 16);

void TaskExpect(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t now = 1000;
  radio::RadioTaskQueue q;
  radio::RadioSendPath path;
  radio::RadioTaskAnswers answers{q, path};
  q.Tick = [&now] { return now; };
  q.SendPacket = [](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
    TaskExpect(n <= p.size());
    return true;
  };
  path.busy_countdown = 0;
  path.FindReceiver = [](uint8_t) -> radio::TdveSender* { return nullptr; };
  answers.NowMs = [] { return int64_t{1700000000000}; };
  int steps = 0;
  answers.ProgramBlockStep = [&steps](radio::RF_TASK&, const TTDVE&) { ++steps; };
  radio::RetransReadHooks& hooks = answers.retrans;
  hooks.EditRetransRadio = [](const radio::RETRANS_ADDR&, std::span<const uint8_t> b) { TaskExpect(b.size() == 10); };
  hooks.EditRetransRadio105 = [](const radio::RETRANS_ADDR&, std::span<const uint8_t> kept,
                                 std::span<const uint8_t> b) { TaskExpect(kept.size() == 6 && b.size() == 8); };
  hooks.EditRetransParams = [](const radio::RETRANS_ADDR&, std::span<const uint8_t> b) { TaskExpect(b.size() == 17); };
  hooks.EditRetransParamsTail = [](const radio::RETRANS_ADDR&, std::span<const uint8_t> kept,
                                   std::span<const uint8_t> b) { TaskExpect(kept.size() == 10 && b.size() == 7); };
  hooks.MercurySettings = [](const radio::RETRANS_ADDR&, std::span<const uint8_t> b) { TaskExpect(b.size() == 19); };
  hooks.ShowMessage = [](const std::string& text, const std::string&) { TaskExpect(!text.empty()); };
  hooks.UpdateDgbFirmware = [](const radio::RETRANS_ADDR&) {};
  answers.KeyFobRenumbered = [](uint32_t, uint32_t) {};

  const radio::RETRANS_ADDR none = radio::ClearRetransAddr();
  const radio::RETRANS_ADDR retrans = radio::MakeRetransAddr(kBlock, 3);
  const uint16_t words[] = {7, 8};
  const uint8_t eprom[] = {1, 2, 3};
  q.QueueEpromRead(TTDVE{}, kBlock, 6, 10, none);
  q.QueueRamRead(TTDVE{}, kBlock, 0x1234, 8, none);
  q.QueueFlashRead(TTDVE{}, kBlock, 0x0100, 16, none);
  q.QueueArchiveRead(TTDVE{}, kBlock, 3, none);
  q.QueueModbusOperation(TTDVE{}, kBlock, 3 | (100u << 8) | (2u << 24), words, none);
  q.QueueEpromWrite(TTDVE{}, kBlock, 10, eprom, none, "", 0);
  q.QueueParamWrite(TTDVE{}, kBlock, 249, 1, retrans);
  q.QueueKeyFobNumber(TTDVE{}, kBlock, 777);
  q.QueueTdvkIdWrite(TTDVE{}, kBlock, 5 + (22u << 16), none);
  q.QueueRetransParamsRequest(TTDVE{}, retrans);
  q.QueueRetransRequestKind1(TTDVE{}, retrans);
  q.QueueRetransRequestKind2(TTDVE{}, retrans);
  q.QueueRetransRequestKind3(TTDVE{}, retrans);
  q.QueueRetransRestartsRequest(TTDVE{}, retrans);
  q.QueueRetransMercuryRequest(TTDVE{}, retrans);
  for (const auto& t : q.Tasks())
    if (t->Pending()) q.SendTaskPacket(*t, TTDVE{}, "");

  size_t at = 0;
  while (at + 3 <= size) {
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    const uint8_t* bytes = data + at + 1;
    at += 1 + n;
    if (n < 2) continue;
    BUFFER_PACKET p;
    p.Packet[0] = static_cast<uint8_t>(n + 4);
    p.Packet[1] = bytes[0];
    const uint8_t flags = bytes[1];
    const uint32_t id = flags & 1 ? kBlock : static_cast<uint32_t>(flags) << 8;
    p.Packet[2] = static_cast<uint8_t>(id);
    p.Packet[3] = static_cast<uint8_t>(id >> 8);
    p.Packet[4] = static_cast<uint8_t>(id >> 16);
    for (size_t i = 2; i < n && 3 + i < BUFFER_PACKET::kAreaSize; ++i) p.Packet[3 + i] = bytes[i];
    p.Info.Source = static_cast<uint8_t>(flags >> 4 & 3);
    std::vector<uint8_t> states;
    for (const auto& t : q.Tasks()) states.push_back(t->state);
    answers.OnPacket(p, flags & 2 ? retrans : none);
    now += 100;
    // A finished task stays finished.
    for (size_t i = 0; i < states.size() && i < q.Tasks().size(); ++i)
      if (states[i] == radio::RF_TASK::kDone) TaskExpect(q.Tasks()[i]->state == radio::RF_TASK::kDone);
  }
  return 0;
}
