// The service pages of the lift block state window: the УКЛ lift, the
// TOUCH MEMORY readers, the test control of the intercom channels, the
// КВЕ200 lifting platform and the local talk.

#include <cstdio>

#include "foundation/typed_number.h"
#include "lift/zfr_state.h"

namespace lift {

namespace {

// Two digits and the terminator need three of the four characters. The zero padding keeps every
// byte two digits wide, so 10 gives "0A" and key texts keep a fixed length.
std::string ZfrHex2(uint8_t b) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", b);
  return buffer;
}

bool ZfrServiceBit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

// The index is the bit number in the answer to query 102, so the order of the names must follow
// the bits.
constexpr const char* kKveAlarmLamps[8] = {"LedKveAlarm0", "LedKveAlarm1", "LedKveAlarm2", "LedKveAlarm3",
                                           "LedKveAlarm4", "LedKveAlarm5", "LedKveAlarm6", "LedKveAlarm7"};
// Index i stands for bit i + 1 of the answer to query 103; bit 0 has no lamp. The last two names
// therefore belong to bits 6 and 7, which PollKve also tests on their own.
constexpr const char* kKveStateLamps[7] = {"LedKveState1", "LedKveState2", "LedKveState3", "LedKveState4",
                                           "LedKveState5", "LedKveWDT",    "LedKveRES"};
struct KveCode {
  uint8_t query;
  const char* label;
};
// Query 43 feeds two labels, and PollKve asks it separately for each.
constexpr KveCode kKveCodes[8] = {{43, "LabelKveCode0"}, {107, "LabelKveCode1"}, {42, "LabelKveCode2"},
                                  {43, "LabelKveCode3"}, {44, "LabelKveCode4"},  {41, "LabelKveCode5"},
                                  {47, "LabelKveCode6"}, {109, "LabelKveCode7"}};

}  // namespace

std::string TouchKeyText(const std::array<uint8_t, 8>& k) {
  std::string out = ZfrHex2(k[7]) + "-";
  for (int i = 6; i >= 1; --i) out += ZfrHex2(k[static_cast<size_t>(i)]);
  return out + "-" + ZfrHex2(k[0]);
}

// ---- УКЛ lift ----

void StatZfrCore::PollUkl() {
  // Shared by the two cases with nothing to show. The caller picks the alarm colour: yellow when
  // the block did not answer, red when it answered without data for this lift.
  auto unknown = [this](Lamp alarm) {
    lamps["LedUklAlarm"] = alarm;
    texts["LabelUklFloor"] = "?";
    for (const char* n : {"LedUklDoor", "LedUklMove", "LedUklPassenger"}) lamps[n] = Lamp::kYellow;
    texts["LabelUklAlarm"] = "?";
  };
  // The page counts lifts from 1, the command from 0: lift 1..6 goes out as 0..5.
  if (!link.Exchange(static_cast<uint8_t>(ukl_lift - 1), 14, 1)) {
    panels[0] = "Нет ответа на команду 14...Прошивка?";
    unknown(Lamp::kYellow);
    return;
  }
  const uint8_t a1 = link.Answer1, a2 = link.Answer2;
  // A nonzero first answer is a working lift's state. The low five bits are the floor, and bit 5
  // works inverted: set means silver. For example 0xA3 gives floor 3, door silver, passenger
  // silver and move lime.
  if (a1 != 0) {
    texts["LabelUklFloor"] = std::to_string(a1 & 0x1F);
    lamps["LedUklDoor"] = ZfrServiceBit(a1, 5) ? Lamp::kSilver : Lamp::kLime;
    SetLamp("LedUklPassenger", ZfrServiceBit(a1, 6));
    SetLamp("LedUklMove", ZfrServiceBit(a1, 7));
    lamps["LedUklAlarm"] = Lamp::kSilver;
    texts["LabelUklAlarm"] = "Нет";
  } else if (a2 != 0 && a2 != 255) {
    texts["LabelUklFloor"] = "?";
    for (const char* n : {"LedUklDoor", "LedUklMove", "LedUklPassenger"}) lamps[n] = Lamp::kYellow;
    lamps["LedUklAlarm"] = Lamp::kRed;
    texts["LabelUklAlarm"] = std::to_string(a2);
  } else {
    panels[0] = "Нет информации о запрошенном лифте...";
    unknown(Lamp::kRed);
  }
}

