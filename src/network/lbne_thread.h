#pragma once
// The worker of the ЛБН-Е test window: one command at a time over UDP port
// 1030 in the block's command frame (eth_block_frames.h), named by the
// window through RequestedCommand, then the pending writes the window
// flagged. Results reach the window as queued calls with copies on the
// thread of this object (the window's), so the worker never waits for the
// window and stopping it cannot deadlock.
//
// The object lives in the window's thread; deleting it stops the worker
// and drops the calls it has not delivered yet.

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "devkit/datagram_exchange.h"
#include "foundation/byte_queues.h"
#include "network/eth_block_frames.h"

class TUDP;

namespace network {

// The command codes the window requests.
enum LbneCommand : int {
  kLbneIdle = 0,
  kLbneLoopBack = 1,
  kLbneState = 2,
  kLbneSerialOpen = 3,
  kLbneSerialExchange = 4,
  kLbneRelay = 5,
  kLbneWriteKey = 6,
  kLbneReadSettings = 7,
  kLbneSmokeReset = 8,
  kLbneWriteCounter = 10,
  kLbneSetClock = 11,
  kLbneReadJournal = 12,
  kLbneCounters = 13,
  kLbneReadKeys = 14,
};

inline constexpr size_t kLbneStateSize = 62;
inline constexpr size_t kLbneCountersSize = 91;
inline constexpr size_t kLbneSettingsSize = 64;

using LbneState = std::array<uint8_t, kLbneStateSize>;
using LbneCounters = std::array<uint8_t, kLbneCountersSize>;
using LbneSettings = std::array<uint8_t, kLbneSettingsSize>;
using LbneKeyTable = std::array<uint8_t, kKeyTableSize>;

// What the window is told, on its own thread.
struct LbneHandlers {
  std::function<void(const std::string&)> socket_text;   // status panel 1
  std::function<void(const std::string&)> command_text;  // status panel 3
  std::function<void(const LbneState&)> state;
  std::function<void()> state_failed;
  std::function<void(const LbneCounters&, bool ok)> counters;
  std::function<void(const LbneSettings&)> settings;
  std::function<void(const LbneKeyTable&)> keys;
  std::function<void(uint32_t time, uint16_t flags)> journal_record;
  std::function<void()> journal_failed;
};

// The serial pass-through frames, with the thread's own sequence byte.
// 'B' (66): 18 bytes; its 25-byte reply.
void BuildSerialOpenRequest(uint8_t* frame18, const MacAddress& mac, uint8_t sequence);
bool IsSerialOpenReply(const uint8_t* reply, size_t size, uint8_t sequence);
// 'P' (80) with at most one data byte; returns the frame's size.
size_t BuildSerialDataRequest(uint8_t* frame, const MacAddress& mac, uint8_t sequence, uint16_t packet,
                              const uint8_t* data, size_t length);
// Byte 0 80, byte 1 the sequence, bytes 3..4 the packet and the first N + 4
// bytes (N at byte 2) summing to 0.
bool IsSerialDataReply(const uint8_t* reply, size_t size, uint8_t sequence, uint16_t packet);

// The loop test sends a run of 64 bytes counting up from a start byte that
// changes from block to block: an echo that is such a run from another
// start is an earlier block's, come late.
bool IsLoopEchoOfAnotherBlock(std::span<const uint8_t> data, uint8_t start);

class TLbneEthernetThread final : public QObject {
 public:
  // Suspended: Start runs the worker.
  TLbneEthernetThread(const ZIB_FIND_INFO_DRBF& block, bool broadcast, int attempts, LbneHandlers handlers);
  ~TLbneEthernetThread() override;

  void Start();
  void TerminateAndWait();

  // Written by the window; taken and cleared by the worker.
  std::atomic<int> RequestedCommand{kLbneIdle};
  // Non-zero while a command runs.
  std::atomic<int> CurrentCommand{kLbneIdle};
  std::atomic<int> Attempts{3};

  // Request data (set before the request).
  std::atomic<uint8_t> RelayNumber{0}, RelayValue{0};
  std::array<uint8_t, 8> KeyCode{};
  std::atomic<int> KeyIndex{0};
  std::atomic<uint16_t> CounterNumber{0};
  std::atomic<uint32_t> CounterValue{0};
  std::atomic<uint32_t> ClockValue{0};  // seconds since 2000-01-01
  std::atomic<bool> ClearErrors{false};
  std::atomic<bool> SmokeReset{false};  // set on an accepted reset; the window clears it

