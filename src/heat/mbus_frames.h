#pragma once
// M-Bus telegrams (EN 13757-2 link layer): the single character E5h, the
// short frame 10h C A CS 16h, the control frame 68h 03h 03h 68h C A CI CS
// 16h and the long frame 68h L L 68h C A CI data CS 16h; the numbers of the
// fixed data header (packed BCD, manufacturer letters, medium names); the
// requests of the M-Bus master tool; and the byte-by-byte check of an
// answer as it arrives.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <string_view>

namespace heat {

inline constexpr size_t kMbusMaxData = 252;
// A serialised telegram: the long frame with 252 data bytes and its 9
// frame bytes.
inline constexpr size_t kMbusBufferSize = 261;

inline constexpr int kMbusSingle = 1;
inline constexpr int kMbusShort = 2;
inline constexpr int kMbusControl = 3;
inline constexpr int kMbusLong = 4;

inline constexpr uint8_t kMbusAck = 0xE5;
inline constexpr uint8_t kMbusSecondaryAddress = 0xFD;
inline constexpr uint8_t kMbusBroadcastAddress = 0xFE;
inline constexpr uint8_t kMbusVariableData = 0x72;

// One telegram in decoded form.
struct MBUS_FRAME {
  uint8_t start = 0;
  uint8_t length = 0;
  uint8_t length_repeated = 0;
  uint8_t start_repeated = 0;
  uint8_t control = 0;
  uint8_t address = 0;
  uint8_t control_information = 0;
  uint8_t checksum = 0;
  uint8_t stop = 0;
  std::array<uint8_t, kMbusMaxData> data{};
  uint8_t data_length = 0;
  int kind = 0;