// The block holds the divisor less one, so one is added back, which also rules out a division by
// zero. With base 256000 an answer of 36 gives 256000 / 37 = 6918.
void StatZfrCore::ReadUklSpeed() {
  if (!link.Exchange(0, 17, 1)) {
    panels[0] = "Ошибка чтения скорости...";
    return;
  }
  ukl_speed_text = std::to_string(UklBase() / (link.Answer1 + 1u));
}

void StatZfrCore::WriteUklSpeed() {
  // The divisor depends on the КС version: a version not read in this visit
  // is read now, or a typed speed would go out against the wrong base and
  // set another speed than the page shows.
  if (!ks_version_read) {
    if (!link.Exchange(0, 248, 1)) {
      panels[0] = "Ошибка записи скорости...";
      return;
    }
    ks_version = link.Answer1;
    ks_version_read = true;
  }
  const int64_t base = UklBase();
  // The divisor (base / speed) goes to the block as divisor - 1 in one byte:
  // a speed above the base gives no divisor, one below base / 257 + 1 a
  // divisor above 256, which the byte would carry cut and so set another
  // speed than the page shows.
  const int64_t slowest = base / 257 + 1;
  // With base 256000 the lowest speed is 256000 / 257 + 1 = 997, whose divisor is 256 and goes out
  // as byte 255. A speed of 996 would give divisor 257, which no longer fits.
  const auto speed = foundation::ReadFieldInteger(ukl_speed_text, slowest, base);
  if (!speed) {
    panels[0] = "Недопустимая скорость... " + foundation::FieldRangeMessage(ukl_speed_text, slowest, base);
    return;
  }
  // Both divisions round down, so the field is rewritten with the speed the divisor really gives.
  // With base 256000, typing 9600 gives divisor 26, the text becomes 9846 and byte 25 is sent.
  const int64_t divisor = base / *speed;
  ukl_speed_text = std::to_string(base / divisor);
  panels[0] = link.Exchange(static_cast<uint8_t>(divisor - 1), 18, 1) ? "Скорость обмена записана..."
                                                                         : "Ошибка записи скорости...";
}

void StatZfrCore::StandardUklSpeed() {
  // This speed survives the rounding in WriteUklSpeed with either base: 256000 gives divisor 37
  // and 512000 gives 74, and both divide back to 6918.
  ukl_speed_text = "6918";
  WriteUklSpeed();
}

// ---- TOUCH MEMORY ----

void StatZfrCore::PollKeys() {
  // Cleared on every poll, so a beep is asked for only by the poll that read a key; each early
  // return leaves it at 0.
  beep_hz = 0;
  // Tick stores event_byte from command 2 just before calling this, so the bit belongs to the
  // current poll.
  if (!ZfrServiceBit(event_byte, 6)) return;
  // The line is added before the code is read. If a read fails it stays as this bare heading; on
  // success back() replaces it with the full text.
  key_lines.push_back("Новый ключ:");
  std::array<uint8_t, 8> k{};
  // Each exchange brings two bytes of the key: step 2, for example, fills k[4] and k[5].
  for (int i = 0; i < 4; ++i) {
    if (!link.Exchange(static_cast<uint8_t>(i), 16, 1)) {
      panels[0] = "Ошибка чтения кода...";
      return;
    }
    k[static_cast<size_t>(2 * i)] = link.Answer1;
    k[static_cast<size_t>(2 * i + 1)] = link.Answer2;
  }
  // Stands in for the reader number if the next exchange fails, so the beep still gets a pitch,
  // though no number is added to the line.
  uint8_t last = link.Answer1;
  std::string line = "Новый ключ:" + TouchKeyText(k);
  if (link.Exchange(5, 16, 1)) {
    last = link.Answer1;
    line += " Счит.№ " + std::to_string(last);
  }
  key_lines.back() = line;
  // Reached only when all eight key bytes were read; a failed key read returns before this
  // command. The door box decides whether 1 or 0 is sent.
  link.Exchange(open_door ? 1 : 0, 15, 1);
  // The pitch tells readers apart by ear: reader 2 gives 2 * 400 + 1500 = 2300 Hz.
  beep_hz = last * 400u + 1500u;
}

// Works like PollKeys but asks command 16 for parts 5..8 instead of 0..3. It does not look at
// event_byte, sends no command 15 and sets no beep. The heading line again stays alone when a part
// cannot be read.
void StatZfrCore::ReadKeyCode() {
  key_lines.push_back("Ключ:");
  std::array<uint8_t, 8> k{};
  for (int i = 0; i < 4; ++i) {
    if (!link.Exchange(static_cast<uint8_t>(5 + i), 16, 1)) {
      panels[0] = "Ошибка чтения кода...";
      return;
    }
    k[static_cast<size_t>(2 * i)] = link.Answer1;
    k[static_cast<size_t>(2 * i + 1)] = link.Answer2;
  }
  if (!link.Exchange(4, 16, 1)) panels[0] = "Ошибка чтения CRC...";
  key_lines.back() = "Ключ:" + TouchKeyText(k) + "  CRC=" + ZfrHex2(link.Answer1);
}

