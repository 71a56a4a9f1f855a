/*
 * Builds the meter's text frames in a PSCH3TA_EXCHANGE and turns the answers in it into numbers
 * and Russian texts. A builder fills the request buffer, the caller puts the received bytes and
 * their count into the same record, the check compares them with that request, and the decoders
 * then read data characters by position. The decoders check nothing themselves, so they need an
 * accepted answer, and the record holds just one: the next exchange replaces it. The remaining
 * functions read typed passwords, connection texts and baud rates.
 */
#include "electricity/psch3ta_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"

namespace electricity {

namespace {

constexpr uint8_t kPsch3taCr = 0x0D;

const char* const kPsch3taDayTypes[8] = {"Воскресенье", "Понедельник", "Вторник", "Среда",
                                         "Четверг",     "Пятница",     "Суббота", "Праздник"};

const char* const kPsch3taMonthShort[12] = {" янв",   " февр ",  " мар ", " апр ",  " мая ", " июня ",
                                            " июля ", " авг ",   " сент ", " окт ", " нояб ", " дек "};

struct Psch3taLetterText {
  char letter;
  const char* text;
};

// The match is exact in case, because 'Y' and 'y' are two different modes in the table of seasonal
// clock changes. The first match wins.
std::string Psch3taLetter(const Psch3taLetterText* table, size_t count, uint8_t letter) {
  for (size_t i = 0; i < count; ++i)
    if (static_cast<uint8_t>(table[i].letter) == letter) return table[i].text;
  return std::string();
}

// Sum, CR and NUL after `end` bytes of the request buffer.
void Psch3taFinishFrame(PSCH3TA_EXCHANGE& exchange, size_t end) {
  // The sum wraps at 256 by the cast. `end` may be at most 28: the NUL then lands on index 31, the
  // last of the 32-byte buffer.
  uint8_t sum = 0;
  for (size_t i = 0; i < end; ++i) sum = static_cast<uint8_t>(sum + exchange.request[i]);
  exchange.request[end] = static_cast<uint8_t>(NibbleToHexChar(sum >> 4));
  exchange.request[end + 1] = static_cast<uint8_t>(NibbleToHexChar(sum & 15));
  exchange.request[end + 2] = kPsch3taCr;
  exchange.request[end + 3] = 0;
}

// Returns the index after the copied command, where the sum goes. A longer command is cut without
// notice; `max` is what leaves room for the sum, CR and NUL (9 + 19 and 6 + 22 both give 28).
size_t Psch3taCopyCommand(PSCH3TA_EXCHANGE& exchange, size_t at, const std::string& command, size_t max) {
  const size_t n = std::min(command.size(), max);
  std::memcpy(exchange.request + at, command.data(), n);
  return at + n;
}

// No length is known ahead for any request: the end of an answer is found by its CR.
size_t Psch3taNoAnswerLength(std::span<const uint8_t>) { return 0; }

}  // namespace

const devkit::ProtocolRecord kPsch3taProtocol = {"ПСЧ-3ТА.04.1", Psch3taNoAnswerLength, 0, Psch3taAnswerSumOk};

// The first NUL ends the frame, so nothing put into it may contain one. The span points into
// `exchange` and changes with the next build; it is empty before the first.
std::span<const uint8_t> Psch3taRequestBytes(const PSCH3TA_EXCHANGE& exchange) {
  const size_t n = strnlen(reinterpret_cast<const char*>(exchange.request), sizeof exchange.request);
  return std::span<const uint8_t>(exchange.request, n);
}

// The count is limited to the buffer, so a wrong `received` cannot lead past its end.
std::span<const uint8_t> Psch3taAnswerBytes(const PSCH3TA_EXCHANGE& exchange) {
  return std::span<const uint8_t>(exchange.answer, std::min<size_t>(exchange.received, sizeof exchange.answer));
}

std::string Psch3taRequestCommand(const PSCH3TA_EXCHANGE& exchange) {
  const std::span<const uint8_t> bytes = Psch3taRequestBytes(exchange);
  // Nine characters before the command and three after it (sum and CR) leave no command in 12 or
  // fewer. A "D" request has 13 and gives "D".
  if (bytes.size() <= kPsch3taCommandAt + 3) return std::string();
  return std::string(bytes.begin() + kPsch3taCommandAt, bytes.end() - 3);
}

std::string Psch3taSumText(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  // For "~000D" the codes add up to 338, which is 82 modulo 256, or hexadecimal 52, so the text is
  // "52".
  for (const uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return {NibbleToHexChar(sum >> 4), NibbleToHexChar(sum & 15)};
}

// Address 7 with the password 70358 and the command "D" gives "#00770358D05" and CR: the codes add
// up to 517, which is 5 modulo 256.
void Psch3taBuildRequest(PSCH3TA_EXCHANGE& exchange, const std::string& command) {
  std::memset(exchange.request, 0, sizeof exchange.request);
  exchange.request[0] = '#';
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", exchange.address);
  // Only three characters: the password is written over the rest.
  std::memcpy(exchange.request + 1, digits, 3);
  // Exactly five characters are copied. A shorter password would put its NUL inside the frame, and
  // Psch3taRequestBytes would stop there.
  std::memcpy(exchange.request + 4, exchange.password, 5);
  Psch3taFinishFrame(exchange, Psch3taCopyCommand(exchange, kPsch3taCommandAt, command, kPsch3taMaxCommand));
}

// With the password 70358 the command "S09600" gives "@70358S0960099" and CR. There is no address,
// so the command starts at index 6, not at kPsch3taCommandAt; code that looks there for the
// command must not be given a group frame.
void Psch3taBuildGroupRequest(PSCH3TA_EXCHANGE& exchange, const std::string& command) {
  std::memset(exchange.request, 0, sizeof exchange.request);
  exchange.request[0] = '@';
  std::memcpy(exchange.request + 1, exchange.password, 5);
  Psch3taFinishFrame(exchange, Psch3taCopyCommand(exchange, 6, command, kPsch3taMaxGroupCommand));
}

bool Psch3taAnswerSumOk(std::span<const uint8_t> answer) {
  // The first CR ends the answer and bytes after it are not looked at. In "~000AYA8" and CR it is
  // at index 8, so six characters are summed and compared with "A8".
  const auto cr = std::find(answer.begin(), answer.end(), kPsch3taCr);
  if (cr == answer.end()) return false;
  const size_t at = static_cast<size_t>(cr - answer.begin());
  // Two sum characters must fit before the CR; without this test at - 2 would wrap round to a huge
  // length.
  if (at < 2) return false;
  wire::ByteReader reader(answer.first(at));
  const std::span<const uint8_t> summed = reader.Take(at - 2);
  const uint8_t high = reader.U8();
  const uint8_t low = reader.U8();
  const std::string sum = Psch3taSumText(summed);
  // The expected digits are upper-case, so a sum sent in lower-case letters is refused.
  return reader.ok() && high == static_cast<uint8_t>(sum[0]) && low == static_cast<uint8_t>(sum[1]);
}

bool Psch3taCheckAnswer(const PSCH3TA_EXCHANGE& exchange, char command, bool check_address) {
  const std::span<const uint8_t> answer = Psch3taAnswerBytes(exchange);
  wire::ByteReader reader(answer);
  if (reader.U8() != '~' || !reader.ok()) return false;
  const std::span<const uint8_t> address = reader.Take(3);
  if (!reader.ok()) return false;
  // The address is compared with the digits in the request buffer, so the request must still be
  // the one this answer belongs to.
  if (check_address && !std::equal(address.begin(), address.end(), exchange.request + 1)) return false;
  if (reader.U8() != static_cast<uint8_t>(command) || !reader.ok()) return false;
  return Psch3taAnswerSumOk(answer);
}

// Index 5 skips '~', the three address digits and the echo. The sum and the CR are not held back:
// in "~000AYA8" data 0 is 'Y' but data 1 is already the sum's 'A', so a caller has to know how
// long its answer is.
uint8_t Psch3taData(const PSCH3TA_EXCHANGE& exchange, size_t k) {
  const std::span<const uint8_t> answer = Psch3taAnswerBytes(exchange);
  return 5 + k < answer.size() ? answer[5 + k] : 0;
}

// The weight is 10 and not 16: '2' and '3' give 23.
int Psch3taDecimalPair(uint8_t first, uint8_t second) { return HexDigitValue(first) * 10 + HexDigitValue(second); }

namespace {
int Psch3taPairAt(const PSCH3TA_EXCHANGE& exchange, size_t k) {
  return Psch3taDecimalPair(Psch3taData(exchange, k), Psch3taData(exchange, k + 1));
}
}  // namespace

// The clock answer holds the weekday digit in data 0 and then six pairs: hour, minute, second,
// day, month, year. "5140530080324" is Friday, 14:05:30, 08/03/24.
int Psch3taHour(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 1); }
int Psch3taMinute(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 3); }
int Psch3taSecond(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 5); }
int Psch3taDay(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 7); }
int Psch3taMonth(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 9); }
int Psch3taYear(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 11); }

