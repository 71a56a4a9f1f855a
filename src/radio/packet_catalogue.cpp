/*
 * Turns a radio packet into what a log row shows: type title, row and text colours, sender and
 * meter model. Lookups start from the type in byte 1 and go through one constant table, while the
 * colour functions first step through envelope packets to the one they carry. Bytes are read with
 * ByteAt and its relatives, so a truncated packet yields zeros and falls into the unknown or
 * default answers. The code keeps no mutable state, so calls need no order.
 */
#include "radio/packet_catalogue.h"

#include "foundation/number_text.h"
#include "radio/packet_bytes.h"
#include "radio/packet_format.h"

namespace radio {

namespace {

struct TypeEntry {
  uint8_t type;
  const char* name;
  const char* short_name;
  // For example 0xFFCACA is blue FF, green CA, red CA.
  uint32_t row;  // 0xBBGGRR as the table lists it
};

// Marks rows without a colour of their own. It lies above the 24-bit colours, so it cannot be
// mistaken for white, 0xFFFFFF.
constexpr uint32_t kEnvelope = 0xFFFFFFFF;

// Each type appears once. Entry stops at the first match, so a second row for a listed type would
// have no effect.
constexpr TypeEntry kTypes[] = {
    {1, "Сообщение мастера", "Сообщение мастера", 0x95FF95},
    {2, "Состояние счетчиков от мастера", "Состояние счётчика", 0x95FF95},
    {'+', "Сообщение ОК", "Сообщение ОК", 0xAEFFAE},
    {'1', "Счетчики 1 и 2 от блока ТДВ-К", "Счётчики 1 и 2", 0xFEF3D8},
    {'2', "Счетчики 3 и 4 от блока ТДВ-К", "Счётчики 3 и 4", 0xE8C1DB},
    {'3', "Счетчики 1,2 и температура от блока ТДВ-К", "Счётчики 1 и 2", 0xFFCACA},
    {'4', "Счетчики 3,4 и температура от блока ТДВ-К", "Счётчики 3 и 4", 0xAEC9FF},
    {'5', "Внешний счетчик", "Внешний счётчик", 0xFFFFFF},
    {'8', "Брелок-Идентификатор", "Брелок", 0xFFDBDB},
    {'9', "Брелок-Идентификатор", "Брелок", 0xFFDBDB},
    {':', "Брелок-Идентификатор", "Брелок", 0xFFDBDB},
    {';', "Брелок-Идентификатор", "Брелок", 0xFFDBDB},
    {'A', "Данные из RAM", "Данные из RAM", 0xFFFFFF},
    {'B', "Результат операции MODBUS", "Результат MODBUS", 0xEBFECD},
    {'C', "Запись в счетчик газа ИРБАС-УВ", "Запись в счётчик газа ИРБАС-УВ", 0xFFFFFF},
    {'E', "Запись в EPROM", "Запись в EPROM", 0xD0E8FF},
    {'F', "Запись во FLASH", "Запись во FLASH", 0xE2E2F1},
    {'G', "Счетчик газа", "Счётчик газа", 0xFFFFB7},
    {'H', "Архивная запись", "Архив", 0xFFDDFF},
    {'M', "Данные из FLASH", "Данные из FLASH", 0xFFFFFF},
    {'O', "Данные из EPROM", "Данные из EPROM", 0xBDFFFF},
    {'P', "Запись параметра ", "Параметр ", 0xFFFFFF},
    {'Q', "Таблица ретрансляторов", "Таблица ретрансляторов", 0x9F9FFF},
    {'R', "Ретрансляция к Мастеру", "Ретрансляция к Мастеру", kEnvelope},
    {'S', "Сервисный пакет", "Сервис", 0x80FFFF},
    {'T', "Температура 1 и 2 блока ТДВ-К", "Температура 1 и 2", 0x9BBCFF},
    {'U', "Запуск перепрошивки", "Запуск перепрошивки", 0xCD9BFF},
    {'V', "Карточка-идентификатор", "Карточка", 0xF5EDED},
    {'X', "Ответ ЧЭ", "Ответ ЧЭ", 0xC993FF},
    {'Y', "Датчик газа", "Датчик газа", 0xCCFFFF},
    {'Z', "Формирование зон ретрансляции", "Формир. зон", 0x8000FF},
    {'a', "Запрос чтения RAM", "Запрос чтения RAM", 0xFFFFFF},
    {'b', "Запрос операции MODBUS", "Запрос MODBUS", 0xD0D0E8},
    {'c', "Калибровка акселерометра", "Калибровка акс.", 0xFFFFFF},
    {'e', "Запрос чтения EPROM", "Запрос чтения EPROM", 0xFFFFFF},
    {'g', "Калибровка счетчика газа ИРБАС-УВ", "Калибровка", 0xFFF0FF},
    {'h', "Запрос архива", "Запрос архива", 0xFECDE6},
    {'k', "Продление режима калибровки", "Продление режима калибровки", 0xFFFFFF},
    {'m', "Запрос чтения FLASH", "Запрос чтения FLASH", 0xFFFFFF},
    {'p', "Сообщение о событии", "Событие", 0xBEE7F5},
    {'q', "Запрос таблицы ретрансляторов", "Запрос таблицы ретрансляторов", 0xFFFFFF},
    {'r', "Ретрансляция от Мастера", "Ретрансляция от Мастера", kEnvelope},
    {'w', "Расход", "Расход", 0xD7FFFF},
    {'x', "Запрос ЧЭ", "Запрос ЧЭ", 0xFFCEFF},
    {'y', "Запрос датчиков газа", "Запрос ДГ", 0xD2F0EA},
    {198, "Ответ КИО", "Ответ КИО", 0xF4B9E2},
    {199, "Сообщение устройства управления", "Каналы управления", 0x00EAEA},
    {207, "Проверка канала связи", "Проверка ", 0xCFE7E7},
    {254, "Обмен с ретранслятором", "Обмен с ретр.", 0x91C8FF},
    {255, "Сообщение END", "Сообщение END", 0xC080FF},
};

// Scans the table from the top. The pointer refers to constant static data and stays valid;
// callers must handle null for an unlisted type.
const TypeEntry* Entry(uint8_t type) {
  for (const TypeEntry& e : kTypes)
    if (e.type == type) return &e;
  return nullptr;
}

// Must name the same types as the rows marked kEnvelope: the unwrapping loops test this,
// PacketTypeRowColor tests the mark.
bool IsEnvelope(uint8_t type) { return type == 'R' || type == 'r'; }

}  // namespace

std::string PacketTypeName(uint8_t type) {
  const TypeEntry* e = Entry(type);
  return e ? e->name : "?";
}

// A packet shorter than 2 bytes reads as type 0, which has no row, and so gives "?".
std::string PacketTypeNameOf(std::span<const uint8_t> packet) { return PacketTypeName(ByteAt(packet, 1)); }

// PacketShortTitle relies on the empty result to switch to the hex dump.
std::string PacketTypeShortName(uint8_t type) {
  const TypeEntry* e = Entry(type);
  return e ? e->short_name : "";
}

// Looks at the outer packet only, so an envelope gets white here, as an unknown type does.
uint32_t PacketTypeRowColor(std::span<const uint8_t> packet) {
  const TypeEntry* e = Entry(ByteAt(packet, 1));
  if (!e || e->row == kEnvelope) return 0xFFFFFF;
  // The table lists blue, green, red from the high byte down: already BBGGRR.
  return e->row;
}

uint32_t PacketRowColor(std::span<const uint8_t> packet) {
  // An envelope nested in an envelope takes the colour of the innermost
  // packet; each level is 11 bytes further on, so this ends.
  while (IsEnvelope(ByteAt(packet, 1))) packet = AreaFrom(packet, 11);
  // An 'R' envelope whose byte 12 is 'G' ends here with the area from byte 11 and gives 0xFFFFB7.
  // If the envelope is cut off before its inner type, the type reads as 0 and the row is white.
  return PacketTypeRowColor(packet);
}

// Values are BBGGRR as well: white on the 'Z' row, yellow (0x00FFFF) on the row of type 255, black
// elsewhere.
uint32_t PacketTypeTextColor(std::span<const uint8_t> packet) {
  const uint8_t type = ByteAt(packet, 1);
  if (type == 'Z') return 0xFFFFFF;
  if (type == 255) return 0x00FFFF;
  return 0x000000;
}

// Unwraps exactly as PacketRowColor does, so text and background are chosen from the same packet;
// change both loops together.
uint32_t PacketTextColor(std::span<const uint8_t> packet) {
  while (IsEnvelope(ByteAt(packet, 1))) packet = AreaFrom(packet, 11);
  return PacketTypeTextColor(packet);
}

// Envelopes are titled with the block id in bytes 6 to 8 instead of their table name.
std::string PacketShortTitle(std::span<const uint8_t> packet) {
  const uint8_t type = ByteAt(packet, 1);
  if (type == 'R') return "Ретр " + BlockIdToText(BlockIdAt(packet, 6)) + " от>";
  if (type == 'r') return "Ретр " + BlockIdToText(BlockIdAt(packet, 6)) + " к>";
  std::string title = PacketTypeShortName(type);
  // A type missing from the table is shown as its bytes in hex, so the row still tells something.
  return title.empty() ? PacketHexText(packet, ' ') : title;
}

// Bytes 2 to 4 hold a block id and byte 5 a number whose label depends on the type; key fob types
// use all four bytes as one number.
std::string PacketSenderText(std::span<const uint8_t> packet) {
  const uint8_t type = ByteAt(packet, 1);
  // The character codes '8', '9', ':' and ';' are consecutive, so one range covers the four types.
  // The number is signed: FF FF FF FF shows as -1.
  if (type >= '8' && type <= ';') return std::to_string(static_cast<int32_t>(U32At(packet, 2)));
  const std::string id = BlockIdToText(BlockIdAt(packet, 2));
  const std::string b5 = std::to_string(ByteAt(packet, 5));
  if (type == 'R') return id + " R=" + b5;
  if (type == 'r') return id + " FZ=" + b5;
  // A '+' packet with 'F' in byte 6 is labelled like an 'F' packet. If byte 6 is absent it reads
  // as 0 and the "v." form is used.
  if (type == 'F' || (type == '+' && ByteAt(packet, 6) == 'F')) return id + " B=" + b5;
  return id + " v." + b5;
}

// Unlisted codes share the default name, including the 0 read from a packet too short to hold the
// code.
std::string GasMeterModelName(uint8_t code) {
  switch (code) {
    case 2: return "<ТДВ-К-ОТЛД>";
    case 3: return "<ТДВ-К-ИРБАС>";
    case 4: return "<Ирбас-УВ>";
    case 5: return "<ЛОБУС G1.6>";
    case 6: return "<ЛОБУС G2.5>";
    case 7: return "<ЛОБУС G4>";
    case 8: return "<ЛОБУС G6>";
    case 9: return "<ЛОБУС G10>";
    case 10: return "<ЛОБУС G16>";
    case 11: return "<ЛОБУС G25>";
    case 12: return "<ЛОБУС G40>";
    case 13: return "<ЛОБУС G65>";
    case 20: case 21: case 22: case 23: return "<O-VK>";
    case 30: return "<Инт. клапан>";
    case 31: return "<КЕРМО T/R G1.6>";
    case 32: return "<КЕРМО T/R G2.5>";
    default: return "<ТДВ-К>";
  }
}

std::string CounterModelText(std::span<const uint8_t> packet) { return GasMeterModelName(ByteAt(packet, 17)); }
std::string PacketModelText(std::span<const uint8_t> packet) { return GasMeterModelName(ByteAt(packet, 10)); }

}  // namespace radio