  // Pending writes, each with its flag (set last).
  std::atomic<bool> WriteLoopThresholds{false};
  std::atomic<bool> WriteSecondLoopSettings{false};
  std::atomic<bool> WriteLoopTypes{false};
  std::atomic<uint8_t> Zone{0}, ZoneValue{0};
  std::string ZoneText;
  std::atomic<bool> WriteZone{false};
  // Queue the engineer's changes to the loops of `edited` (bit n: loop
  // n + 1) from the window: only those loops' values are handed over, so a
  // loop changed earlier and not yet written keeps the value typed for it,
  // whatever the window showed of it meanwhile (a read that was on its way).
  void QueueLoopThresholds(const std::array<uint8_t, 16>& thresholds, uint8_t edited);
  void QueueSecondLoopSettings(const std::array<uint8_t, 8>& middle, uint8_t edited);
  void QueueLoopTypes(const std::array<uint8_t, 8>& types, uint8_t edited);
  // Loop settings as read, with the loops changed and not yet taken for
  // writing laid over them: what the window shows.
  LbneSettings WithQueuedLoops(const LbneSettings& read) const;

 private:
  // The engineer's loop values handed over by the window and the loops
  // (bit n: loop n + 1) changed in the pending loop writes, under one lock
  // (the window hands them over while the worker takes them): the settings
  // are read again just before the writes, and the other loops go back as
  // the block holds them (no write when that read fails).
  mutable std::mutex loops_mutex_;
  std::array<uint8_t, 16> loop_thresholds_{};
  std::array<uint8_t, 8> second_loop_settings_{};
  std::array<uint8_t, 8> loop_types_{};
  uint8_t loop_thresholds_edited_ = 0, second_loop_settings_edited_ = 0, loop_types_edited_ = 0;

 public:

  // Loop test, read by the window's timer.
  std::atomic<uint32_t> BlocksSent{0}, BlocksLost{0}, BlocksIntact{0};
  std::atomic<uint8_t> FillByte{0};

  // Serial pass-through: bytes from the block's serial port, bytes to it.
  TSafeBuffer SerialIn{256};
  TSafeBuffer SerialOut{256};

 private:
  void Execute();
  bool OpenSocket();
  void Run(int command);
  void PendingWrites();
  // A command frame sent up to `tries` times, each with a fresh sequence
  // byte, until its reply of `size` bytes came (an acknowledgement checked
  // as one, an earlier try's acknowledgement that came late passed over);
  // its text, or the failure text, to the window.
  bool Exchange(uint8_t* frame, size_t size, int tries, uint8_t* reply, const std::string& ok_text);
  bool WriteMemory(uint16_t address, const uint8_t* data, uint8_t length, const std::string& ok_text);
  // The 64 bytes of loop settings (middle thresholds, thresholds, types)
  // from parameter 104, handed to the window too.
  bool ReadSettings(LbneSettings& settings);
  // The kit's datagram exchange for one request: a reply of reply.size()
  // bytes (up to that many with `any`) from the block within `wait_ms` each
  // try; a stop request ends it. The reply's size, or -1 with *fault set.
  int32_t Ask(const devkit::DatagramExchange::RequestFor& request, std::span<uint8_t> reply, int32_t wait_ms,
              int tries = 1, bool any = false, const devkit::DatagramExchange::AnswerCheck& check = {},
              devkit::DatagramFault* fault = nullptr, int* attempt = nullptr);
  // Sends the command frame once and takes its reply of reply.size() bytes
  // within TimeOutUdp ms.
  bool AskCommand(uint8_t* frame, std::span<uint8_t> reply, const devkit::DatagramExchange::AnswerCheck& check = {});
  void LoopBack();
  void SerialOpen();
  void SerialExchange();
  bool SerialExchangeOnce();
  void ReadJournal();
  void ReadKeys();
  void CommandText(const std::string& text);
  void SocketText(const std::string& text);
  bool Stopping() const { return terminated_; }

  ZIB_FIND_INFO_DRBF block_;
  bool broadcast_;
  LbneHandlers handlers_;
  std::unique_ptr<TUDP> socket_;
  uint8_t serial_sequence_ = 0;
  uint16_t packet_ = 0;
  std::atomic<bool> terminated_{false};
  std::thread worker_;
};

}  // namespace network
