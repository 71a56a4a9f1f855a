#pragma once
// A ГОуФ-2 gas-protection control unit, on the RS-485 frames or on the
// two-wire ТП frames, written from the unit's protocol description.
//
// RS-485: 0x68, L, 0, 0, destination, source, command, 0, 0, data, CRC-8
// (Dallas/Maxim, reflected 0x8C, from 0) of bytes 1..8+L, 0x16. The unit
// answers requests for its address or 255 with the same command and its
// own address as the source.
// ТП: the command byte, the data and, for two data bytes or more, their
// 8-bit sum; answers are data followed by their sum, or 0x06 / 0x15.
//
// Faults (for `fault_count` answers, -1: all): silent, late, a wrong
// checksum, a wrong source address (RS-485 only), a short answer, garbled
// bytes.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class Gouf2Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

class Gouf2UnitSim {
 public:
  explicit Gouf2UnitSim(bool tp = false);

  // Bytes from the line; the answers to every complete request in them.
  std::vector<uint8_t> Feed(const std::vector<uint8_t>& chunk);

  // The unit (guard with Lock() while the line runs).
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
  bool tp;
  uint8_t address = 3;
  // Units at further addresses that answer identification only (a line
  // with several units for the search).
  std::vector<uint8_t> other_units;
  std::string version = "ГОуФ-2 1.07";  // RS-485: two words; ТП: "major.minor" from the two bytes
  uint8_t tp_major = 2, tp_minor = 5;
  std::string identifier = "Котельная";
  std::array<uint8_t, 5> controls{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Control bits the unit will not switch (kept as they are).
  std::array<uint8_t, 5> locked{};
  std::array<uint8_t, 32> signal_bits{};
  uint8_t flags = 0x04;
  uint8_t gas = 0;
  std::array<uint8_t, 11> info{0x2A, 0x01, 0x10, 0x27, 0x00, 0x30, 0x15, 0x12, 0x24, 0x11, 0x26};
  std::array<uint8_t, 9> counts{};
  std::array<uint8_t, 40> masks{};  // as on the wire: NOT ON mask, then OFF mask, per situation
  std::array<uint8_t, 4> types{};
  std::array<std::array<uint8_t, 64>, 4> logical{};
  int32_t last_gas_check_mask = -1;
  std::array<uint8_t, 6> clock_written{};

  Gouf2Fault fault = Gouf2Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;

  // Commands heard, in order (requests the unit took, answered or not).
  std::vector<uint8_t> Commands();
  void ClearCommands();

 private:
  std::vector<uint8_t> FeedRs485();
  std::vector<uint8_t> FeedTp();
  std::vector<uint8_t> Rs485Answer(uint8_t command, const std::vector<uint8_t>& data, bool* answer);
  std::vector<uint8_t> TpAnswer(uint8_t command, const std::vector<uint8_t>& data);
  long TpDataLength(uint8_t command) const;
  std::vector<uint8_t> Spoil(std::vector<uint8_t> frame, bool sum_last_byte);

  std::mutex mutex_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> commands_;
};

// The CRC-8 and the 8-bit sum of the unit's frames.
uint8_t Gouf2SimCrc(const uint8_t* bytes, size_t count);
uint8_t Gouf2SimSum(const uint8_t* bytes, size_t count);

}  // namespace sim
