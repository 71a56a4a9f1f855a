#pragma once
// The current-state reader of a master block without its window: the
// counter-record answers (type byte 2) read through ByteReader, the order of
// the record requests and the XML document "CntData" of the records read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/counter_params.h"

namespace radio_counters {

// One counter record of a master's table.
struct CounterRecordAnswer {
  uint16_t index = 0;           // bytes 10..11
  radio::COUNTER_STATE state;   // the first 44 bytes of the packet
  uint8_t TypeBits() const { return state.Bytes[40] & 7; }
};

// The record of a radio packet (its bytes from the length byte on); empty
// unless the type byte is 2 and the record's bytes up to the battery (byte
// 41) are there.
std::optional<CounterRecordAnswer> ParseCounterRecord(std::span<const uint8_t> packet);

// "Нет блока", "ТДВ-К", "Ирбас-УВ", "ОТЛД", "резерв", "Неизвестно".
std::string CounterRecordTypeText(uint8_t type_bits);

// The reading: which record is asked for next and when it ends.
class CounterReading {
 public:
  explicit CounterReading(uint16_t total = 0) : total_(total) {}

  uint16_t received() const { return received_; }
  uint16_t total() const { return total_; }
  bool stopped() const { return stopped_; }

  // The number of the record to ask for now; empty (and stopped) when the
  // expected number has arrived, empty when the reading has stopped.
  std::optional<uint16_t> NextRequest();
  // An answer: the record asked for is kept (true) and the reading goes on
  // or, at a record without a block, stops; any other record is dropped.
  bool Take(const CounterRecordAnswer& record);
  void Stop() { stopped_ = true; }

 private:
  uint16_t received_ = 0;
  uint16_t total_ = 0;
  bool stopped_ = false;
};

// The XML document "CntData" (UTF-8) of the records with a block.
struct CounterXmlHeading {
  uint16_t total = 0;
  std::string read_date;
  std::string read_time;
  std::string ip;
};
std::string CounterReadXml(const CounterXmlHeading& heading, const std::vector<CounterRecordAnswer>& records);

}  // namespace radio_counters
