#pragma once
// The fan-out of received radio packets to the windows that listen (the
// workbench, key fobs, positions, radio counters, calibration and
// verification), in the manner of Wireshark's taps: each listening window
// subscribes its own ring and gets a copy of every packet published after
// that.
//
//   // in the window (its ring declared before the subscription, so the
//   // subscription goes first):
//   RECEIVED_PACKETS ring_;
//   radio::PacketSubscription listening_ = radio::ReceivedPacketFanOut().Subscribe(ring_,
//       [this] { QMetaObject::invokeMethod(this, [this] { TakePackets(); }, Qt::QueuedConnection); });
//   // on a receiver thread:
//   radio::ReceivedPacketFanOut().Publish(packet);
//
// Publish may be called from any thread; it copies the packet into every
// listener's ring (a full ring drops its oldest packet, so a slow window
// never holds up the receiver or the other windows) and then calls that
// listener's announcement on the publishing thread. An announcement must
// not block: it posts a queued call to its window and returns. No lock of
// the fan-out is held while a ring is filled or an announcement runs.
//
// Unsubscribing (PacketSubscription::Reset or its destruction) may happen on
// any thread, during a publish too: when it returns, the fan-out no longer
// touches that listener's ring or announcement, so both may go. A listener
// may unsubscribe itself or another listener from inside an announcement.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "radio/received_packet.h"

namespace radio {

class PacketFanOut;

// A listener's place in a fan-out; unsubscribes when reset or destroyed.
// May outlive the fan-out it came from.
class PacketSubscription {
 public:
  PacketSubscription() = default;
  PacketSubscription(PacketSubscription&& other) noexcept;
  PacketSubscription& operator=(PacketSubscription&& other) noexcept;
  PacketSubscription(const PacketSubscription&) = delete;
  PacketSubscription& operator=(const PacketSubscription&) = delete;
  ~PacketSubscription() { Reset(); }

  void Reset();
  bool Active() const { return static_cast<bool>(state_); }

 private:
  friend class PacketFanOut;
  struct State;
  PacketSubscription(std::shared_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}

  std::shared_ptr<State> state_;
  uint64_t id_ = 0;
};

class PacketFanOut {
 public:
  using Announcement = std::function<void()>;

  PacketFanOut();
  PacketFanOut(const PacketFanOut&) = delete;
  PacketFanOut& operator=(const PacketFanOut&) = delete;

  // Copies of every packet published from now on go into `ring`, each
  // followed by `announce` (may be empty). The ring and whatever the
  // announcement reaches must live until the subscription is reset.
  [[nodiscard]] PacketSubscription Subscribe(RECEIVED_PACKETS& ring, Announcement announce = {});
  void Publish(const BUFFER_PACKET& packet);
  size_t ListenerCount() const;

 private:
  std::shared_ptr<PacketSubscription::State> state_;
};

// The program's fan-out of received packets.
PacketFanOut& ReceivedPacketFanOut();

}  // namespace radio
