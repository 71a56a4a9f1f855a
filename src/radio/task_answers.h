#pragma once
// Answers of radio devices to the queued tasks: which task a received packet
// belongs to, the next pending task sent while a device listens, reads,
// writes, Modbus operations and archive records completed with their texts.

#include <cstdint>
#include <functional>
#include <string>

#include "radio/packet_format.h"
#include "radio/received_packet.h"

namespace radio {

class RadioTaskQueue;
class RadioSendPath;
struct RF_TASK;

class RadioTaskAnswers {
 public:
  RadioTaskAnswers(RadioTaskQueue& tasks, RadioSendPath& sender) : tasks_(tasks), sender_(sender) {}

  bool send_end = false;
  // ms since the epoch, for the answer times.
  std::function<int64_t()> NowMs;
  // A programming step of a 'F' or 'U' task (reprogramming by radio).
  std::function<void(RF_TASK&, const TTDVE&)> ProgramBlockStep;

  // The dispatcher's entry: the answer handlers of a live packet by type.
  void OnPacket(const BUFFER_PACKET& packet, const RETRANS_ADDR& via);

  void AnswerTestMeterPacket(const BUFFER_PACKET& packet);
  void SendNextPendingTask(const BUFFER_PACKET& packet, const RETRANS_ADDR& via);
  void OnReadAnswer(const BUFFER_PACKET& packet);
  void OnWriteConfirmation(const BUFFER_PACKET& packet, const RETRANS_ADDR& via);
  void OnModbusAnswer(const BUFFER_PACKET& packet);
  void OnArchiveAnswer(const BUFFER_PACKET& packet);

 private:
  bool Belongs(const RF_TASK& task, const BUFFER_PACKET& packet) const;
  void SendClosing(const BUFFER_PACKET& packet);
  void Complete(RF_TASK& task, const BUFFER_PACKET& packet, const std::string& message);

  RadioTaskQueue& tasks_;
  RadioSendPath& sender_;
};

}  // namespace radio
