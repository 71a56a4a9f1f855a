/*
 * Turns a variable table into one block of Modbus/TCP read requests and maps the answers back to
 * its rows. BuildStressRun fills a StressRun with the bytes to send and a copy of each stored
 * request; WalkStressAnswers needs that same run, since an answer carries no start address of its
 * own. The StressSet functions then write an item through StressVisit, which finds rows by address
 * and type, so a row whose address or type changes between the build and the answer is no longer
 * found.
 */
#include "modbus/stress_test.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_reader.h"

namespace modbus {

std::string StressKindText(int32_t code) {
  switch (code) {
    case kCoils: return "Stress Coils (1)";
    case kDiscreteInputs: return "Stress DiscreteInputs (2)";
    case kHoldingRegisters: return "Stress HoldingRegisters (3)";
    default: return "InputRegisters (4)";
  }
}

StressRun BuildStressRun(VariableTable* table, bool group_read, uint8_t slave, const std::string& address_error,
                         const std::function<void(const std::string&, int32_t, int32_t)>& log) {
  StressRun run;
  uint16_t index = 0;
  const int32_t n = table->Count();
  for (int32_t i = 0; i < n;) {
    table->SetVariableGroup(i, -1);
    const int32_t a = table->RequestAddress(i);
    if (a < 0) {
      table->SetValueText(i, address_error);
      ++i;
      continue;
    }
    const int32_t code = table->VariableType(i);
    int32_t k = 1;
    if (group_read) {
      // A group grows only while the next row has the same type and the directly following
      // address. Rows at 10, 11, 12 and 14 of one type give a request with start 10 and count 3,
      // then one for 14. Row order therefore matters, and a repeated address ends a group.
      while (k < static_cast<int32_t>(kMaxGroupRegisters) && i + k < n && table->VariableType(i + k) == code &&
             table->RequestAddress(i + k) == a + k) {
        table->SetVariableGroup(i + k, -1);
        ++k;
      }
    }
    if (k > 1) ++run.groups;
    if (code >= kCoils && code <= kInputRegisters) {
      if (log) log(StressKindText(code), a, k);
      // A run records at most 64 requests (the table's size) in at most
      // 1024 bytes; what does not fit is not sent.
      if (run.block.size() + 12 <= kStressBlockSize && run.used < kStressTableSize) {
        uint8_t request[12];
        BuildModbusTcpRequest(request, static_cast<uint8_t>(code + 1), static_cast<uint16_t>(a),
                              static_cast<uint16_t>(k));
        // The index equals the entry's position in run.table, because both advance only for stored
        // requests. These bytes are patched before the two copies, so the block and the table
        // entry stay identical.
        request[0] = static_cast<uint8_t>(index & 0xFF);
        request[1] = static_cast<uint8_t>(index >> 8);
        request[6] = slave;
        run.block.insert(run.block.end(), request, request + 12);
        std::memcpy(run.table[run.used].bytes, request, 12);
        ++run.used;
        ++index;
      } else {
        ++run.surplus;
      }
    }
    i += k;
  }
  return run;
}

std::vector<int32_t> StressPacketSizes(int32_t length, int32_t packets) {
  std::vector<int32_t> sizes;
  if (length <= 0) return sizes;
  packets = std::max(1, packets);
  const int32_t s = std::max(1, length / packets);
  int32_t left = length;
  // 100 bytes in 3 packets give 33, 33 and 34; 2 bytes in 5 packets give 1 and 1, then nothing is
  // left and the loop ends.
  for (int32_t p = 1; p <= packets && left > 0; ++p) {
    const int32_t size = p < packets ? std::min(s, left) : left;
    sizes.push_back(size);
    left -= size;
  }
  return sizes;
}

StressWalkEnd WalkStressAnswers(std::span<const uint8_t> bytes, const StressRun& run,
                                const std::function<void(const StressAnswer&)>& on_answer, size_t* used) {
  size_t position = 0;
  *used = 0;
  while (position < bytes.size()) {
    const std::span<const uint8_t> rest = bytes.subspan(position);
    if (rest.size() < kTcpHeader) {
      *used = position;
      return StressWalkEnd::kIncomplete;
    }
    wire::ByteReader header(rest);
    const uint16_t transaction = header.U16Be();
    const uint16_t protocol = header.U16Be();
    const uint8_t length_high = header.U8();
    header.Skip(1);
    const uint8_t unit = header.U8();
    const uint8_t function = header.U8();
    const uint8_t byte_count = header.U8();
    if (protocol != 0 || length_high != 0) {
      *used = bytes.size();
      return StressWalkEnd::kBadData;
    }
    StressAnswer answer;
    answer.exception = (function & 0x80) != 0;
    answer.function = function & 0x7F;
    // An exception answer ends with its code, which sits where a normal answer has its byte count.
    // The size follows from that byte, not from the length field.
    const size_t size = answer.exception ? kTcpHeader : kTcpHeader + byte_count;
    if (rest.size() < size) {
      *used = position;
      return StressWalkEnd::kIncomplete;
    }
    if (answer.exception) answer.code = byte_count;
    for (size_t e = 0; e < run.used; ++e) {
      // The index goes out low byte first but is read high byte first: index 5 is sent as 05 00
      // and read as 0x0500, whose high byte equals r[0].
      const uint8_t* r = run.table[e].bytes;
      if (r[7] == 0) break;
      // The answer echoes the request's first two bytes as they were sent.
      if (r[0] == static_cast<uint8_t>(transaction >> 8) && r[1] == static_cast<uint8_t>(transaction) && r[6] == unit &&
          r[7] == answer.function) {
        answer.matched = true;
        answer.request_number = static_cast<int32_t>(e) + 1;
        answer.start = static_cast<uint16_t>((r[8] << 8) | r[9]);
        answer.count = r[11];
        break;
      }
    }
    if (answer.matched && !answer.exception) {
      const bool bits = answer.function <= 2;
      // Ten items need 2 bytes as bits or 20 as registers. With any other byte count the values
      // stay empty.
      const size_t need = bits ? (answer.count + 7u) / 8u : 2u * answer.count;
      answer.fits = byte_count == need;
      if (answer.fits) {
        wire::ByteReader data(rest.subspan(kTcpHeader, byte_count));
        if (bits) {
          const std::span<const uint8_t> raw = data.Take(byte_count);
          // The lowest bit comes first: item 9 is bit 1 of byte 1.
          for (uint16_t k = 0; k < answer.count; ++k) answer.values.push_back((raw[k / 8] >> (k % 8)) & 1);
        } else {
          for (uint16_t k = 0; k < answer.count; ++k) answer.values.push_back(data.U16Be());
        }
      }
    }
    // Unmatched answers, exceptions and answers of the wrong size arrive here too, so the callback
    // has to check those flags before using the values.
    if (on_answer) on_answer(answer);
    position += size;
  }
  *used = position;
  return StressWalkEnd::kDone;
}

namespace {

// Goes through the whole table instead of stopping at the first hit, so several rows with one
// address all get the item.
void StressVisit(VariableTable* table, bool group_read, uint8_t function, int32_t address, int32_t request_number,
                 const std::string& address_error, const std::function<void(int32_t)>& set) {
  for (int32_t i = 0; i < table->Count(); ++i) {
    const int32_t a = table->RequestAddress(i);
    if (a < 0) {
      table->SetValueText(i, address_error);
      continue;
    }
    if (a != address || table->VariableType(i) + 1 != function) continue;
    if (group_read) table->SetVariableGroup(i, request_number);
    set(i);
  }
}

}  // namespace

void StressSetValue(VariableTable* table, bool group_read, uint8_t function, int32_t address, int32_t value,
                    int32_t request_number, const std::string& address_error) {
  StressVisit(table, group_read, function, address, request_number, address_error, [table, value](int32_t i) {
    table->SetVariableValue(i, value);
    table->SetReadMark(i, 1);
  });
}

void StressSetError(VariableTable* table, bool group_read, uint8_t function, int32_t address,
                    const std::string& text, int32_t request_number, const std::string& address_error) {
  StressVisit(table, group_read, function, address, request_number, address_error, [table, &text](int32_t i) {
    table->SetValueText(i, text);
    table->SetReadMark(i, -1);
  });
}

}  // namespace modbus