// ---- Test control ----

bool StatZfrCore::SelectTestChannel() {
  // The mask keeps the channel within 0..3. Each measurement and the phrase select the channel
  // first and stop if that fails, leaving this method's message in test_result.
  if (link.Exchange(static_cast<uint8_t>(intercom & 3), 56, 1)) return true;
  test_result = "Не удалось выбрать ПУ...";
  return false;
}

// Command 8 starts the measurement and command 13 fetches its result. Only failed exchanges are
// repeated, up to 255 times; the first answer that arrives decides, and 255 in its first byte
// means failure. On failure *level is untouched and test_result already holds the message.
bool StatZfrCore::RunTestMeasure(int kind, int* level) {
  if (link.Exchange(static_cast<uint8_t>(kind), 8, 1)) {
    LinkPause(800);
    for (int i = 0; i < 255; ++i) {
      if (link.Exchange(0, 13, 1)) {
        if (link.Answer1 == 255) break;
        *level = link.Answer2;
        return true;
      }
      LinkPause(5);
    }
  }
  test_result = "Не удалось выполнить ТК...";
  return false;
}

void StatZfrCore::TestControl() {
  int l1 = 0, l0 = 0;
  // The steps run left to right and stop at the first failure, whose message is then kept. Levels
  // of 120 with the tone and 15 in silence give "105   (120-15)".
  if (!SelectTestChannel() || !RunTestMeasure(1, &l1) || !RunTestMeasure(0, &l0)) return;
  test_result = "Результат: " + std::to_string(l1 - l0) + "   (" + std::to_string(l1) + "-" + std::to_string(l0) + ")";
}

void StatZfrCore::SilenceLevel() {
  int level = 0;
  if (SelectTestChannel() && RunTestMeasure(0, &level)) test_result = "Тишина: " + std::to_string(level);
}

void StatZfrCore::ToneLevel() {
  int level = 0;
  if (SelectTestChannel() && RunTestMeasure(1, &level)) test_result = "1 кГц: " + std::to_string(level);
}

void StatZfrCore::Phrase() {
  if (!SelectTestChannel()) return;
  // The outcome goes to the first status panel, not to test_result, which changes here only if the
  // channel could not be selected.
  panels[0] = link.Exchange(0, 57, 1) ? "Звуковая фраза..." : "Ошибка звуковой фразы...";
}

void StatZfrCore::ShowTestPage() {
  if (!open_box_visible) return;
  // The box applies to versions 106..149. The version has to be read before this is called,
  // because the initial 0 is outside the range and this method does not show the box again.
  if (ks_version < 106 || ks_version > 149) {
    open_box_visible = false;
    return;
  }
  uint8_t value = 0;
  // A failed read leaves the box in its previous state.
  if (link.ReadKsRegister(13, &value)) open_box_checked = value == 'Z';
}

// ---- КВЕ200 ----

