/*
 * Turns the installation's binary state block into ready texts for a window. ReadFiloreState
 * checks the length for the model, takes the bytes strictly in order through one reader, and only
 * then formats them, so a read moved or left out shifts every value after it.
 */
#include "gasstand/filore.h"

#include <cstdio>

#include "foundation/byte_reader.h"

namespace gasstand {

std::string FiloreStateText(uint8_t code) {
  static const char* const kTexts[] = {
      "Ожидание ввода ШТРИХ  КОДА номера Ларя",
      "Тестирование не выполняется, подготовка",
      "Запускается тестирование",
      "Выполняется тестирование. НОРМА",
      "Выполняется тестирование. ОШИБКА",
      "Тестирование завершено. Установка исправна",
      "Тестирование завершено. Установка Неисправна",
      "Тестирование завершено. Прервано пользователем",
      "Тестирование завершено. Неисправность оборудования",
      "Запрет ввода сканера штрих кода (кто-то вводит штрихкод)",
  };
  // The code indexes the table directly, so the order of the texts is the order of codes 0 to 9.
  return code < std::size(kTexts) ? kTexts[code] : "Неизвестное состояние!";
}

std::string FiloreCaption(std::optional<uint8_t> model, uint8_t line_address) {
  const char* text = !model ? "филоре-? " : *model == kFilore2Model ? "Филоре-2 " : "Филоре-1 ";
  return text + std::string("A=") + std::to_string(line_address);
}

std::string FiloreNumber(double value, char separator) {
  char text[64];
  // Fifteen digits hide the binary remainder of the scaling: a raw current of 3 times 0.1 shows as
  // 0.3, not 0.30000000000000004.
  std::snprintf(text, sizeof text, "%.15g", value);
  std::string out(text);
  for (char& c : out)
    if (c == '.') c = separator;
  return out;
}

std::optional<FiloreView> ReadFiloreState(std::span<const uint8_t> block, uint8_t model, char separator) {
  const bool two = model == kFilore2Model;
  // The first part takes 16 bytes, three of them skipped; the second model adds three
  // temperatures, two currents and a status byte, 9 more.
  if (block.size() < (two ? 25u : 16u)) return std::nullopt;
  wire::ByteReader r(block);
  FiloreView view;
  view.length = std::to_string(block.size());
  view.state = FiloreStateText(r.U8());
  view.counter = "QTest=" + std::to_string(r.U8());
  // The 24-bit time is read in two statements because the order of two reads within one expression
  // is not fixed. Bytes 10 0E 01 (hex) give 3600 + 65536 = 69136.
  const uint32_t low = r.U16Le();
  view.time = "Time=" + std::to_string(low | (static_cast<uint32_t>(r.U8()) << 16)) + "[сек]";
  r.Skip(3);
  // The cast restores the sign: 0xFFF8 is -8, shown as -0.5 degrees.
  const auto t1 = static_cast<int16_t>(r.U16Le());
  const auto t2 = static_cast<int16_t>(r.U16Le());
  const auto t3 = static_cast<int16_t>(r.U16Le());
  const uint8_t i1 = r.U8();
  const uint8_t status_a = r.U8();
  // For the smaller model these stay 0; their readings are still filled in, but hidden.
  int16_t t4 = 0, t5 = 0, t6 = 0;
  uint8_t i2 = 0, i3 = 0, status_b = 0;
  if (two) {
    t4 = static_cast<int16_t>(r.U16Le());
    t5 = static_cast<int16_t>(r.U16Le());
    t6 = static_cast<int16_t>(r.U16Le());
    i2 = r.U8();
    i3 = r.U8();
    status_b = r.U8();
  }
  if (!r.ok()) return std::nullopt;
  auto set = [&](int index, const char* prefix, double value, const char* unit, bool faulty, bool visible) {
    FiloreReading& reading = view.readings[index];
    reading.faulty = faulty;
    reading.visible = visible;
    reading.text = faulty ? std::string(prefix) + "Ошибка" : prefix + FiloreNumber(value, separator) + unit;
  };
  // Each temperature has its own fault bit, while this one bit of the first status byte marks all
  // three currents.
  const bool current_faulty = (status_a & 0x08) != 0;
  set(0, "T1=", t1 * 0.0625, "[°C]", status_a & 0x01, true);
  set(1, "T2=", t2 * 0.0625, "[°C]", status_a & 0x02, true);
  set(2, "T3=", t3 * 0.0625, "[°C]", status_a & 0x04, true);
  set(3, "I1=", i1 * 0.1, "[A]", current_faulty, true);
  set(4, "T4=", t4 * 0.0625, "[°C]", status_b & 0x01, two);
  set(5, "T5=", t5 * 0.0625, "[°C]", status_b & 0x02, two);
  set(6, "T6=", t6 * 0.0625, "[°C]", status_b & 0x04, two);
  set(7, "I2=", i2 * 0.1, "[A]", current_faulty, two);
  set(8, "I3=", i3 * 0.1, "[A]", current_faulty, two);
  return view;
}

}  // namespace gasstand
