// Confirmation, memory, parameter and register packets in the viewer: the
// confirmation '+', memory reads and their answers, memory writes, the
// start of a firmware update, parameter writes and answers with their
// Modbus forms, and Modbus register operations.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "radio/levels.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/viewer/view_rows.h"

namespace radio_view {

using radio::ByteAt;

namespace {

// The unsigned parameter widens bytes and 16-bit values to the type that %u expects.
std::string ServiceNumber(unsigned value) { return foundation::CFormat("%u", value); }

// A memory data row: "Адрес <hex>h" = "<hex2>h (<decimal>)".
void ServiceDataRow(PacketView& v, const std::string& address_hex, uint8_t value) {
  // A value of 0x1F is shown as "1Fh (31)".
  v.Add("Адрес " + address_hex + "h", foundation::CFormat("%02Xh (%u)", value, value));
}

// Data rows of `count` bytes from `data` at addresses from `first`; the
// rows stop at the end of the area (a count byte may point past it).
void ServiceDataRows(PacketView& v, std::span<const uint8_t> p, size_t data, unsigned first, unsigned count,
                     int address_digits) {
  for (unsigned i = 0; i < count && data + i < p.size(); ++i) {
    // The address wraps within its printed width. With two digits and a first address of FEh, the
    // row for i = 3 is 101h & FFh = 01h.
    const unsigned address = address_digits == 2 ? (first + i) & 0xFF : (first + i) & 0xFFFF;
    // The * in the format takes the width from the argument list, so address_digits has to be an
    // int and come before the address.
    ServiceDataRow(v, foundation::CFormat("%0*X", address_digits, address), ByteAt(p, data + i));
  }
}

// Rows of 16-bit registers from `data`, stopping at the end of the area.
template <typename MakeRow>
void ServiceRegisterRows(std::span<const uint8_t> p, size_t data, unsigned count, MakeRow make_row) {
  // Tests the second byte of each register, so one cut in half by the end of the area gets no row.
  // With data at 15 in a 128-byte area the last possible register is j = 55, in bytes 125 and 126.
  // make_row is called before this returns, so callers may capture locals by reference.
  for (unsigned j = 0; j < count && data + 2 * j + 1 < p.size(); ++j) make_row(j, radio::U16At(p, data + 2 * j));
}

// "Значение" of a parameter that is not in the Modbus form.
void ServiceValueRow(PacketView& v, std::span<const uint8_t> p) {
  const int length = ByteAt(p, 0);
  // The value starts at byte 11 and the length counts one more byte after it, so a length of 16
  // means a four-byte value, shown as one number. Any other length is listed byte by byte.
  if (length == 16) {
    v.Add("Значение", ServiceNumber(radio::U32At(p, 11)));
    return;
  }
  std::string text;
  // A length of 14 gives two bytes, 11 and 12, as in "0A,1F". Length is a signed int so that
  // length - 12 goes negative for short packets; the loop is then skipped and the value is empty.
  for (int i = 0; i < length - 12 && 11 + static_cast<size_t>(i) < p.size(); ++i) {
    if (!text.empty()) text += ",";
    text += foundation::CFormat("%02X", ByteAt(p, 11 + static_cast<size_t>(i)));
  }
  v.Add("Значение", text);
}

}  // namespace

std::string ModbusFunctionText(uint8_t function) {
  // Removes the top bit that marks a Modbus exception, so 83h is named as function 3. The callers
  // that show answers test that bit themselves.
  const unsigned f = function & 0x7F;
  std::string text = ServiceNumber(f);
  if (f == 3) text += "  HOLDING_REGISTER";
  if (f == 4) text += "  INPUT_REGISTER";
  if (f == 16) text += "  WRITE_REGISTER";
  return text;
}

void ConfirmationRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t command = ByteAt(p, 6);
  // A one-character buffer for the code page conversion; it has to outlive the string_view made
  // from it.
  const char c = static_cast<char>(command);
  v.Add("На команду", cp::Cp1251ToUtf8(std::string_view(&c, 1)) + " (" + radio::PacketTypeName(command) + ")");
  v.Add("Уровень приёма команды", radio::ReportedRssiToText(3.6, ByteAt(p, 7), true, true));
  // Only the confirmation of a FLASH write carries a block number, in byte 5, so only then is the
  // version label's caption changed to match.
  if (command == 'F') {
    v.version_caption = "Номер блока:";
    v.Add("Номер подтверждаемого блока", ServiceNumber(ByteAt(p, 5)));
  }
}

void EpromReadRequestRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", RecipientText(p));
  v.Add("Адрес в EPROM", foundation::CFormat("%02Xh", ByteAt(p, 10)));
  v.Add("Количество байтов", ServiceNumber(ByteAt(p, 11)));
}

void EpromDataRows(PacketView& v, std::span<const uint8_t> p) {
  // One-byte address in byte 6, count in byte 7 and data from byte 8, hence addresses of two
  // digits.
  ServiceDataRows(v, p, 8, ByteAt(p, 6), ByteAt(p, 7), 2);
  v.clear_signature = true;
}

void EpromWriteRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Адрес в EPROM", foundation::CFormat("%02Xh", ByteAt(p, 10)));
}

void RamReadRequestRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", RecipientText(p));
  // The address takes two bytes here, which moves the count to byte 12; the EPROM request has a
  // one-byte address and its count in byte 11.
  v.Add("Адрес в Ram", foundation::CFormat("%04Xh", radio::U16At(p, 10)));
  v.Add("Количество байтов", ServiceNumber(ByteAt(p, 12)));
}

void FlashReadRequestRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", RecipientText(p));
  v.Add("Адрес в FLASH", foundation::CFormat("%04Xh", radio::U16At(p, 10)));
  v.Add("Количество байтов", ServiceNumber(ByteAt(p, 12)));
}