void StatZfrCore::PollKve() {
  // The flag is set before the reads, so a failed attempt is not repeated on every poll.
  // WriteKveThresholds clears it to have the codes read again.
  if (!kve_thresholds_read) {
    kve_thresholds_read = true;
    uint8_t b5 = 0, b4 = 0, b3 = 0, b6 = 0;
    const bool read = link.ReadLkByte(5, &b5) && link.ReadLkByte(4, &b4) && link.ReadLkByte(3, &b3) &&
                      link.ReadLkByte(6, &b6);
    // The check byte is the sum of the three codes cut to one byte: 110 + 100 + 60 = 270 gives 14.
    // A code of 255 leaves its edit text as it was.
    if (read && static_cast<uint8_t>(b5 + b4 + b3) == b6) {
      const uint8_t bytes[3] = {b5, b4, b3};
      for (size_t i = 0; i < 3; ++i)
        if (bytes[i] != 255) kve_edits[i] = std::to_string(bytes[i]);
    } else {
      // The asterisk marks texts that did not come from the platform. They are copied to kve_shown
      // as well, so an untouched one does not count as an edit and is not parsed as a number.
      kve_edits = {"110*", "100*", "60*"};
    }
    kve_shown = kve_edits;
    ++kve_shown_count;
  }
  const uint8_t alarms = link.QueryLk(102);
  for (int i = 0; i < 8; ++i)
    lamps[kKveAlarmLamps[i]] = link.Error ? Lamp::kYellow : (ZfrServiceBit(alarms, i) ? Lamp::kRed : Lamp::kSilver);
  const uint8_t state = link.QueryLk(103);
  if (link.Error) {
    for (const char* n : kKveStateLamps) lamps[n] = Lamp::kYellow;
  } else {
    // State 0x42, for example, has bits 1 and 6 set and turns LedKveState1 and LedKveWDT red.
    for (int i = 0; i < 7; ++i) SetLamp(kKveStateLamps[i], ZfrServiceBit(state, i + 1), true);
    // The count rises on every poll that finds the bit set, and the label keeps its last text once
    // the bit clears.
    if (ZfrServiceBit(state, 6)) texts["LabelKveWDT"] = "WDT  был сброс по WDT (" + std::to_string(++kve_wdt) + ")";
    if (ZfrServiceBit(state, 7)) texts["LabelKveRES"] = "RES был сброс по питанию (" + std::to_string(++kve_res) + ")";
  }
  // Each code has its own error mark, so one failed query does not hide the others.
  for (const KveCode& c : kKveCodes) {
    const uint8_t value = link.QueryLk(c.query);
    texts[c.label] = link.Error ? "хх" : std::to_string(value);
  }
  const uint8_t relays = link.QueryLk(127);
  if (link.Error) {
    lamps["ShapeKveRele1"] = lamps["ShapeKveRele2"] = Lamp::kMagenta;
  } else {
    relay_state = relays;
    SetLamp("ShapeKveRele1", ZfrServiceBit(relays, 0));
    SetLamp("ShapeKveRele2", ZfrServiceBit(relays, 1));
  }
}

bool StatZfrCore::WriteKveThresholds(std::string* error) {
  // Each code is one byte of the lift controller: every edit the operator
  // changed is checked before anything is exchanged.
  bool edited[3] = {};
  int values[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    // The comparison is on text: retyping the shown number counts as no change.
    edited[i] = kve_edits[i] != kve_shown[i];
    if (!edited[i]) continue;
    const auto value = foundation::ReadFieldInteger(kve_edits[i], 0, 255);
    if (!value) {
      if (error) *error = foundation::FieldRangeMessage(kve_edits[i], 0, 255);
      return false;
    }
    values[i] = static_cast<int>(*value);
  }
  // The codes the platform holds now: the page read them once, and another
  // operator or the platform itself may have changed them since. A code the
  // operator left as shown is written back as the platform holds it, never
  // from the page's old copy.
  uint8_t present[4] = {};  // break, diode, short circuit, check byte
  const bool read = link.ReadLkByte(5, &present[0]) && link.ReadLkByte(4, &present[1]) &&
                    link.ReadLkByte(3, &present[2]) && link.ReadLkByte(6, &present[3]);
  if (!read) {
    if (error) *error = "Не удалось прочитать пороги из подъемника: запись не выполнена";
    return false;
  }
  const bool present_valid = static_cast<uint8_t>(present[0] + present[1] + present[2]) == present[3];
  // A bad check byte matters only if some code is left unedited. When all three are edited,
  // nothing is taken from the platform and the write goes on.
  for (size_t i = 0; i < 3; ++i) {
    if (edited[i]) continue;
    if (!present_valid) {
      // The platform's codes do not match their check byte: what they are
      // is not known, so none of them is written back.
      kve_thresholds_read = false;
      if (error) *error = "Пороги в подъемнике повреждены: запись не выполнена";
      return false;
    }
    values[i] = present[i];
  }
  const int brk = values[0], diode = values[1], shorted = values[2];
  // In the lines below the write stands before "&& ok", so each write is tried even after an
  // earlier one failed; the other order would skip it. One failure still makes the result false.
  bool ok = link.WriteLkByte(3, static_cast<uint8_t>(shorted));
  ok = link.WriteLkByte(4, static_cast<uint8_t>(diode)) && ok;
  ok = link.WriteLkByte(5, static_cast<uint8_t>(brk)) && ok;
  // For codes 200, 100 and 60 the check byte is 360 % 256 = 104, the same rule PollKve tests with.
  ok = link.WriteLkByte(6, static_cast<uint8_t>((brk + diode + shorted) % 256)) && ok;
  if (ok) {
    // Makes the next PollKve read the codes back, so the edits show what the platform now holds.
    kve_thresholds_read = false;
    return true;
  }
  if (error) *error = "Запись параметров не удалась";
  return false;
}

