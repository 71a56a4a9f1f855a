#pragma once
// The worker that owns the traffic with the TDV-E floor radio blocks of one
// controller connection: it finds the blocks on the line, polls their
// status, reads every packet they heard into the received-packet ring, sends
// single and periodic packets handed to it, sets the radio frequency and
// reads the noise floor on request. It reports to its owner through the
// hooks of `TdveEvents`, called on the worker's own thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

class RECEIVED_PACKETS;
class TZVDConnection;
class TFNV_MConnection;

namespace radio_tdve {

// What the owner hears from the worker. Empty hooks are not called; with
// `owner` false nothing is reported at all and the noise floor is never
// read (the worker has nobody to report it to).
struct TdveEvents {
  bool owner = true;
  // A packet was pushed into the ring.
  std::function<void()> new_packet;
  // An error text of the worker's table (static text).
  std::function<void(uint8_t index, uint8_t address, const char* text)> error;
  // After each status poll, when post counters is on.
  std::function<void(uint8_t index, uint8_t address, uint8_t status, uint16_t in_receiver, uint8_t in_transmitter)>
      counters;
  // A line command that got no answer.
  std::function<void(uint8_t index, uint8_t address, uint8_t command)> silent;
  // A noise-floor reading.
  std::function<void(uint8_t index, uint8_t address, uint16_t reading)> noise;
  // The end of a poll cycle (the number before it is counted), when post
  // cycles is on.
  std::function<void(uint8_t index, uint32_t cycle)> cycle;
};

class TThreadTdvE {
 public:
  static constexpr int kMaxPacket = 128;

  TThreadTdvE(TZVDConnection* connection, RECEIVED_PACKETS* ring, TdveEvents events, uint8_t index);
  ~TThreadTdvE();
  TThreadTdvE(const TThreadTdvE&) = delete;
  TThreadTdvE& operator=(const TThreadTdvE&) = delete;

  // The owner sets these before Start.
  std::string name;                        // site name, at most 40 characters
  std::array<uint8_t, 256> address_map{};  // [0]: search at start; [n]: poll n
  // The poll period; the workbench shortens it while it programs a device
  // by radio, so it is read afresh by every cycle.
  std::atomic<uint32_t> period_ms{1000};
  // Read packets (on) or only poll the state and counters (off); the owner
  // switches it while the worker runs.
  std::atomic<bool> receive_enabled{false};
  bool post_counters = false;
  bool post_cycles = false;
  bool read_crc_errors = false;
  // Attempts of each line command (the program's TestOpros when 0).
  int32_t attempts = 0;
  void SetQuality(float q) { quality_.store(q); }

  void Start();
  // Asks the worker to end (it finishes the address it works on) and waits.
  void Terminate();
  void WaitFor();

  // Mailboxes: false while the previous request is pending.
  bool QueueSend(std::span<const uint8_t> data, uint8_t address);
  bool QueuePeriodic(std::span<const uint8_t> data, uint8_t address, uint16_t periodic_word, uint16_t frequency);
  bool ChangePeriod(uint16_t periodic_word);
  // A one-shot line command (39 or 40) for the next cycle.
  void RequestLineCommand(uint8_t command, uint8_t address);
  void RequestNoise() { noise_request_.store(true); }

  // Pause handshake: while paused() the owner may set the current address
  // and call LineCommand on its own thread.
  void SetPause(bool on) { pause_.store(on); }
  bool paused() const { return paused_.load(); }
  void SetCurrentAddress(uint8_t address) { current_address_.store(address); }
  bool LineCommand(uint8_t data, uint8_t command);

  bool HasError() const;
  std::string StatusText() const;

