/*
 * Fills packet buffers and passes them through a mutex-guarded ring: Push copies in at `write_`,
 * Pop copies out at `read_`, and equal indices mean empty.
 */
#include "radio/received_packet.h"

#include <algorithm>

bool BUFFER_PACKET::SetPacket(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kAreaSize) return false;
  std::fill(std::begin(Packet), std::end(Packet), uint8_t{0});
  std::copy(bytes.begin(), bytes.end(), Packet);
  return true;
}

RECEIVED_PACKETS::RECEIVED_PACKETS() : slots_(new BUFFER_PACKET[kSlots]) {}

void RECEIVED_PACKETS::Push(const BUFFER_PACKET& packet) {
  std::lock_guard<std::mutex> guard(lock_);
  slots_[write_] = packet;
  write_ = static_cast<uint8_t>((write_ + 1) % kSlots);
  // After the advance, equal indices would read as empty, so the oldest packet gives way: with
  // `read_` 0 and `write_` 127, a push wraps `write_` to 0 and moves `read_` to 1.
  if (write_ == read_) {
    read_ = static_cast<uint8_t>((read_ + 1) % kSlots);
    ++dropped_;
  }
}

bool RECEIVED_PACKETS::Pop(BUFFER_PACKET& packet) {
  std::lock_guard<std::mutex> guard(lock_);
  if (read_ == write_) return false;
  packet = slots_[read_];
  read_ = static_cast<uint8_t>((read_ + 1) % kSlots);
  return true;
}

bool RECEIVED_PACKETS::HasPackets() const {
  std::lock_guard<std::mutex> guard(lock_);
  return read_ != write_;
}

uint64_t RECEIVED_PACKETS::Dropped() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}