// ---- Local talk ----

void StatZfrCore::ShowLocalTalkPage() {
  // Only the last two digits of the version count: 210 gives 10 and shows the label, 211 gives 11
  // and does not.
  talk_update_label = IsZfr2m() && ks_version_read && ks_version % 100 < 11;
  x3_talk_shown = !IsZfr2m();
  if (link.Exchange(0, 23, 1)) ShowTalkLink(link.Answer1);
  uint8_t value = 0;
  talk_mode_shown = link.ReadKsRegister(16, &value);
  if (talk_mode_shown) ShowLocalTalkMode(value);
  if (ks_version > 210) {
    talk_duration_shown = link.ReadKsRegister(17, &value);
    if (talk_duration_shown) ShowTalkDuration(value);
  }
}

void StatZfrCore::StartLocalTalk(uint8_t pair) {
  // The page is read again from the block, so the link shown is the reported one and not the
  // requested pair.
  if (link.Exchange(pair, 22, 1)) ShowLocalTalkPage();
}

void StatZfrCore::ShowTalkLink(uint8_t s) {
  talk_state = s;
  talk_link_y = -1;
  // A code and its twin with the two hex digits swapped share one position, so the order of the
  // two ends does not matter. Any other code leaves the link hidden.
  if (s == 0x24 || s == 0x42) talk_link_y = 21;
  else if (s == 0x12 || s == 0x21) talk_link_y = 91;
  else if (s == 0x14 || s == 0x41) talk_link_y = 161;
}

// Serves both the value read from register 16 and the one just chosen. The texts depend on
// block_id, so ReadId has to come first. The item follows the byte even on a block whose text says
// the channel is absent.
void StatZfrCore::ShowLocalTalkMode(uint8_t m) {
  const bool z2m = IsZfr2m();
  static const char* const kNoChannel =
      "ВНИМАНИЕ! В блоке ЗФР-2М отсутствует канал переговорного устройства посадочной площадки Вход XT2.5 не "
      "используется для включения режима местной связи!";
  if (m == 'Z') {
    talk_mode_item = 1;
    talk_mode_text = z2m ? kNoChannel
                         : "При замыкании входа X5.5 на общий X5.6 автоматически включается режим местной связи "
                           "между посадочной площадкой (ПУ канал X3) и кабиной лифта (ПУ канал X10).";
  } else if (m == 165) {
    talk_mode_item = 2;
    talk_mode_text = z2m ? "При замыкании входа XT2.5 на общий XT2.6 автоматически включается режим местной связи "
                           "между машинным помещением (встроенное ПУ) и кабиной лифта (ПУ канал XT3)."
                         : "При замыкании входа X5.5 на общий X5.6 автоматически включается режим местной связи "
                           "между машинным помещением (встроенное ПУ) и кабиной лифта (ПУ канал X10).";
  } else if (m == 170) {
    talk_mode_item = 3;
    talk_mode_text = z2m ? kNoChannel
                         : "При замыкании входа X5.5 на общий X5.6 автоматически включается режим местной связи "
                           "между машинным помещением (встроенное ПУ) и переговорным устройством X3 (например "
                           "приямок).";
  } else {
    talk_mode_item = 0;
    talk_mode_text = z2m ? "Вход XT2.5 не используется для включения режима местной связи."
                         : "Вход X5.5 не используется для включения режима местной связи.";
  }
}

void StatZfrCore::ShowTalkDuration(uint8_t v) {
  // 255 counts as one minute and 0 as no limit. With 0 the minutes still become 1, so
  // SetTalkAlways(false) then writes 1 and not 0.
  if (v == 255) v = 1;
  talk_always = v == 0;
  talk_minutes = v == 0 ? 1 : v;
}

void StatZfrCore::ChooseTalkMode(int item) {
  // The reverse of the choice in ShowLocalTalkMode; any item other than 1..3 writes 255, which
  // that method shows as item 0.
  const uint8_t value = item == 1 ? 'Z' : item == 2 ? 165 : item == 3 ? 170 : 255;
  link.WriteKsRegister(16, value);
  ShowLocalTalkMode(value);
}

void StatZfrCore::SetTalkAlways(bool always) {
  const uint8_t value = always ? 0 : static_cast<uint8_t>(talk_minutes);
  link.WriteKsRegister(17, value);
  ShowTalkDuration(value);
}

}  // namespace lift
