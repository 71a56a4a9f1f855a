#pragma once
// The PSCh-3TA.04.1 meter's text protocol (also the PSCh-4TA and SEB2-A):
// every request and answer is a short run of printable characters with an
// 8-bit sum of its characters as two upper-case hexadecimal digits and a
// CR at the end.
//
//   addressed request  '#' aaa ppppp command ss CR   (answered)
//   group request      '@' ppppp command ss CR       (heard by every meter)
//   answer             '~' aaa e data ss CR          (e: the command's first character)
//
// Here: the exchange record one window keeps, the two request builders, the
// answer check, the decoders of the answer data and the texts of the
// meter's mode letters. Nothing here touches a port or the screen.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devkit/protocol_record.h"

// The exchange of one meter window.
struct PSCH3TA_EXCHANGE {
  int32_t address = 0;                  // 0..999, three decimal digits in a frame
  char password[6] = {'7', '0', '3', '5', '8', 0};
  uint8_t request[32] = {};             // the frame being sent, NUL-terminated
  uint8_t answer[128] = {};             // received bytes of the current attempt
  uint8_t received = 0;                 // how many of them
};

// The display settings ("^S" read, "^W" and "^T" write): eight flags in
// the meter's order and the display time in seconds.
struct PSCH3TA_INDICATION {
  // reduced total, reduced month, peak total, peak month, main total, main
  // month, penalty total, penalty month
  std::array<bool, 8> show{};
  int time = 2;
  bool operator==(const PSCH3TA_INDICATION&) const = default;
};