// The mask keeps the index inside the eight names whatever the number is; 9 gives the name of 1,
// Monday.
const char* Psch3taDayTypeName(int index) { return kPsch3taDayTypes[index & 7]; }

std::string Psch3taWeekdayName(const PSCH3TA_EXCHANGE& exchange) {
  return Psch3taDayTypeName(HexDigitValue(Psch3taData(exchange, 0)));
}

std::string Psch3taAnswerText(const PSCH3TA_EXCHANGE& exchange, size_t n) {
  std::string text;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t c = Psch3taData(exchange, k);
    // Psch3taData gives 0 past the received bytes, so a short answer ends the text early.
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// "00012345" is 12345 Wh and gives 12.345; with a ninth digit 2 the result is 1234.5.
double Psch3taEnergy(const PSCH3TA_EXCHANGE& exchange) {
  double value = 0;
  for (size_t k = 0; k < 8; ++k) value = value * 10 + HexDigitValue(Psch3taData(exchange, k));
  // A ninth data character before the sum is a power of ten.
  if (5 + 10 < Psch3taAnswerBytes(exchange).size() && Psch3taData(exchange, 10) != kPsch3taCr) {
    const int power = HexDigitValue(Psch3taData(exchange, 8));
    for (int i = 0; i < power; ++i) value *= 10;
  }
  return value * 0.001;
}

std::string Psch3taFixedText(double value, int decimals, int keep, char separator) {
  // An exact half of the last decimal rounds away from zero; the point is
  // replaced by the caller's separator.
  std::string s = foundation::FormatFixedPoint(value, decimals);
  // The point is found as the first character that is neither a digit nor a minus, whatever
  // character it is. A text without one is returned as it stands, so the zeros of a whole number
  // such as 100 are not dropped.
  const size_t dot = s.find_first_not_of("-0123456789");
  if (dot == std::string::npos) return s;
  // The zeros go after this, but `keep` decimals stay: with keep 1, "1234.500" becomes "1234.5"
  // and "12.000" becomes "12.0".
  s[dot] = separator;
  while (s.size() > dot + 1 + static_cast<size_t>(keep) && s.back() == '0') s.pop_back();
  return s;
}

std::string Psch3taEnergyText(double kwh, char separator) {
  return Psch3taFixedText(kwh, 3, 1, separator) + " кВт*ч";
}

int Psch3taCategory(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 0); }
int Psch3taStartHour(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 0); }
int Psch3taStartMinute(const PSCH3TA_EXCHANGE& exchange) { return Psch3taPairAt(exchange, 2); }

