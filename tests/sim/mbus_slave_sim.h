#pragma once
// M-Bus slaves on one bus (EN 13757-2/-3), written from the protocol
// description. The master sends short frames 10h C A CS 16h and long frames
// 68h L L 68h C A CI data CS 16h (CS the 8-bit sum from C on); a slave
// acknowledges with the single character E5h and answers REQ_UD2 (C 5Bh or
// 7Bh) with RSP_UD: a long frame C 08h, A its primary address, CI 72h, the
// fixed header (identification number in 4 bytes BCD least significant
// first, manufacturer code, version, medium, access number, status, two
// signature bytes) and its data records.
//
// Each slave acknowledges SND_NKE (C 40h) to its primary address (which also
// deselects it), SND_UD (C 53h/73h) to its address or, while selected, to
// FDh: the application reset (CI 50h), the primary address write (CI 51h,
// data 01h 7Ah new address), any other CI 51h data; the selection (CI 52h,
// A FDh, 8 bytes: the identification number with Fh as a wildcard digit,
// the manufacturer, version and medium with FFh as wildcard) selects a
// matching slave, acknowledges, and deselects every other. REQ_UD2 to its
// address, to FDh while selected or to FEh is answered with its next
// telegram when the frame count bit changed since the last one (the first
// after a reset), with the same telegram again otherwise. When several
// slaves answer at once, the bus carries their answers one after the other
// (a collision the master sees as more bytes than one answer).
//
// `echo`: the line sends every byte of the master back before any answer.
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, short (the answer stops halfway), garbled (the first byte
// of the answer wrong).

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct MbusSlave {
  uint8_t primary = 5;
  uint32_t identification = 12345678;  // decimal digits, sent as BCD
  uint16_t manufacturer = 0x0443;      // "ABC"
  uint8_t version = 1;
  uint8_t medium = 7;
  // The record bytes of each telegram (after the 12-byte header); the slave
  // cycles through them.
  std::vector<std::vector<uint8_t>> telegrams;
  bool selected = false;
  size_t next_telegram = 0;
  int last_fcb = -1;
  uint8_t access = 0;
};

struct MbusBus {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kShort, kGarbled };

  MbusBus();
  std::vector<MbusSlave> slaves;
  bool echo = false;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 300;
  // Every frame the master sent, as bytes.
  std::vector<std::vector<uint8_t>> heard;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  // The default records: a volume, a date and time, an error flag word.
  static std::vector<uint8_t> DefaultRecords();

 private:
  std::vector<uint8_t> Handle(const std::vector<uint8_t>& frame);
  std::vector<uint8_t> Respond(MbusSlave& slave, bool fcb);
  void ApplyFault(std::vector<uint8_t>& answer);
  std::vector<uint8_t> pending_;
};

}  // namespace sim
