#pragma once
// Answers of radio devices to the queued tasks: which task a received packet
// belongs to, the next pending task sent while a device listens, reads,
// writes, Modbus operations and archive records completed with their texts.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "radio/packet_format.h"
#include "radio/received_packet.h"

namespace radio {

class RadioTaskQueue;
class RadioSendPath;
struct RF_TASK;

// Where the data of a retransmitter's set-up reads go, and the windows an
// answer opens. Unset hooks are skipped.
struct RetransReadHooks {
  // EPROM 6..15 (older radio settings).
  std::function<void(const RETRANS_ADDR&, std::span<const uint8_t> bytes)> EditRetransRadio;
  // EPROM 36..41 kept from the first read and 42..49 (TRC105 radio).
  std::function<void(const RETRANS_ADDR&, std::span<const uint8_t> kept, std::span<const uint8_t> bytes)>
      EditRetransRadio105;
  // EPROM 15..31 (retransmitter parameters).
  std::function<void(const RETRANS_ADDR&, std::span<const uint8_t> bytes)> EditRetransParams;
  // EPROM 15..24 kept from the first read and 25..31.
  std::function<void(const RETRANS_ADDR&, std::span<const uint8_t> kept, std::span<const uint8_t> bytes)>
      EditRetransParamsTail;
  // EPROM 35..53: the retransmitter's electricity-meter settings.
  std::function<void(const RETRANS_ADDR&, std::span<const uint8_t> settings)> MercurySettings;
  // A message box (text, caption).
  std::function<void(const std::string& text, const std::string& caption)> ShowMessage;
  // The firmware update of the retransmitter's DGB device (after its
  // parameter 249 was written).
  std::function<void(const RETRANS_ADDR&)> UpdateDgbFirmware;
};

class RadioTaskAnswers {
 public:
  RadioTaskAnswers(RadioTaskQueue& tasks, RadioSendPath& sender) : tasks_(tasks), sender_(sender) {}

  bool send_end = false;
  // ms since the epoch, for the answer times.
  std::function<int64_t()> NowMs;
  // A programming step of a 'F' or 'U' task (reprogramming by radio).
  std::function<void(RF_TASK&, const TTDVE&)> ProgramBlockStep;
  RetransReadHooks retrans;
  // A key fob confirmed its new number (the key-fob list's message 1429).
  std::function<void(uint32_t old_number, uint32_t new_number)> KeyFobRenumbered;
  // A block confirmed its new identifier (the radio counters window's
  // message 1428).
  std::function<void(uint32_t old_id, uint32_t new_id)> BlockRenumbered;
  // A retransmitter confirmed, through itself, its own new identifier: its
  // tile on the network page takes the new one.
  std::function<void(uint32_t old_id, uint32_t new_id)> RetransRenumbered;
  // A reprogramming ended with the device's confirmation: the receiver of
  // its route gets the workbench's own poll period back (the programming
  // polls it every 20 ms), and the line for the workbench's log.
  std::function<void(const TTDVE& route)> RestoreReceiverPeriod;
  std::function<void(const std::string& line)> Log;

  // The dispatcher's entry: the answer handlers of a live packet by type.
  void OnPacket(const BUFFER_PACKET& packet, const RETRANS_ADDR& via);

  void AnswerTestMeterPacket(const BUFFER_PACKET& packet);
  void SendNextPendingTask(const BUFFER_PACKET& packet, const RETRANS_ADDR& via);
  void OnReadAnswer(const BUFFER_PACKET& packet, const RETRANS_ADDR& via = {});
  void OnWriteConfirmation(const BUFFER_PACKET& packet, const RETRANS_ADDR& via);
  void OnModbusAnswer(const BUFFER_PACKET& packet);
  void OnArchiveAnswer(const BUFFER_PACKET& packet);

 private:
  // The handlers of a live packet by type.
  void Handle(const BUFFER_PACKET& packet, const RETRANS_ADDR& via);
  bool Belongs(const RF_TASK& task, const BUFFER_PACKET& packet) const;
  void SendClosing(const BUFFER_PACKET& packet);
  void Complete(RF_TASK& task, const BUFFER_PACKET& packet, const std::string& message);
  // What an EPROM answer goes on to, by the read's answer kind.
  void ContinueEpromRead(RF_TASK& task, const BUFFER_PACKET& packet, const RETRANS_ADDR& via);
  void AppendHint(RF_TASK& task, const std::string& line);

  RadioTaskQueue& tasks_;
  RadioSendPath& sender_;
  // The first part of a two-part set-up read (kinds 1 and 3).
  std::vector<uint8_t> kept_radio_;
  std::vector<uint8_t> kept_params_;
};

}  // namespace radio
