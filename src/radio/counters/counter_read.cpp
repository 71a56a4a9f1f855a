/*
 * Turns counter-record packets into records, decides which record a reading asks for next, and
 * writes the collected records as XML. The parser keeps the raw packet bytes in the record, and
 * the XML writer decodes them again by fixed offsets, so its offsets rely on the parser's minimum
 * length. CounterReading keeps one counter that is both the number of records accepted and the
 * index of the next request, so records are accepted strictly in index order. NextRequest and Take
 * share it together with the stop flag.
 */
#include "radio/counters/counter_read.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_reader.h"
#include "radio/block_id.h"
#include "radio/packet_format.h"

namespace radio_counters {

std::optional<CounterRecordAnswer> ParseCounterRecord(std::span<const uint8_t> packet) {
  // The record ends with its battery byte (41); bytes after it are kept
  // when the packet has them.
  constexpr size_t kRecordBytes = 42;
  wire::ByteReader r(packet);
  CounterRecordAnswer record;
  // The length asked for is capped at the size of the state buffer, so the copy below cannot
  // overrun it; a longer packet is cut there.
  const std::span<const uint8_t> bytes = r.Take(std::min(packet.size(), sizeof record.state.Bytes));
  if (bytes.size() < kRecordBytes) return std::nullopt;
  std::copy(bytes.begin(), bytes.end(), record.state.Bytes);
  // A second reader starts again at byte 0: one byte skipped, the type at byte 1, bytes 2..9
  // skipped, then the index at bytes 10..11, low byte first, so 05 01 gives 261.
  wire::ByteReader fields(packet);
  fields.Skip(1);
  if (fields.U8() != 2) return std::nullopt;
  fields.Skip(8);
  record.index = fields.U16Le();
  if (!fields.ok()) return std::nullopt;
  return record;
}

std::string CounterRecordTypeText(uint8_t type_bits) {
  // The mask drops the upper five bits, so a whole status byte may be passed; 4, 5 and 6 take the
  // default text.
  switch (type_bits & 7) {
    case 0: return "Нет блока";
    case 1: return "ТДВ-К";
    case 2: return "Ирбас-УВ";
    case 3: return "ОТЛД";
    case 7: return "Неизвестно";
    default: return "резерв";
  }
}

std::optional<uint16_t> CounterReading::NextRequest() {
  if (stopped_) return std::nullopt;
  // A total of 0 means the number of records is unknown: the reading then goes on until an empty
  // record arrives or Stop() is called.
  if (total_ > 0 && received_ >= total_) {
    stopped_ = true;
    return std::nullopt;
  }
  return received_;
}

bool CounterReading::Take(const CounterRecordAnswer& record) {
  // After record 4 is accepted received_ is 5, so a repeated answer 4 or an early 6 is refused and
  // 5 stays the next request.
  if (stopped_ || record.index != received_) return false;
  ++received_;
  // The record without a block is itself counted and reported as taken, which is why
  // CounterReadXml has to skip such records.
  if (record.TypeBits() == 0) stopped_ = true;
  return true;
}

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Element(const std::string& name, const std::string& text, const std::string& indent) {
  return indent + "<" + name + ">" + Escaped(text) + "</" + name + ">\n";
}

std::string Bit(uint8_t byte, int bit) { return (byte >> bit & 1) ? "1" : "0"; }

}  // namespace

std::string CounterReadXml(const CounterXmlHeading& heading, const std::vector<CounterRecordAnswer>& records) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<CntData Q=\"" + std::to_string(heading.total) + "\" ReadDate=\"" + Escaped(heading.read_date) +
         "\" ReadTime=\"" + Escaped(heading.read_time) + "\" Ip=\"" + Escaped(heading.ip) + "\">\n";
  for (const CounterRecordAnswer& record : records) {
    if (record.TypeBits() == 0) continue;
    const uint8_t* b = record.state.Bytes;
    // The identifier is 24 bits, low byte first: 7B 00 15 in bytes 12..14 gives 0x15007B.
    const BLOCK_ID id = BLOCK_ID::FromValue(b[12] | b[13] << 8 | static_cast<uint32_t>(b[14]) << 16);
    xml += "  <Counter>\n";
    xml += Element("Id", radio::BlockIdToText(id), "    ");
    xml += Element("Type", std::to_string(record.TypeBits()), "    ");
    xml += Element("Date", radio::CounterRecordDateText(record.state), "    ");
    xml += Element("Time", radio::CounterRecordTimeText(record.state), "    ");
    xml += Element("Batt", std::to_string(b[41]), "    ");
    xml += Element("InTamp", Bit(b[40], 3), "    ");
    xml += Element("ExTamp", Bit(b[40], 4), "    ");
    xml += "    <Clap>\n" + Element("Open", Bit(b[40], 5), "      ") + Element("Sab", Bit(b[40], 6), "      ") +
           "    </Clap>\n";
    for (int c = 0; c < 4; ++c) {
      const uint8_t status = b[32 + c];
      // A channel whose bit 0 is clear gets no element, so the names may have gaps, such as Cnt0
      // followed by Cnt2.
      if (!(status & 1)) continue;
      // Bit 1 tells whether there is sabotage at all and bit 2 which of the two kinds: status 0x03
      // gives 1, 0x07 gives 2, and 0x05 gives 0 because bit 2 counts only with bit 1.
      const int sab = !(status & 2) ? 0 : (status & 4) ? 2 : 1;
      const std::string name = "Cnt" + std::to_string(c);
      xml += "    <" + name + ">\n" + Element("Value", radio::CounterChannelValueText(record.state, c), "      ") +
             Element("Sab", std::to_string(sab), "      ") + "    </" + name + ">\n";
    }
    xml += "  </Counter>\n";
  }
  xml += "</CntData>\n";
  return xml;
}

}  // namespace radio_counters
