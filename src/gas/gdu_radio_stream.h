#pragma once
// One pass-through exchange with the gas sensing element inside a GDU-31
// sensor module: the message for the element (DYNAMENT frames or a MIPEX
// text command) goes to the module in 'x' stream segments of up to 34
// bytes, each acknowledged, and the element's answer comes back in 'X'
// segments that the program polls for. A segment or poll that brings no
// progress is sent again after 200 ms, 20 times at most. The owner feeds
// every 'X' packet to HandlePacket and calls Tick every 50 ms; it owns one
// record, so a new start abandons the exchange before it.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "radio/block_id.h"

namespace gas {

inline constexpr size_t kGdStreamBuffer = 512;
inline constexpr size_t kGdStreamSegment = 34;
inline constexpr uint32_t kGdStreamRetryMs = 200;
inline constexpr int kGdStreamTries = 20;

// DYNAMENT frame bytes.
inline constexpr uint8_t kDynDle = 0x10, kDynRead = 0x13, kDynWrite = 0x15, kDynAck = 0x16, kDynNak = 0x19,
                         kDynData = 0x1A, kDynEnd = 0x1F;
// The published write password of the DYNAMENT protocol.
inline constexpr uint8_t kDynPassword[2] = {0xE5, 0xA2};

struct GD_STREAM {
  enum State : uint8_t { Idle = 0, Sending = 1, Waiting = 2, Failed = 3, Done = 4 };
  // Hands one 'x' packet (control byte and data) to the workbench for the
  // module; empty when the workbench is not open (the record advances all
  // the same).
  using Sender = std::function<void(BLOCK_ID module, uint8_t control, std::span<const uint8_t> data)>;

  std::array<uint8_t, kGdStreamBuffer> send{};
  uint16_t send_length = 0;
  uint16_t send_position = 0;
  uint16_t segment_start = 0;
  int16_t send_toggle = 0;
  std::array<uint8_t, kGdStreamBuffer> receive{};
  uint16_t receive_length = 0;
  uint16_t receive_toggle = 0;
  BLOCK_ID module;
  uint32_t time_stamp = 0;
  uint16_t tries = 0;
  bool text_mode = false;
  State state = Idle;

  Sender sender;

  void StartFrames(BLOCK_ID id, std::span<const uint8_t> bytes, uint32_t now_ms);
  void StartText(BLOCK_ID id, std::string_view text, uint32_t now_ms);
  // An 'X' packet as the workbench passes it on (length byte first, CRC last).
  void HandlePacket(std::span<const uint8_t> packet, uint32_t now_ms);
  void Tick(uint32_t now_ms);

  bool IsAck() const;
  bool EndsWithOk() const;
  bool IsComplete() const;
  bool IsValidDataFrame() const;
  // The data bytes of the answer (the doubled 0x10 undone), at most `max`;
  // a NAK gives its reason byte; a frame that fails its checks gives none.
  size_t ExtractData(uint8_t* out, size_t max) const;
  std::string SentHex() const;
  std::string ReceivedHex() const;
  std::string ReceivedText() const;

 private:
  void Clear();
  void SendSegment(uint32_t now_ms);
  void Poll(uint32_t now_ms);
  // Failed once kGdStreamTries packets went out without progress.
  bool OutOfTries();
  void AppendData(std::span<const uint8_t> data, uint32_t now_ms);
  void Emit(uint8_t control, std::span<const uint8_t> data);
};

// The 16-bit wrapping sum of a DYNAMENT frame.
uint16_t DynamentSum(std::span<const uint8_t> bytes);
// 10 13 v 10 1F and its sum.
std::array<uint8_t, 7> DynamentReadRequest(uint8_t variable);

void DynamentReadVariable(GD_STREAM& stream, BLOCK_ID id, uint8_t variable, uint32_t now_ms);
void DynamentZero(GD_STREAM& stream, BLOCK_ID id, uint32_t now_ms);
void DynamentSpan(GD_STREAM& stream, BLOCK_ID id, float value, uint32_t now_ms);

}  // namespace gas
