#pragma once
// The ТЭРМ-02 heat meter as two registry instruments: versions 01/02 (type
// 15) and versions 03/04/05 (type 16). Both talk a character protocol: every
// data byte travels as two characters 0x30 + nibble, the high nibble first;
// the meter address (0..9999) as four characters of its 16-bit value. The
// instruments carry the protocol of their generation as virtual operations
// that the ТЭРМ-02 windows' readers call with the instrument's transceiver.

#include <QDate>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "instruments/device.h"

class device_transceiver;

namespace heat {

inline constexpr uint32_t kTerm02OldInstrumentType = 15;
inline constexpr uint32_t kTerm02NewInstrumentType = 16;

// The archive ring of versions 01/02: 60 records of 26 bytes in RAM from
// 28080; the pointer to record 0 at RAM 208..209.
inline constexpr int kTerm02ArchiveRecords = 60;
inline constexpr int kTerm02RecordSize = 26;
inline constexpr int kTerm02RingStart = 28080;
inline constexpr int kTerm02RingEnd = 29640;

// The four characters of an address (0x30 + each nibble, most significant
// first).
std::array<uint8_t, 4> Term02AddressChars(uint16_t address);
// Bytes from character pairs (the low four bits of each character).
std::vector<uint8_t> Term02Decode(std::span<const uint8_t> chars);
// The meter's short (3 bytes) and long (4 bytes) floats; 0 when the bytes
// are too few.
double Term02ShortFloat(std::span<const uint8_t> bytes);
double Term02LongFloat(std::span<const uint8_t> bytes);
// 24-bit big-endian counter.
uint32_t Term02Counter24(std::span<const uint8_t> bytes);
std::string Term02ModelText(uint8_t code);
// The RAM address of record `index` from the pointer to record 0; -1 for a
// pointer outside the ring.
int Term02RecordAddress(int pointer, int index);
// The sum of bytes 0..74 of a current-value block equals byte 75.
bool Term02BlockSumOk(std::span<const uint8_t> block);

// A grid row of the ТЭРМ-02 window: name, decimals, data-area offset, kind
// and factor.
enum class Term02Kind { kShort, kLong, kMinutes, kCount16, kNumber, kModel };
struct TERM02_ROW {
  const char* name;
  int decimals;
  int offset;
  Term02Kind kind;
  double factor;
};
std::span<const TERM02_ROW> Term02NewRows();  // versions 03/04/05, 27 rows
std::span<const TERM02_ROW> Term02OldRows();  // versions 01/02, 18 rows
// The value text of a row from a data area.
std::string Term02RowText(const TERM02_ROW& row, std::span<const uint8_t> data);

}  // namespace heat

class device_TERM02 : public rs_device {
 public:
  void set_addr(const std::string& text) override;
  void show_window() override;
  void configure() override { show_window(); }
  void addr_range(std::string* first, std::string* last) const override;
  void step_addr(int n) override;
  int64_t addr_number() const override { return address.load(); }

  virtual bool begin_exchange(device_transceiver* t) = 0;
  virtual bool end_exchange(device_transceiver* t) = 0;
  virtual bool read_current(device_transceiver* t) = 0;
  // The number of bytes read.
  virtual int read_ram(device_transceiver* t, uint8_t command, uint8_t* destination, int first, int count) = 0;
  virtual int read_archive(device_transceiver* t, uint8_t* destination, int index, int count, std::string* error) = 0;
  // The record's date (invalid for versions 03/04/05 or a record without
  // one) and ten values: hour, G1, G2, T1, T2, W1, Q1, G3, P1, P2.
  virtual QDate decode_archive_record(std::span<const uint8_t> record, double values[10]) = 0;

  bool is_old() const { return type == heat::kTerm02OldInstrumentType; }

  std::atomic<int32_t> address{0};
  std::array<uint8_t, 256> data{};
  int archive_pointer = -1;
  // Pauses of the protocol (tests shorten them).
  int pause_scale_percent = 100;

 protected:
  void Pause(int ms) const;
  std::array<uint8_t, 5> AddressRequest(uint8_t first) const;
};

class device_TERM02_0102 : public device_TERM02 {
 public:
  device_TERM02_0102() { type = heat::kTerm02OldInstrumentType; }
  int32_t test_link(device_transceiver* t, std::string* text) override;
  bool begin_exchange(device_transceiver* t) override;
  bool end_exchange(device_transceiver* t) override;
  bool read_current(device_transceiver* t) override;
  int read_ram(device_transceiver* t, uint8_t command, uint8_t* destination, int first, int count) override;
  int read_archive(device_transceiver* t, uint8_t* destination, int index, int count, std::string* error) override;
  QDate decode_archive_record(std::span<const uint8_t> record, double values[10]) override;

  int phase = 0;
};

class device_TERM02_030405 : public device_TERM02 {
 public:
  device_TERM02_030405() { type = heat::kTerm02NewInstrumentType; }
  int32_t test_link(device_transceiver* t, std::string* text) override;
  bool begin_exchange(device_transceiver* t) override;
  bool end_exchange(device_transceiver*) override { return true; }
  bool read_current(device_transceiver*) override { return true; }
  int read_ram(device_transceiver*, uint8_t, uint8_t*, int, int) override { return 0; }
  int read_archive(device_transceiver*, uint8_t*, int, int, std::string*) override { return 0; }
  QDate decode_archive_record(std::span<const uint8_t>, double values[10]) override;
};

namespace heat {
// The instrument classes of types 15 and 16 with the registry.
void RegisterTerm02Meters();
}  // namespace heat