void MemoryDataRows(PacketView& v, std::span<const uint8_t> p) {
  // The two-byte address in bytes 6 and 7 puts the count at byte 8 and the data at byte 9, one
  // further than in EpromDataRows.
  ServiceDataRows(v, p, 9, radio::U16At(p, 6), ByteAt(p, 8), 4);
  v.clear_signature = true;
}

void FlashWriteRows(PacketView& v, std::span<const uint8_t> p) {
  v.version_caption = "Номер блока:";
  v.Add("Получатель", RecipientText(p));
  v.Add("Номер записываемого блока", ServiceNumber(ByteAt(p, 5)));
  // The packet has no count byte: a block is a fixed 32 bytes, 12 to 43, with the address of the
  // first in bytes 10 and 11.
  ServiceDataRows(v, p, 12, radio::U16At(p, 10), 32, 4);
}

void UpdateStartRows(PacketView& v, std::span<const uint8_t> p) { v.Add("Получатель", RecipientText(p)); }

void ParamWriteRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", RecipientText(p));
  v.Add("Номер параметра", ServiceNumber(ByteAt(p, 10)));
  const uint8_t function = ByteAt(p, 11);
  const uint8_t count = ByteAt(p, 14);
  // Must stay equal to the test in ViewTitleParamWrite. Parameter 253 with another function or a
  // count outside 1 to 13 is shown as a plain value.
  const bool modbus =
      ByteAt(p, 10) == 253 && (function == 3 || function == 4 || function == 16) && count >= 1 && count <= 13;
  if (!modbus) {
    ServiceValueRow(v, p);
    return;
  }
  const uint16_t address = radio::U16At(p, 12);
  v.Add("Функция MODBUS", ModbusFunctionText(function));
  v.Add("Адрес MODBUS", foundation::CFormat("%u  0x%04X", address, address));
  v.Add("Регистров", ServiceNumber(count));
  // Only function 16 carries register values; a read request ends its rows with the count.
  if (function != 16) return;
  ServiceRegisterRows(p, 15, count, [&](unsigned j, uint16_t value) {
    // The sum is computed as int, so the mask is needed to wrap the address: the register after
    // 0xFFFF is shown as 0x0000.
    v.Add(foundation::CFormat("Регистр 0x%04X", (address + j) & 0xFFFF), ServiceNumber(value), kRowGreen);
  });
}

void ParamAnswerRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Номер параметра", ServiceNumber(ByteAt(p, 10)));
  // Unlike the write, the answer is not filtered by function, because an exception answer has the
  // top bit set (83h, for example) and would fail a list of 3, 4 and 16.
  if (ByteAt(p, 10) != 253) {
    ServiceValueRow(v, p);
    return;
  }
  const uint8_t function = ByteAt(p, 11);
  const uint8_t count = ByteAt(p, 14);
  const uint16_t address = radio::U16At(p, 12);
  v.Add("Функция MODBUS", ModbusFunctionText(function));
  v.Add("Адрес MODBUS", foundation::CFormat("%u  (0x%04X)", address, address));
  v.Add("Регистров", ServiceNumber(count));
  // Has to come before the register rows: in an exception answer byte 15 is the error code, and
  // reading on would show it as part of a register.
  if (function & 0x80) {
    v.Add("Исключительная ошибка", foundation::CFormat("Код %u", ByteAt(p, 15)), kRowRed);
    return;
  }
  // The answer to a register write gets no value rows; only the answers to reads go on to the
  // loop.
  if (function == 16) return;
  ServiceRegisterRows(p, 15, count, [&](unsigned j, uint16_t value) {
    v.Add(foundation::CFormat("Регистр %04X", (address + j) & 0xFFFF), foundation::CFormat("%u (0x%04X)", value, value),
          kRowGreen);
  });
}

// The same fields as the Modbus form of a parameter write, each one byte earlier: function at 10,
// address at 11, count at 13 and values from 14. The count is not limited here beyond the end of
// the area.
void ModbusRequestRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t function = ByteAt(p, 10);
  const uint16_t address = radio::U16At(p, 11);
  const uint8_t count = ByteAt(p, 13);
  v.Add("Функция MODBUS", ModbusFunctionText(function));
  v.Add("Адрес MODBUS", foundation::CFormat("%u   (0x%04X)", address, address));
  v.Add("Регистров MODBUS", ServiceNumber(count));
  if (function != 16) return;
  ServiceRegisterRows(p, 14, count, [&](unsigned j, uint16_t value) {
    v.Add(foundation::CFormat("Регистр 0x%04X", (address + j) & 0xFFFF), ServiceNumber(value), kRowGreen);
  });
}

void ModbusResultRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t function = ByteAt(p, 10);
  const uint16_t address = radio::U16At(p, 11);
  const uint8_t count = ByteAt(p, 13);
  v.Add("Функция MODBUS", ModbusFunctionText(function));
  v.Add("Адрес MODBUS", foundation::CFormat("%u   0x%04X", address, address));
  v.Add("Регистров MODBUS", ServiceNumber(count));
  // As in ParamAnswerRows the exception is handled first, with its code one byte earlier, at 14.
  if (function & 0x80) {
    v.Add("EXEPTION", ServiceNumber(ByteAt(p, 14)), kRowRed);
    return;
  }
  if (function == 16) return;
  ServiceRegisterRows(p, 14, count, [&](unsigned j, uint16_t value) {
    v.Add(foundation::CFormat("Регистр 0x%04X", (address + j) & 0xFFFF), ServiceNumber(value), kRowGreen);
  });
}

}  // namespace radio_view
