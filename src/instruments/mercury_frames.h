#pragma once
// The frames of the Mercury electricity meters: the Mercury 230 family (one
// address byte; also the SET-4TM02.2) and the Mercury 200 family (Mercury 200
// and 203: four address bytes and a command byte). Each request record holds
// the frame as it goes on the wire and the answer as received; the routines
// put the address and the CRC into a request and judge a Mercury 200 answer.
// They keep no state and never fail. Sending and receiving belong to the
// callers (the instrument link tests here, the meter windows above).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "devkit/protocol_record.h"

#pragma pack(push, 1)
struct MERC230_REQUEST {
  uint8_t Address = 0;       // 1..240, 0 the broadcast address
  uint8_t Password[6] = {};  // level-2 password of the open-channel request
  uint8_t Frame[32] = {};    // address, request code, parameters, CRC
  uint8_t Answer[128] = {};  // address, data (or the error code), CRC
  uint8_t AnswerLength = 0;
  uint8_t AnswerError = 0;   // code of the last short error answer, 0 none
};

struct MERC200_REQUEST {
  uint8_t Address[4] = {};   // most significant byte first, as on the wire
  uint8_t Frame[32] = {};    // address, command, data, CRC
  uint8_t Answer[128] = {};  // the CRC in its last two bytes
  uint8_t AnswerLength = 0;
};
#pragma pack(pop)

// Completes a Mercury 230 request of n frame bytes (the address byte
// included; the caller wrote bytes 1..n-1): byte 0 := Address, the CRC at
// bytes n and n+1 (high byte of the word first). Returns the CRC word. n is
// limited to the frame (at most 30).
uint16_t Merc230FinishRequest(MERC230_REQUEST& request, uint8_t n);
// Completes a Mercury 200 request of n frame bytes before the CRC: bytes
// 0..3 := Address, byte 4 := command, the data from byte 5 on stay; the CRC
// at bytes n and n+1. Returns the CRC word.
uint16_t Merc200FinishRequest(MERC200_REQUEST& request, uint8_t command, uint8_t n);
// The CRC word over the answer less its last two bytes; 0 when AnswerLength
// is 2 or less (or more than the answer holds).
uint16_t Merc200ReplyCrc(const MERC200_REQUEST& request);
// True when the answer carries a correct CRC in its last two bytes.
bool Merc200CheckReply(const MERC200_REQUEST& request);
// The answer length of a Mercury 230 request (address, code, parameters,
// CRC) where the request alone tells it: 4 for the link test, the channel
// opening and every write (03), 11 for the clock (04 00), 19 for an energy
// read (05), and the parameter reads 08 00, 02, 03, 05, 11, 12, 14 F0,
// 14 E0 and 17; 0 for the others (the journal reads, other parameters),
// whose length the caller names.
size_t Merc230AnswerLength(std::span<const uint8_t> request);
// True when the answer (address, data, CRC) is at least 3 bytes and carries
// the CRC of the bytes before it in its last two, high byte first.
bool MercAnswerCrcOk(std::span<const uint8_t> answer);
// The Mercury 230's protocol record: the lengths above, the 4-byte error
// answer (address, error code, CRC) and the CRC check.
extern const devkit::ProtocolRecord kMerc230Protocol;

// The text of AnswerError: 1..5 and 16 have texts, every other code none.
std::string Merc230ErrorText(const MERC230_REQUEST& request);
