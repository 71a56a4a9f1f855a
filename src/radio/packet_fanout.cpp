#include "radio/packet_fanout.h"

#include <algorithm>
#include <utility>

namespace radio {

namespace {

struct Listener {
  uint64_t id = 0;
  RECEIVED_PACKETS* ring = nullptr;
  PacketFanOut::Announcement announce;
  bool removed = false;  // under the state's lock
  int busy = 0;          // publishes delivering to it now, under the lock
};

// The listeners this thread is delivering to (innermost last), so that an
// unsubscription from inside an announcement does not wait for itself.
thread_local std::vector<const Listener*> t_delivering;

}  // namespace

struct PacketSubscription::State {
  std::mutex lock;
  std::condition_variable delivered;
  std::vector<std::shared_ptr<Listener>> listeners;
  uint64_t next_id = 1;

  void Unsubscribe(uint64_t id) {
    std::unique_lock<std::mutex> guard(lock);
    auto it = std::find_if(listeners.begin(), listeners.end(),
                           [id](const std::shared_ptr<Listener>& l) { return l->id == id; });
    if (it == listeners.end()) return;
    const std::shared_ptr<Listener> listener = *it;
    listeners.erase(it);
    listener->removed = true;
    // Deliveries that began before the removal finish first; this thread's
    // own (an announcement unsubscribing) are already past the ring.
    const int own = static_cast<int>(std::count(t_delivering.begin(), t_delivering.end(), listener.get()));
    delivered.wait(guard, [&] { return listener->busy <= own; });
  }
};

PacketSubscription::PacketSubscription(PacketSubscription&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_) {
  other.id_ = 0;
}

PacketSubscription& PacketSubscription::operator=(PacketSubscription&& other) noexcept {
  if (this != &other) {
    Reset();
    state_ = std::move(other.state_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void PacketSubscription::Reset() {
  if (!state_) return;
  const std::shared_ptr<State> state = std::move(state_);
  state_.reset();
  state->Unsubscribe(id_);
  id_ = 0;
}

PacketFanOut::PacketFanOut() : state_(std::make_shared<PacketSubscription::State>()) {}

PacketSubscription PacketFanOut::Subscribe(RECEIVED_PACKETS& ring, Announcement announce) {
  auto listener = std::make_shared<Listener>();
  listener->ring = &ring;
  listener->announce = std::move(announce);
  std::lock_guard<std::mutex> guard(state_->lock);
  listener->id = state_->next_id++;
  state_->listeners.push_back(listener);
  return PacketSubscription(state_, listener->id);
}

void PacketFanOut::Publish(const BUFFER_PACKET& packet) {
  PacketSubscription::State& state = *state_;
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    listeners = state.listeners;
  }
  for (const std::shared_ptr<Listener>& listener : listeners) {
    {
      std::lock_guard<std::mutex> guard(state.lock);
      if (listener->removed) continue;
      ++listener->busy;
    }
    // Ends the delivery even when an announcement throws, so that an
    // unsubscription never waits for it forever.
    struct Delivery {
      PacketSubscription::State& state;
      Listener& listener;
      ~Delivery() {
        t_delivering.pop_back();
        {
          std::lock_guard<std::mutex> guard(state.lock);
          --listener.busy;
        }
        state.delivered.notify_all();
      }
    };
    t_delivering.push_back(listener.get());
    const Delivery delivery{state, *listener};
    listener->ring->Push(packet);
    if (listener->announce) listener->announce();
  }
}

size_t PacketFanOut::ListenerCount() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->listeners.size();
}

PacketFanOut& ReceivedPacketFanOut() {
  static PacketFanOut fan_out;
  return fan_out;
}

}  // namespace radio
