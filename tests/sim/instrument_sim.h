#pragma once
// Simulated field instruments for the registry's link tests: answer
// functions that take what arrived and give what the instrument sends back.
// Tests hang them on a pseudo-terminal responder or a loopback UDP peer.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// kWrongAddress and kOtherCommand (the Mercury answers only): the answer
// names the next address, or another command, under a right CRC.
enum class InstrumentFault { kNone, kSilent, kBadChecksum, kShort, kWrongAddress, kOtherCommand };

// Ethernet I/O controller: answers its find request ("VORTAN_FIND_2") with a
// 136-byte state record (bad checksum or 100 bytes with the faults).
std::vector<uint8_t> LbneAnswer(const std::vector<uint8_t>& request, InstrumentFault fault);

// TEM-106 at `address`: answers the identification request with a 14-byte
// frame (AA, address, its complement, group, command, length, data, sum)
// carrying "TEM-" (or "XXX-" with kBadChecksum) and the memory read with a
// 19-byte frame holding `serial` (its sum byte wrong with kBadChecksum).
// Requests for another address get no answer.
std::vector<uint8_t> Tem106Answer(const std::vector<uint8_t>& request, uint8_t address, uint32_t serial,
                                  InstrumentFault fault);

// A serial line with TEM-106 instruments at each of `addresses` (serial
// number 1000 + address): takes the bytes as they arrive in chunks and
// answers each complete 7-byte identification request of one of them.
std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> Tem106Line(std::set<uint8_t> addresses);

// Mercury 230 at `address` with a level-2 password: the link test (code 0)
// answers 4 bytes, the channel opening (code 1) answers code 0 when level 2
// and the password match, else 5 ("channel not open"); the serial read
// (08 00) answers 10 bytes with `serial` in bytes 1..4 while the channel is
// open, else code 5. Frames end with the Modbus CRC low byte first; a
// request with a wrong CRC or another address gets no answer. kBadChecksum
// spoils the answers' CRC, kSilent keeps quiet.
class Mercury230Sim {
 public:
  Mercury230Sim(uint8_t address, std::vector<uint8_t> password, std::vector<uint8_t> serial)
      : address_(address), password_(std::move(password)), serial_(std::move(serial)) {}
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  InstrumentFault fault = InstrumentFault::kNone;
  bool channel_open = false;

 private:
  uint8_t address_;
  std::vector<uint8_t> password_;
  std::vector<uint8_t> serial_;
};

// Mercury 200/203 with the 4-byte `address` (most significant first):
// command 0x21 answers 14 bytes (address, command, 7 data bytes, CRC).
std::vector<uint8_t> Mercury200Answer(const std::vector<uint8_t>& request, uint32_t address, InstrumentFault fault);

// KM-5 with the 32-bit `address`: a 16-byte TBN request for its address or
// for "QRST" with right check bytes answers TbnAnswerLength bytes that carry
// the request's address bytes and command; kBadChecksum spoils the sum byte.
std::vector<uint8_t> Km5Answer(const std::vector<uint8_t>& request, uint32_t address, InstrumentFault fault);

// VKT-7 at `address`: the 10-byte read of register 0x3FF9 answers 21 bytes
// with version 3 in byte 3, `serial` (8 characters) in bytes 8..15 and model
// 5 in byte 18, its CRC in bytes 19 and 20 (low byte first); kShort
// answers 12 bytes, kBadChecksum swaps the CRC bytes, kWrongAddress names
// the next address.
std::vector<uint8_t> Vkt7Answer(const std::vector<uint8_t>& request, uint8_t address, const char* serial,
                                InstrumentFault fault);

// The Modbus CRC-16 computed bit by bit (the simulators' own, independent of
// the program's table-driven one).
uint16_t SimModbusCrc(const uint8_t* bytes, size_t count);

// Whether `body` begins with the non-empty `prefix` (a meter's request
// matched by its first bytes).
bool StartsWithBytes(const std::vector<uint8_t>& body, const std::vector<uint8_t>& prefix);

}  // namespace sim
