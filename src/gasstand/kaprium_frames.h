#pragma once
// Frames of the KAPRIUM stand controller. Every cycle the program sends
// four bytes (0x5A, the output word low byte first, the 1-Wire CRC-8 of the
// three) and the controller answers exactly eleven: a lead byte of no
// meaning, the state word (the outputs it has switched), the ramp-1 and
// ramp-2 temperature codes, the pressure code (16-bit each, low byte first),
// the button flags (bit 0 START of ramp 1, bit 1 START of ramp 2, bit 2
// STOP) and the CRC-8 of bytes 0..9.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "devkit/protocol_record.h"

namespace gasstand {

inline constexpr uint8_t kKapriumLead = 0x5A;
inline constexpr size_t kKapriumRequestSize = 4;
inline constexpr size_t kKapriumReplySize = 11;
// The rest state of both ramps, sent from the start.
inline constexpr uint16_t kKapriumRestWord = 0x1440;

inline constexpr uint8_t kButtonStart1 = 0x01;
inline constexpr uint8_t kButtonStart2 = 0x02;
inline constexpr uint8_t kButtonStop = 0x04;

// The 1-Wire (Dallas/Maxim) CRC-8 of the bytes.
uint8_t KapriumCrc8(std::span<const uint8_t> bytes);

std::array<uint8_t, kKapriumRequestSize> BuildKapriumRequest(uint16_t output_word);

struct KapriumReply {
  uint16_t state_word = 0;
  uint16_t temp1_code = 0;
  uint16_t temp2_code = 0;
  uint16_t pressure_code = 0;
  uint8_t buttons = 0;  // bits 0..2; the others carry nothing
};

// The reply's fields when the bytes are exactly one reply with a good CRC.
std::optional<KapriumReply> ParseKapriumReply(std::span<const uint8_t> bytes);

// The record for the kit's exchange loop: every request expects eleven
// bytes; no error answer; the CRC over the whole reply.
size_t KapriumAnswerLength(std::span<const uint8_t> request);
bool KapriumReplyCrcOk(std::span<const uint8_t> reply);
extern const devkit::ProtocolRecord kKapriumProtocol;

// The output words of the stand's profiles: entries 0..9 ramp 1, 10..19
// ramp 2 (0 and 10 the rest state of both ramps).
inline constexpr int kStandProfileCount = 20;
extern const std::array<uint16_t, kStandProfileCount> STAND_OUTPUT_WORDS;
// The profile's name as the "Профили" menu shows it (entry 10 has no menu
// item and reads as the rest state).
const char* StandProfileName(int entry);
// The output word of a profile entry 0..19; nothing for another entry.
std::optional<uint16_t> StandProfileWord(int entry);

// States of the link and their status texts.
enum LinkState : int {
  kLinkNone = -1,
  kLinkOk = 0,
  kLinkNoCount = 1,
  kLinkNoAnswer = 2,
  kLinkLength = 3,
  kLinkNotRead = 4,
  kLinkCrc = 5,
};
const char* LinkStateText(int state);

// Port kinds of the link settings.
inline constexpr int kLinkPortLocal = 0;
inline constexpr int kLinkPortMaxKind = 4;

}  // namespace gasstand
