#pragma once
// Simulated field instruments for the registry's link tests: answer
// functions that take what arrived and give what the instrument sends back.
// Tests hang them on a pseudo-terminal responder or a loopback UDP peer.

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace sim {

enum class InstrumentFault { kNone, kSilent, kBadChecksum, kShort };

// Ethernet I/O controller: answers its find request ("VORTAN_FIND_2") with a
// 136-byte state record (bad checksum or 100 bytes with the faults).
std::vector<uint8_t> LbneAnswer(const std::vector<uint8_t>& request, InstrumentFault fault);

// TEM-106 at `address`: answers the identification request with 14 bytes
// carrying "TEM-" (or "XXX-" with kBadChecksum) and the memory read with
// 19 bytes holding `serial`. Requests for another address get no answer.
std::vector<uint8_t> Tem106Answer(const std::vector<uint8_t>& request, uint8_t address, uint32_t serial,
                                  InstrumentFault fault);

// A serial line with TEM-106 instruments at each of `addresses` (serial
// number 1000 + address): takes the bytes as they arrive in chunks and
// answers each complete 7-byte identification request of one of them.
std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> Tem106Line(std::set<uint8_t> addresses);

}  // namespace sim