  bool send_pending() const { return send_pending_.load(); }
  bool periodic_pending() const { return periodic_pending_.load(); }
  bool found_by_scan() const { return found_by_scan_.load(); }
  void ClearFoundByScan() { found_by_scan_.store(false); }
  float quality() const { return quality_.load(); }
  uint8_t status() const { return status_.load(); }
  uint8_t index() const { return index_; }
  uint16_t crc_errors() const { return crc_errors_.load(); }
  uint16_t periodic_word() const { return periodic_word_.load(); }
  uint32_t cycles() const { return cycle_.load(); }
  bool block_connection() const { return block_ != nullptr; }
  bool MapEntry(uint8_t address) const { return address_map_[address].load() != 0; }
  // Adds or removes a polled address while the worker runs.
  void SetMapEntry(uint8_t address, bool on) { address_map_[address].store(on ? 1 : 0); }
  int32_t last_error() const { return last_error_.load(); }

  // What the workbench's device panel shows of the worker: the addresses
  // that did not answer their last status poll, the packets read from each
  // address and in all, the last noise level (reading / 128) and whether
  // the set of polled addresses changed (a search found a block) since the
  // owner last asked.
  bool AddressFault(uint8_t address) const { return address_fault_[address].load(); }
  uint32_t AddressPackets(uint8_t address) const { return address_packets_[address].load(); }
  uint32_t packets() const { return packets_.load(); }
  uint8_t noise_byte() const { return noise_byte_.load(); }
  bool TakeAddressesChanged() { return addresses_changed_.exchange(false); }

 private:
  void Execute();
  bool StartUp();
  void Search();
  int CountMap() const;
  bool Stopping() const { return terminated_.load(); }
  // Waits `ms` in 10 ms steps; false when terminated meanwhile.
  bool Wait(uint32_t ms);
  void RunCycle();
  bool RunPeriodic();
  void PollAddress(uint8_t address);
  void ReadNoise();
  void PushPacket(int length);
  bool LoadTransmitter();
  bool SetFrequency(uint16_t divider);
  bool BlockRead(int length);
  bool BlockWrite();

  void PostError(const char* text);
  void PostSilent(uint8_t command);

  TZVDConnection* connection_;
  TFNV_MConnection* block_ = nullptr;
  RECEIVED_PACKETS* ring_;
  TdveEvents events_;
  uint8_t index_;

  std::array<std::atomic<uint8_t>, 256> address_map_{};
  std::array<uint8_t, 256> receive_buffer_{};
  uint8_t level_ = 0;
  std::atomic<uint16_t> in_receiver_{0};
  std::atomic<uint8_t> in_transmitter_{0};
  uint8_t answer_low_ = 0, answer_high_ = 0;
  std::array<uint8_t, 256> transmit_buffer_{};
  uint8_t transmit_length_ = 0;
  // The mailbox the owner fills: taken into the transmit buffer by the
  // worker under `mailbox_`.
  std::array<uint8_t, 256> queued_buffer_{};
  uint8_t queued_length_ = 0;
  uint8_t queued_address_ = 0;
  std::atomic<uint8_t> requested_command_{0}, requested_address_{0};
  std::atomic<uint32_t> cycle_{0};
  uint8_t send_address_ = 0;
  std::atomic<int32_t> last_error_{0};
  std::atomic<uint8_t> current_address_{0};
  std::atomic<float> quality_{0};
  std::atomic<uint8_t> status_{0};
  std::atomic<bool> pause_{false}, paused_{false}, noise_request_{false}, found_by_scan_{false};
  std::atomic<uint16_t> crc_errors_{0};
  std::atomic<bool> send_pending_{false};
  std::atomic<uint16_t> periodic_word_{0}, new_periodic_word_{0}, frequency_{0};
  std::atomic<bool> periodic_pending_{false}, change_pending_{false};
  std::atomic<bool> terminated_{false};
  std::array<std::atomic<bool>, 256> address_fault_{};
  std::array<std::atomic<uint32_t>, 256> address_packets_{};
  std::atomic<uint32_t> packets_{0};
  std::atomic<uint8_t> noise_byte_{0};
  std::atomic<bool> addresses_changed_{false};
  // Guards the send and periodic mailboxes against a second owner thread.
  std::mutex mailbox_;
  std::thread thread_;
};

}  // namespace radio_tdve
