/*
 * Raw bytes and counters of the LoRa block become the lines shown to the operator. The functions
 * depend only on their arguments and the user's decimal separator, except for NoiseFloor, which
 * keeps its last eight levels and a counter from one Add to the next. State and coding rate codes
 * outside the known range give an empty or shortened text rather than a read past a table.
 */
#include "radionet/lora/lora_texts.h"

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "radionet/lora/lora_packet.h"

namespace radionet_lora {

namespace {

// Indexed by the state code; 9 and 10 share one text. ModemStateText's upper limit must follow the
// length of this table.
constexpr const char* kLoraModemStates[11] = {"Пауза",
                                              "Инициализация приёма",
                                              "Выполняется приём пакетов",
                                              "Приём пакета завершён",
                                              "Таймаут при приёме пакета",
                                              "Инициализация передачи пакета",
                                              "Выполняется передача пакета",
                                              "Передача завершена",
                                              "Таймаут передачи",
                                              "Определение активности в канале",
                                              "Определение активности в канале"};

constexpr const char* kLoraFlagCaptions[8] = {"Тамперный контакт крышки",
                                              "Не получен байт из приемного буфера",
                                              "Выполняется передача пакета",
                                              "Есть байты в приемнике",
                                              "Есть байты в передатчике",
                                              "Принимался пакет с ошибочной CRC",
                                              "Радиоинтерфейс инициализирован",
                                              "Переполнен буфер приемника  (утерян пакет)"};

}  // namespace

std::string ModemStateText(uint8_t state) { return state <= 10 ? kLoraModemStates[state] : ""; }

std::string StatusFlagCaption(int bit, uint8_t flags) {
  if (bit < 0 || bit > 7) return "";
  // Bit 0 is the only one whose caption depends on `flags`; the others return the same words
  // whether set or clear.
  if (bit == 0) return (flags & 1) ? "Крышка блока открыта" : "Крышка блока закрыта";
  return kLoraFlagCaptions[bit];
}

double NoiseFloor::Add(uint8_t rssi_code) {
  const int level = static_cast<int>(rssi_code) - 164;
  // The first sample fills all eight slots, so the average starts at a real level instead of
  // drifting towards it. Code 64 gives -100 at once; a following 72 (-92) moves the average to
  // (-700 - 92) / 8 = -99.
  if (count_ == 0) levels_.fill(level);
  ++count_;
  // The counter modulo 8 walks round the slots, so each new level overwrites the oldest.
  levels_[count_ % 8] = level;
  return Average();
}

double NoiseFloor::Average() const {
  int sum = 0;
  for (int v : levels_) sum += v;
  // Multiplying by 0.125 divides by the eight slots without rounding.
  return sum * 0.125;
}

std::string NoiseFloorText(double average) { return "Фон: " + OneDecimalText(average) + " dBm"; }

// Lost packets had a correct CRC and only lacked buffer room, so they count as good for the radio
// link. With 90 good, 5 CRC errors and 5 lost, the total is 100, 95 had a correct CRC and the
// quality is 95.000 %.
std::string ReceptionStatisticsText(uint16_t good, uint16_t crc_errors, uint16_t lost) {
  const long total = static_cast<long>(good) + crc_errors + lost;
  std::string text = "Всего пакетов: " + std::to_string(total);
  text += "\nПринято пакетов с правильной CRC: " + std::to_string(static_cast<long>(good) + lost);
  text += "\nПринято пакетов с неправильной CRC: " + std::to_string(crc_errors);
  text += "\nУтеряно (принято, но не было места в буфере): " + std::to_string(lost);
  // Before the first packet there is no quality to state, and the division would be by zero.
  if (total != 0) {
    std::string quality = foundation::FormatFixedPoint((static_cast<double>(good) + lost) * 100.0 / total, 3);
    for (char& c : quality)
      if (c == '.') c = foundation::SystemDecimalSeparator();
    text += "\nКачество связи по радио: " + quality + " %";
  }
  return text;
}

std::string RegisterLine(uint8_t address, uint8_t value) { return foundation::CFormat("0x%02X: %02X", address, value); }

std::string RegisterErrorLine(uint8_t address) { return foundation::CFormat("Ошибка чтения регистра 0x%02X", address); }

std::vector<std::string> EpromDumpLines(const std::array<uint8_t, 256>& image) {
  std::vector<std::string> lines{"EPROM:", "    x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF"};
  for (int row = 0; row < 16; ++row) {
    // The row address and two spaces take four characters, matching the heading's indent, so the
    // columns line up: address 37 (0x25) stands in row 20 under x5.
    std::string line = foundation::CFormat("%02X  ", row * 16);
    for (int i = 0; i < 16; ++i) line += foundation::CFormat("%02X ", image[row * 16 + i]);
    lines.push_back(line);
  }
  return lines;
}

std::string CodingRateText(uint8_t modem_status) {
  // The code is the top three bits: 0x40 gives 2 and the text ends in "4/6". For codes 0 and 5 to
  // 7 only the label is returned.
  const int code = modem_status >> 5;
  std::string text = "Скорость кодирования: ";
  if (code >= 1 && code <= 4) text += "4/" + std::to_string(code + 4);
  return text;
}

}  // namespace radionet_lora
