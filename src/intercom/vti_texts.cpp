/*
 * Turns the unit's raw bytes into display texts and parses a typed serial number back into its
 * three bytes. The state functions pick table entries by masked bits and append further remarks
 * for single flags. Serial numbers have a two-part and a three-part form, and the parser accepts
 * both. The byte-list functions bound their access by the list's fixed capacity.
 */
#include "intercom/vti_texts.h"

#include <cctype>
#include <optional>

#include "foundation/typed_number.h"

namespace intercom {

VTI_SERIAL VtiSerialOf(std::span<const uint8_t> three_bytes) {
  VTI_SERIAL serial;
  // Bounded by both sizes, so a shorter span leaves the remaining bytes as the serial was
  // constructed.
  for (size_t i = 0; i < 3 && i < three_bytes.size(); ++i) serial.bytes[i] = three_bytes[i];
  return serial;
}

std::string VtiSerialShortText(const VTI_SERIAL& serial) {
  return std::to_string(serial.first()) + "-" + std::to_string(serial.number());
}

std::string VtiSerialText(const VTI_SERIAL& serial) {
  // The three-part form needs a non-zero upper half in the last byte and a first part above 18;
  // otherwise the number is printed whole.
  if (serial.bytes[2] > 15 && serial.first() > 18)
    return std::to_string(serial.first()) + "-" + std::to_string(serial.bytes[2] >> 4) + "-" +
           std::to_string(serial.number() & 0xFFF);
  return VtiSerialShortText(serial);
}

// VtiSerialFromText refuses 0 as the first part, so a serial it accepts counts as set.
bool VtiSerialIsSet(const VTI_SERIAL& serial) { return serial.first() != 0; }

namespace {
// One part of a typed serial number: a whole number min..max, else the
// refusal with the part's range.
std::optional<uint32_t> VtiSerialPart(const std::string& text, int64_t min, int64_t max, std::string* refusal) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    if (refusal) *refusal = foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max));
    return std::nullopt;
  }
  return static_cast<uint32_t>(*value);
}
}  // namespace

// Reads "20-3-261" as 20, then 3 << 12 | 261 = 0x3105, stored as bytes 20, 0x05, 0x31. The serial
// is written only after every part has passed, so a false return leaves it unchanged.
bool VtiSerialFromText(VTI_SERIAL& serial, const std::string& text, std::string* refusal) {
  const size_t dash = text.find('-');
  const size_t second = dash == std::string::npos ? std::string::npos : text.find('-', dash + 1);
  // Without a dash this takes the whole text, so a bad first part is reported before the missing
  // second one.
  const auto a = VtiSerialPart(text.substr(0, dash), 1, kVtiSerialLastFirst, refusal);
  if (!a) return false;
  if (dash == std::string::npos) {
    if (refusal) *refusal = foundation::FieldRangeMessage(text, 0, kVtiSerialLastNumber);
    return false;
  }
  uint16_t number = 0;
  if (second == std::string::npos) {
    const auto b = VtiSerialPart(text.substr(dash + 1), 0, kVtiSerialLastNumber, refusal);
    if (!b) return false;
    number = static_cast<uint16_t>(*b);
  } else {
    // This part fills the upper four bits of the number and the last part the lower twelve, hence
    // the limits 15 and 0xFFF.
    const auto b = VtiSerialPart(text.substr(dash + 1, second - dash - 1), 0, 15, refusal);
    if (!b) return false;
    const auto c = VtiSerialPart(text.substr(second + 1), 0, 0xFFF, refusal);
    if (!c) return false;
    number = static_cast<uint16_t>(*b << 12 | *c);
  }
  serial.bytes[0] = static_cast<uint8_t>(*a);
  serial.bytes[1] = static_cast<uint8_t>(number & 0xFF);
  serial.bytes[2] = static_cast<uint8_t>(number >> 8);
  return true;
}

std::string VtiSwitchText(uint8_t byte) {
  static const char* const kSwitch[] = {"Сервер", "Микрофон", "Хвост", "Сцепка"};
  // Only the two low bits count, which keeps the index inside the table: 6 gives entry 2.
  return kSwitch[byte & 3];
}

