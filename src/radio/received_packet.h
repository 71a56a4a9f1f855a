#pragma once
// A received radio packet with where and how it was received, and the ring
// through which receiver threads hand such packets to a window.
//
// Both records keep their fixed layouts (100 and 228 bytes of bytes only):
// the packet store and the packet server's lines are made of them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

// Reception info of a packet. All zero when made.
struct TTDVE {
  // The number of the site in the site list whose connection carries the
  // receiving block; 254 when the packet came from a radio packet server.
  uint8_t Source = 0;
  // Address of the receiving block on that site's connection (0 for packets
  // from a radio packet server).
  uint8_t Address = 0;
  // Received signal strength byte of the packet (0: minus infinity).
  uint8_t Level = 0;
  // 1 when the packet came from a radio packet server on an account without
  // full access.
  uint8_t Restricted = 0;
  // NUL-terminated names reported by a radio packet server (source 254 only):
  // the server entry's name and the receiving block's name.
  char ServerName[64] = {};
  char TdveName[32] = {};
};
static_assert(sizeof(TTDVE) == 100);

// A received packet: the raw packet in a 128-byte area (byte 0 its length
// counting itself and the CRC byte, byte 1 its type; only the first length
// bytes mean anything) and its reception info. Made all zero.
struct BUFFER_PACKET {
  static constexpr size_t kAreaSize = 128;

  uint8_t Packet[kAreaSize] = {};
  TTDVE Info;

  uint8_t Length() const { return Packet[0]; }
  uint8_t Type() const { return Packet[1]; }
  // The whole 128-byte area, for readers that take fixed offsets whatever
  // the length byte says.
  std::span<const uint8_t> Area() const { return Packet; }
  // The packet's own bytes: the first length bytes of the area, never more
  // than the area (a length byte of 0 gives none).
  std::span<const uint8_t> Bytes() const {
    return std::span<const uint8_t>(Packet, Length() < kAreaSize ? Length() : kAreaSize);
  }
  // Puts a raw packet of 1..128 bytes into the area (the rest zeroed; the
  // reception info is kept). Other sizes change nothing and give false.
  bool SetPacket(std::span<const uint8_t> bytes);
};
static_assert(sizeof(BUFFER_PACKET) == 228);

// The ring of received packets a window reads: 128 slots, of which at most
// 127 hold unread packets. A push into a full ring drops the oldest unread
// packet, so a producer is never blocked by a slow reader. Any thread may
// push; only the owning window's thread pops. Nothing is allocated per
// packet.
class RECEIVED_PACKETS {
 public:
  static constexpr unsigned kSlots = 128;

  RECEIVED_PACKETS();
  RECEIVED_PACKETS(const RECEIVED_PACKETS&) = delete;
  RECEIVED_PACKETS& operator=(const RECEIVED_PACKETS&) = delete;

  void Push(const BUFFER_PACKET& packet);
  // Takes the oldest unread packet; false (and `packet` untouched) when
  // there is none.
  bool Pop(BUFFER_PACKET& packet);
  bool HasPackets() const;
  // How many unread packets pushes have dropped since the ring was made.
  uint64_t Dropped() const;

 private:
  mutable std::mutex lock_;
  std::unique_ptr<BUFFER_PACKET[]> slots_;
  uint8_t write_ = 0;
  uint8_t read_ = 0;
  uint64_t dropped_ = 0;
};
