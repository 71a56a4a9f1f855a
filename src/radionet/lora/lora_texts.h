#pragma once
// The texts of the LoRa window that come from the block's numbers: the
// modem state, the noise floor with its moving average of eight readings,
// the reception statistics, and the lines of the register and EPROM dumps.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace radionet_lora {

// Panel 3: the text of a modem state byte (empty above 10).
std::string ModemStateText(uint8_t state);
// Page "Состояние ": the caption of status flag bit `bit` (bit 0 says
// whether the lid is open).
std::string StatusFlagCaption(int bit, uint8_t flags);

// The noise floor: the last eight levels (RSSI code - 164 dBm); the first
// reading fills all eight.
class NoiseFloor {
 public:
  // Takes a reading; returns the average of the eight levels.
  double Add(uint8_t rssi_code);
  double Average() const;
  int Readings() const { return count_; }

 private:
  std::array<int, 8> levels_{};
  int count_ = 0;
};
// Panel 2: "Фон: -104,0 dBm".
std::string NoiseFloorText(double average);

// The box of "Статистика по радиопакетам в ТДВ-Э" for G (stored with a
// correct CRC), C (wrong CRC) and L (lost for want of room).
std::string ReceptionStatisticsText(uint16_t good, uint16_t crc_errors, uint16_t lost);

// "0x1A: 3F"; "Ошибка чтения регистра 0x10".
std::string RegisterLine(uint8_t address, uint8_t value);
std::string RegisterErrorLine(uint8_t address);
// "EPROM:", the column header and 16 lines of 16 bytes.
std::vector<std::string> EpromDumpLines(const std::array<uint8_t, 256>& image);
// "Скорость кодирования: " and 4/5 .. 4/8 for bits 7..5 of REG_LR_MODEMSTAT.
std::string CodingRateText(uint8_t modem_status);

}  // namespace radionet_lora
