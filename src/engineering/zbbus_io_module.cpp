/*
 * Reads and writes the registers of two kinds of expansion module through one Modbus master, with
 * a ZbMap supplying the register numbers that differ between them. ReadModule opens the port,
 * polls the module and fills the grid, the lamps and the `version`, `hwid` and `outputs` fields;
 * `data_valid` tells whether the whole poll succeeded. Requests are preceded by Aim, which copies
 * the session's settings into the master. Several writes do not open the port themselves and need
 * an earlier successful OpenPort. For a firmware update, CheckImage judges the image against the
 * last poll and UpdatePort wraps the register access in callbacks.
 */
#include "engineering/zbbus_io_module.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "devkit/pointer_transfer.h"
#include "devkit/port_texts.h"
#include "foundation/date_separator.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "services/current_connection.h"

namespace engineering {

namespace {

// ReadModule addresses these rows by number: outputs from 7, DI inputs from 10 and DIH inputs from
// 16. Moving a name means changing those offsets as well.
const char* const kZbRows[22] = {"Параметр",  "Адрес MODBUS", "Скорость RS485", "Версия ПО", "Серийный номер",
                                 "Дата выпуска", "Версия платы", "Выход DO1", "Выход DO2", "Выход DO3",
                                 "Вход DI1", "Вход DI2", "Вход DI3", "Вход DI4", "Вход DI5", "Вход DI6",
                                 "Вход DIH1", "Вход DIH2", "Вход DIH3", "Вход DIH4", "Вход DIH5", "Вход DIH6"};

}  // namespace

const ZbMap& ZbBusMap() {
  // The numbers are positional and follow the member order of ZbMap. Every register except the
  // restart one must lie below `read_count` (32 here), since ReadModule looks them up in the block
  // it has read. The object is static because a session keeps only a reference to its map.
  static const ZbMap m{"ZB-БУС", false, 32, 0, 21, 8, 1, 2, 11, 12, 10, 30, 100, &devkit::ZbBusFw4087Profile};
  return m;
}

const ZbMap& ZbDo3Map() {
  // The block is 9 registers long, so hwid in register 8 is the last one polled; restart in
  // register 10 is only written.
  static const ZbMap m{"ZB-DO3-DIH6-DI6", true, 9, 1, 2, 7, 3, 4, 5, 6, 8, 0, 10, &devkit::ZbDo3Fw4087Profile};
  return m;
}

// Words 0xB0EC and 0 form day 45292, shown as 01/01/2024 when the separator is a slash.
std::string ZbDateText(uint16_t low, uint16_t high) {
  const uint32_t day = (static_cast<uint32_t>(high) << 16) | low;
  if (day == 0xFFFFFFFFu) return "Не задана";
  using namespace std::chrono;
  const year_month_day date{sys_days{year{1899} / December / 30} + days{static_cast<int64_t>(day)}};
  // "dd/mm/yyyy" with the system's date separator.
  const char separator = foundation::SystemDateSeparator();
  char text[32];
  std::snprintf(text, sizeof text, "%02u%c%02u%c%04d", static_cast<unsigned>(date.day()), separator,
                static_cast<unsigned>(date.month()), separator, static_cast<int>(date.year()));
  return text;
}

// This is the module's own numbering, different from the port's index in ZbIndexBaud: 19200 is
// code 4 here and index 7 there.
int32_t ZbSpeedBaud(uint16_t code) {
  static constexpr int32_t kBaud[8] = {0, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  return code >= 1 && code <= 7 ? kBaud[code] : 0;
}

// There is no case for index 9, which gives 0 like any other unlisted value.
int32_t ZbIndexBaud(int32_t index) {
  switch (index) {
    case 4: return 2400;
    case 5: return 4800;
    case 6: return 9600;
    case 7: return 19200;
    case 8: return 38400;
    case 10: return 57600;
    case 11: return 115200;
    default: return 0;
  }
}

ZbSession::ZbSession(const ZbMap& m) : map(m), master_(std::make_unique<COM_MODBUS>(0, 200, nullptr)) {
  ClearGrid();
  lamps.fill(kZbLampOff);
}
// Defined here because the header only forward-declares COM_MODBUS, and the unique_ptr needs the
// complete type to delete it.
ZbSession::~ZbSession() = default;

TZVDConnection* ZbSession::link() const { return connection ? connection : CurrentConnection; }

void ZbSession::Status(int panel, const std::string& text) {
  if (on_status) on_status(panel, text);
}

void ZbSession::Log(const std::string& text) {
  if (journal) journal->write_text(text);
}

// The status panel gets the text in any case; the message callback gets it only while
// `message_panel` is set.
void ZbSession::Show(const std::string& text) {
  Status(2, text);
  if (message_panel && on_message) on_message(text);
}

// The settings are public fields that may change between requests, so they are copied again before
// each operation. Without this the master would go on using the former address, timeout,
// connection or journal.
void ZbSession::Aim() {
  master_->slave_address = address;
  master_->timeout = timeout;
  master_->connection = connection;
  master_->journal = journal;
}

// Only the row names and the column title survive, so values from an earlier poll are not shown as
// current if the next one fails.
void ZbSession::ClearGrid() {
  grid.assign(22, {});
  for (size_t row = 0; row < grid.size(); ++row) grid[row][0] = kZbRows[row];
  grid[0][1] = "Значение";
}

bool ZbSession::OpenPort() {
  TZVDConnection* c = link();
  if (!link_layer::AdapterPortHeld(port_open, c)) {
    if (!c || !c->AdapterOpen(port, baud_index, 0, 0, 0)) {
      // During automatic polling a failed opening raises no error box. Polling is switched off
      // just below, so the cycle does not keep retrying a port that cannot be opened.
      if (!auto_poll && on_error)
        on_error(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (c ? c->GetLastErrorText() : std::string()), c));
      auto_poll = false;
      return false;
    }
    port_open = true;
    Log("Установка параметров обмена ...");
    const std::string description = c->AdapterDescribe(100);
    c->AdapterPurge();
    if (on_caption) on_caption(std::string("Модуль расширения ZБ-") + (map.inputs ? "DO3-DIH6-DI6" : "БУС") + " [" +
                               description + "]");
    const std::string connected = "Подключение: " + description + ":" + std::to_string(ZbIndexBaud(baud_index));
    Log(connected);
    Status(2, connected);
  }
  // The purge also runs when the port was already open, so leftovers of an earlier exchange do not
  // precede the next answer.
  c->AdapterPurge();
  return true;
}

// The old result is invalidated before the port is tried, so an early return leaves an empty grid
// and `data_valid` false.
bool ZbSession::ReadModule() {
  Status(1, "Чтение...");
  data_valid = false;
  ClearGrid();
  if (map.inputs) lamps.fill(kZbLampWait);
  if (!OpenPort()) return false;
  Aim();
  // Reading starts at register 0, so register numbers index this array directly. Its size of 32
  // must not be less than the largest `read_count` of the maps.
  std::array<uint16_t, 32> h{};
  bool ok = master_->read_holding_registers(0, map.read_count, h.data());
  if (ok) {
    grid[1][1] = std::to_string(h[map.address_reg]);
    const int32_t baud = ZbSpeedBaud(h[map.speed_reg]);
    // An unknown speed code leaves the cell empty instead of showing 0.
    grid[2][1] = baud ? std::to_string(baud) : std::string();
    version = h[map.version_reg];
    // The high byte is the major number and the low byte the minor one, without padding: 0x0105
    // gives "1.5".
    grid[3][1] = std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
    grid[4][1] = std::to_string(h[map.serial_year_reg]) + "-" + std::to_string(h[map.serial_number_reg]);
    grid[5][1] = ZbDateText(h[map.date_low_reg], h[map.date_high_reg]);
    hwid = h[map.hwid_reg];
    grid[6][1] = std::to_string(hwid);
    outputs = h[map.outputs_reg];
    // Bit 0 is DO1: a word of 5 shows DO1 and DO3 on, in rows 7 and 9.
    for (int k = 0; k < 3; ++k) {
      const bool on = (outputs >> k) & 1;
      grid[static_cast<size_t>(7 + k)][1] = on ? "1" : "0";
      lamps[static_cast<size_t>(k)] = on ? kZbLampOn : kZbLampOff;
    }
    if (map.inputs) {
      uint16_t in[2] = {};
      // A failure here fails the whole poll, although the rows from the holding registers stay
      // filled.
      ok = master_->read_input_registers(0, 2, in);
      if (ok) {
        for (int i = 0; i < 6; ++i) {
          const bool di = (in[0] >> i) & 1;
          const bool dih = (in[1] >> i) & 1;
          grid[static_cast<size_t>(10 + i)][1] = di ? "1" : "0";
          grid[static_cast<size_t>(16 + i)][1] = dih ? "1" : "0";
          // Lamps and grid rows are ordered differently: the DI inputs come first in the grid but
          // take lamps 9..14, after the DIH inputs in lamps 3..8.
          lamps[static_cast<size_t>(9 + i)] = di ? kZbLampOn : kZbLampOff;
          lamps[static_cast<size_t>(3 + i)] = dih ? kZbLampOn : kZbLampOff;
        }
      }
    }
  }
  data_valid = ok;
  Status(1, ok ? "Данные получены..." : "Ошибка чтения...");
  Log(ok ? "Данные получены..." : "Ошибка чтения...");
  return ok;
}

// The output number is tested before the port is touched. The result covers the closing ReadModule
// too, so false can also mean that the switch was written but the poll after it failed.
bool ZbSession::SwitchOutput(int output, bool on) {
  if (output < 1 || output > 3 || !OpenPort()) return false;
  Aim();
  // The other outputs are written back as the module holds them: the word
  // is read again just before each switch (a cycle's read may be minutes
  // old with "Авто" unticked, and another master may have switched an
  // output since). Without it nothing is written.
  uint16_t now = 0;
  if (!master_->read_holding_registers(map.outputs_reg, 1, &now)) {
    if (on_error) on_error("Не удалось изменить состояние выхода ...");
    return false;
  }
  outputs = now;
  const uint16_t bit = static_cast<uint16_t>(1u << (output - 1));
  // With outputs at 5, switching output 2 on writes 7, and switching output 3 off writes 1.
  const uint16_t word = on ? static_cast<uint16_t>(outputs | bit) : static_cast<uint16_t>(outputs & ~bit);
  lamps[static_cast<size_t>(output - 1)] = on ? kZbLampOn : kZbLampOff;
  if (!master_->write_single_register(map.outputs_reg, word)) {
    if (on_error) on_error("Не удалось изменить состояние выхода ...");
    return false;
  }
  return ReadModule();
}

// The port must already be open. Success is announced only with `message_panel` set, while a
// failure after the last attempt reaches the status panel in any case.
bool ZbSession::WriteRegisterRetry(uint16_t reg, uint16_t value) {
  Aim();
  const std::string what = "REG[" + std::to_string(reg) + "]=" + std::to_string(value);
  for (int32_t t = 0; t < Attempts(); ++t) {
    if (master_->write_single_register(reg, value)) {
      if (message_panel) Show("Запись " + what);
      return true;
    }
  }
  Show("Ошибка записи " + what);
  return false;
}

// `value` is meaningful only after a true result.
bool ZbSession::ReadRegisterRetry(uint16_t reg, uint16_t* value) {
  Aim();
  for (int32_t t = 0; t < Attempts(); ++t) {
    if (master_->read_holding_registers(reg, 1, value)) {
      if (message_panel) Show("REG[" + std::to_string(reg) + "]=" + std::to_string(*value));
      return true;
    }
  }
  Show("Не удалось прочитать регистры адрес " + std::to_string(reg));
  return false;
}

// The session's own `address` is left unchanged, so the caller has to set it to reach the module
// under a new number.
bool ZbSession::WriteModuleAddress(uint8_t new_address) {
  if (!OpenPort()) return false;
  Aim();
  if (master_->write_single_register(map.address_reg, new_address)) return true;
  if (on_error) on_error("Не удалось установить адрес ...");
  return false;
}

// Expects the module's code as listed in ZbSpeedBaud, not a baud rate or a port index.
// `baud_index` and the open port keep their former speed.
bool ZbSession::WriteSpeedCode(uint16_t code) {
  Aim();
  if (master_->write_single_register(map.speed_reg, code)) return true;
  if (on_error) on_error("Не удалось записать скорость ...");
  return false;
}

bool ZbSession::WriteSerial(const std::string& text, std::string* refusal) {
  // "year-number", each part one whole number of its range; nothing is cut.
  const size_t dash = text.find('-');
  // Without a dash, substr takes the whole text as the year and the number part stays empty, so
  // "21" passes the first test and is refused by the second.
  const std::string year_text = text.substr(0, dash);
  const std::string number_text = dash == std::string::npos ? std::string() : text.substr(dash + 1);
  const std::optional<int64_t> typed_year = foundation::ReadFieldInteger(year_text, 1, kZbSerialLastYear);
  if (!typed_year) {
    if (refusal) *refusal = foundation::FieldRangeMessage(year_text, 1, kZbSerialLastYear);
    return false;
  }
  const std::optional<int64_t> typed_number = foundation::ReadFieldInteger(number_text, 0, kZbSerialLastNumber);
  if (!typed_number) {
    if (refusal) *refusal = foundation::FieldRangeMessage(number_text, 0, kZbSerialLastNumber);
    return false;
  }
  // Both parts have passed their range tests by now, so the casts lose nothing and a refused text
  // has caused no write.
  const auto year = static_cast<uint16_t>(*typed_year);
  const auto number = static_cast<uint16_t>(*typed_number);
  Aim();
  // The year is written only if the number was accepted. If the year then fails, the module
  // already holds the new number.
  if (master_->write_single_register(map.serial_number_reg, number) &&
      master_->write_single_register(map.serial_year_reg, year))
    return true;
  if (on_error) on_error("Не удалось записать серийный номер ...");
  return false;
}

// Day 70000 goes out as high word 1 and low word 4464. When the high word fails, the low word is
// not sent.
bool ZbSession::WriteDate(uint32_t day) {
  Aim();
  if (master_->write_single_register(map.date_high_reg, static_cast<uint16_t>(day >> 16)) &&
      master_->write_single_register(map.date_low_reg, static_cast<uint16_t>(day)))
    return true;
  if (on_error) on_error("Не удалось дату производства ...");
  return false;
}

bool ZbSession::Restart(uint16_t key) {
  Aim();
  if (master_->write_single_register(map.restart_reg, key)) return true;
  if (on_error) on_error("Не удалось выполнить перезапуск ...");
  return false;
}

// The local calendar date is converted as a plain date, so the time zone does not shift the day.
// It counts from the same start as ZbDateText, which turns the number back into today's date.
uint32_t ZbSession::Today() {
  using namespace std::chrono;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const sys_days today{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       day{static_cast<unsigned>(local.tm_mday)}};
  return static_cast<uint32_t>((today - sys_days{year{1899} / December / 30}).count());
}

// The report is parsed from the master's answer buffer right after the request. The separate
// vendor, product and revision strings are required by the parser but not returned.
std::string ZbSession::DeviceIdText() {
  Aim();
  const int32_t length = master_->read_device_id_object(1, 0);
  if (length <= 0) return {};
  std::string text, vendor, product, revision;
  ParseModbusDeviceId(&text, master_->answer, length, &vendor, &product, &revision);
  return text;
}

// Sends nothing: `data_valid`, `hwid` and `version` come from the last ReadModule, so the module
// should be polled before an image is judged.
devkit::Fw4087Verdict ZbSession::CheckImage(const devkit::Fw4087Image& image, int32_t length) const {
  return devkit::CheckFw4087Image(map.profile(), image, length, data_valid, hwid, version,
                                  "Ошибочная длина (1024...32768): " + std::to_string(length) +
                                      "\nОбновление невозможно...!",
                                  "модуля");
}

// The callbacks capture this session, which must therefore outlive the returned port.
devkit::Fw4087Port ZbSession::UpdatePort() {
  devkit::Fw4087Port p;
  // The keys, the pointer and the data words go to a module busy with its
  // flash, which may answer late; the reads (the second half's start, the
  // search after the restart) do not wait for late answers.
  p.write = [this](uint16_t reg, uint16_t value) {
    // The guard has to be a named local so that it lasts through all attempts and ends when the
    // callback returns.
    const devkit::LateAnswers late(*master_);
    return WriteRegisterRetry(reg, value);
  };
  p.read = [this](uint16_t reg, uint16_t* value) { return ReadRegisterRetry(reg, value); };
  p.write_once = [this](uint16_t reg, uint16_t value) {
    // This path bypasses WriteRegisterRetry, so it has to aim the master itself; it makes one
    // attempt and shows no text.
    Aim();
    const devkit::LateAnswers late(*master_);
    return master_->write_single_register(reg, value);
  };
  p.quiet = [this] {
    Aim();
    const devkit::LateAnswers late(*master_);
    devkit::LetLineFallQuiet(*master_);
  };
  // The attempt count is copied now, while the two retry methods ask Attempts() anew on each call.
  p.tries = Attempts();
  return p;
}

}  // namespace engineering
