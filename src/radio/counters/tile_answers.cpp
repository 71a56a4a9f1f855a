// The answers to the tile commands: the meter's EPROM ('O'), the LOBUS
// register operations ('B') and daily archive records ('H'). Every field is
// read through a ByteReader over the packet's 128-byte area, so no answer,
// however short or damaged, is read past its end.

#include "radio/counters/tile_answers.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/meter_tile.h"
#include "radio/counters/tile_commands.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/task_queue.h"

namespace radio_counters {

namespace {

// Pads to two digits; a larger value comes out wider instead of being cut.
std::string Hex2(unsigned value) {
  char text[12];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string Hex4(unsigned value) {
  char text[12];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// A pattern may use fewer than three values, as printf ignores surplus arguments, but it must take
// ints only.
std::string Format(const char* pattern, int a, int b, int c = 0) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

// A reader at `offset` of the packet's area.
wire::ByteReader AreaReader(const BUFFER_PACKET& p, size_t offset) {
  wire::ByteReader r(p.Area());
  r.Skip(offset);
  return r;
}

// Indexed by the top three bits of the receiver byte; the gains go by bits 3..4 and the thresholds
// by bits 0..2.
constexpr const char* kBandwidthTexts[8] = {"Не использ.", "400 кГц", "340 кГц", "270 кГц",
                                            "200 кГц",     "134 кГц", "67 кГц",  "Не использ."};
constexpr const char* kGainTexts[4] = {" Усил: 0 дБ", " Усил: -6 дБ", " Усил: -14 дБ", " Усил: -20 дБ"};
constexpr int kThresholds[8] = {103, 97, 91, 85, 79, 73, 67, 71};

// A setting is stored with its inverted copy in the next byte, so erased memory (0xFF, 0xFF) does
// not pass as a value. The cast matters: ~ works on int, and its negative result would not equal
// any byte. The address must be at most 254.
bool Complemented(const std::array<uint8_t, 256>& e, size_t at) { return static_cast<uint8_t>(~e[at]) == e[at + 1]; }

std::string PeriodText(uint32_t seconds) {
  // Leading zero units are dropped but inner ones stay: 3725 s gives 1 h 2 min 5 s, and 3600 s
  // gives 1 h 0 min 0 s.
  const uint32_t h = seconds / 3600, m = (seconds % 3600) / 60, r = seconds % 60;
  if (h > 0) return std::to_string(h) + " ч " + std::to_string(m) + " мин " + std::to_string(r) + " c";
  if (m > 0) return std::to_string(m) + " мин " + std::to_string(r) + " c";
  return std::to_string(r) + " c";
}

}  // namespace

// The pattern keeps a digit before the separator and a fixed number of decimals: 0.5 with three
// decimals gives 0.500.
std::string TileFixedText(double value, int decimals) {
  // Exact halves round away from zero; no "-0.000" for a value that rounds
  // to zero.
  std::string out = foundation::FormatFloatPattern(
      decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0", value);
  for (char& c : out) {
    if (c == '.' || c == ',') c = foundation::SystemDecimalSeparator();
  }
  return out;
}

std::string EpromFrequencyText(uint16_t value) {
  // Values outside 97..3902 are shown as the nearest limit. 1600 gives 4340000 / 10000 = 434.000,
  // and the lower limit 97 gives 430.2425, an exact half that is shown as 430.243.
  const double v = std::clamp<uint16_t>(value, 97, 3902);
  // In whole 0.1 kHz steps, divided once: the frequency as it reads in
  // decimal, so that its exact halves round away from zero.
  return TileFixedText((4300000.0 + 25.0 * v) / 10000.0, 3) + " МГц";
}

std::string ModbusErrorText(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  // The function code is byte 10 and the exception code byte 14; the skipped bytes 11..13 hold the
  // first register and the count. Without the high bit in the function code there was no error,
  // and the text is empty.
  r.Skip(10);
  const uint8_t function = r.U8();
  r.Skip(3);
  const uint8_t exception = r.U8();
  if (!(function & 0x80)) return {};
  // An error answer with exception code 0 is told as no MODBUS reply at all.
  if (exception == 0) return "Нет MODBUS ответа";
  return "Исключительная ошибка MODBUS: " + std::to_string(exception);
}

std::string PacketVolumeText(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  r.Skip(22);
  // The fraction, in ten-thousandths, comes before the whole part, and each read moves the reader
  // on, so the two reads can't change places. Fraction 5678 and whole 1234 give 1234.5678.
  const uint16_t fraction = r.U16Le();
  const uint32_t whole = r.U32Le();
  return TileFixedText(whole + fraction * 0.0001, 4) + " м3";
}

std::string PacketShortVolumeText(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  // The same layout as PacketVolumeText, at byte 28 and with a 16-bit whole part.
  r.Skip(28);
  const uint16_t fraction = r.U16Le();
  const uint16_t whole = r.U16Le();
  return TileFixedText(whole + fraction * 0.0001, 4) + " м3";
}

std::string PacketPressureText(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  r.Skip(15);
  // Read in a statement of its own: the operands of | have no fixed order, and the third byte must
  // be read after these two. 101325 gives 101.325 kPa.
  const uint32_t low = r.U16Le();
  const uint32_t value = low | static_cast<uint32_t>(r.U8()) << 16;
  return TileFixedText(value * 0.001, 3) + " кПа";
}

std::string FormatLobusCorrection(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  r.Skip(20);
  // The cast restores the sign: 0xFFFB is -5 and gives -0.005.
  return TileFixedText(static_cast<int16_t>(r.U16Le()) * 0.001, 3);
}

std::string SecondsToDaysText(uint32_t s) {
  char text[64];
  // 90061 s is one day and 3661 s, shown as 1 day 01:01:01.
  std::snprintf(text, sizeof text, "%u дней %02u:%02u:%02u", s / 86400, (s % 86400) / 3600, (s % 3600) / 60, s % 60);
  return text;
}

// --- the EPROM answer ---

void MeterTile::TakeEpromAnswer(const BUFFER_PACKET& p, CounterWorkbench* bench) {
  // Merges the answered bytes into the EPROM image, decodes each setting that the answer covers
  // into a valid flag and text lines, then lists the raw bytes. Editors that waited for this read
  // are opened last.
  SetPending(PendingCount - 1);
  InfoLines.clear();
  InfoTitle = "EPROM";
  wire::ByteReader r = AreaReader(p, 6);
  const uint8_t a = r.U8();
  const uint8_t n = r.U8();
  // The count comes from the packet, so it is cut to the bytes the area still holds.
  const std::span<const uint8_t> data = r.rest().first(std::min<size_t>(n, r.remaining()));
  // The last address answered, inclusive: address 6 with 8 bytes gives 13.
  const auto e = static_cast<uint8_t>(a + n - 1);
  // Bytes past address 255 are dropped. Addresses outside the answer keep what earlier answers
  // gave.
  for (size_t i = 0; i < data.size() && a + i < Eprom.size(); ++i) Eprom[a + i] = data[i];
  const auto covers = [&](int address) { return a <= address && address <= e; };

  // Taken only from an answer for exactly these six bytes, not from a longer read that happens to
  // include them.
  if (a == 186 && n == 6) {
    std::string text;
    for (size_t i = 0; i < 6; ++i) {
      Merc230Password[i] = Eprom[186 + i];
      text += (i ? " x" : "x") + Hex2(Merc230Password[i]);
    }
    InfoLines.push_back("Пароль 1 уровня:");
    InfoLines.push_back(text);
  }
  // Stored in units of 4 ms: 25 gives 100 ms.
  if (covers(33)) InfoLines.push_back("Задержка:" + std::to_string(Eprom[33] * 4) + " мс");
  // Decoded only when the answer holds both the value and its inverted copy; a check against an
  // older byte of the image would prove nothing.
  if (a <= 6 && e >= 7) {
    InfoLines.push_back("Конф.передатчика:");
    TxConfValid = Complemented(Eprom, 6) ? 1 : 0;
    if (TxConfValid) {
      // The high four bits are the deviation step, the low three the power step: 0x32 gives 15 x 3
      // + 15 = 60 kHz and -6 dB.
      const int d = Eprom[6] >> 4, w = Eprom[6] & 7;
      InfoLines.push_back(" Девиация: " + std::to_string(15 * d + 15) + " кГц");
      InfoLines.push_back(w == 0 ? std::string(" Мощ.: МАКС") : " Мощ.: -" + std::to_string(3 * w) + " дБ");
    } else {
      InfoLines.push_back(" НЕ ЗАДАНЫ");
    }
  }
  if (a <= 12 && e >= 13) {
    InfoLines.push_back("Конф.приемника:");
    RxConfValid = Complemented(Eprom, 12) ? 1 : 0;
    if (RxConfValid) {
      // 0x4B splits into bandwidth index 2 (340 kHz), gain index 1 (-6 dB) and threshold index 3
      // (-85 dB).
      const uint8_t c = Eprom[12];
      InfoLines.push_back(std::string(" Полоса: ") + kBandwidthTexts[c >> 5]);
      InfoLines.push_back(kGainTexts[(c >> 3) & 3]);
      InfoLines.push_back(" Порог инд.: -" + std::to_string(kThresholds[c & 7]) + " дБ");
    } else {
      InfoLines.push_back(" НЕ ЗАДАНЫ");
    }
  }
  if (a <= 8 && e >= 11) {
    InfoLines.push_back("Радиочастота:");
    // The low byte is at 8 and the high byte at 10, each with its own inverted copy, and both
    // pairs must fit. 0x40 and 0x06 give 1600, that is 434.000 MHz.
    FreqValid = Complemented(Eprom, 8) && Complemented(Eprom, 10) ? 1 : 0;
    if (FreqValid) {
      InfoLines.push_back(EpromFrequencyText(static_cast<uint16_t>(Eprom[10] << 8 | Eprom[8])));
    } else {
      InfoLines.push_back(" НЕ ЗАДАНА");
    }
  }
  const bool radio_read = a == 6 && e == 13 && RadioSetupAwaited;
  // Cleared as soon as it is used, so that a repeated answer does not open the dialog a second
  // time.
  if (radio_read) RadioSetupAwaited = false;
  bool open_settings = false;
  bool open_server = false;
  // Matches only a 26-byte answer that starts at one of the two block bases. The half that starts
  // 26 bytes later does not open the editor.
  if ((Kind == kKindIrbas || Kind == kKindOvk) && (a == 128 || a == 67) && e - a == 25 && (WaitFlags[2] & 0x80)) {
    WaitFlags[2] &= static_cast<uint8_t>(~0x80);
    open_server = true;
  }
  // Addresses 59..68 are decoded as settings for these three kinds only; for other kinds the bytes
  // are just stored and listed.
  if (Kind == kKindIrbas || Kind == kKindLobus || Kind == kKindOvk) {
    if (covers(59)) {
      const uint8_t t = Eprom[59];
      // A value outside the range clears the flag, so an older valid mark does not survive a
      // reading that is not set.
      TimeoutValid = t >= 1 && t <= 20 ? 1 : 0;
      InfoLines.push_back("Таймаут: " + ((t >= 1 && t <= 20) ? std::to_string(t) + " c" : std::string("Не задан")));
    }
    if (covers(60)) {
      const uint8_t t = Eprom[60];
      AttemptsValid = t >= 1 && t <= 50 ? 1 : 0;
      InfoLines.push_back("Попыток: " + ((t >= 1 && t <= 50) ? std::to_string(t) : std::string(" Не задано")));
    }
    if (a <= 61 && e >= 64) {
      // The low byte is at 61, the high byte at 63, and the unit is two seconds: 0x08 and 0x07
      // give 1800, hence 3600 s. When a copy does not fit, the flag is cleared and no line is
      // added.
      if (Complemented(Eprom, 61) && Complemented(Eprom, 63)) {
        PeriodValid = 1;
        InfoLines.push_back("Период: " + PeriodText((Eprom[63] * 256u + Eprom[61]) * 2));
      } else {
        PeriodValid = 0;
      }
    }
    if (covers(66)) {
      const uint8_t s = Eprom[66];
      // 0 is a valid setting here; 25 and above, erased memory included, count as not set.
      ServicePeriodValid = s < 25 ? 1 : 0;
      InfoLines.push_back("Период сервиса: " + (s < 25 ? std::to_string(s) : std::string("Не задан")));
    }
    if (covers(65)) {
      ProfileValid = 1;
      InfoLines.push_back("Профиль: " + Hex2(Eprom[65]));
    }
    // The editor opens only for the full read of 59..66 that was marked as awaited; a partial read
    // just updates the fields.
    if (a == 59 && e == 66 && (WaitFlags[2] & 0x10)) {
      WaitFlags[2] &= static_cast<uint8_t>(~0x10);
      open_settings = true;
    }
    // The exact two-byte range keeps this apart from the server address block, which may start at
    // 67 as well.
    if (a == 67 && e == 68) {
      double k = 1, percent = 0;
      std::string line;
      if (Complemented(Eprom, 67)) {
        // The byte is signed, in steps of 1/1536: 64 gives 4.167 % and K = 1.04167.
        percent = static_cast<int8_t>(Eprom[67]) * 100.0 / 1536.0;
        k = 1 + percent / 100;
        line = "Коррекция по давлению\n K=" + TileFixedText(k, 5) + " (" + TileFixedText(percent, 3) + " %)";
      } else {
        line = std::string("Коррекция по давлению\n") + "Не задана..." + " K=1,0" + " (0 %)";
      }
      // Without a stored correction K = 1 is kept and still marked valid.
      Value[3] = k;
      ValueValid[3] = 1;
      if (Operator) Operator->ShowPressureCorrection(IdText(), TileFixedText(k, 4));
      InfoLines.push_back(line);
    }
  }
  for (size_t i = 0; i < data.size(); ++i) {
    InfoLines.push_back("[0x" + Hex2(static_cast<unsigned>(a + i)) + "]=" + Hex2(data[i]));
  }
  ImageInfo = true;
  // The radio interface, settings and server address reads continue in
  // their editors.
  if (Operator) {
    // Comes after all fields and flags above are updated, so the commands start from a complete
    // record.
    TileCommands commands(*this, bench, *Operator);
    if (radio_read) commands.SetupRadio();
    if (open_server) commands.WriteServerAddress();
    if (open_settings) commands.WriteIrbasSettings();
  }
}

// --- the LOBUS register answers ---

namespace {

// A decoded register answer. words can be shorter than count when the packet area ends early; Word
// and Long then give 0 instead of reading outside.
struct ModbusAnswer {
  uint8_t function = 0;
  bool failed = false;
  uint16_t first = 0;
  uint8_t count = 0;
  std::vector<uint16_t> words;  // R[0..count-1] as far as the area holds them
  uint32_t Long(size_t i) const {
    // The low word comes first: 0x5678 followed by 0x1234 gives 0x12345678.
    return (i + 1 < words.size()) ? words[i] | static_cast<uint32_t>(words[i + 1]) << 16 : 0;
  }
  uint16_t Word(size_t i) const { return i < words.size() ? words[i] : 0; }
};

ModbusAnswer ReadModbusAnswer(const BUFFER_PACKET& p) {
  ModbusAnswer m;
  wire::ByteReader r = AreaReader(p, 10);
  const uint8_t f = r.U8();
  // The high bit marks a failure and the rest is the function asked for: 0x83 is a failed function
  // 3.
  m.function = f & 0x7F;
  m.failed = (f & 0x80) != 0;
  m.first = r.U16Le();
  m.count = r.U8();
  // A failed answer holds its exception code where the registers would begin, so no words are
  // taken from it.
  if (!m.failed) {
    // The count byte may claim up to 255 registers, but the 128-byte area has room for 57 after
    // byte 14.
    for (int i = 0; i < m.count && r.remaining() >= 2; ++i) m.words.push_back(r.U16Le());
  }
  return m;
}

bool TakeMark(std::array<uint8_t, 3>& flags, int byte, uint8_t bit) {
  // Mark bytes are counted from 1 here, while WaitFlags is indexed from 0.
  uint8_t& b = flags[static_cast<size_t>(byte - 1)];
  if (!(b & bit)) return false;
  // Clearing the bit makes one request accept one answer; a second copy of the answer finds no
  // mark.
  b = static_cast<uint8_t>(b & ~bit);
  return true;
}

std::string NowText(const char* pattern, bool date) {
  const QDateTime now = QDateTime::currentDateTime();
  return date ? Format(pattern, now.date().day(), now.date().month(), now.date().year())
              : Format(pattern, now.time().hour(), now.time().minute(), now.time().second());
}

}  // namespace

void MeterTile::TakeModbusAnswer(const BUFFER_PACKET& p, CounterWorkbench* bench) {
  // An answer is matched by function, first register, register count and the mark its request left
  // in WaitFlags. TakeMark stands last in each condition, so a mark is used up only when the
  // registers fit. An answer that nobody awaits changes nothing.
  const ModbusAnswer m = ReadModbusAnswer(p);
  const std::span<const uint8_t> area = p.Area();
  const std::string serial = radio::SerialNumber24Text(radio::U24At(area, 2));
  const std::string error = ModbusErrorText(area);
  const ParValRow serial_row{"Серийный номер", serial, kParValWhite};
  const ParValRow error_row{"Ошибка", error, kParValRed};
  // False for a failure and for an answer with fewer words than it announced, so that the zeros
  // Word and Long give for absent registers are not shown as readings.
  const bool complete = !m.failed && m.words.size() == m.count;
  const bool archive_register = m.first >= 100 && m.first <= 294;
  auto show = [&](const std::string& title, std::vector<ParValRow> rows) {
    rows.insert(rows.begin(), serial_row);
    if (Operator) Operator->ShowParamValues(*this, title, rows);
  };
  auto value = [](const std::string& name, const std::string& text) { return ParValRow{name, text, kParValGreen}; };
  auto register_rows = [&]() {
    std::vector<ParValRow> rows;
    if (!complete) return std::vector<ParValRow>{error_row};
    for (size_t i = 0; i < m.words.size(); ++i) {
      // The mask keeps the register number within 16 bits when the first register plus the index
      // runs past 0xFFFF.
      rows.push_back(value("REG 0x" + Hex4((m.first + i) & 0xFFFF),
                           "0x" + Hex4(m.words[i]) + "  (" + std::to_string(m.words[i]) + ")"));
    }
    return rows;
  };
  auto write_result = [&](const std::string& operation, const std::string& success) {
    const std::string text = m.failed ? operation + "\n" + "НЕ ВЫПОЛНЕНА!\n" + error
                                      : operation + "\n" + "Выполнена успешно...\n" + success;
    if (Operator) Operator->Message("ЛОБУС  №" + serial, text);
  };

  if (m.function == 3) {
    if (m.first == 11 && m.count == 2 && TakeMark(WaitFlags, 1, 0x04)) {
      const std::string text = complete ? "Значение замка: " + Hex4(m.Word(0)) + Hex4(m.Word(1)) : error;
      if (Operator) Operator->Message("ЛОБУС  " + serial, text);
    } else if (m.first == 2 && m.count == 9 && TakeMark(WaitFlags, 1, 0x01)) {
      std::vector<ParValRow> rows;
      if (complete) {
        rows.push_back(value("Зав. номер", std::to_string(m.Long(0))));
        // Printed from the last word to the first, since the low word comes first in the
        // registers.
        rows.push_back(value("Серийный номер платы", Hex4(m.Word(5)) + Hex4(m.Word(4)) + Hex4(m.Word(3)) + Hex4(m.Word(2))));
        rows.push_back(value("Предустановленное давление, Па", std::to_string(m.Long(6))));
        rows.push_back(value("Предуст. знач. кофэ. сжимаемости газа", TileFixedText(m.Word(8) * 0.0001, 4)));
      } else {
        rows.push_back(error_row);
      }
      show("Установки счетчика ЛОБУС №" + serial, rows);
    } else if (m.first == 21 && m.count == 2 && TakeMark(WaitFlags, 2, 0x01)) {
      show("Начало газового дня счетчика ЛОБУС №" + serial,
           complete ? std::vector<ParValRow>{value("Часы", Format("%02d", m.Word(0), 0)),
                                             value("Минуты", Format("%02d", m.Word(1), 0))}
                    : std::vector<ParValRow>{error_row});
    } else if (m.first == 21 && m.count == 4 && TakeMark(WaitFlags, 2, 0x08)) {
      // Adds rows to values already shown instead of showing a new set. After a failure the mark
      // is used up and nothing is added.
      if (complete && Operator) {
        Operator->AddParamValues(*this, {value("Начало газового дня", Format("%02d:%02d", m.Word(0), m.Word(1))),
                                         value("Подстановочный расход, л/ч", std::to_string(m.Long(2)))});
      }
    } else if (TakeMark(WaitFlags, 3, 0x04)) {
      // Tried after the specific reads, so a register range asked for by hand lands here even when
      // it has the shape of one of them, as long as that one's own mark is not set.
      show("Чтение HOLDING регистров счетчика ЛОБУС №" + serial, register_rows());
    }
  } else if (m.function == 4) {
    if (m.first == 10 && m.count == 7 && TakeMark(WaitFlags, 1, 0x10)) {
      std::vector<ParValRow> rows;
      if (complete) {
        // The registers run seconds, minutes, hours, then day, month, year, so the time is printed
        // in reverse order.
        rows.push_back(value("Время", Format("%02d:%02d:%02d", m.Word(2), m.Word(1), m.Word(0))));
        rows.push_back(value("Дата", Format("%02d/%02d/%04d", m.Word(3), m.Word(4), m.Word(5))));
        rows.push_back(value("Остаток батареи", Format("%d мес", m.Word(6), 0)));
        // The computer's local clock is shown beside the meter's for comparison.
        rows.push_back({"Время ПК", NowText("%02d:%02d:%02d", false), kParValWhite});
        rows.push_back({"Дата ПК", NowText("%02d/%02d/%04d", true), kParValWhite});
      } else {
        rows.push_back(error_row);
      }
      show("Текущее время счетчика газа №" + serial, rows);
    } else if (archive_register && m.count == 11 && TakeMark(WaitFlags, 2, 0x20)) {
      // Each record takes 15 registers from 100 on: register 115 gives (115 - 100) / 15 + 1 = 2.
      std::vector<ParValRow> rows{{"Номер записи", std::to_string((m.first - 100) / 15 + 1), kParValWhite}};
      if (complete) {
        rows.push_back(value("Время", Format("%02d:%02d", m.Word(3), m.Word(4))));
        rows.push_back(value("Дата", Format("%02d/%02d/%04d", m.Word(2), m.Word(1), m.Word(0))));
        // Registers 5 and 6 hold the fraction in billionths: 500000000 adds 0.5 to the whole part
        // from registers 7 and 8.
        rows.push_back(value("Объём, м3", TileFixedText(m.Long(7) + m.Long(5) * 0.000000001, 6)));
        rows.push_back(value("Общее время работы, Дней ЧЧ:ММ:CC", SecondsToDaysText(m.Long(9))));
      } else {
        rows.push_back(error_row);
      }
      show("Архивная запись ЛОБУС №" + serial, rows);
      // Asks for the last four registers of the same record, for example 126 after 115. The mark
      // passed here is the one the next branch takes. The request is made after a failed answer
      // too.
      QueueLobusFollowUp(*this, bench, Operator, static_cast<uint16_t>(m.first + 11), 4, 2, 0x40);
    } else if (archive_register && m.count == 4 && TakeMark(WaitFlags, 2, 0x40)) {
      if (complete && Operator) {
        Operator->AddParamValues(*this,
                                 {value("Время в неисправности, Дней ЧЧ:ММ:CC", SecondsToDaysText(m.Long(0))),
                                  value("Время работы после поверки, Дней ЧЧ:ММ:CC", SecondsToDaysText(m.Long(2)))});
      }
    } else if (archive_register && (m.count == 9 || m.count == 6) &&
               TakeMark(WaitFlags, m.count == 9 ? 2 : 3, m.count == 9 ? 0x80 : 0x01)) {
      // The monthly archive: the reply goes to the meter's archive window,
      // which names the next read; without the window the read ends here,
      // with its queued requests.
      const auto next = bench ? bench->LobusMonthlyReply(IdValue(), area) : std::nullopt;
      if (next) {
        // The mark must pair with the count as in the condition above (9 registers with byte 2, 6
        // with byte 3); otherwise the next answer would not be recognised.
        QueueLobusFollowUp(*this, bench, Operator, next->first, next->second, next->second == 9 ? 2 : 3,
                           next->second == 9 ? 0x80 : 0x01);
      } else if (bench && bench->Tasks()) {
        bench->Tasks()->DeleteBlockTasks(IdValue(), 'b');
      }
    } else if (TakeMark(WaitFlags, 3, 0x02)) {
      show("Чтение INPUT регистров счетчика ЛОБУС №" + serial, register_rows());
    }
  } else if (m.function == 16) {
    struct WriteRow {
      uint16_t first;
      uint8_t count;
      int mark_byte;
      uint8_t mark_bit;
      const char* operation;
      const char* success;
    };
    // One row per kind of write: the registers and mark that identify its answer, then the texts
    // for the operator. mark_byte counts from 1, as TakeMark expects.
    static constexpr WriteRow kWrites[] = {
        {11, 2, 1, 0x08, "Запись замка", "В течении 3 минут возможна запись в счётчик!"},
        {15, 6, 1, 0x20, "Установка времени", "Время записано в счётчик!"},
        {8, 2, 1, 0x40, "Запись давления", "Давление записано в счётчик!"},
        {10, 1, 1, 0x80, "Запись коэффициента", "Коэффициент сжимаемости газа записан в счётчик!"},
        {21, 2, 2, 0x02, "Запись начала газового дня", "Начало газового дня записано в счётчик!"},
        {23, 2, 2, 0x10, "Запись подстановочного расхода", "Подстановочный расход записан в счётчик!"},
        {13, 2, 3, 0x08, "Запись пароля", "Новый пароль записан в счётчик!"},
        {29, 1, 3, 0x20, "Запись разрешения", "Вывод на индикатор счётчика разрешён..."},
        {110, 9, 3, 0x40, "Запись регистров", "Текст успешно выдан на индикатор счётчика..."},
    };
    for (const WriteRow& w : kWrites) {
      if (m.first != w.first || m.count != w.count || !TakeMark(WaitFlags, w.mark_byte, w.mark_bit)) continue;
      if (w.first == 11 && !m.failed) {
        // The unlocked-lock picture: writes are open for three minutes.
        ImageInfo = true;
        LockTick = 0;
        // The lock-open mark sits at index 1, which is byte 2 for TakeMark; no request in this
        // function uses that bit.
        WaitFlags[1] |= 0x04;
      }
      write_result(w.operation, w.success);
      // An answer to the password write ends the lock-open state, whether the write succeeded or
      // failed.
      if (w.first == 13) WaitFlags[1] &= static_cast<uint8_t>(~0x04);
      break;
    }
  }
}

// --- the daily archive record ---

void MeterTile::TakeArchiveRecord(const BUFFER_PACKET& p, CounterWorkbench* bench) {
  const std::span<const uint8_t> area = p.Area();
  // A record the meter's archive window awaits goes there, and the next
  // one is asked for; otherwise it belongs to the one daily report asked
  // for, or to nobody.
  if (const std::optional<int> next = bench ? bench->LobusDailyAnswer(IdValue(), area) : std::nullopt) {
    // The block's old record requests go before the next one is queued; in the other order the new
    // request could be deleted with them. A negative next number ends the reading. bench is not
    // null here, as next comes from it.
    if (bench->Tasks()) bench->Tasks()->DeleteBlockTasks(IdValue(), 'h');
    if (*next >= 0) QueueLobusArchiveRecord(*this, bench, Operator, *next);
    return;
  }
  // Without the mark nobody asked for a single record, and the answer is dropped.
  if (!TakeMark(WaitFlags, 1, 0x02)) return;
  wire::ByteReader r = AreaReader(p, 6);
  // The record number is byte 6 and the day byte 13. Day 0 means the meter has no such record, and
  // the report then shows an error row instead of values.
  const uint8_t record = r.U8();
  r.Skip(6);  // 7..12
  const uint8_t day = r.U8();
  const std::string model = radio::PacketModelText(area);
  std::vector<ParValRow> rows{{"Тип", model, kParValWhite},
                              {"Серийный номер", radio::SerialNumber24Text(radio::U24At(area, 2)), kParValWhite},
                              {"Номер записи", std::to_string(record), kParValWhite}};
  if (day != 0) {
    rows.push_back({"Дата", radio::PacketHourText(area), kParValGreen});
    rows.push_back({"Объём", PacketVolumeText(area), kParValGreen});
    rows.push_back({"Неприведённый объём", PacketShortVolumeText(area), kParValGreen});
    rows.push_back({"Температура среднесуточная", radio::PacketTemperatureText(area), kParValGreen});
    rows.push_back({"Давление среднесуточное", PacketPressureText(area), kParValGreen});
    rows.push_back({"Коррекция среднесуточная", FormatLobusCorrection(area), kParValGreen});
  } else {
    rows.push_back({"Ошибка", "Архивная запись не найдена", kParValRed});
  }
  if (Operator) Operator->ShowParamValues(*this, "Суточный срез счетчика газа \"" + model + "\"", rows);
}

}  // namespace radio_counters