// Three decimal digits, the highest first: "055" is 55. The unit is left to the caller, which
// takes a power limit as tenths of a kW.
int Psch3taNumber3(const PSCH3TA_EXCHANGE& exchange) {
  return 100 * HexDigitValue(Psch3taData(exchange, 0)) + 10 * HexDigitValue(Psch3taData(exchange, 1)) +
         HexDigitValue(Psch3taData(exchange, 2));
}

int Psch3taNumber4(const PSCH3TA_EXCHANGE& exchange) {
  int value = 0;
  for (size_t k = 0; k < 4; ++k) value = value * 10 + HexDigitValue(Psch3taData(exchange, k));
  return value;
}

// Anything but 'Y' counts as a refusal. An answer without data cannot pass for a yes either, since
// data 0 is then a hexadecimal sum digit.
bool Psch3taIsYes(const PSCH3TA_EXCHANGE& exchange) { return Psch3taData(exchange, 0) == 'Y'; }

// Eight letters in the order of `show`, then two digits of time: "YYNNNNNN05" shows the first two
// values for 5 seconds.
PSCH3TA_INDICATION Psch3taIndication(const PSCH3TA_EXCHANGE& exchange) {
  PSCH3TA_INDICATION ind;
  for (size_t k = 0; k < 8; ++k) ind.show[k] = Psch3taData(exchange, k) == 'Y';
  ind.time = Psch3taPairAt(exchange, 8);
  return ind;
}

std::string Psch3taDstModeText(const PSCH3TA_EXCHANGE& exchange) {
  static const Psch3taLetterText table[] = {{'N', "Переводы времени запрещены"},
                                            {'Y', "Последнее воскресенье марта и октября"},
                                            {'y', "Первое воскресенье апреля и посл. воскр. октября"}};
  return Psch3taLetter(table, std::size(table), Psch3taData(exchange, 0));
}

// The same letters are turned into dialog positions by Psch3taOutputModeIndex; a new mode has to
// be added in both places.
std::string Psch3taOutputModeText(const PSCH3TA_EXCHANGE& exchange) {
  static const Psch3taLetterText table[] = {{'C', "Контроль за мощностью нагрузки"},
                                            {'F', "Нагрузка отключена"},
                                            {'O', "Нагрузка включена"},
                                            {'T', "Режим телеметрии"}};
  return Psch3taLetter(table, std::size(table), Psch3taData(exchange, 0));
}

