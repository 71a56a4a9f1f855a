/*
 * Turns the raw bytes of one radio packet into the title, rows, tab and label texts that the
 * viewer shows. DecodePacketView uses the type byte as an index into a 256-entry table, takes the
 * title and the tab from the entry found there and lets the entry's rows function fill the
 * PacketView. The table is built on first use and only read afterwards. IsViewedPacketType asks
 * the same table, so a type added in BuildViewTable becomes known to both. The functions after
 * DecodePacketView format byte lists, identifiers and captions without the table.
 */
#include "radio/viewer/packet_view.h"

#include <array>

#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "radio/block_id.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"
#include "radio/viewer/view_rows.h"

namespace radio_view {

namespace {

using ViewRowsFn = void (*)(PacketView&, std::span<const uint8_t>);
using ViewTitleFn = std::string (*)(std::span<const uint8_t>);

// One type of the dispatch: a fixed title or a title made from the packet
// (neither: the title line is kept), the rows and the tab.
struct ViewTypeEntry {
  // If both title members were set, make_title would win, because DecodePacketView applies it
  // last.
  const char* title = nullptr;
  ViewTitleFn make_title = nullptr;
  ViewRowsFn rows = nullptr;
  ViewTab tab = ViewTab::kNone;
  // Stays false in every slot that BuildViewTable does not fill, which is how an unlisted type is
  // told from a listed one without a title.
  bool known = false;
};

std::string ViewTitleMercury(std::span<const uint8_t> p) {
  // Byte 10 selects the meter. Every value other than 220 and 221 takes the default title,
  // including the zero read from a packet too short to have this byte.
  switch (radio::ByteAt(p, 10)) {
    case 220: return "Сообщение от электросчётчика Меркурий-203 (206)";
    case 221: return "Сообщение от электросчётчика Меркурий-230";
    default: return "Сообщение от cчётчика ОТЛД с клапаном";
  }
}
std::string ViewTitleGasMeter(std::span<const uint8_t> p) {
  return "Сообщение от счетчика газа \"" + radio::CounterModelText(p) + "\"";
}
std::string ViewTitleArchive(std::span<const uint8_t> p) {
  return "Суточный срез счетчика газа \"" + radio::PacketModelText(p) + "\"";
}
std::string ViewTitleParamWrite(std::span<const uint8_t> p) {
  const uint8_t function = radio::ByteAt(p, 11);
  const uint8_t count = radio::ByteAt(p, 14);
  // ParamWriteRows applies the same test to choose between register rows and a plain value, so the
  // two must change together or the title will contradict the rows. Bytes 10, 11 and 14 of 253, 16
  // and 2 give the Modbus title; a count of 14 gives the plain one.
  const bool modbus = radio::ByteAt(p, 10) == 253 && (function == 3 || function == 4 || function == 16) &&
                      count >= 1 && count <= 13;
  return modbus ? "Запись параметра в радиоблок (MODBUS команда)" : "Запись параметра в радиоблок";
}
std::string ViewTitleParam(std::span<const uint8_t> p) {
  // Byte 10 alone decides here, as in ParamAnswerRows; function and count are not checked as they
  // are for a write.
  return radio::ByteAt(p, 10) == 253 ? "Параметр от радиоблока (MODBUS регистры)" : "Параметр от радиоблока";
}
std::string ViewTitleRetransAnswer(std::span<const uint8_t> p) {
  return radio::ByteAt(p, 11) != 0 ? "Подтверждение ретрансляции" : "Отказ ретрансляции";
}

ViewTypeEntry ViewFixedEntry(const char* title, ViewRowsFn rows = nullptr, ViewTab tab = ViewTab::kNone) {
  ViewTypeEntry e;
  e.title = title;
  e.rows = rows;
  e.tab = tab;
  e.known = true;
  return e;
}
ViewTypeEntry ViewMadeEntry(ViewTitleFn title, ViewRowsFn rows = nullptr, ViewTab tab = ViewTab::kNone) {
  ViewTypeEntry e;
  e.make_title = title;
  e.rows = rows;
  e.tab = tab;
  e.known = true;
  return e;
}

// Builds the whole dispatch by value. Slots not assigned here keep known == false and decode as an
// unknown packet. A new type needs one line here and a rows function with the ViewRowsFn
// signature.
std::array<ViewTypeEntry, 256> BuildViewTable() {
  std::array<ViewTypeEntry, 256> t{};
  t[1] = ViewFixedEntry("Запрос к мастеру или сообщение от мастера", &MasterMessageRows);
  t[2] = ViewFixedEntry("Сообщение от мастера с состоянием счетчика Index", &MasterCounterStateRows);
  t['+'] = ViewFixedEntry("Подтверждение", &ConfirmationRows);
  // The chained assignment copies one entry into both slots, so the two types share title, rows
  // and tab.
  t['1'] = t['2'] = ViewFixedEntry("Сообщение от блока ТДВ-К: счётчики", &TdvkCounterRows, ViewTab::kTdvk);
  t['3'] = t['4'] = ViewFixedEntry("Сообщение от блока ТДВ-К: счётчики и температура", &TdvkCounterTemperatureRows,
                                      ViewTab::kTdvk);
  t['5'] = ViewMadeEntry(&ViewTitleMercury, &TdvkMeterRows);
  // Key fob entries are made by hand because they have neither kind of title: view.title then
  // stays empty and the window keeps its current line. The four characters are the codes 56 to 59,
  // the same range that IsKeyFobType tests, so both places must list the same types.
  for (uint8_t fob : {'8', '9', ':', ';'}) {
    ViewTypeEntry e;
    e.rows = &KeyFobRows;
    e.tab = ViewTab::kBrelok;
    e.known = true;
    t[fob] = e;
  }
  t['A'] = ViewFixedEntry("Данные из RAM", &MemoryDataRows);
  t['B'] = ViewFixedEntry("Результат операции с регистрами MODBUS", &ModbusResultRows);
  t['C'] = ViewFixedEntry("Запись данных в счетчик газа \"Ирбас-УВ\"", &GasMeterWriteRows);
  t['E'] = ViewFixedEntry("Запись в EPROM", &EpromWriteRows);
  t['F'] = ViewFixedEntry("Запись в FLASH", &FlashWriteRows);
  t['G'] = ViewMadeEntry(&ViewTitleGasMeter, &GasMeterMessageRows, ViewTab::kIrbas);
  t['H'] = ViewMadeEntry(&ViewTitleArchive, &GasArchiveSliceRows, ViewTab::kIrbas);
  // Shares MemoryDataRows with 'A', since both carry a two-byte address; 'O' has a one-byte
  // address and needs its own rows function.
  t['M'] = ViewFixedEntry("Данные из FLASH", &MemoryDataRows);
  t['O'] = ViewFixedEntry("Данные из EPROM", &EpromDataRows);
  t['P'] = ViewMadeEntry(&ViewTitleParamWrite, &ParamWriteRows);
  t['Q'] = ViewFixedEntry("Таблица ретрансляторов", &RetransTableRows, ViewTab::kRtrTable);
  t['R'] = ViewFixedEntry("Пакет от ретранслятора к мастеру", &RetransUpRows, ViewTab::kRetr);
  t['S'] = ViewFixedEntry("Сервисное сообщение от блока", &TdvkServiceRows, ViewTab::kTdvk);
  t['T'] = ViewFixedEntry("Сообщение от блока ТДВ-К: температура", &TdvkTemperatureRows, ViewTab::kTdvk);
  t['U'] = ViewFixedEntry("Запуск обновления ПО", &UpdateStartRows);
  t['V'] = ViewFixedEntry("Напряжения радиокарточки", &CardVoltageRows);
  t['X'] = ViewFixedEntry("Пакет потоковых данных к мастеру", &StreamToMasterRows);
  t['Y'] = ViewFixedEntry("Сообщение датчика газа DYNAMENT", &GasSensorMessageRows);
  t['Z'] = ViewFixedEntry("Формирование зон маршрутизации", &RoutingZoneRows);
  t['a'] = ViewFixedEntry("Запрос чтения RAM", &RamReadRequestRows);
  t['b'] = ViewFixedEntry("Запрос операции с регистрами MODBUS", &ModbusRequestRows);
  t['c'] = ViewFixedEntry("Калибровка акселерометра брелка", &FobCalibrationRows);
  t['e'] = ViewFixedEntry("Запрос чтения EPROM", &EpromReadRequestRows);
  t['g'] = ViewFixedEntry("Калибровка счетчика газа \"Ирбас-УВ\"", &GasCalibrationRows, ViewTab::kIrbas);
  t['h'] = ViewFixedEntry("Запрос архивной записи счетчика газа", &GasArchiveRequestRows);
  t['k'] = ViewFixedEntry("Продление режима калибровки \"Ирбас-УВ\"", &GasCalibrationExtendRows);
  t['m'] = ViewFixedEntry("Запрос чтения FLASH", &FlashReadRequestRows);
  t['p'] = ViewMadeEntry(&ViewTitleParam, &ParamAnswerRows);
  t['q'] = ViewFixedEntry("Запрос таблицы ретрансляторов", &RetransTableRequestRows);
  t['r'] = ViewFixedEntry("Пакет от мастера ретранслятору", &RetransDownRows, ViewTab::kRetr);
  t['x'] = ViewFixedEntry("Пакет потоковых данных от мастера", &StreamFromMasterRows);
  t['y'] = ViewFixedEntry("Запрос датчика газа DYNAMENT", &GasSensorRequestRows);
  t[198] = ViewFixedEntry("Пакет от блока КИО", &KioModuleRows, ViewTab::kKio);
  t[199] = ViewFixedEntry("Пакет от устройства управления", &ControlDeviceRows, ViewTab::kCtrl);
  t[207] = ViewFixedEntry("Проверка канала связи", &LinkCheckRows);
  t[254] = ViewMadeEntry(&ViewTitleRetransAnswer, &RetransReceiptRows);
  t[255] = ViewFixedEntry("Завершение сеанса связи", &SessionEndRows);
  return t;
}

const std::array<ViewTypeEntry, 256>& ViewTable() {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together; later calls return the same table.
  static const std::array<ViewTypeEntry, 256> table = BuildViewTable();
  return table;
}

}  // namespace

bool IsViewedPacketType(uint8_t type) { return ViewTable()[type].known; }

PacketView DecodePacketView(std::span<const uint8_t> area) {
  PacketView view;
  // The index cannot leave the table, as a byte covers exactly its 256 slots. An empty span reads
  // as type 0, which has no entry and ends in the unknown title.
  const ViewTypeEntry& e = ViewTable()[radio::ByteAt(area, 1)];
  if (!e.known) {
    view.title = "Неизвестный радиопакет";
    return view;
  }
  if (e.title) view.title = e.title;
  if (e.make_title) view.title = e.make_title(area);
  // Set before the rows function runs, so a rows function that writes view.tab has the last word.
  view.tab = e.tab;
  if (e.rows) e.rows(view, area);
  return view;
}

std::vector<std::string> PacketByteLines(std::span<const uint8_t> area) {
  std::vector<std::string> lines;
  const size_t length = radio::ByteAt(area, 0);
  // The length byte counts itself, so the list starts with it. An area starting 03 2B 5E gives
  // three lines, the last being "[02]: 5E (094)  '^'". A length of 0 gives no lines, and a length
  // beyond the span stops at its end.
  for (size_t j = 0; j < length && j < area.size(); ++j) {
    const uint8_t b = area[j];
    std::string line = foundation::CFormat("[%02d]: %02X (%03d)", static_cast<int>(j), b, b);
    // A blank (32) gets no quoted character here, whereas PacketIbText does show it.
    if (b > 32) {
      const char c = static_cast<char>(b);
      line += "  '" + cp::Cp1251ToUtf8(std::string_view(&c, 1)) + "'";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string PacketIbText(uint8_t type) {
  std::string text;
  if (type >= 32) {
    const char c = static_cast<char>(type);
    text = cp::Cp1251ToUtf8(std::string_view(&c, 1)) + "  ";
  }
  return text + foundation::CFormat("(0x%02X)", type);
}

bool IsKeyFobType(uint8_t type) { return type >= '8' && type <= ';'; }

std::string PacketIdLabelText(std::span<const uint8_t> area) {
  if (IsKeyFobType(radio::ByteAt(area, 1))) return foundation::CFormat("%u", radio::U32At(area, 2));
  return radio::BlockIdToText(radio::BlockIdAt(area, 2));
}

std::optional<std::string> GasMeterTabCaption(int code) {
  // The range check makes the cast to a byte lossless. A code outside all the ranges, such as the
  // default -1 of gas_meter_model, reaches nullopt and leaves the caption alone.
  if (code >= 5 && code <= 23) return "Управление радиоадаптером: " + radio::GasMeterModelName(static_cast<uint8_t>(code));
  if (code == 30) return std::string("Управление Интеллектуальным клапаном газа");
  if (code == 31 || code == 32) return std::string("Управление счётчиком КЕРМО");
  return std::nullopt;
}

std::string PacketCommaText(const std::string& hex_line) {
  std::string text = hex_line;
  // Written as i + 1 < size() because size() - 1 would wrap to a huge number for an empty string.
  // The last character is never visited, which is what keeps a trailing blank.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == ' ') text[i] = ',';
  return text;
}

}  // namespace radio_view
