#pragma once
// A Wehrle "Энергоучет" meter on its serial frames, written from the
// protocol description: a request is a run of zero bytes, 0xAA, the
// command, the three low address bytes (least significant first), the data
// length, the data, the checksum (1 + the sum from 0xAA through the last
// data byte) and 0xE5. A request for another address or with a wrong
// checksum or end byte is not answered. An answer starts with 0xAA, the
// command and the address bytes and the data length, carries its data
// from offset 6 and ends with its checksum and 0xE5.
//
// "Энергоучет-1" (address N): command 2 and 0x81 the clock (13 bytes:
// year - 2000, month, day, hour, minute), 3 and 0x82 the counters (81
// bytes: the pulse type, then per input the counter and correction, 32-bit
// little-endian, and the error code), 5 the class (41 bytes); 0x83 sets
// the class and corrections without an answer.
//
// "Энергоучет-2" (`two`: addresses N and N + 1, every answer one byte
// longer than the first meter's): 1 the status (battery bit 0x20), 2 and
// 0x81 the clock, 3 and 0x82 the counters of the address's half, 12 the
// four transmitters of the half (address, link quality) and the
// synchronisation flags, 13 the scan list (address, responses, quality),
// 14 and 0x87 the scan mode, 15 the twelve monthly values of a channel,
// 0x86 the transmitter addresses. The writes to N + 1 are not answered.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address (the address bytes of another meter),
// short (the last byte missing), garbled (the data bytes inverted).

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct WehrleMeter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };
  struct Heard {
    uint8_t command;
    uint32_t address;
    std::vector<uint8_t> data;
    bool checksum_ok;
  };
  struct Transmitter {
    uint16_t address;
    uint8_t quality;
  };
  struct ScanEntry {
    uint16_t address;
    uint8_t responses;
    uint8_t quality;
  };

  uint32_t address = 285;
  bool two = false;
  std::array<uint8_t, 5> clock{24, 3, 7, 12, 34};  // year - 2000, month, day, hour, minute
  std::array<uint8_t, 2> pulse_types{1, 2};
  std::array<uint32_t, 16> counters{12345, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::array<uint32_t, 16> corrections{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
  std::array<uint8_t, 16> errors{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  uint8_t class_byte = 1;
  uint8_t status = 0;
  std::array<Transmitter, 8> transmitters{{{1001, 90}, {1002, 80}, {1003, 70}, {1004, 60},
                                           {1005, 50}, {0, 0}, {1007, 30}, {1008, 20}}};
  std::array<uint8_t, 2> sync_flags{0, 0};
  uint8_t scan = 0;
  std::vector<ScanEntry> scan_list{{2001, 5, 77}, {2002, 3, 66}};
  // Bytes added to every answer (a meter that says more than it should).
  int extra_bytes = 0;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 300;
  // Every request with a start, length and end byte in place, in order
  // (those for other addresses and with a wrong checksum too).
  std::vector<Heard> heard;

  // The monthly value of channel 0..15 for month 0..11.
  static uint32_t Monthly(int channel, int month) { return static_cast<uint32_t>(1000 * (channel + 1) + month); }

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> pending_;
};

}  // namespace sim
