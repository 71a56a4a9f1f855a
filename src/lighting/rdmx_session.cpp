/*
 * Talks to an R-DMX module over Modbus: reads its parameter block, transfers DMX frames, writes
 * the line timing, changes the address and searches for modules. All transfers share one
 * `master_`; Aim points it at a slave, and the register helpers then repeat failed requests.
 * ReadParameters opens the port when needed and fills `block`, which ShownTiming converts to
 * microseconds and WriteTiming compares with the typed boxes. A search is started once and then
 * driven by repeated SearchTick calls, each probing one address.
 */
#include "lighting/rdmx_session.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "devkit/pointer_transfer.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "services/current_connection.h"

namespace lighting {

namespace {

// Rows are numbered from 1, and the order must match the cases of RdmxRowValue, or values would
// appear beside the wrong names.
constexpr const char* kRdmxRowNames[kRdmxRows] = {"Сетевой адрес",
                                                  "Количество каналов",
                                                  "Длина BREAK, мкс",
                                                  "Длина MaB, мкс",
                                                  "Пауза между каналами, мкс",
                                                  "Пауза между пакетами, мкс",
                                                  "Версия ПО",
                                                  "Контрольная сумма ПО",
                                                  "Аппаратный идентификатор HWID",
                                                  "U питания, В"};

std::string RdmxHex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// A decimal number typed in a box; false when the text is not one whole
// number (a slip such as "100x" is not written as 100).
bool RdmxTypedNumber(const std::string& text, long* value) {
  // The 32-bit limits keep the cast lossless on platforms where long has only 32 bits.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX);
  if (!typed) return false;
  *value = static_cast<long>(*typed);
  return true;
}

}  // namespace

const char* RdmxRowName(int row) { return row >= 1 && row <= kRdmxRows ? kRdmxRowNames[row - 1] : ""; }

// Registers do not follow the row order: row 5 shows b[9] and row 6 b[8]. The offsets 88 and 8 and
// the factor 16 are repeated in ShownTiming and undone in WriteTiming, so they have to change
// together.
std::string RdmxRowValue(int row, const std::array<uint16_t, kRdmxRows>& b) {
  switch (row) {
    case 1: return std::to_string(b[0] & 0xFF);
    case 2: return std::to_string(b[5]);
    case 3: return std::to_string(b[6] + 88);
    case 4: return std::to_string(b[7] + 8);
    case 5: return std::to_string(b[9]);
    case 6: return std::to_string(b[8] * 16);
    // The high byte comes first: 0x0205 reads "2.5".
    case 7: return std::to_string(b[1] >> 8) + "." + std::to_string(b[1] & 0xFF);
    case 8: return RdmxHex4(b[2]);
    case 9: return RdmxHex4(b[3]);
    // A reading of 32768, half of the scale, gives 11.0 * 3.475 / 2 = 19.1125 before formatting.
    case 10: return foundation::FormatFloatPattern("0.0", b[4] * 11.0 * 3.475 / 65536.0);
    default: return std::string();
  }
}

// The values of a fresh RdmxChoices serve as the fallbacks. Baud is limited to 0..4, the codes
// RdmxSpeedIndex knows.
RdmxChoices LoadRdmxChoices(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  RdmxChoices c;
  c.find_address = static_cast<int>(
      foundation::ReadStoredNumber(ini, section, "FindAdr", c.find_address, 0, 247, check));
  c.baud_code = static_cast<int>(foundation::ReadStoredNumber(ini, section, "Baud", c.baud_code, 0, 4, check));
  return c;
}

// The codes do not rise with the index: code 4 has the lowest one, 6. An unknown code is treated
// like code 0.
int RdmxSpeedIndex(int baud_code) {
  switch (baud_code) {
    case 4: return 6;
    case 0: return 7;
    case 1: return 8;
    case 2: return 10;
    case 3: return 11;
    default: return 7;
  }
}

RdmxSession::RdmxSession() : master_(std::make_unique<COM_MODBUS>(0, 150, nullptr)) {}
// Defined here because destroying the unique_ptr needs the complete COM_MODBUS type.
RdmxSession::~RdmxSession() = default;

TZVDConnection* RdmxSession::link() const { return connection ? connection : CurrentConnection; }

void RdmxSession::Status(int panel, const std::string& text) {
  if (on_status) on_status(panel, text);
}

void RdmxSession::Message(const std::string& text) {
  if (on_message) on_message(text);
}

void RdmxSession::Log(const std::string& text) {
  if (journal && journal->on()) journal->write_text(text);
}

// Needed before a transfer to another module. The register helpers refresh only the connection, so
// slave address and timeout stay as the last Aim left them; ReadFrameAt and WriteFrameAt rely on
// that.
void RdmxSession::Aim(uint8_t slave) {
  master_->slave_address = slave;
  master_->timeout = timeout;
  master_->connection = connection;
  master_->journal = journal && journal->on() ? journal : nullptr;
}

// A number outside 1..50 falls back to 5 instead of the nearest limit: 60 gives 5, not 50.
int32_t RdmxSession::Attempts() const { return attempts >= 1 && attempts <= 50 ? attempts : 5; }

// Stops at the first success. `values` counts as filled only when the answer is true.
bool RdmxSession::ReadRegisters(uint16_t start, uint16_t count, uint16_t* values, int32_t tries) {
  if (tries < 1 || tries > 50) tries = 5;
  master_->connection = connection;
  for (int32_t t = 0; t < tries; ++t)
    if (master_->read_holding_registers(start, count, values)) return true;
  return false;
}

bool RdmxSession::ReadRegister(uint16_t reg, uint16_t* value) { return ReadRegisters(reg, 1, value, Attempts()); }

// A write counts as done only on its own answer (the echo of register and
// value, or of start and count): a late answer of the block before, which
// names another start, is refused, and the line falls quiet before a try
// is repeated.
bool RdmxSession::WriteRegister(uint16_t reg, uint16_t value) {
  master_->connection = connection;
  return devkit::WriteEchoed(*master_, reg, value, Attempts());
}

bool RdmxSession::WriteRegisters(uint16_t start, uint16_t count, const uint16_t* values) {
  master_->connection = connection;
  return devkit::WriteRegistersEchoed(*master_, start, count, values, Attempts());
}

bool RdmxSession::ReadParameters() {
  // Lowered before the first step that can fail, so an old block is not taken for the result of a
  // failed read.
  data_valid = false;
  if (!link_layer::AdapterPortHeld(port_ready, link())) {
    TZVDConnection* c = link();
    if (!c || !c->AdapterOpen(port, RdmxSpeedIndex(baud_code), 0, 0, 0)) {
      const std::string failure = link_layer::PortOpenFailureText(c);
      Status(0, failure);
      Log(failure);
      return false;
    }
    Status(0, "Порт подключения: открыт...");
    Log("Порт подключения: открыт...");
    port_ready = true;
  }
  const std::string caption = "Модуль \"R-DMX-DIN\" Адр:" + std::to_string(address) + "  [" +
                              (link() ? link()->AdapterDescribe(100) : std::string()) + "]";
  if (on_caption) on_caption(caption);
  Log(caption);
  if (link()) link()->AdapterPurge();
  // Counts attempts, so the number shown rises for failed reads too.
  ++reads;
  Status(0, "Чтение номер " + std::to_string(reads));
  Status(1, "Запрос параметров ...");
  Aim(address);
  // Read into a local array first: after a failure `block` still holds the values of the last good
  // read.
  uint16_t values[kRdmxRows] = {};
  if (!ReadRegisters(kRdmxParameterBase, kRdmxRows, values, Attempts())) {
    Status(1, "Не удалось прочитать регистры");
    Log("Не удалось прочитать регистры");
    return false;
  }
  std::copy(values, values + kRdmxRows, block.begin());
  data_valid = true;
  Status(1, "Данные получены...");
  Log("Данные получены...");
  return true;
}

bool RdmxSession::ReadFrameAt(DMX512FRAME& frame, uint16_t base) {
  // The frame stays marked empty until all registers have arrived; its channel values are not
  // touched before that either.
  frame.Len = 0;
  uint16_t count = 0;
  if (!ReadRegister(kRdmxChannelCount, &count)) return false;
  uint16_t regs[256] = {};
  // Modbus allows at most 125 registers in one read, so the 256 registers go in parts of 100, 100
  // and 56.
  if (!ReadRegisters(base, 100, regs, Attempts()) || !ReadRegisters(static_cast<uint16_t>(base + 100), 100, regs + 100, Attempts()) ||
      !ReadRegisters(static_cast<uint16_t>(base + 200), 56, regs + 200, Attempts()))
    return false;
  // Two channels share a register, the even index in the low byte: 0x80FF in regs[0] gives
  // Value[0] = 255 and Value[1] = 128.
  for (int k = 0; k < 256; ++k) {
    frame.Value[static_cast<size_t>(2 * k)] = static_cast<uint8_t>(regs[k]);
    frame.Value[static_cast<size_t>(2 * k + 1)] = static_cast<uint8_t>(regs[k] >> 8);
  }
  // The controller's count is trusted no further than the frame holds.
  frame.Len = std::min<uint16_t>(count, kDmxChannels);
  return true;
}

bool RdmxSession::WriteFrameAt(const DMX512FRAME& frame, uint16_t base) {
  if (frame.Len == 0 || frame.Len > kDmxChannels) return false;
  // Rounds up for an odd length: 5 channels take 3 registers, and the last one also carries the
  // value at index 5.
  const int registers = (frame.Len + 1) / 2;
  uint16_t regs[256] = {};
  for (int k = 0; k < registers; ++k)
    regs[k] = static_cast<uint16_t>(frame.Value[static_cast<size_t>(2 * k)] |
                                    (2 * k + 1 < kDmxChannels ? frame.Value[static_cast<size_t>(2 * k + 1)] << 8 : 0));
  // Splits the registers to stay under the Modbus limit of 123 per write: 256 go as 100, 100 and
  // 56. The first failed part ends the transfer.
  for (int first = 0; first < registers; first += 100) {
    const int n = std::min(100, registers - first);
    if (!WriteRegisters(static_cast<uint16_t>(base + first), static_cast<uint16_t>(n), regs + first)) return false;
  }
  // Written last, so the count register changes only after every part of the data has been
  // confirmed.
  return WriteRegister(kRdmxChannelCount, frame.Len);
}

// The fade time is sent only when the frame has gone through. Its 16 bits of milliseconds end at
// 65535, the 65.535 s of kDmxLongestFade.
bool RdmxSession::StartFader(const DMX512FRAME& frame, uint16_t ms) {
  return WriteFrameBuffer(frame) && WriteRegister(1042, ms);
}

RdmxSession::AddressChange RdmxSession::ChangeAddress(long new_address) {
  if (new_address == address) return AddressChange::kSame;
  if (new_address < 1 || new_address > 247) return AddressChange::kBadAddress;
  Aim(address);
  // The request still goes to the old address; `address` follows only after a confirmed write, so
  // on failure the session keeps talking to the module where it was.
  if (!WriteRegister(kRdmxParameterBase, static_cast<uint16_t>(new_address))) return AddressChange::kFailed;
  address = static_cast<uint8_t>(new_address);
  port_ready = false;
  return AddressChange::kOk;
}

bool RdmxSession::StartSearch(uint8_t start) {
  if (searching) return false;
  kept_address_ = address;
  // Address 0 is the Modbus broadcast, which no slave answers, so the search begins at 1.
  search_address = start == 0 ? 1 : start;
  found = 0;
  found_list.clear();
  searching = true;
  Message("Поиск запущен...");
  return true;
}

// True only on the call that finishes the search; false while it runs and also when none was
// started.
bool RdmxSession::SearchTick() {
  if (!searching) return false;
  if (search_address < 248) {
    Aim(search_address);
    uint16_t hwid = 0;
    // A single try per address keeps each call short; a module that misses this one request is not
    // listed.
    if (ReadRegisters(1027, 1, &hwid, 1)) {
      Message("Обнаружен A=" + std::to_string(search_address) + " hwid=" + RdmxHex4(hwid));
      found_list += (found_list.empty() ? "" : ",") + std::to_string(search_address);
      ++found;
    }
    ++search_address;
    // After 247 the address becomes 248 and the summary follows in the same call, with no extra
    // tick.
    if (search_address < 248) return false;
  }
  searching = false;
  Message("Поиск завершён..");
  if (found == 0) {
    Message("Модули не найдены...");
  } else if (found == 1) {
    Message("Найден адрес A=" + found_list);
    // With exactly one hit the list holds a single number and no comma, so it can be read back.
    // Several hits leave `address` as it was.
    address = static_cast<uint8_t>(std::atoi(found_list.c_str()));
  } else {
    Message("Найдены адреса: " + found_list);
  }
  // Probing left the master aimed at the last address tried; without this, a following transfer
  // that does not call Aim would go there.
  Aim(found == 1 ? address : kept_address_);
  return true;
}

// The order is that of the boxes: BREAK, MaB, pause between channels, pause between packets. The
// last two come from slots 9 and 8, in reverse of the register order.
std::array<long, 4> RdmxSession::ShownTiming() const {
  return {block[6] + 88L, block[7] + 8L, static_cast<long>(block[9]), block[8] * 16L};
}

bool RdmxSession::WriteTiming(const std::array<std::string, 4>& typed) {
  Aim(address);
  // Taken once before any write, because the writes below change `block`.
  const std::array<long, 4> shown = ShownTiming();
  bool written = false;
  // A box the operator changed to no whole number of its range is not
  // written, and the message line says so with the range (a negative pause
  // between packets is no 0).
  const auto typed_value = [&](size_t box, long min, long max, long* v) {
    if (RdmxTypedNumber(typed[box], v)) {
      // Stands before the range test, so an untouched box stays silent even when the module itself
      // reported a value beyond the limit, such as a channel pause of 1500.
      if (*v == shown[box]) return false;
      if (*v >= min && *v <= max) return true;
    }
    Message(foundation::FieldRangeMessage(typed[box], static_cast<double>(min), static_cast<double>(max)));
    return false;
  };
  const auto write = [&](uint16_t reg, size_t slot, uint16_t value, const char* ok, const char* failed) {
    block[slot] = value;
    Message(WriteRegister(reg, value) ? ok : failed);
    written = true;
  };
  // Each box is judged and sent on its own, so a refused one does not hold back the rest.
  long v = 0;
  // The limits are the 16-bit range moved up by 88, so the cast cannot wrap: a typed 100 is sent
  // as 12.
  if (typed_value(0, 88, 65535 + 88, &v))
    write(1030, 6, static_cast<uint16_t>(v - 88), "Длина BREAK успешно записана", "Ошибка записи длины BREAK ...");
  if (typed_value(1, 8, 65535 + 8, &v))
    write(1031, 7, static_cast<uint16_t>(v - 8), "Длина MaB успешно записана", "Ошибка записи длины MaB ...");
  if (typed_value(2, 0, 1000, &v))
    write(1033, 9, static_cast<uint16_t>(v), "Длина паузы канала успешно записана", "Ошибка записи длины паузы канала ...");
  // The pause between packets goes in units of 16 us: compared and written
  // as the unit count (100 us is 6 units, shown afterwards as 96).
  if (typed_value(3, 0, 62500L * 16 + 15, &v) && v / 16 != block[8])
    write(1032, 8, static_cast<uint16_t>(v / 16), "Длина паузы кадра успешно записана", "Ошибка записи длины паузы кадра ...");
  return written;
}

}  // namespace lighting
