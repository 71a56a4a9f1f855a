/*
 * Holds the fixed menu table of instruments reached through a line adapter, and builds the one
 * address text that is made from two separately typed numbers. A row's key decides whether an
 * address is asked for: rows with a null key also have a null input caption and a length of 0,
 * whereas an empty default alone doesn't mean that, as the CE303 row shows. The opening kind
 * decides how the class column is read, and the registry type is nonzero just in the rows opened
 * as kInstrument, kCe6827 or kMegatec. A new row has to keep these columns consistent.
 */
#include "lines/adapter_instruments.h"

#include <cstdint>
#include <optional>

#include "foundation/number_text.h"
#include "foundation/typed_number.h"

namespace lines {

namespace {

// clang-format off
constexpr AdapterInstrument kAdapterInstrumentTable[] = {
  {"Теплосчетчик ТЭРМ-02-1,2", nullptr, "TERM02old", "0000", "Номер ТЭРМ-02 в десятичном виде", 4, "device_TERM02_0102", AdapterOpening::kInstrument, 15},
  {"Теплосчетчик ТЭРМ-02-3,4,5", nullptr, "TERM02", "0000", "Номер ТЭРМ-02 в десятичном виде", 4, "TTerm02Form", AdapterOpening::kWindow, 0},
  {"Теплосчетчик SKU-02", nullptr, "SKU02", "0000", "Номер теплосчетчика ХХХ в десятичном виде", 4, "TSKU02Form", AdapterOpening::kWindow, 0},
  {"Теплосчетчик ЭЛСИ-Т-2000", nullptr, nullptr, "", nullptr, 0, "TFElsi2K", AdapterOpening::kWindow, 0},
  {"Теплосчетчик ТЭМ-106", nullptr, "TEM106", "1", "Адрес ТЭМ-106 в сети RS-485 [1-99]", 2, "TTem106Form", AdapterOpening::kWindow, 0},
  {"Теплосчетчик SA-94/2M", nullptr, "SA94", "000000", "Шестизначный номер SA-94/2M", 6, "TFSa94", AdapterOpening::kWindow, 0},
  {"Теплосчетчик ВИС.Т-НС", nullptr, "VIST", "255:0", "Сетевой номер : Виртуальный номер", 8, "TFVist", AdapterOpening::kWindow, 0},
  {"Теплосчётчик ВИСТ-Modbus", nullptr, "VISTMODBUS", "255", "MODBUS адрес", 8, "TFormVistModbus", AdapterOpening::kWindow, 0},
  {"Теплосчетчик КМ-5", nullptr, "KM5", "00000000", "Cерийный номер КМ-5", 8, "TFKm5", AdapterOpening::kWindow, 0},
  {"Теплосчетчик СПТ943", nullptr, "SPT943", "255", "Сетевой номер СПТ943", 3, "TFSpt943", AdapterOpening::kWindow, 0},
  {"Теплосчетчик СПТ941.1X", nullptr, "SPT941", "255", "Сетевой номер СПТ941.10 или СПТ941.11", 3, "TFSpt941", AdapterOpening::kWindow, 0},
  {"Теплосчетчик МАГИКА (протокол D2)", nullptr, nullptr, "", nullptr, 0, "TMagikaForm", AdapterOpening::kWindow, 0},
  {"Электросчетчик «Меркурий 200»", nullptr, "Mercury200", "26241929", "Серийный номер прибора", 20, "TMerc200", AdapterOpening::kWindow, 0},
  {"Электросчетчик «Меркурий 203»", nullptr, "Mercury203", "26241929", "Серийный номер прибора", 20, "TFMerc203", AdapterOpening::kWindow, 0},
  {"Электросчетчик «Меркурий 230»", nullptr, "Mercury230", "0,x7 x4 x9 x1 x5 x8", "Сетевой адрес прибора[,Пароль 2 уровня]", 30, "TMerc230", AdapterOpening::kWindow, 0},
  {"Электросчетчик ПСЧ-3ТА, ПСЧ-4ТА, СЭБ2-А", nullptr, "PSСH3TA041", "819,63817", "Адрес электросчетчика[,Пароль 5 символов]", 20, "TFPsch3ta", AdapterOpening::kWindow, 0},
  {"Электросчетчик «ЦЭ6827М1»", nullptr, nullptr, "", nullptr, 0, "device_A6827", AdapterOpening::kCe6827, 23},
  {"Электросчетчик «ГРАН-ЭЛЕКТРО СС101»", nullptr, "CC101", "26241929", "Серийный номер прибора", 20, "TFCC101", AdapterOpening::kWindow, 0},
  {"Электросчетчик СЭТ-4ТМ", nullptr, "Set4tm", "0,583914", "Сетевой адрес прибора[,Пароль 2 уровня]", 30, "TFSet4Tm2", AdapterOpening::kWindow, 0},
  {"Электросчетчик CE303", nullptr, "CE303", "", "Адрес прибора[,Пароль]", 30, "TFCE303", AdapterOpening::kWindow, 0},
  {"Прибор Wehrle (Энергоучет-1)", nullptr, "Wehrle", "285", "Серийный номер прибора Wehrle после точки", 20, "TWehrle", AdapterOpening::kWindow, 0},
  {"Теплорегулятор ECL COMFORT 210/310", nullptr, "ECL210", "1", "Сетевой адрес ECL 210", 3, "TFComfort210", AdapterOpening::kWindow, 0},
  {"Бесперебойник APC Smart UPS", nullptr, nullptr, "", nullptr, 0, "TUpsTestForm", AdapterOpening::kUps, 0},
  {"Бесперебойник Megatec", nullptr, nullptr, "", nullptr, 0, "device_MEGATEC", AdapterOpening::kMegatec, 17},
  {"MODBUS", nullptr, nullptr, "", nullptr, 0, "TFModbus", AdapterOpening::kWindow, 0},
  {"M-BUS", nullptr, "Mbus", "1", "M-BUS адрес прибора", 30, "TFMbus", AdapterOpening::kWindow, 0},
  {"KTF1", "Лифт", "KTF1", "47,83", "Пароль 1 (0-99),Пароль 2 (0-99)", 10, "TFKtf1", AdapterOpening::kWindow, 0},
  {"Сигнализатор ГДУ-31", nullptr, "GDU31", "1", "Адрес прибора", 30, "ShowKioForm", AdapterOpening::kWindow, 0},
  {"Модуль LRG-DIN", nullptr, "Lrg", "1", "MODBUS адрес устройства", 3, "TLrgForm", AdapterOpening::kWindow, 0},
};
// clang-format on

}  // namespace

// The span views a constant table with static storage, so it and the strings in it stay valid for
// the whole run and the caller frees nothing. The submenu, key and input caption may be null and
// need a test before they are used as text.
std::span<const AdapterInstrument> AdapterInstruments() { return kAdapterInstrumentTable; }

// Both fields are read as whole numbers and then printed again, so the result holds the parsed
// values and not the typed characters. For example, address "12" and password "34" give "12,34".
bool Ce6827AddressText(const std::string& address, const std::string& password, std::string* text) {
  // Each a byte: 300 is refused, not cut to 44.
  const std::optional<int64_t> a = foundation::ReadFieldInteger(address, 0, 255);
  // The password is held to the same byte range as the address, so letters or a value such as 256
  // make the whole call fail.
  const std::optional<int64_t> p = foundation::ReadFieldInteger(password, 0, 255);
  // This tests whether a number was read, not whether it is nonzero: "0" is a valid entry in
  // either field. On failure the caller's text is left as it was, so the return value must be
  // checked before the text is used.
  if (!a || !p) return false;
  *text = foundation::CFormat("%d,%d", static_cast<int>(*a), static_cast<int>(*p));
  return true;
}

}  // namespace lines