std::string VtiAmplifierText(uint8_t byte) { return (byte & 0x80) ? "ВЫКЛЮЧЕН" : "Включен"; }

std::string VtiPanelStateText(uint8_t flags, int row_flag, int minor) {
  // For a row other than 0, a clear bit 0x20 replaces the whole state text. Row 0 skips this test
  // and uses the same bit for the announcement remark further down.
  if (row_flag != 0 && !(flags & 0x20)) return (flags & 0x04) ? "Не предусмотрено..." : "Недоступно...";
  static const char* const kVtiStates[] = {"Инициализация",
                                           "Режим SLAVE",
                                           "Нажата кнопка «Межкабинная связь»",
                                           "Разговор «Межкабинная связь»",
                                           "Поиск устройств ЛЗИ и ВТИ MASTER",
                                           "Режим MASTER",
                                           "Вызов MASTER",
                                           "Разговор MASTER"};
  static const char* const kPanelStates[] = {"ОК", "ВЫЗОВ", "РАЗГОВОР", "ОПОВЕЩЕНИЕ"};
  // Bit 0x80 chooses the table, and each mask matches its table's size, 8 or 4 entries. In row 0,
  // flags 0x95 select entry 5, "Режим MASTER", and bit 0x10 then adds the microphone remark.
  std::string text = (flags & 0x80) ? kVtiStates[flags & 7] : kPanelStates[flags & 3];
  if (flags & 0x10) text += " (МИКРОФОН ?)";
  if (flags & 0x08) text += " (КНОПКА НАЖАТА ?)";
  if (row_flag == 0 && minor >= 20 && (flags & 0x20)) text += " ОПОВЕЩЕНИЕ";
  return text;
}

std::string VtiPanelExtraText(uint8_t flags, uint8_t extra) {
  if (extra == 0) return "";
  if (flags & 0x80) {
    // With bit 0x80 set, extra is a set of bits and bit 0 must be on for the others to count: 5
    // gives "В5 Сц". Without 0x80 the same 5 is printed as a plain number.
    if (!(extra & 1)) return "";
    std::string text = (extra & 2) ? "В1" : "В5";
    if (extra & 4) text += " Сц";
    return text;
  }
  return std::to_string(extra);
}

std::string VtiEventText(uint8_t code, uint8_t value) {
  static const char* const kEvents[] = {
      "Нет события",
      "Обнаружено неизвестное устройство, ID=",
      "Обнаружен ЛЗИ с неправильным адресом премычек (вне диапазона), jadr=",
      "ЛЗИ с неправильным адресом премычек помещён на адрес adr=",
      "Обнаружен ЛЗИ с дублирующимся адресом перемычек, jadr=",
      "Дублирующийся адрес помещён на новый адрес adr=",
      "Не удалось добавить в список найденное ЛЗИ с адресом adr=",
      "Не удалось добавить в список найденное ВТИ с адресом adr=",
      "Не удалось изменить УЛЗ адрес ВТИ adr=",
      "Не удалось изменить УЛЗ адрес ЛЗИ adr=",
      "Не найдена SD карточка ",
      "ВТИ Slave основного состава не найден, всего ВТИ=",
      "Обнаружено много ВТИ Slave после откл. сцепки, всего=",
      "Не задан номер поезда в ЛЗИ с адресом adr=",
      "Не задан номер поезда в ВТИ с адресом adr=",
  };
  // The table has entries 0..14, so this limit has to change together with it.
  if (code > 14) return "Неизвестный код " + std::to_string(code) + " (" + std::to_string(value) + ")";
  return std::string(kEvents[code]) + std::to_string(value);
}

void VtiListAdd(VTI_BYTE_LIST& list, uint8_t byte) {
  // A byte added to a full list is dropped without notice to the caller.
  if (list.count < VTI_BYTE_LIST::kCapacity) list.bytes[list.count++] = byte;
}

std::string VtiListText(const VTI_BYTE_LIST& list) {
  std::string text;
  // The capacity is tested as well as the count, so a count set too high elsewhere does not read
  // past the array.
  for (int i = 0; i < list.count && i < VTI_BYTE_LIST::kCapacity; ++i) {
    if (i) text += ", ";
    text += std::to_string(list.bytes[i]);
  }
  return text;
}

}  // namespace intercom
