/*
 * Runs the test and adjustment of one block: Open identifies it, then Tick polls it and turns the
 * answers into texts, colours and lamps for the window to show. Most exchanges go through link_,
 * whose two answer bytes must be read before the next exchange replaces them; memory cells are
 * read and written directly on the calling thread. A tick holds the link busy, so operator
 * commands that send something wait until it ends. The flags settings_stale_ and serial_read_
 * decide which slower reads a tick repeats, and test lamps stay lit from tick to tick until
 * ShowTestLamps clears them.
 */
#include "multiline/lbns_test.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "devkit/eser_num.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "lines/memory_cells.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"
#include "site/found_device.h"

namespace multiline {

namespace {

constexpr uint32_t kLime = 0x00FF00;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kDarkRed = 0xCC0000;
constexpr uint32_t kDarkGreen = 0x009900;
constexpr uint32_t kMoneyGreen = 0xC0DCC0;
constexpr uint32_t kInactiveCaption = 0x808080;

// Indexed by the two-bit loop state that ShowStatus extracts.
const char* const kStateNames[4] = {"Норма", "Тревога", "Обрыв", "Замыкание"};
// Row names used in place of channel_names when the block's version is 111.
const char* const kPins[8] = {"X6:UIN1", "X6:UIN2", "X6:UIN3", "X9:AIN ", "X4:DIN1", "X4:DIN2", "X4:DIN3", "X9:LED "};

std::string LbnsHex2(uint8_t b) { return foundation::CFormat("%02X", b); }

}  // namespace

const char* LbnsModeName(int mode) {
  static const char* const kNames[5] = {"Отключен", "Пожарный Активный", "Пожарный Пассивный",
                                        "Нормально разомкнутый", "Нормально замкнутый"};
  // The mode -1 of a failed read gives an empty name.
  return mode >= 0 && mode < 5 ? kNames[mode] : "";
}

LbnsTest::LbnsTest(uint8_t address, std::function<void()> wait)
    : link_(address, std::move(wait)), address_(address) {
  // Byte 0 is the pending-write flag, so it starts clear; the eight key bytes after it start as an
  // erased key.
  for (auto& slot : slots_) {
    slot.fill(0xFF);
    slot[0] = 0;
  }
  if (CurrentConnection) CurrentConnection->BeginUse();
}

LbnsTest::~LbnsTest() {
  if (CurrentConnection) CurrentConnection->EndUse();
}

bool LbnsTest::Exchange(uint8_t data, uint8_t command) {
  const bool ok = link_.Exchange(data, command);
  // A failure may mean the block was taken off the line, so the serial number is read again on a
  // later tick. At address 255 the lamp checks also start over, so that results of one block do
  // not count for the next.
  if (!ok) {
    serial_read_ = false;
    if (address_ == 255) ShowTestLamps(true);
  }
  return ok;
}

bool LbnsTest::WriteParameter(uint8_t parameter, uint8_t value) {
  return Exchange(parameter, 3) && Exchange(value, 4);
}

std::string LbnsTest::Open() {
  const std::string caption = "Тест блока ЛБН-С, Адрес " + std::to_string(address_);
  if (Exchange(0, 255)) {
    id_ = link_.answer2();
    // Sets the average straight to 100; from its start at 0, the first success alone would show 5.
    link_.set_quality(100.0f);
    SRufDevice device{};
    device.id = id_;
    panel0_ = "ID=" + std::to_string(id_) + " [" + GetDeviceModelName(device) + "]";
    if (Exchange(0, 248)) {
      // The high byte is in answer2: answers 0 and 111 make version 111.
      version_ = static_cast<uint16_t>(link_.answer2() * 256 + link_.answer1());
      panel0_ += "  VER=" + std::to_string(version_);
    }
  } else {
    link_.set_quality(0.0f);
  }
  settings_stale_ = true;
  if (version_ > 109 && Exchange(36, 100)) tamper_kind = link_.answer2() == 0x55 ? 1 : 0;
  sensor_type_shown = version_ == 111;
  if (sensor_type_shown) {
    uint8_t b = 0;
    // A failed read or a value of 8 and above leaves no type selected.
    sensor_type = ReadMemoryByte(11, &b) && b < 8 ? b : -1;
  }
  // Comes last because a failed exchange at address 255 above would have shown the lamps.
  ShowTestLamps(false);
  return caption;
}

bool LbnsTest::ReadMemoryByte(uint8_t at, uint8_t* byte) {
  TZVDConnection* connection = CurrentConnection;
  if (!connection) return false;
  // Up to 20 tries, each with its own line attempts and a 4 ms pause between them. The calling
  // thread is blocked meanwhile, the wait callback does not run, and the link quality is not
  // touched. On failure the caller's byte is left as it was.
  for (int tries = 0; tries < 20; ++tries) {
    uint8_t a1 = 0, a2 = 0;
    if (connection->LineExchange(address_, at, 100, 0, &a1, &a2, link_layer::TestOprosAttempts(), 10)) {
      *byte = a2;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  return false;
}

bool LbnsTest::WriteMemoryByte(uint8_t at, uint8_t byte) {
  uint8_t held = 0;
  // This read does two jobs: it spares a write when the cell already holds the byte, and it names
  // the cell, since command 101 below carries only the byte. It also proves that CurrentConnection
  // is not null.
  if (!ReadMemoryByte(at, &held)) return false;
  if (held == byte) return true;
  uint8_t a1 = 0, a2 = 0;
  CurrentConnection->LineExchange(address_, byte, 101, 0, &a1, &a2, link_layer::TestOprosAttempts(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The answer to the write itself is ignored; only reading the same byte back counts as success.
  return ReadMemoryByte(at, &held) && held == byte;
}

void LbnsTest::Tick(int page) {
  // The wait callback may bring another tick while this one is still exchanging; that one is
  // dropped.
  if (!link_.BeginTick()) return;
  beep_now = false;
  // Looks at lamps lit by earlier ticks, so the beep comes one tick after the last lamp. The
  // beeped flag keeps it to one beep until ShowTestLamps resets it. The serial number's lamp is
  // not counted.
  if (lamps_shown && !beeped) {
    bool all = true;
    for (bool lamp : lamps) all = all && lamp;
    for (const LbnsLoop& loop : loops_) all = all && loop.load_lamp && loop.short_lamp;
    if (all) beeped = beep_now = true;
  }
  if (page == kOverview || page == kAdjust) {
    // Leaving the key page forgets that the table was loaded, so the next visit reads it again.
    key_table_loaded_ = false;
    if (settings_stale_) ReadSettings();
    ShowLoopReadings();
    ShowSupplyVoltage();
    ShowTemperature();
    ShowStatus();
    if (!serial_read_) ReadSerialNumber();
  } else if (page == kKeys) {
    KeyPageTick();
    // Makes the first tick back on a status page read the settings again.
    settings_stale_ = true;
  }
  link_.EndTick();
}

void LbnsTest::ReadSettings() {
  // Chosen modes are written before the modes are read, so the read below shows what the block
  // really holds.
  for (int i = 0; i < 8; ++i) {
    if (loops_[i].pending_mode < 0) continue;
    WriteParameter(static_cast<uint8_t>(i + 1), static_cast<uint8_t>(loops_[i].pending_mode));
    loops_[i].pending_mode = -1;
  }
  for (int n = 1; n <= 8; ++n) {
    LbnsLoop& loop = loops_[n - 1];
    if (Exchange(static_cast<uint8_t>(n), 3)) {
      int mode = link_.answer2();
      // A value outside the five known modes is shown as mode 1.
      if (mode > 4) mode = 1;
      loop.mode = mode;
      loop.mode_text = channel_names[n - 1] + " - " + LbnsModeName(mode);
      loop.lists_enabled = true;
    } else {
      loop.mode_text = "ошибка обмена";
      loop.mode = -1;
    }
  }
  // A failed read gives -1; otherwise a nonzero value counts as 1.
  power_mode = Exchange(9, 3) ? (link_.answer2() != 0 ? 1 : 0) : -1;
  temperature_alarm = Exchange(10, 3) ? (link_.answer2() != 0 ? 1 : 0) : -1;
  lid_alarm = Exchange(11, 3) ? (link_.answer2() != 0 ? 1 : 0) : -1;
  settings_stale_ = false;
}

void LbnsTest::ShowLoopReadings() {
  for (int i = 0; i < 8; ++i) {
    LbnsLoop& loop = loops_[i];
    if (!Exchange(static_cast<uint8_t>(i), 10)) {
      loop.reading_text = "?";
      continue;
    }
    const uint8_t main = link_.answer2(), second = link_.answer1();
    loop.reading_text = foundation::CFormat(" U= %u / %u", main, second);
    // Two separate tests, because the first reading must set both limits: they start at 0 and 255,
    // so a first reading of 190 gives " 190 - 190 (0)". A following 200 gives " 190 - 200 (10)".
    if (main > loop.maximum) loop.maximum = main;
    if (main < loop.minimum) loop.minimum = main;
    loop.spread_text = foundation::CFormat(" %u - %u (%u)", loop.minimum, loop.maximum,
                                           static_cast<unsigned>(loop.maximum - loop.minimum));
    // Both bounds are exclusive: the lamp needs 181..199 in the main reading and 121..139 in the
    // second. The lamps are only set here, so the load and the short can be tried on the loop one
    // after the other.
    if (main > 180 && main < 200 && second > 120 && second < 140) loop.load_lamp = true;
    if (main < 10) loop.short_lamp = true;
  }
  // Command 10 numbers its readings 0..7 for the loops, 8 for the supply and 9 for the loop
  // supply.
  if (!Exchange(9, 10)) return;
  const uint8_t code = link_.answer2();
  uref = foundation::CFormat(" U пит = %u ", code);
  uref_colour = code >= 195 ? kMoneyGreen : kRed;
  if (code > 180 && code < 210) lamps[4] = true;
}

void LbnsTest::ShowSupplyVoltage() {
  if (!Exchange(8, 10)) {
    uline = label_voltage = "ошибка";
    return;
  }
  const uint8_t code = link_.answer2();
  // Code 195 gives 201 * 30.7 / 256, about 24.1 V. The lamp's range 181..209 below is about 22.4
  // to 25.8 V.
  const float u = (code + 6) * 30.7f / 256.0f;
  uline = "Напряжение питания U= " + foundation::FormatFixedPoint(static_cast<double>(u), 1) + " В";
  label_voltage = foundation::FormatFixedPoint(static_cast<double>(u), 1) + " В";
  if (code > 180 && code < 210) lamps[0] = true;
}

void LbnsTest::ShowTemperature() {
  if (!Exchange(0, 9)) {
    tmpr = label_temp = "ошибка опроса";
    return;
  }
  // The byte is signed: 0xF6 is -10. The value -128 is the block's sign that no sensor is
  // connected.
  const int t = static_cast<int8_t>(link_.answer1());
  if (t > -55 && t < 125) {
    tmpr = foundation::CFormat("Температура T= %d °C", t);
    label_temp = foundation::CFormat("%d °C", t);
    lamps[1] = true;
  } else {
    tmpr = t == -128 ? "Датчик не подключен (обрыв)" : "вне диаппазона -55 125";
  }
}

void LbnsTest::ShowStatus() {
  if (Exchange(0, 2)) {
    const unsigned w = link_.answer2() * 256u + link_.answer1();
    for (int n = 1; n <= 8; ++n) {
      // Two bits per loop, loop 1 lowest. With answer1 = 0x24 loop 1 gives 0 (normal), loop 2
      // gives 1 (alarm) and loop 3 gives 2 (break).
      const unsigned s = (w >> (2 * (n - 1))) & 3;
      LbnsLoop& loop = loops_[n - 1];
      const std::string& name = channel_names[n - 1];
      if (version_ == 111) {
        loop.state_text = loop.row_text = std::string(kPins[n - 1]) + " - " + kStateNames[s];
      } else {
        loop.state_text = name + " - " + kStateNames[s];
        loop.row_text = foundation::CFormat("%s - %s", name.c_str(), kStateNames[s]);
      }
    }
  } else {
    for (LbnsLoop& loop : loops_) loop.state_text = "Ошибка обмена";
  }
  if (!Exchange(0, 1)) return;
  const uint8_t a = link_.answer1(), b = link_.answer2();
  // Bit n of answer1 colours loop n + 1; answer2 holds the block's own flags tested below.
  for (int n = 0; n < 8; ++n) loops_[n].state_colour = (a >> n) & 1 ? kDarkRed : kDarkGreen;
  res_caption = b & 0x10 ? "--Выполняется сброс тревоги---" : "Сброс тревоги датчиков дыма";
  tmpr_colour = b & 0x08 ? kRed : kInactiveCaption;
  last_key_colour = b & 0x40 ? kRed : kInactiveCaption;
  tamp_colour = b & 0x80 ? kRed : kInactiveCaption;
  if (b & 0x80) {
    tamp = "Крышка открыта";
    label_lid = "открыта";
    lid_seen_open_ = true;
  } else {
    tamp = "крышка закрыта";
    label_lid = "закрыта";
    // The lid lamp needs both positions: it lights only when the lid is closed after having been
    // seen open.
    if (lid_seen_open_) lamps[2] = true;
  }
  if (b & 0x40) {
    // The key is read before command 15 is sent; the lamp lights for the raised bit alone, whether
    // or not the read succeeded.
    ReadLastKey(&last_key);
    Exchange(1, 15);
    lamps[3] = true;
  }
}

bool LbnsTest::ReadLastKey(std::string* label) {
  if (TZVDConnection* connection = CurrentConnection) {
    uint8_t a1 = 0, a2 = 0;
    connection->LineExchange(address_, 0, 255, 200, &a1, &a2, 10, 10);
  }
  for (int i = 0; i < 4; ++i) {
    // Each exchange brings two bytes, the lower one in answer1; the fourth fills bytes 6 and 7,
    // the last being the check byte. A failed pair leaves the label unchanged.
    if (!Exchange(static_cast<uint8_t>(i), 16)) return false;
    last_key_bytes[2 * i] = link_.answer1();
    last_key_bytes[2 * i + 1] = link_.answer2();
  }
  *label = "Cчитан ключ " + LbnsKeyText(last_key_bytes) + "  CRC=" + LbnsHex2(last_key_bytes[7]);
  return true;
}

void LbnsTest::ReadSerialNumber() {
  serial_lamp = false;
  uint8_t bytes[8] = {};
  // A failed cell leaves serial_read_ false, so a later tick tries again from the first cell.
  for (int i = 0; i < 8; ++i)
    if (!ReadMemoryByte(static_cast<uint8_t>(24 + i), &bytes[i])) return;
  // Set before the number is judged, so a missing or broken number is not read again on each tick.
  serial_read_ = true;
  const bool erased = bytes[3] == 255;
  if (erased || !IsValidESerNum(bytes)) {
    // Erased cells, or cells that hold no whole number (one left part-way
    // by a write the block dropped off in): no number is shown.
    date_text = "Дата: НЕ УКАЗАНА";
    serial_text = "НЕ УКАЗАН";
    if (!erased) return;
    // A new block waits at address 255 on the adjustment bench: it gets
    // its number now, and its adjustment checks start.
    if (address_ != 255) return;
    std::array<uint8_t, 8> made{};
    GenerateESerNum(made);
    // Clears the lamps before the write, so the checks start even when the number is not taken.
    ShowTestLamps(true);
    // Whole or not at all; a number the block did not take is not shown.
    const lines::MemoryCells cells{[this](uint8_t at, uint8_t* byte) { return ReadMemoryByte(at, byte); },
                                   [this](uint8_t at, uint8_t byte) { return WriteMemoryByte(at, byte); }};
    if (lines::WriteCellsWhole(cells, 24, made, false) != lines::CellsWrite::kWritten) return;
    // The texts below are built from bytes, which still hold the erased cells here.
    std::copy(made.begin(), made.end(), bytes);
  }
  date_text = "Дата: " + devkit::ESerNumDateText(bytes);
  serial_text = devkit::ESerNumHexText(bytes, false);
  serial_lamp = true;
}

void LbnsTest::ShowTestLamps(bool shown) {
  lamps_shown = shown;
  // Hiding the lamps resets them as well, along with the lid's history and the beep, so a new
  // showing starts from nothing.
  lamps = {};
  for (LbnsLoop& loop : loops_) loop.load_lamp = loop.short_lamp = false;
  lid_seen_open_ = false;
  beeped = false;
}

void LbnsTest::ModeLabelClick(int loop) {
  // The mode is read when the action runs, not at the click, so two waiting clicks on mode 1 step
  // to 2 and then 3. Mode 4 wraps to 0.
  link_.RunOrDefer([this, loop] {
    LbnsLoop& l = loops_[loop];
    // The click steps the mode the label shows; a label whose read failed
    // ("ошибка обмена") shows none, and a step from it would put a mode the
    // operator never chose into the loop.
    if (l.mode < 0) return;
    const int mode = l.mode >= 4 ? 0 : l.mode + 1;
    l.mode = mode;
    l.mode_text = channel_names[static_cast<size_t>(loop)] + " - " + LbnsModeName(mode);
    WriteParameter(static_cast<uint8_t>(loop + 1), static_cast<uint8_t>(mode));
    // The label already shows the new mode; the next settings read replaces it with what the block
    // reports.
    settings_stale_ = true;
  });
}

void LbnsTest::ModeListChange(int loop, int mode) {
  if (mode < 0 || mode > 4) return;
  // Nothing is sent here, so no deferral is needed: the next ReadSettings writes the mode, and a
  // later choice made before then replaces it.
  loops_[loop].pending_mode = mode;
  loops_[loop].lists_enabled = false;
  settings_stale_ = true;
}

void LbnsTest::PowerModeClick(int index) {
  link_.RunOrDefer([this, index] {
    WriteParameter(9, static_cast<uint8_t>(index));
    settings_stale_ = true;
  });
}

void LbnsTest::AlarmBoxClick(int tag, bool checked) {
  link_.RunOrDefer([this, tag, checked] {
    // The box's tag is itself the parameter number; ReadSettings reads the temperature alarm from
    // 10 and the lid alarm from 11.
    WriteParameter(static_cast<uint8_t>(tag), checked ? 1 : 0);
  });
}

void LbnsTest::ResetSmokeAlarms() {
  // The effect shows through bit 0x10 in ShowStatus, which changes res_caption while the reset
  // runs.
  link_.RunOrDefer([this] { Exchange(0, 11); });
}

void LbnsTest::SensorTypeChange(int index) {
  if (index < 0 || index > 8) return;
  // Deferred because memory cells are accessed on the calling thread, which must not happen while
  // the worker holds an exchange. Cell 11 is the one Open reads the type from.
  link_.RunOrDefer([this, index] { WriteMemoryByte(11, static_cast<uint8_t>(index)); });
}

void LbnsTest::SerialLampClick() {
  // Restarts the checks and has a later status tick read the number again; at address 255 an
  // erased block is then given one. It sends nothing itself, so it need not wait for the link.
  ShowTestLamps(true);
  serial_read_ = false;
}

}  // namespace multiline
