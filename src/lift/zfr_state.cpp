/*
 * Polls one block over its link and turns the answers into named lamps, texts, visibility flags
 * and status panels. Tick drives it: command 1 gives the inputs, version and serial number are
 * read while their flags are unset, command 2 gives temperature and events, and then the shown
 * page runs its own poll. Losing a controller clears its view and its flags, so it is identified
 * anew when it returns. Answers live in the shared link and are replaced by later exchanges, so
 * they are copied or used first, and link.Error is checked right after a query.
 */
#include "lift/zfr_state.h"

#include <cstdio>

#include "lift/sig_names.h"
#include "devkit/eser_num.h"

namespace lift {

namespace {

// Lamps of the КС inputs: name, answer (1 or 2), bit.
struct ZfrKsLamp {
  const char* name;
  int answer;
  int bit;
};
// The sixteen rows use each bit of the two answers exactly once. A first answer of 0x09, for
// example, has bits 3 and 0 set and lights Led1 and LedCall2.
constexpr ZfrKsLamp kZfrKsLamps[] = {
    {"Led1", 1, 3},    {"Led2", 1, 4},     {"Led3", 1, 5},      {"Led4", 1, 6},    {"Led5", 1, 7},
    {"Led6", 2, 7},    {"LedCall1", 2, 0}, {"LedCall2", 1, 0},  {"LedCall3", 1, 1}, {"LedCall4", 1, 2},
    {"LedLK", 2, 1},   {"LedTUO", 2, 4},   {"LedFAZA", 2, 5},   {"LedSVET", 2, 6}, {"LedWDT", 2, 2},
    {"LedRESET", 2, 3},
};

// The order matters: PollLk takes name i from bit i + 2 of the state query, leaving bit 1 for the
// ИГ label.
constexpr const char* kZfrSignalLamps[] = {"LedSIG0", "LedSIG1", "LedSIG2", "LedSIG3", "LedSIG4", "LedFS"};
constexpr const char* kZfrLkLamps[] = {"LedTO", "LedDO", "LedLkWDT", "LedLkRESET", "LedMS", "LedBS"};
constexpr const char* kZfrLkLabels[] = {"LabelTemp", "LabelTempKve", "LabelIfgz", "LabelIg", "LabelIgOnOff",
                                        "LabelCountA", "LabelCountB", "LabelCountC", "LabelPhase"};
constexpr const char* kZfrWarnLamps[] = {"ShapeCountA", "ShapeCountB", "ShapeCountC", "ShapePhase", "ShapeIgOff"};

bool ZfrBit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

}  // namespace

const char* LkStateText(uint8_t state) {
  static const char* const kTexts[8] = {"Все в порядке",
                                        "Нет движения на бол. скорости",
                                        "Нет движения на мал. скорости",
                                        "Устройство безопасности",
                                        "Ошибка фаз ABC",
                                        "Движение без двигателя",
                                        "Команда из диспетчерской",
                                        "Перегревание электродвигателя"};
  // The high four bits are dropped, so 0x13 gives text 3. Low values 8..15 have no text and give
  // an empty string.
  const int low = state & 0x0F;
  return low < 8 ? kTexts[low] : "";
}

std::string ESerNumDateText(const std::array<uint8_t, 8>& c) {
  // 255 in the hours byte marks a number that was not set; ESerNumText uses the same test, so both
  // labels agree.
  if (c[3] == 255) return "Дата производства контроллера: НЕ УКАЗАНА";
  char buffer[64];
  // Bytes 3, 2, 1 are the time, 4 and 5 the day and month, and 6 the years since 1900. Bytes 1..6
  // of 30, 15, 9, 7, 3, 124 give "09:15:30  07/03/2024".
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d  %02d/%02d/%04d", c[3], c[2], c[1], c[4], c[5], c[6] + 1900);
  return std::string("Дата производства контроллера: ") + buffer;
}

std::string ESerNumText(const std::array<uint8_t, 8>& c) {
  if (c[3] == 255) return "НЕ УКАЗАН";
  std::string out;
  char buffer[4];
  for (uint8_t b : c) {
    std::snprintf(buffer, sizeof buffer, "%02X", b);
    out += buffer;
  }
  return out;
}

StatZfrCore::StatZfrCore(uint8_t address, int32_t object_index) : object_index_(object_index) {
  link.Address = address;
  // Gives the lamps and labels their unknown look before the first poll; the constructor itself
  // exchanges nothing.
  ClearKsView();
  shown["LabelCallHint"] = false;  // until a version above 210 is read
}

void StatZfrCore::ReadId() { block_id = link.Exchange(0, 255, 1) ? link.Answer2 : 0; }

void StatZfrCore::ReadLiftType() {
  uint8_t value = 0;
  // The value is tested only after a successful read. Type 0 replaces a failed read or a number
  // out of range, so the name lookup below gets an index under LiftTypeCount.
  lift_type = link.ReadLkByte(127, &value) && value < LiftTypeCount ? value : 0;
  texts["LabelLiftType"] = std::to_string(lift_type);
  for (int i = 0; i < 8; ++i) {
    const std::string name = GetSignalName(lift_type, i);
    texts["LabelAlarm" + std::to_string(i)] = name;
    texts["LabelSignal" + std::to_string(i)] = name;
  }
}

void StatZfrCore::ClearKsView() {
  for (const auto& l : kZfrKsLamps) lamps[l.name] = Lamp::kYellow;
  // The lift controller is reached through the КС, so when the КС is lost its view is unknown too.
  ClearLkView();
  texts["LabelVersionKs"] = "Версия:?";
  ks_version_read = false;
  ks_serial_read = false;
}

void StatZfrCore::ClearLkView() {
  for (int i = 0; i < 8; ++i) lamps["LedX" + std::to_string(i)] = Lamp::kYellow;
  for (const char* name : kZfrLkLamps) lamps[name] = Lamp::kYellow;
  for (const char* name : kZfrSignalLamps) lamps[name] = Lamp::kYellow;
  for (const char* name : kZfrLkLabels) texts[name] = "?";
  for (const char* name : kZfrWarnLamps) shown[name] = false;
  ShowLkRelays(false);
  // Clearing the two flags makes PollLk read version and serial number again once the controller
  // is back.
  lk_version_read = false;
  lk_serial_read = false;
}

void StatZfrCore::ShowLkRelays(bool show) {
  shown["ShapeRele1"] = show;
  shown["ShapeRele2"] = show;
}

// The eight bytes lie at addresses 23..30 in either controller. The first failure stops the loop
// with code partly filled, so callers use it only when the result is true.
bool StatZfrCore::ReadSerial(bool ks, std::array<uint8_t, 8>& code) {
  for (int i = 0; i < 8; ++i) {
    const uint8_t at = static_cast<uint8_t>(23 + i);
    const bool ok = ks ? link.ReadKsRegister(at, &code[static_cast<size_t>(i)])
                       : link.ReadLkByte(at, &code[static_cast<size_t>(i)]);
    if (!ok) return false;
  }
  return true;
}

void StatZfrCore::Tick(int page) {
  ++polls;
  if (!link.Exchange(0, 1, 1)) {
    panels[0] = "Нет ответа...";
    // A lost block counts in polls but not in ks_good, which lowers the percentage in ShowStatus.
    ClearKsView();
    ShowStatus();
    return;
  }
  panels[0] = "Ответ получен...";
  ++ks_good;
  // Copied because the exchanges below replace the link's answers.
  const uint8_t a1 = link.Answer1, a2 = link.Answer2;
  for (const auto& l : kZfrKsLamps) SetLamp(l.name, ZfrBit(l.answer == 1 ? a1 : a2, l.bit));
  // The same bit as LedLK; PollLk relies on it in this tick.
  lk_present = ZfrBit(a2, 1);

  if (!ks_version_read) {
    // On failure the flag stays unset and the next tick tries again; the rest of the poll goes on.
    if (link.Exchange(0, 248, 1)) {
      ks_version = link.Answer1;
      texts["LabelVersionKs"] = "Версия: " + std::to_string(ks_version);
      ks_version_read = true;
      shown["LabelCallHint"] = ks_version > 210;
    } else {
      texts["LabelVersionKs"] = "";
    }
  }
  if (!ks_serial_read) {
    std::array<uint8_t, 8> code{};
    if (ReadSerial(true, code)) {
      ks_serial_read = true;
      texts["LabelDateKs"] = ESerNumDateText(code);
      texts["LabelSerNum"] = ESerNumText(code);
    }
  }
  if (!link.Exchange(0, 2, 1)) {
    panels[0] = "Нет ответа на команду 2...";
    ShowStatus();
    return;
  }
  // The byte is signed: 0xF6 is shown as -10, not 246.
  const std::string temperature = std::to_string(static_cast<int8_t>(link.Answer2)) + " °С";
  texts["LabelTemp"] = temperature;
  texts["LabelTempKve"] = temperature;
  // Has to be stored before the page polls, since PollKeys tests it.
  event_byte = link.Answer1;
  // The test page has no branch: its work runs only on the operator's command.
  if (page == kPageUkl) {
    PollUkl();
  } else if (page == kPageTouch) {
    PollKeys();
  } else if (page == kPageKve) {
    PollKve();
  } else if (page == kPageKs || page == kPageLk || page == kPageTalk) {
    PollLk();
  }
  ShowStatus();
}

void StatZfrCore::PollLk() {
  // Counted at entry, while lk_good is counted only where the poll ends well, so each early return
  // below lowers the ЛК percentage.
  ++lk_polls;
  // In these two modes the lift controller is not queried; its presence bit alone makes the poll a
  // success.
  if (ks_mode == kKsModeUkl || ks_mode == kKsModeModbus) {
    if (lk_present) ++lk_good;
    return;
  }
  if (!link.Exchange(0, 5, 1)) {
    panels[0] = "Нет ответа на команду 5...";
    return;
  }
  if (!lk_present) {
    ClearLkView();
    return;
  }
  LinkPause(5);
  {
    const uint8_t a1 = link.Answer1, a2 = link.Answer2;
    for (int i = 0; i < 8; ++i) SetLamp("LedX" + std::to_string(i), ZfrBit(a1, i), true);
    SetLamp("LedTO", ZfrBit(a2, 1));
    SetLamp("LedDO", ZfrBit(a2, 2));
    SetLamp("LedLkWDT", ZfrBit(a2, 6));
    SetLamp("LedLkRESET", ZfrBit(a2, 7));
    texts["LabelRelay"] = ZfrBit(a2, 0) ? "разомкнуто" : "замкнуто";
  }
  if (!link.Exchange(0, 10, 1)) {
    panels[0] = "Нет ответа на команду 10...";
    return;
  }
  SetLamp("LedMS", ZfrBit(link.Answer2, 0));
  SetLamp("LedBS", ZfrBit(link.Answer2, 1));
  texts["LabelIfgz"] = std::to_string(link.Answer1 * 2) + " Гц";
  LinkPause(1);
  if (!link.Exchange(0, 11, 1)) {
    panels[0] = "Нет ответа на команду 11...";
    return;
  }
  // The value arrives inverted: 250 is shown as 5.
  texts["LabelIg"] = std::to_string(255 - link.Answer1);
  LinkPause(1);

  const uint8_t signal_bits = link.QueryLk(kQueryState);
  if (link.Error != 0) {
    panels[0] = "Не удалось прочитать сигналы...";
    return;
  }
  for (int i = 0; i < 6; ++i) SetLamp(kZfrSignalLamps[i], ZfrBit(signal_bits, i + 2));
  texts["LabelIgOnOff"] = ZfrBit(signal_bits, 1) ? "ИГ вкл" : "ИГ ВЫКЛ";
  shown["ShapeIgOff"] = !ZfrBit(signal_bits, 1);

  static const char* const kCounterNames[3] = {"A", "B", "C"};
  static const char* const kCounterFailures[3] = {"Не удалось прочитать счетчик А...",
                                                  "Не удалось прочитать счетчик B...",
                                                  "Не удалось прочитать счетчик C..."};
  for (int k = 0; k < 3; ++k) {
    const uint8_t value = link.QueryLk(static_cast<uint8_t>(42 + k));
    // The limits belong to the normal range: 15 and 40 pass, 14 and 41 are marked as errors.
    const bool warn = value < 15 || value > 40;
    shown[std::string("ShapeCount") + kCounterNames[k]] = warn;
    if (link.Error != 0) {
      panels[0] = kCounterFailures[k];
      return;
    }
    texts[std::string("LabelCount") + kCounterNames[k]] =
        std::string(warn ? "ОШИБКА (" : "Норма (") + std::to_string(value) + ")";
  }
  const uint8_t order = link.QueryLk(54);
  if (link.Error != 0) {
    panels[0] = "Не удалось прочитать порядок фаз...";
    return;
  }
  shown["ShapePhase"] = order != 2;
  texts["LabelPhase"] = order != 2 ? "ОШИБКА " + std::to_string(order) : "Норма";

  if (!lk_version_read) {
    const uint8_t version = link.QueryLk(kQueryVersion);
    if (link.Error != 0) {
      texts["LabelVersionLk"] = "";
    } else {
      lk_version = version;
      lk_version_read = true;
      texts["LabelVersionLk"] = "Версия: " + std::to_string(version);
    }
  }
  if (!lk_serial_read) {
    std::array<uint8_t, 8> code{};
    if (ReadSerial(false, code)) {
      lk_serial_read = true;
      texts["LabelDateLk"] = ESerNumDateText(code);
      texts["LabelSerNumLk"] = ESerNumText(code);
    }
  }
  // Hidden first, so the relay lamps show only if this poll finds a version above 50 and reads
  // their state.
  ShowLkRelays(false);
  if (lk_version_read && lk_version > 50) {
    const uint8_t relays = link.QueryLk(127);
    if (link.Error == 0) {
      relay_state = relays;
      SetLamp("ShapeRele1", ZfrBit(relays, 0));
      SetLamp("ShapeRele2", ZfrBit(relays, 1));
      ShowLkRelays(true);
    }
  }
  const uint8_t state = link.QueryLk(83);
  if (link.Error != 0) {
    panels[0] = "Не удалось прочитать состояние...";
    return;
  }
  ++lk_good;
  texts["LabelState"] = LkStateText(state);
}

void StatZfrCore::ShowStatus() {
  panels[1] = "Опросов: " + std::to_string(polls) + " Успешно: " + std::to_string(ks_good);
  // The test avoids a division by zero before the first poll. The 64-bit product keeps the factor
  // 100 from overflowing on long runs; 3 good polls of 4 give 75%.
  if (polls > 0) panels[2] = "КС:" + std::to_string(uint64_t{ks_good} * 100 / polls) + "%";
  if (lk_polls > 0) panels[3] = "ЛК:" + std::to_string(uint64_t{lk_good} * 100 / lk_polls) + "%";
  panels[4] = "Время: " + std::to_string(link.EndTick - link.StartTick) + " млс";
}

const char* StatZfrCore::ModeItem(uint8_t mode) {
  if (mode == kKsModeUkl) return "УКЛ";
  if (mode == kKsModeModbus) return "MODBUS";
  // Any other value counts as ЛК, including the 255 that WriteKsMode stores for that item.
  return "ЛК";
}

std::string StatZfrCore::ReadKsMode() {
  uint8_t value = 0;
  // A failed read leaves ks_mode alone, so PollLk keeps working in the mode last read.
  if (!link.ReadKsRegister(12, &value)) return "";
  ks_mode = value;
  return ModeItem(value);
}

bool StatZfrCore::WriteKsMode(int item) {
  static const uint8_t kValues[3] = {255, kKsModeUkl, kKsModeModbus};
  // Guards the table index; a wrong item writes nothing.
  if (item < 0 || item > 2) return false;
  return link.WriteKsRegister(12, kValues[item]);
}

void StatZfrCore::Control(uint8_t data, uint8_t command, const char* ok, const char* failed) {
  panels[0] = link.Exchange(data, command, 1) ? ok : failed;
}

void StatZfrCore::ResetCall(int tag) {
  if (!link.Exchange(static_cast<uint8_t>(tag), 56, 1)) return;
  // Command 52 acts after command 56 has chosen the channel. It is tried up to 20 times and stops
  // at the first success.
  for (int i = 0; i < 20; ++i)
    if (link.Exchange(255, 52, 1)) break;
}

void StatZfrCore::NewKsSerial() {
  std::array<uint8_t, 8> code{};
  GenerateESerNum(code);
  for (int i = 0; i < 8; ++i) link.WriteKsRegister(static_cast<uint8_t>(23 + i), code[static_cast<size_t>(i)]);
  // Makes the next tick read the number back, so the labels show what the block really stored.
  ks_serial_read = false;
}

void StatZfrCore::ToggleRelay(int tag) {
  // Yellow marks the relay as unsettled until a later poll reads its state.
  lamps[tag == 0 ? "ShapeRele1" : "ShapeRele2"] = Lamp::kYellow;
  // The outputs are written whole: the other relay goes as the lift
  // controller holds it now, read just before, never as an old poll left
  // it (another operator or the controller may have switched it since).
  const uint8_t present = link.QueryLk(127);
  if (link.Error != 0) {
    panels[0] = "Управление реле: Не удалось...";
    return;
  }
  relay_state = present;
  // The exclusive or flips one relay and keeps the other bits. With 01 present, tag 1 sends 11 and
  // tag 0 sends 00.
  const uint8_t bits = static_cast<uint8_t>(relay_state ^ (tag == 0 ? 1 : 2));
  panels[0] = link.SetLkOutputs(bits) ? "Управление реле: Успешно..." : "Управление реле: Не удалось...";
}

}  // namespace lift
