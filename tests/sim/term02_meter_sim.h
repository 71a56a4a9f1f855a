#pragma once
// A ТЭРМ-02 heat meter on its character protocol, written from the protocol
// description: every data byte goes as two characters 0x30 + nibble (high
// nibble first), the address as four such characters.
//
// Versions 03/04/05 (`old_version` false): 1B and the four address
// characters answer the state byte 7; the same request again answers the
// 152 characters of the 76-byte current-value block (byte 75 the sum of
// bytes 0..74).
// Versions 01/02: 1B 00 and 08 are not answered; 09 08 and the address
// answer 6; 1B 0B answers two characters and the 128 characters of the
// 64-byte value block; 1B 01 or 1B 03 answers 6 and then, for the two
// characters of a RAM address (its low 8 bits), three characters: the byte
// and '6'; 1B 06 answers 6 and then, for the four characters of a RAM
// address, the byte's two characters and 6.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum (the block's sum byte, or the archive's closing 6), short
// (one character missing), garbled (a state byte 5).

#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

struct Term02Meter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kShort, kGarbled };

  explicit Term02Meter(bool old_version);

  bool old_version;
  uint16_t address = 1234;
  std::vector<uint8_t> block;  // 76 bytes (03/04/05) or 64 (01/02)
  std::vector<uint8_t> ram;    // 65536 bytes (01/02)
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  int requests = 0;
  int archive_reads = 0;
  // Versions 03/04/05 as the older window's description has them: one
  // request of 1B and the address answers 7 and the 152 characters at once.
  bool one_request = false;

  // The short float of a value (sign, exponent + 64, 16-bit mantissa).
  static void PutShort(std::vector<uint8_t>& at, size_t offset, double value);
  static void PutLong(std::vector<uint8_t>& at, size_t offset, double value);
  // A 01/02 archive record at the ring position of record `index`.
  void SetRecord(int index, const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  enum class Expect { kCommand, kRamAddress, kArchiveAddress };
  std::vector<uint8_t> Chars(const std::vector<uint8_t>& bytes) const;
  bool Faulty();
  std::vector<uint8_t> pending_;
  Expect expect_ = Expect::kCommand;
  bool awake_ = false;
  std::mutex mutex_;
};

}  // namespace sim
