#pragma once
// TEthernetThread: the worker of the line adapter test window. One
// operation at a time over UDP port 1030 (the adapter's IP, or
// 255.255.255.255 with broadcast on): loop blocks of 64 bytes ('L'), the
// serial port's state ('S', or 'C' to clear its error counters), RTS
// ('T') and relay ('N') commands, and the serial channel ('B' opens it,
// 'P' moves one byte each way). The window requests an operation while
// none runs; results reach it as queued calls on this object's thread
// (the window's), so the worker never waits for the window.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <span>

#include "devkit/datagram_exchange.h"
#include "foundation/byte_queues.h"
#include "network/eth_block_frames.h"

class TUDP;

namespace network {

enum DrbfEthOp : int {
  EthOpIdle = 0,
  EthOpLoopBlock = 1,
  EthOpState = 2,
  EthOpRts = 3,
  EthOpOpenChannel = 4,
  EthOpExchange = 5,
  EthOpRelay = 6,
};

inline constexpr size_t kDrbfStateSize1 = 20, kDrbfStateSize2 = 35;

// The second variant: a DIN record or version H of 2 or more.
bool IsDrbfSecondVariant(const ZIB_FIND_INFO_DRBF& record);

// "Послать HEX блок": bytes separated by commas, hexadecimal digits (of a
// longer group its last two count), every other character ignored; at
// most 254 bytes (CommaHexTextToBytes); nullopt for more, never the first
// 254 (the window refuses it with CommaHexPacketRefusal).
std::optional<std::vector<uint8_t>> ParseDrbfHexBlock(const std::string& text);

struct DrbfTestHandlers {
  std::function<void(const std::string&)> port_status;  // status panel 1
  std::function<void(const std::string&)> status;       // status panel 3
  std::function<void(const std::vector<uint8_t>&)> state;
  std::function<void()> no_state;
};

class TEthernetThread final : public QObject {
 public:
  TEthernetThread(const ZIB_FIND_INFO_DRBF& record, bool broadcast, DrbfTestHandlers handlers);
  ~TEthernetThread() override;

  void Start();
  void TerminateAndWait();

  std::atomic<int> CurrentOp{EthOpIdle};
  std::atomic<int> RequestedOp{EthOpIdle};
  // RTS and relay requests: the value first, then the flag.
  std::atomic<uint8_t> RtsValue{0};
  std::atomic<bool> RtsRequest{false};
  std::atomic<uint8_t> RelayValue{0};
  std::atomic<bool> RelayRequest{false};
  std::atomic<bool> ClearErrors{false};

  // Serial channel: bytes from the adapter's port, bytes to it.
  TSafeBuffer ReceiveQueue{256};
  TSafeBuffer SendQueue{256};

  // The loop test, read by the window's timer.
  std::atomic<uint32_t> BlocksSent{0}, BlocksLost{0}, BlocksAnswered{0};
  std::atomic<uint8_t> StartByte{0};
  std::atomic<uint16_t> PacketNumber{0};

 private:
  void Execute();
  bool OpenSocket();
  // Sends `frame` and waits up to TimeOutUdp ms (10 at least) for a
  // datagram of exactly reply.size() bytes (of up to that many for `any`),
  // through the kit's datagram exchange; a stop request ends the wait. The
  // text of a failure goes to the status panel: "Нет UDP ответа..." or, when
  // the frame could not be sent, "Не удалось послать пакет UDP...". The
  // answer's size, or -1.
  int32_t Ask(std::span<const uint8_t> frame, std::span<uint8_t> reply, bool any = false,
              const std::function<devkit::DatagramVerdict(std::span<const uint8_t>)>& check = {});
  void LoopBlock();
  void State();
  void OpenChannel();
  void Exchange();
  void Rts();
  void Relay();
  void Status(const std::string& text);
  void PortStatus(const std::string& text);
  bool Stopping() const { return terminated_; }

  ZIB_FIND_INFO_DRBF record_;
  bool broadcast_;
  bool second_variant_;
  DrbfTestHandlers handlers_;
  std::unique_ptr<TUDP> socket_;
  uint8_t sequence_ = 0;
  std::atomic<bool> terminated_{false};
  std::thread worker_;
};

}  // namespace network