std::string Psch3taPenaltyTariffText(const PSCH3TA_EXCHANGE& exchange) {
  static const Psch3taLetterText table[] = {{'F', "Тариф запрещен"}, {'O', "Тариф разрешен"}};
  return Psch3taLetter(table, std::size(table), Psch3taData(exchange, 0));
}

std::string Psch3taSingleTariffText(const PSCH3TA_EXCHANGE& exchange) {
  static const Psch3taLetterText table[] = {{'F', "Однотарифный режим запрещен"},
                                            {'O', "Однотарифный режим разрешен"}};
  return Psch3taLetter(table, std::size(table), Psch3taData(exchange, 0));
}

std::string Psch3taEventTimeText(const PSCH3TA_EXCHANGE& exchange) {
  char text[160];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d  %02d/%02d/%02d - %s", Psch3taHour(exchange),
                Psch3taMinute(exchange), Psch3taSecond(exchange), Psch3taDay(exchange), Psch3taMonth(exchange),
                Psch3taYear(exchange), Psch3taWeekdayName(exchange).c_str());
  return text;
}

// The data are two digits of the hour, three of the length and the letter: "17120L" is a peak zone
// from 17:00 lasting 120 minutes. Any letter other than 'L' is shown as half-peak.
std::string Psch3taPeakZoneText(const PSCH3TA_EXCHANGE& exchange) {
  const int length = 100 * HexDigitValue(Psch3taData(exchange, 2)) + 10 * HexDigitValue(Psch3taData(exchange, 3)) +
                     HexDigitValue(Psch3taData(exchange, 4));
  char text[160];
  std::snprintf(text, sizeof text, "%02d:00 Длина=%3d мин %s ", Psch3taPairAt(exchange, 0), length,
                Psch3taData(exchange, 5) == 'L' ? " Пиковый" : " Полупиковый");
  return text;
}

std::string Psch3taHolidayText(const PSCH3TA_EXCHANGE& exchange) {
  const int day = Psch3taPairAt(exchange, 0);
  const int month = Psch3taPairAt(exchange, 2);
  char text[64];
  // The test guards the month table's index. An entry "0000" therefore prints as "00/00" and
  // "0803" as the eighth of March.
  if (month >= 1 && month <= 12) {
    std::snprintf(text, sizeof text, "%02d %s", day, kPsch3taMonthShort[month - 1]);
  } else {
    std::snprintf(text, sizeof text, "%02d/%02d", day, month);
  }
  return text;
}

std::optional<std::string> Psch3taPasswordFromText(std::string_view text) {
  const std::string_view password = foundation::TrimField(text);
  // The length is counted in bytes after trimming. Case is left alone here: ChangePassword raises
  // it to upper case, the connection text does not.
  if (password.size() != 5) return std::nullopt;
  for (const char c : password)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
  return std::string(password);
}

std::string Psch3taPasswordRefusal(std::string_view text) {
  return "Значение «" + std::string(foundation::TrimField(text)) + "» не принято: введите 5 символов 0..9 A..Z";
}

// "12,AB3CD" gives address 12 and the password AB3CD; "12" and "12," keep the default password;
// "12,AB" is refused.
std::optional<Psch3taAddress> ReadPsch3taAddressText(const std::string& text, std::string* refusal) {
  const size_t comma = text.find(',');
  // Without a comma `comma` is npos, and substr then takes the whole text as the number.
  const std::string number = text.substr(0, comma);
  const std::optional<int64_t> address = foundation::ReadFieldInteger(number, 0, kPsch3taLastAddress);
  if (!address) {
    if (refusal) *refusal = "Адрес электросчетчика: " + foundation::FieldRangeMessage(number, 0, kPsch3taLastAddress);
    return std::nullopt;
  }
  Psch3taAddress a;
  a.address = static_cast<int32_t>(*address);
  // A "," with nothing after it gives no password: the default stays.
  if (comma != std::string::npos && comma + 1 < text.size()) {
    const std::string typed = text.substr(comma + 1);
    const std::optional<std::string> password = Psch3taPasswordFromText(typed);
    if (!password) {
      if (refusal) *refusal = "Пароль: " + Psch3taPasswordRefusal(typed);
      return std::nullopt;
    }
    a.password = *password;  // as typed: the connection text keeps its case
  }
  return a;
}

int32_t Psch3taSpeedCode(int baud) {
  switch (baud) {
    case 300: return 1;
    case 600: return 2;
    case 1200: return 3;
    case 4800: return 5;
    case 9600: return 6;
    // 2400 and every rate not listed share this code, so an unsupported rate is not reported.
    default: return 4;
  }
}

}  // namespace electricity
