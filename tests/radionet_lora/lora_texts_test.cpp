// The LoRa window's texts of the block's numbers: the noise floor, the
// reception statistics, the register and EPROM dumps, the modem state.

#include "radionet/lora/lora_texts.h"

#include <gtest/gtest.h>

#include "foundation/number_text.h"
#include "radionet/lora/lora_settings.h"

namespace {

using namespace radionet_lora;

// Expected texts are written with a dot and converted to the system's separator. Every dot is
// replaced, so a text with a full stop elsewhere would be spoilt.
std::string LoraTextLocal(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

TEST(LoraTexts, NoiseFloorAveragesEightReadings) {
  NoiseFloor noise;
  EXPECT_EQ(NoiseFloorText(noise.Add(60)), LoraTextLocal("Фон: -104.0 dBm")) << "the first reading fills all eight";
  // One 68 replaces one of eight 60s: (7 * 60 + 68) / 8 = 61, and 61 - 164 = -103 dBm.
  EXPECT_EQ(NoiseFloorText(noise.Add(68)), LoraTextLocal("Фон: -103.0 dBm"));
  // Eight equal readings push out all the older ones, leaving a mean of 70, shown as -94.
  for (int i = 0; i < 8; ++i) noise.Add(70);
  EXPECT_EQ(NoiseFloorText(noise.Average()), LoraTextLocal("Фон: -94.0 dBm"));
}

TEST(LoraTexts, ReceptionStatistics) {
  // The arguments are good, bad CRC and lost. Lost packets count as received with a good CRC, so
  // 90 + 5 = 95 of 100 gives the 95 % quality.
  EXPECT_EQ(ReceptionStatisticsText(90, 5, 5),
            LoraTextLocal("Всего пакетов: 100\nПринято пакетов с правильной CRC: 95\nПринято пакетов с неправильной "
                          "CRC: 5\nУтеряно (принято, но не было места в буфере): 5\nКачество связи по радио: 95.000 %"));
  // With no packets there is no ratio to show, so the quality line is left out and the lost count
  // ends the text without a trailing newline.
  const std::string none = ReceptionStatisticsText(0, 0, 0);
  EXPECT_EQ(none.find("Качество"), std::string::npos);
  EXPECT_EQ(none.substr(none.rfind('\n') + 1), "Утеряно (принято, но не было места в буфере): 0");
  EXPECT_NE(ReceptionStatisticsText(65535, 65535, 65535).find("Всего пакетов: 196605"), std::string::npos)
      << "the total does not wrap";
}

TEST(LoraTexts, ShownDecimalsRoundExactHalvesAwayFromZero) {
  // The noise floor is the mean of eight whole dBm: quarters round up in size.
  struct Noise {
    double average;
    const char* text;
  };
  // -97.25 is exact in binary, so rounding halves to even would show -97.2. -96.125 is no half at
  // one decimal and simply rounds to -96.1.
  for (const Noise& k : {Noise{-97.25, "Фон: -97.3 dBm"}, Noise{-100.75, "Фон: -100.8 dBm"},
                         Noise{-96.125, "Фон: -96.1 dBm"}, Noise{-0.05, "Фон: -0.1 dBm"}})
    EXPECT_EQ(NoiseFloorText(k.average), LoraTextLocal(k.text)) << k.average;
  NoiseFloor noise;
  noise.Add(66);
  noise.Add(68);
  // The 66 fills all eight places and the 68 replaces one, so the mean is 66.25, or -97.75 dBm.
  EXPECT_EQ(NoiseFloorText(noise.Average()), LoraTextLocal("Фон: -97.8 dBm")) << "-97.75";
  // The quality of the reception statistics, three decimals.
  struct Quality {
    uint16_t good, crc, lost;
    const char* text;
  };
  // The second case is 3 lost of 1600 in all, 0.1875 %, a half at the third decimal that must go
  // up.
  for (const Quality& k : {Quality{1, 1599, 0, "0.063 %"}, Quality{0, 1597, 3, "0.188 %"},
                           Quality{1599, 1, 0, "99.938 %"}, Quality{31, 1, 0, "96.875 %"}}) {
    const std::string text = ReceptionStatisticsText(k.good, k.crc, k.lost);
    // The quality is the last line, so the text after the last colon is its value alone.
    EXPECT_EQ(text.substr(text.rfind(": ") + 2), LoraTextLocal(k.text)) << k.good << " " << k.crc << " " << k.lost;
  }
  // The set-up page's frequency: Frf x 61.03515625 Hz, six decimals.
  EXPECT_EQ(FrequencyLabelText(0x6C8080), LoraTextLocal("434.007813 МГц"));
  EXPECT_EQ(FrequencyLabelText(0x6C8180), LoraTextLocal("434.023438 МГц"));
  EXPECT_EQ(HopFrequencyText(434.0078125), LoraTextLocal("434.007813"));
}

TEST(LoraTexts, DumpsAndStates) {
  EXPECT_EQ(RegisterLine(0x0F, 0xA5), "0x0F: A5");
  EXPECT_EQ(RegisterErrorLine(0x10), "Ошибка чтения регистра 0x10");
  std::array<uint8_t, 256> image{};
  // Each byte holds its own address, so a misplaced row or column shows up in the dump.
  for (int i = 0; i < 256; ++i) image[i] = static_cast<uint8_t>(i);
  const std::vector<std::string> lines = EpromDumpLines(image);
  // A title, a column header and sixteen rows of sixteen bytes; lines[3] is therefore the row at
  // address 0x10.
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "EPROM:");
  EXPECT_EQ(lines[1], "    x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF");
  EXPECT_EQ(lines[3], "10  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F ");
  EXPECT_EQ(ModemStateText(2), "Выполняется приём пакетов");
  EXPECT_EQ(ModemStateText(10), "Определение активности в канале");
  EXPECT_EQ(ModemStateText(11), "");
  EXPECT_EQ(StatusFlagCaption(0, 1), "Крышка блока открыта");
  EXPECT_EQ(StatusFlagCaption(0, 0), "Крышка блока закрыта");
  // A value with no matching rate keeps the caption and leaves the rate blank.
  EXPECT_EQ(CodingRateText(0x1F), "Скорость кодирования: ");
  EXPECT_EQ(CodingRateText(0x40), "Скорость кодирования: 4/6");
}

}  // namespace
