#pragma once
// The frames of the ГОуФ-2 control unit, as pure functions on bytes.
//
// RS-485 (requests and answers alike):
//   0x68, L, 0, 0, destination, source, command, 0, 0, L data bytes,
//   CRC-8 (Dallas/Maxim 1-Wire) of bytes 1 .. 8+L, 0x16.
// Of an answer only L, the source, the data and the CRC are looked at.
//
// Two-wire ТП line: a request is the command byte and its data, followed by
// the 8-bit sum of the data when there are two data bytes or more; an
// answer is one acknowledgement byte (0x06 accepted, 0x15 bad sum) or N data
// bytes and their 8-bit sum.

#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devkit/protocol_record.h"
#include "gas/gouf2_records.h"

namespace gas {

inline constexpr uint8_t kGouf2FrameStart = 0x68;
inline constexpr uint8_t kGouf2FrameEnd = 0x16;
inline constexpr size_t kGouf2FrameOverhead = 11;  // header 9, CRC, end
inline constexpr uint8_t kGouf2Broadcast = 255;
inline constexpr uint8_t kGouf2Ack = 0x06;
inline constexpr uint8_t kGouf2Nak = 0x15;

// Commands.
inline constexpr uint8_t kGouf2CmdState = 16;
inline constexpr uint8_t kGouf2TpCmdWanted = 17;
inline constexpr uint8_t kGouf2TpCmdSignals = 18;
inline constexpr uint8_t kGouf2CmdOutputs = 19;
inline constexpr uint8_t kGouf2TpCmdStatus = 20;
inline constexpr uint8_t kGouf2CmdInfo = 21;
inline constexpr uint8_t kGouf2CmdClock = 22;
inline constexpr uint8_t kGouf2TpCmdIdent = 23;
inline constexpr uint8_t kGouf2CmdReadCounts = 25;
inline constexpr uint8_t kGouf2CmdWriteCounts = 26;
inline constexpr uint8_t kGouf2CmdReadMasks = 27;
inline constexpr uint8_t kGouf2CmdWriteMasks = 28;
inline constexpr uint8_t kGouf2CmdWriteTypes = 33;
inline constexpr uint8_t kGouf2CmdReadTypes = 34;
inline constexpr uint8_t kGouf2CmdAddress = 36;
inline constexpr uint8_t kGouf2CmdReadLogical = 37;
inline constexpr uint8_t kGouf2CmdWriteLogical = 38;
inline constexpr uint8_t kGouf2CmdWriteIdent = 126;
inline constexpr uint8_t kGouf2CmdReadIdent = 127;

// The CRC-8 of the RS-485 frames.
uint8_t gouf_crc8(std::span<const uint8_t> bytes);

// A whole RS-485 request (at most 255 data bytes are taken).
std::vector<uint8_t> BuildGouf2Frame(uint8_t destination, uint8_t source, uint8_t command,
                                     std::span<const uint8_t> data);

// True once the bytes hold a 0x68 followed by at least L + 9 bytes (header,
// data and CRC; the end byte is not waited for).
bool gouf2_reply_complete(std::span<const uint8_t> bytes);

// An RS-485 answer taken from the first byte of the received bytes.
struct Gouf2Answer {
  uint8_t source = 0;
  std::vector<uint8_t> data;
};
enum class Gouf2AnswerFault { kNone, kShort, kCrc };
Gouf2AnswerFault ParseGouf2Answer(std::span<const uint8_t> bytes, Gouf2Answer* answer);
// The CRC check of a whole answer (false when too short to tell).
bool Gouf2AnswerCrcOk(std::span<const uint8_t> bytes);
extern const devkit::ProtocolRecord kGouf2Protocol;

// ТП request: the command, the data and, for two data bytes or more, their sum.
std::vector<uint8_t> BuildGouf2TpRequest(uint8_t command, std::span<const uint8_t> data);
// The 8-bit sum of the data bytes of a ТП frame.
uint8_t Gouf2TpSum(std::span<const uint8_t> bytes);
extern const devkit::ProtocolRecord kGouf2TpProtocol;
// The ТП identification answer ends on a zero byte.
bool gouf_reply_has_nul(std::span<const uint8_t> bytes);

// The unit's code page and the Windows one: bytes 0x80..0xAF and 0xE0..0xEF
// of the unit's texts are moved up; the inverse moves them back. Both work
// in place up to the first zero byte.
void gouf_dos_to_win(std::span<uint8_t> text);
void gouf_win_to_dos(std::span<uint8_t> text);
// The zero-ended unit text of the bytes as UTF-8.
std::string Gouf2UnitText(std::span<const uint8_t> bytes);

// RS-485 identification text: with two blanks the text before the second
// one is the version and the rest the identifier; otherwise all of it is the
// version.
struct Gouf2Ident {
  std::string version;
  std::string identifier;
};
Gouf2Ident SplitGouf2Ident(const std::string& text);
// ТП identification answer: minor and major version, then the zero-ended text.
Gouf2Ident ParseGouf2TpIdent(std::span<const uint8_t> answer);
// The 31-byte identifier block: 0x20, the identifier (29 characters at
// most) in the unit's code page, and 0xFF in place of every trailing zero.
std::array<uint8_t, 31> BuildGouf2IdentBlock(const std::string& identifier);

// Seconds, minutes, hours, day, month, year mod 100 in packed BCD.
std::array<uint8_t, 6> gouf2_clock_to_bcd(const QDateTime& time);
// The information block (missing bytes read as zero).
GOUF2_INFO gouf2_parse_info(std::span<const uint8_t> answer);

// The data of the RS-485 state request: the gas-check mask and the wanted
// control states.
std::array<uint8_t, 6> Gouf2StateRequest(int32_t gas_check_mask, const Gouf2Controls& wanted);
// Flags, gas and signals of an RS-485 state answer. Signal bytes beyond the
// answer stay zero; the count is what the answer carried (0..32).
void ParseGouf2StateAnswer(std::span<const uint8_t> data, GOUF2_STATE* state);
// Gas and flags of the ТП status answer (command 20, 6 bytes).
void ParseGouf2TpStatus(std::span<const uint8_t> data, GOUF2_STATE* state);

// Situation settings, stage by stage (0..6).
struct Gouf2StageRequest {
  uint8_t command = 0;
  std::vector<uint8_t> data;
  size_t answer_length = 0;  // what the ТП kind expects; 0 for writes
};
// The read request of a stage; nothing when the stage needs no exchange
// (stages 3..6 for a situation whose kind is not 2).
std::optional<Gouf2StageRequest> Gouf2ReadStage(int stage, const GOUF2_SETTINGS& settings);
// Takes a read stage's answer into the settings (missing bytes read as zero).
void ApplyGouf2ReadStage(int stage, std::span<const uint8_t> answer, GOUF2_SETTINGS* settings);
// The write request of a stage; nothing when the stage needs no exchange.
std::optional<Gouf2StageRequest> Gouf2WriteStage(int stage, const GOUF2_SETTINGS& settings);
// The settings a write sends: what the operator changed (`edited` against
// `shown`, the settings as the page last had them from the unit) over
// `present`, the settings as the unit holds them now; field by field, the
// masks bit by bit, the logical numbers one by one.
GOUF2_SETTINGS MergeGouf2Settings(const GOUF2_SETTINGS& present, const GOUF2_SETTINGS& shown,
                                  const GOUF2_SETTINGS& edited);
// The outputs a state request sends: the bits the operator switched
// (`wanted` against `shown`, the outputs as last read) over `present`, the
// outputs as the unit holds them now.
Gouf2Controls MergeGouf2Controls(const Gouf2Controls& present, const Gouf2Controls& shown,
                                 const Gouf2Controls& wanted);

}  // namespace gas
