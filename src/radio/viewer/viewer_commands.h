#pragma once
// The command buttons of the packet viewer's device tabs: what each asks
// the operator and which request of the workbench's task queue it makes,
// for the packet shown, the reception info it came with and the route of
// the window. Cancel anywhere sends nothing. The window gives the asking
// (input boxes, the serial-number and memory-request dialogs, the route
// question) and the workbench's side; without a workbench nothing is sent.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "radio/packet_format.h"
#include "radio/received_packet.h"

namespace radio {
class RadioTaskQueue;
struct RF_TASK;
}  // namespace radio

namespace radio_view {

struct MemoryRequest {
  long address = 0;
  int count = 0;
  radio::RETRANS_ADDR route;
};

// What the commands ask the operator; an empty answer is a Cancel.
struct ViewerAsk {
  // An input box: caption, prompt, preset text.
  std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)> Input;
  // The serial-number dialog on an identifier and a route: the new
  // identifier (number + year x 65536) and the dialog's route.
  std::function<std::optional<std::pair<uint32_t, radio::RETRANS_ADDR>>(uint32_t, const radio::RETRANS_ADDR&)>
      SerialNumber;
  // The memory-request dialog: caption, start address, route (32 bytes
  // preset).
  std::function<std::optional<MemoryRequest>(const std::string&, long, const radio::RETRANS_ADDR&)> Memory;
  // The correction dialog: minimum, middle and maximum flow in percent, as
  // typed.
  std::function<std::optional<std::array<std::string, 3>>()> Correction;
  // Ctrl held (the program-wide shift state).
  std::function<bool()> CtrlHeld;
  // A typed number refused: the message naming the field's range (nothing
  // is queued).
  std::function<void(const std::string&)> Refuse;
};

// The workbench's side.
struct ViewerWorkbench {
  radio::RadioTaskQueue* tasks = nullptr;
  std::function<int64_t()> NowMs;
  // The route question: false drops the command.
  std::function<bool(radio::RETRANS_ADDR&)> AskRetransIfNeeded;
  std::function<bool()> CheckAccessPassword;
  std::function<bool()> ChooseFirmwareFile;
  // Radio programming of a block ('F').
  std::function<void(const TTDVE&, uint32_t id, const radio::RETRANS_ADDR&, const std::string& text)> QueueProgramming;
  std::function<void(const TTDVE&, std::span<const uint8_t> packet, const radio::RETRANS_ADDR&)> AddTaskFromPacket;
  std::function<void(const TTDVE&, const radio::RETRANS_ADDR&)> ChangeRetransSerial;
  std::function<void(const TTDVE&, const radio::RETRANS_ADDR&)> AskRetransTable;
};

class ViewerCommands {
 public:
  ViewerCommands(const ViewerWorkbench& bench, const ViewerAsk& ask, std::span<const uint8_t> packet,
                 const TTDVE& info, const radio::RETRANS_ADDR& route);

  // Gas-meter tab.
  void GasValueWrite();
  void GasSerialChange();
  void GasProgramming();
  void GasValve(bool close);
  void GasCorrection();
  void EpromRead();
  void RamRead();
  void FlashRead();
  void EpromWrite();
  void CalibrationExtend();
  // TDV-K tab (the valve and reads as above).
  void TdvkParams();
  void TdvkSerialChange();
  void TdvkProgramming();
  // Key-fob tab.
  void FobNumber();
  void FobPeriod();
  void FobEpromRead();
  void FobSleep();
  void FobCalibration();
  // Retransmitter tab: the retransmitter that passed the packet on.
  void RetransSerial();
  void RetransParams();
  // Retransmitter table: the row's identifier (number + year x 65536) and
  // its zone cell.
  void RetransTable(uint32_t id, const std::string& zone_text);
  // KIO tab.
  void KioSerialChange();
  // Control channels.
  enum class Channel : uint8_t { kOn = 90, kOff = 165, kLocalOn = 240, kLocalOff = 15 };
  void ChannelCommand(int channel, Channel what);
  void CtrlSerialChange();
  void CtrlPeriodWrite();
  void CtrlAutoOffWrite();
  void CtrlPeriodRead();
  void CtrlAutoOffRead();

  uint32_t BlockId() const;
  uint32_t FobId() const;
  // The correction byte of a percentage at the meter's scale factor:
  // 1.2 / scale x 2560 x percent / 100, truncated, its low 8 bits.
  static uint8_t CorrectionByte(int scale, double percent);

 private:
  bool Ready() const { return bench_.tasks != nullptr; }
  std::optional<radio::RETRANS_ADDR> AskedRoute() const;
  // The typed whole number of [min, max]; a text that is not one such
  // number alone is refused with the range (nothing).
  std::optional<int64_t> InputNumber(const std::string& caption, const std::string& prompt, const std::string& preset,
                                     int64_t min, int64_t max) const;
  void Refuse(const std::string& text) const;
  void SerialChange(bool irbas, const char* text, uint32_t timeout_ms, bool at_once);
  void MemoryRead(char kind);
  void SendNow(radio::RF_TASK& task, uint32_t timeout_ms);

  const ViewerWorkbench& bench_;
  const ViewerAsk& ask_;
  std::array<uint8_t, BUFFER_PACKET::kAreaSize> packet_{};
  TTDVE info_;
  radio::RETRANS_ADDR route_;
};

}  // namespace radio_view
