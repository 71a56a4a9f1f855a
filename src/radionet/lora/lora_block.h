#pragma once
// The LoRa block's command set as the program uses it, and the steps of its
// poll that read answers: draining one received packet (through line
// commands 35, 42 and 43, and block command 52 where the connection has
// block transfers) and the checks of the block commands' answers. The
// steps talk through `LoraExchanger`, which the polling thread binds to the
// controller connection and a fuzz target to made-up answers.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "radionet/lora/lora_packet.h"

namespace radionet_lora {

// Line commands (one data byte, two answer bytes).
inline constexpr uint8_t kLoraReadRegister = 18;
inline constexpr uint8_t kLoraEvenCommands = 35;
inline constexpr uint8_t kLoraAppendByte = 37;
inline constexpr uint8_t kLoraCounts = 38;
inline constexpr uint8_t kLoraInitRadio = 39;
inline constexpr uint8_t kLoraClearReceive = 40;
inline constexpr uint8_t kLoraByteEven = 42;
inline constexpr uint8_t kLoraByteOdd = 43;
inline constexpr uint8_t kLoraModem = 63;
inline constexpr uint8_t kLoraNoise = 64;
inline constexpr uint8_t kLoraEpromSelect = 100;
inline constexpr uint8_t kLoraEpromWrite = 101;
inline constexpr uint8_t kLoraIdentity = 240;
inline constexpr uint8_t kLoraVersion = 248;
// Data bytes of command 38.
inline constexpr uint8_t kCountBuffers = 255;
inline constexpr uint8_t kCountReceiveExact = 2;
inline constexpr uint8_t kCountCrcErrors = 90;
inline constexpr uint8_t kCountGood = 91;
inline constexpr uint8_t kCountLost = 92;
// Block commands (connections of the ФНВ-М family only).
inline constexpr uint8_t kLoraSpi = 16;
inline constexpr uint8_t kLoraBlockRead = 52;
inline constexpr uint8_t kLoraBlockLoad = 54;
inline constexpr uint8_t kLoraEpromRead = 102;
inline constexpr int kLoraBlockLimit = 64;

// Status flags (answer 2 of command 63, 42 and 43).
inline constexpr uint8_t kFlagNoByte = 0x02;
inline constexpr uint8_t kFlagBytesWaiting = 0x08;

// LED colours (0x00BBGGRR).
inline constexpr uint32_t kLedRed = 0x0000FF;
inline constexpr uint32_t kLedYellow = 0x00FFFF;
inline constexpr uint32_t kLedWhite = 0xFFFFFF;
inline constexpr uint32_t kLedLime = 0x00FF00;
inline constexpr uint32_t kLedGreen = 0x008000;

class LoraExchanger {
 public:
  virtual ~LoraExchanger() = default;
  // One line command; false when it got no answer.
  virtual bool Line(uint8_t data, uint8_t command, uint8_t& a1, uint8_t& a2) = 0;
  // One block command; false at once without block transfers.
  virtual bool Block(uint8_t command, std::span<const uint8_t> request, std::vector<uint8_t>& answer) = 0;
  virtual bool HasBlockTransfers() const = 0;
};

// The data length of a packet whose first buffer byte is N (N counts
// itself, the RSSI and SNR bytes and the data), modulo 256.
inline uint8_t PacketDataLength(uint8_t n) { return static_cast<uint8_t>(n - 3); }

// Block command answers, read through a bounds-checked reader: the packet
// data of command 52 (exactly `length` bytes, at most 64), the one-byte
// acceptance of command 54, the 32 EPROM bytes of command 102 into
// `image` from `start`, the register value of SPI command 16 (the second
// of two bytes).
bool ReadPacketDataAnswer(std::span<const uint8_t> answer, uint8_t length, std::array<uint8_t, kLoraMaxData>& data);
bool LoadAnswerAccepted(std::span<const uint8_t> answer);
bool ReadEpromAnswer(std::span<const uint8_t> answer, uint8_t start, std::array<uint8_t, 256>& image);
bool ReadSpiAnswer(std::span<const uint8_t> answer, uint8_t& value);

// What draining one packet ended with.
struct DrainOutcome {
  enum Kind { kPacket, kDropped, kFailed } kind = kFailed;
  // The packet (kPacket); `error` the text for the window (kFailed), and
  // whether the receive buffer is to be cleared (command 40).
  uint8_t length = 0;
  uint8_t rssi = 0;
  int8_t snr = 0;
  std::array<uint8_t, kLoraMaxData> data{};
  std::string error;
  bool clear_receive = false;
};
// Drains the packet waiting in the block; every answer 2 of commands 42
// and 43 replaces `flags`. A packet longer than 64 bytes that a block read
// brought whole is dropped without a word.
DrainOutcome DrainPacket(LoraExchanger& exchanger, uint8_t& flags);

}  // namespace radionet_lora