  // The data bytes the frame holds (a length past the buffer is cut to it).
  std::span<const uint8_t> Data() const {
    return std::span<const uint8_t>(data.data(), std::min<size_t>(data_length, data.size()));
  }
};

void MbusFrameClear(MBUS_FRAME& frame);
// Clears the record and presets the start, the repeated start and L of a
// control frame and the stop byte of its kind.
void MbusFrameInit(MBUS_FRAME& frame, int kind);
// The 8-bit sum of C, A (short), CI (control, long) and the data (long).
uint8_t MbusFrameChecksum(const MBUS_FRAME& frame);
bool MbusFrameCheck(const MBUS_FRAME& frame);
// Sets L and the checksum, then writes the telegram into `buffer` (at least
// kMbusBufferSize bytes): the count written, 0 for an unknown kind or a
// buffer too small.
size_t MbusFrameToBytes(MBUS_FRAME& frame, std::span<uint8_t> buffer);
// Accepts `bytes` as a whole long frame (start, L against the count, the
// second start, the stop byte and the checksum); the data are bytes 7 up to
// the checksum. The record is initialised as a long frame first.
bool MbusFrameFromBytes(MBUS_FRAME& frame, std::span<const uint8_t> bytes);

// Packed BCD, least significant byte first (78h 56h 34h 12h: 12345678); a
// nibble above 9 gives false and 0.
bool MbusBcdToInt(std::span<const uint8_t> bytes, uint32_t* out);
bool MbusBcdToInt64(std::span<const uint8_t> bytes, int64_t* out);
// Unsigned little-endian number of at most 4 bytes.
uint32_t MbusLeToInt(std::span<const uint8_t> bytes);
// The three manufacturer letters of the 16-bit little-endian code (43h 04h:
// "ABC"); fewer than two bytes give an empty text.
std::string MbusManufacturerText(std::span<const uint8_t> bytes);
const char* MbusMediumText(uint8_t medium);

// The requests of the master tool.
MBUS_FRAME MbusShortRequest(uint8_t control, uint8_t address);
MBUS_FRAME MbusLongRequest(uint8_t control, uint8_t address, uint8_t ci, std::span<const uint8_t> data);
// SND_NKE, the link reset.
MBUS_FRAME MbusLinkReset(uint8_t address);
// The application reset (C 53h, CI 50h), with its parameter byte or none.
MBUS_FRAME MbusApplicationReset(uint8_t address);
MBUS_FRAME MbusApplicationResetParam(uint8_t address, uint8_t parameter);
// The selection of the slave with the identification number (4 bytes BCD,
// least significant first) and any manufacturer, version and medium.
MBUS_FRAME MbusSelection(std::span<const uint8_t, 4> identification);
// REQ_UD2: C 7Bh with the frame count bit set, 5Bh without.
MBUS_FRAME MbusReqUd2(uint8_t address, bool fcb);
MBUS_FRAME MbusSetPrimaryAddress(uint8_t address, uint8_t new_address);
MBUS_FRAME MbusAddressReadout(uint8_t address);

// What the bytes received so far (the echo already dropped) make of an
// answer: more is needed, the acknowledgement, a whole long frame, or one of
// the faults.
enum class MbusAnswerState { kMore, kAck, kLong, kBadStart, kBadLength, kBadSecondStart, kBadFrame };
struct MbusAnswerStep {
  MbusAnswerState state = MbusAnswerState::kMore;
  // The length of the whole answer once the first two bytes tell it.
  size_t expected = 0;
};
// A whole long frame is also parsed into `frame` (which a refused frame
// leaves initialised).
MbusAnswerStep MbusCheckAnswer(std::span<const uint8_t> received, MBUS_FRAME* frame);
// The fault's text ("Получен байт 0x.. вместо 0x68..." ...); empty for the
// states that are not faults.
std::string MbusAnswerFaultText(MbusAnswerState state, std::span<const uint8_t> received);

// The identification number in decimal ("12345678"); "0" when a nibble is
// above 9.
std::string MbusIdentificationText(std::span<const uint8_t> identification);
// A typed address: 1 to 3 characters a primary address (a whole decimal
// number 0..255), 4 to 8 an identification number of decimal digits, the
// address then FDh. Anything else (empty, a character that is no digit, a
// primary address above 255, more than 8 digits) is refused, and the
// earlier address and identification number are kept.
inline constexpr int kMbusMaxTypedAddress = 255;
bool MbusParseAddress(const std::string& text, uint8_t* address, std::array<uint8_t, 4>* identification);
// The refusal of such a text, naming the range of what it was taken for.
std::string MbusAddressRangeText(const std::string& text);

// The free request dialog's fields: whether a text begins with a digit (the
// history keeps only such texts).
bool MbusCmdStartsWithDigit(const std::string& text);
// The C, A and CI fields: the first word of the text (a built-in item goes
// on with its name) is one byte, "0x" and 1 or 2 hexadecimal digits or a
// whole decimal number 0..255; anything else is none (never its leading
// digits nor a number kept to 8 bits), and the dialog refuses it.
std::optional<uint8_t> MbusCmdParseByte(const std::string& text);
// The data byte list: items separated by one comma, semicolon or blank
// ("0x01, 0x7A, 7", "1,2,3", "1 2"), each one byte as a C field takes it,
// at most the buffer's size. After a blank, a word that does not begin with
// a digit ends the list: the name of a built-in item ("0x00 All(App Reset)"
// is the byte 00h; "1 ,2" is the byte 1). An empty text is no data. An item
// that is not one byte ("300", "12a", "7.5", the empty item of "1,,2")
// refuses the whole list (nullopt) and is put into `refused`; nothing is
// read as its leading digits or kept to 8 bits. A list of more items than
// the buffer holds is refused too, with `refused` left empty: it is never
// cut to the buffer's size.
std::optional<size_t> MbusCmdParseBytes(const std::string& text, std::span<uint8_t> buffer,
                                        std::string* refused = nullptr);
// The free request dialog's refusal of its data text: empty for a list it
// takes (MbusCmdParseBytes into kMbusMaxData bytes); "Данные: " and the
// range message naming an item that is no byte; "Данные: не более 252
// байтов" for a longer list.
std::string MbusCmdDataRefusal(const std::string& text);

// The ApplicationReset parameter typed as a hexadecimal number: blanks
// around it and a "0x" in front may stand; 00..FF, nothing else. A slip or
// a larger number is refused (nullopt), never read as 0 or kept to 8 bits.
std::optional<uint8_t> MbusResetParamFromText(std::string_view text);
// Its refusal: "Значение «TEXT» не принято: введите HEX число от 00 до FF".
std::string MbusResetParamRefusal(std::string_view text);

}  // namespace heat
