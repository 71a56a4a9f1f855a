#pragma once
// TThreadLora: the worker that polls one LoRa radio block through the
// program's controller connection. Each step reads the modem state and
// status flags (63), the buffer fill (38), the noise level (64, at most
// every 2 s) and, while the window wants packets, drains one received
// packet or reads the CRC-error counter (at most every second); it loads
// and starts packets to send and runs the window's one-shot commands (39,
// 40). Reports go to the hooks of `LoraEvents`, called on the worker's own
// thread (the window queues them to its own). The window borrows the
// exchange routines while it has parked the worker (pause handshake).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "radionet/lora/lora_block.h"
#include "radionet/lora/lora_packet.h"

class TZVDConnection;
class TFNV_MConnection;

namespace radionet_lora {

struct LoraEvents {
  std::function<void(const std::string& text)> error;
  std::function<void(uint32_t colour)> led;
  std::function<void(uint8_t state, uint8_t flags)> modem;
  std::function<void(uint16_t in_receiver, uint8_t in_transmitter)> buffers;
  std::function<void(uint8_t rssi_code)> noise;
  std::function<void(uint16_t count)> crc_errors;
  std::function<void(const LORA_PACKET& packet)> packet;
};

class TThreadLora final : private LoraExchanger {
 public:
  TThreadLora(uint8_t line_address, TZVDConnection* connection, LoraEvents events);
  ~TThreadLora() override;
  TThreadLora(const TThreadLora&) = delete;
  TThreadLora& operator=(const TThreadLora&) = delete;

  void Start();
  void Terminate();
  void WaitFor();

  // Set by the window (before Start and while the worker runs).
  std::atomic<uint32_t> period_ms{100};
  std::atomic<bool> read_packets{false};
  std::atomic<bool> read_noise{false};
  std::atomic<bool> read_crc_errors{false};
  // Attempts of each exchange (the program's TestOpros when 0).
  int32_t attempts = 0;

  // Mailboxes: a send while one is pending is dropped (false); a receive
  // request replaces a pending send; a second one-shot command before the
  // first ran replaces it (only 39 and 40 are run).
  bool QueueSend(std::span<const uint8_t> bytes);
  void RequestReceive();
  void SetCommand(uint8_t command) { command_.store(command); }
  uint8_t transmit_request() const { return transmit_request_.load(); }

  // Pause handshake.
  void SetPause(bool on) { pause_request_.store(on); }
  bool pause_requested() const { return pause_request_.load(); }
  bool paused() const { return paused_.load(); }

  // The window's routines, only while the worker is parked (or before it
  // started).
  bool ReadRegister(uint8_t address, uint8_t& value);
  bool WriteEpromByte(uint8_t address, uint8_t value);
  bool BlockCommand(uint8_t command, std::span<const uint8_t> request, std::vector<uint8_t>& answer);
  bool SpiTransfer(std::span<const uint8_t> request, std::vector<uint8_t>& answer);
  bool LineCommand(uint8_t data, uint8_t command, uint8_t& a1, uint8_t& a2);

  bool block_transfers() const { return block_ != nullptr; }
  uint8_t line_address() const { return address_; }
  // Poll steps done (the step counter without its wrap).
  uint32_t steps() const { return steps_.load(); }

 private:
  bool Line(uint8_t data, uint8_t command, uint8_t& a1, uint8_t& a2) override;
  bool Block(uint8_t command, std::span<const uint8_t> request, std::vector<uint8_t>& answer) override;
  bool HasBlockTransfers() const override { return block_ != nullptr; }

  void Execute();
  bool StartUp();
  bool Stopping() const { return terminated_.load(); }
  void SendStep();
  bool LoadTransmitter(std::span<const uint8_t> bytes);
  void PollStep();
  void Report(const std::string& text);
  void Led(uint32_t colour);
  int32_t Attempts() const;

  uint8_t address_;
  TZVDConnection* connection_;
  TFNV_MConnection* block_ = nullptr;
  LoraEvents events_;

  std::mutex mailbox_;
  std::array<uint8_t, 256> transmit_buffer_{};
  uint8_t transmit_length_ = 0;
  std::atomic<uint8_t> transmit_request_{0};
  std::atomic<uint8_t> command_{0};
  std::atomic<bool> pause_request_{false}, paused_{false}, terminated_{false};
  std::atomic<uint32_t> steps_{0};
  uint8_t flags_ = 0;
  uint64_t last_noise_ = 0, last_crc_ = 0;
  bool noise_read_ = false, crc_read_ = false;
  std::thread thread_;
};

}  // namespace radionet_lora