namespace electricity {

inline constexpr char kPsch3taDefaultPassword[] = "70358";
// Index of the command in an addressed frame.
inline constexpr size_t kPsch3taCommandAt = 9;
// The longest command an addressed and a group frame hold.
inline constexpr size_t kPsch3taMaxCommand = 19;
inline constexpr size_t kPsch3taMaxGroupCommand = 22;

// The request built last, without its NUL.
std::span<const uint8_t> Psch3taRequestBytes(const PSCH3TA_EXCHANGE& exchange);
// The received bytes of the current attempt.
std::span<const uint8_t> Psch3taAnswerBytes(const PSCH3TA_EXCHANGE& exchange);
// The request's command text (from index 9; "" when none was built).
std::string Psch3taRequestCommand(const PSCH3TA_EXCHANGE& exchange);

// Sum of the bytes modulo 256 as two upper-case hexadecimal characters.
std::string Psch3taSumText(std::span<const uint8_t> bytes);

// The addressed frame of `command` (cut to 19 characters) into the request
// buffer: '#', the address as "%03d" (three characters kept), the
// password, the command, the sum and CR.
void Psch3taBuildRequest(PSCH3TA_EXCHANGE& exchange, const std::string& command);
// The group frame (command cut to 22 characters): '@', the password, the
// command, the sum and CR.
void Psch3taBuildGroupRequest(PSCH3TA_EXCHANGE& exchange, const std::string& command);

// The answer check, failing at the first mismatch: '~' first; the address
// digits of the request when `check_address`; the echo equal to `command`;
// a CR among the bytes received; the two characters before the first CR
// the upper-case sum of everything before them.
bool Psch3taCheckAnswer(const PSCH3TA_EXCHANGE& exchange, char command, bool check_address);
// The integrity part alone (a CR, the sum before it), for the protocol
// record.
bool Psch3taAnswerSumOk(std::span<const uint8_t> answer);
extern const devkit::ProtocolRecord kPsch3taProtocol;

// Data character k of the answer (answer index 5 + k); 0 past the bytes
// received.
uint8_t Psch3taData(const PSCH3TA_EXCHANGE& exchange, size_t k);
// HexDigitValue(first) x 10 + HexDigitValue(second).
int Psch3taDecimalPair(uint8_t first, uint8_t second);

// The time of a "D", "\T", "\P" or "\F" answer.
int Psch3taHour(const PSCH3TA_EXCHANGE& exchange);
int Psch3taMinute(const PSCH3TA_EXCHANGE& exchange);
int Psch3taSecond(const PSCH3TA_EXCHANGE& exchange);
int Psch3taDay(const PSCH3TA_EXCHANGE& exchange);
int Psch3taMonth(const PSCH3TA_EXCHANGE& exchange);
int Psch3taYear(const PSCH3TA_EXCHANGE& exchange);
// The day-type name of data[0] (its value & 7).
std::string Psch3taWeekdayName(const PSCH3TA_EXCHANGE& exchange);
// Day-type name 0 = Sunday .. 6 = Saturday, 7 = holiday (index & 7).
const char* Psch3taDayTypeName(int index);

// The first n data characters as text.
std::string Psch3taAnswerText(const PSCH3TA_EXCHANGE& exchange, size_t n);
inline std::string Psch3taMeterId(const PSCH3TA_EXCHANGE& exchange) { return Psch3taAnswerText(exchange, 12); }
inline std::string Psch3taVersion(const PSCH3TA_EXCHANGE& exchange) { return Psch3taAnswerText(exchange, 2); }

// kWh: eight digits in Wh, times 10 to the power of a ninth digit when the
// answer has one.
double Psch3taEnergy(const PSCH3TA_EXCHANGE& exchange);
// `value` with `decimals` decimals, trailing zeros dropped down to `keep`
// ("0.0##": 3 and 1), the separator given.
std::string Psch3taFixedText(double value, int decimals, int keep, char separator);
// "0.0##" and the unit " кВт*ч".
std::string Psch3taEnergyText(double kwh, char separator = '.');

int Psch3taCategory(const PSCH3TA_EXCHANGE& exchange);
int Psch3taStartHour(const PSCH3TA_EXCHANGE& exchange);
int Psch3taStartMinute(const PSCH3TA_EXCHANGE& exchange);
int Psch3taNumber3(const PSCH3TA_EXCHANGE& exchange);
int Psch3taNumber4(const PSCH3TA_EXCHANGE& exchange);
bool Psch3taIsYes(const PSCH3TA_EXCHANGE& exchange);
PSCH3TA_INDICATION Psch3taIndication(const PSCH3TA_EXCHANGE& exchange);

// The texts of the mode letters ("" for a letter not in the table).
std::string Psch3taDstModeText(const PSCH3TA_EXCHANGE& exchange);
std::string Psch3taOutputModeText(const PSCH3TA_EXCHANGE& exchange);
std::string Psch3taPenaltyTariffText(const PSCH3TA_EXCHANGE& exchange);
std::string Psch3taSingleTariffText(const PSCH3TA_EXCHANGE& exchange);

// "%02d:%02d:%02d  %02d/%02d/%02d - %s"
std::string Psch3taEventTimeText(const PSCH3TA_EXCHANGE& exchange);
// "%02d:00 Длина=%3d мин %s " with " Пиковый" or " Полупиковый".
std::string Psch3taPeakZoneText(const PSCH3TA_EXCHANGE& exchange);
// "%02d %s" with the month's abbreviation, or "%02d/%02d" for a month
// outside 1..12.
std::string Psch3taHolidayText(const PSCH3TA_EXCHANGE& exchange);

// A meter address of the frame's three digits.
inline constexpr int kPsch3taLastAddress = 999;
// A password typed whole: five characters 0..9, A..Z (a..z too), blanks
// around them allowed; nullopt for any other text (never its first five
// characters, never a shorter one).
std::optional<std::string> Psch3taPasswordFromText(std::string_view text);
// Its refusal: "Значение «TEXT» не принято: введите 5 символов 0..9 A..Z".
std::string Psch3taPasswordRefusal(std::string_view text);
// The connection text "<address>[,<five password characters>]": the
// address one whole decimal number 0..999 (blanks around it allowed), and
// after the first "," the password as typed (Psch3taPasswordFromText); a
// text ending in that "," keeps the default password. Anything else is
// refused: nullopt, and `refusal` (when given) the operator's message naming
// the field; an address is never read from its leading digits nor a
// password cut to five characters.
struct Psch3taAddress {
  int32_t address = 0;
  std::string password = kPsch3taDefaultPassword;
};
std::optional<Psch3taAddress> ReadPsch3taAddressText(const std::string& text, std::string* refusal = nullptr);

// The channel's speed code of a baud rate: 300 1, 600 2, 1200 3, 4800 5,
// 9600 6, anything else (2400) 4.
int32_t Psch3taSpeedCode(int baud);

}  // namespace electricity
