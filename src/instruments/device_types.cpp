/*
 * Keeps one constant row per instrument type and answers lookups by type number. Names, captions
 * and class names are read straight from the rows and need no set-up. The DEVICE_TYPE_INFO records
 * are derived from the rows once, on the first request, because one flag depends on whether the
 * caption is empty. The two ComMode functions then walk the line-settings table that such a record
 * refers to. A type number past the end of the table gives null in each lookup.
 */
#include "instruments/device_types.h"

#include <mutex>

namespace {

// Line settings as entries of three bytes: baud index, stop-bits code, parity code.
#define M(baud, stop) baud, stop, 0
// The indexes are not a dense range: 9 is left out, so an index can't be worked out from a rate's
// position in this list.
constexpr uint8_t kBaud300 = 1, kBaud600 = 2, kBaud1200 = 3, kBaud2400 = 4, kBaud4800 = 5, kBaud9600 = 6,
                  kBaud19200 = 7, kBaud38400 = 8, kBaud57600 = 10, kBaud115200 = 11;
// 'A' is 65, above each baud index used here, so the mark can't be taken for the first byte of an
// entry.
constexpr uint8_t kEnd = 'A';

const uint8_t kModes19200[] = {M(kBaud19200, 0), kEnd};
const uint8_t kModesTem106[] = {M(kBaud19200, 0), M(kBaud9600, 0), M(kBaud38400, 0), M(kBaud57600, 0), kEnd};
const uint8_t kModesVist[] = {M(kBaud9600, 0), M(kBaud19200, 0), kEnd};
const uint8_t kModes9600[] = {M(kBaud9600, 0), kEnd};
const uint8_t kModesVkt[] = {M(kBaud9600, 0), M(kBaud1200, 0), M(kBaud2400, 0), M(kBaud4800, 0), M(kBaud19200, 0),
                             kEnd};
const uint8_t kModesSa94[] = {M(kBaud1200, 0), M(kBaud2400, 0), M(kBaud4800, 0), kEnd};
const uint8_t kModes2400[] = {M(kBaud2400, 0), kEnd};
const uint8_t kModesSpt[] = {M(kBaud2400, 0), M(kBaud4800, 0), M(kBaud9600, 0), M(kBaud19200, 0), kEnd};
const uint8_t kModesUvl[] = {M(kBaud19200, 0), M(kBaud4800, 0), M(kBaud9600, 0), M(kBaud38400, 0), kEnd};
// A lone end mark stands for a type without serial settings; ComModeCount gives 0 for it.
const uint8_t kModesNone[] = {kEnd};
const uint8_t kModesWehrle[] = {M(kBaud4800, 0), M(kBaud9600, 0), M(kBaud2400, 0),
                                M(kBaud1200, 0), M(kBaud600, 0),  M(kBaud300, 0),  kEnd};
const uint8_t kModesKza[] = {M(kBaud19200, 0), M(kBaud9600, 0), M(kBaud4800, 0), M(kBaud2400, 0), kEnd};
const uint8_t kModes2400TwoStop[] = {M(kBaud2400, 2), kEnd};
const uint8_t kModes38400[] = {M(kBaud38400, 0), kEnd};
// Holds the same four rates as kModesTem106 in another order. The order is part of the data, so
// merging the two would change which entry comes first.
const uint8_t kModesTem104[] = {M(kBaud9600, 0), M(kBaud19200, 0), M(kBaud38400, 0), M(kBaud57600, 0), kEnd};
// 9600 appears twice, with stop-bits code 2 and then 0, so an entry is identified by its three
// bytes together and not by its rate alone.
const uint8_t kModesSv200[] = {M(kBaud9600, 2), M(kBaud9600, 0), M(kBaud4800, 0), M(kBaud2400, 0), kEnd};
const uint8_t kModesModbus[] = {M(kBaud19200, 0), M(kBaud38400, 0), M(kBaud57600, 0), M(kBaud115200, 0), kEnd};
#undef M

// Connection-type masks (bit n: connection type n).
constexpr uint32_t kSerialFive = 0x3E;  // com, rawtcp, rawudp, drbf, sudp
// 0x3E has bits 1 to 5 set; adding bit 7 gives 0xBE.
constexpr uint32_t kWithMzr = kSerialFive | (1u << 7);
constexpr uint32_t kUdpOnly = 1u << 6;
constexpr uint32_t kUdpBudp = (1u << 6) | (1u << 8);
constexpr uint32_t kDrbfOnly = 1u << 4;
constexpr uint32_t kRawTcpSudp = (1u << 2) | (1u << 5);
constexpr uint32_t kFnvMeOnly = 1u << 9;
constexpr uint32_t kRawTcpOnly = 1u << 2;

constexpr const char* kModbusAddr = "Адрес в сети MODBUS";
constexpr const char* kHeatNumber = "Номер теплосчетчика в десятичном виде";
constexpr const char* kTermNumber = "Номер теплосчетчика в десятичном виде, четыре цифры";
constexpr const char* kWehrleSerial = "Серийный номер прибора после точки";

// The pointers refer to string literals and the spans to the static arrays above, so what the
// lookups return stays valid for the life of the program.
struct TypeRow {
  const char* class_name;
  const char* name;
  const char* addr_caption;
  uint32_t fixed_flags;  // bits beyond "no address caption"
  uint32_t search_tries;
  std::span<const uint8_t> com_modes;
  uint32_t conn_mask;
};

// N matters where a caption exists but the search must still skip the type, as for device_VIST. On
// a row with an empty caption ComputeInfo sets the same bit anyway.
constexpr uint32_t N = DEVICE_TYPE_NO_SEARCH;
constexpr uint32_t S = DEVICE_TYPE_SERIAL_OFFLINE;

// A row's position is its type number, so a row inserted in the middle renumbers the types after
// it. Add new rows at the end and raise kDeviceTypeCount with them: with too few rows the
// remaining captions would be null, and ComputeInfo reads the first character of each caption. A
// class name may repeat, as types 13 and 14 show.
const TypeRow kRows[kDeviceTypeCount] = {
    {"rs_device", "Неопределено", "", 0, 0, kModes19200, kSerialFive},
    {"device_TEM_106", "ТЭМ-106", "Адрес ТЭМ-106 в сети RS-485", 0, 4, kModesTem106, kSerialFive},
    {"device_VIST", "ВИС.Т-НС", "Сетевой и виртуальный номер, разделенные двоеточием", N, 2, kModesVist, kSerialFive},
    {"device_KM5", "КМ-5", "Cерийный номер прибора", S, 4, kModes9600, kSerialFive},
    {"device_VKT", "ВКТ-7", "Адрес ВКТ-7 в сети RS-485 [1-99], или 0 для RS-232", 0, 1, kModesVkt, kSerialFive},
    {"device_MERC230", "Меркурий 230", "Сетевой адрес прибора[,пароль 2 уровня]", 0, 1, kModes9600, kSerialFive},
    {"device_MERC200", "Меркурий 200", "Серийный номер прибора", S, 1, kModes9600, kSerialFive},
    {"device_SKU02", "SKU-02", kHeatNumber, S, 1, kModes9600, kSerialFive},
    {"device_SA94", "SA-94/2M", "Шестизначный номер SA-94/2M", S, 1, kModesSa94, kSerialFive},
    {"device_APCSUPS", "Бесперебойник APC Smart UPS", "", N, 1, kModes2400, kSerialFive},
    {"device_SPT943", "SPT943", kHeatNumber, 0, 1, kModesSpt, kSerialFive},
    {"device_SPT9411X", "SPT941.1X", kHeatNumber, 0, 1, kModesSpt, kSerialFive},
    {"device_UVL", "УВЛ", "", N, 1, kModesUvl, kWithMzr},
    {"device_LBNE", "ЛБН-Е", "", N, 1, kModesNone, kUdpOnly},
    {"device_LBNE", "БНМ-Е", "", N, 1, kModesNone, kUdpOnly},
    {"device_TERM02_0102", "ТЭРМ-02 Версии 01 02", kTermNumber, 0, 3, kModes9600, kSerialFive},
    {"device_TERM02_030405", "ТЭРМ-02 Версии 03 04 05", kTermNumber, 0, 3, kModes9600, kSerialFive},
    {"device_MEGATEC", "Бесперебойник Megatec", "", 0, 3, kModes2400, kSerialFive},
    {"device_WEHRLE", "Энергоучет-1 (Wehrle)", kWehrleSerial, S, 1, kModesWehrle, kSerialFive},
    {"device_FNVPK", "ФНВ-ПК", "", 0, 1, kModesNone, kUdpBudp},
    {"device_KZA", "КЗА", "", 0, 1, kModesKza, kSerialFive},
    {"device_TDVE", "ТДВ-Э", "", 0, 1, kModes19200, kDrbfOnly},
    {"device_WEHRLE2", "Энергоучет-2 (Wehrle)", kWehrleSerial, S, 1, kModesWehrle, kSerialFive},
    {"device_A6827", "Электросчетчик ЦЭ6827М1", "Адрес прибора и пароль, через запятую", S, 1, kModes2400TwoStop,
     kSerialFive},
    {"device_MERC203", "Меркурий 203", "Серийный номер прибора", S, 1, kModes9600, kSerialFive},
    {"device_CC101", "Электросчетчик «ГРАН-ЭЛЕКТРО СС101»", "Сетевой адрес прибора (0-255)", S, 1, kModes9600,
     kSerialFive},
    {"device_GOUF2", "ГОуФ-2 RS485", "Адрес в сети RS485, 0-254 (или 255 - широковещательный)", S, 1, kModes38400,
     kSerialFive},
    {"device_GOUF2TP", "ГОуФ-2 ТП", "", S, 1, kModes19200, kSerialFive},
    {"device_TEM104", "ТЭМ-104", "Адрес в сети RS485, 0-254", 0, 1, kModesTem104, kSerialFive},
    {"device_SV200", "СВ-200", "Адрес в сети RS485, 1-247", 0, 1, kModesSv200, kSerialFive},
    {"device_VT200", "ВТ-200", "Адрес в сети RS485, 1-247", 0, 1, kModesSv200, kSerialFive},
    {"device_GDU31", "ГДУ-31", kModbusAddr, 0, 1, kModes38400, kSerialFive},
    {"device_VTI", "ВТИ", "", 0, 1, kModesNone, kRawTcpSudp},
    {"device_ZODV", "Панель ЗОД-Видео", "", N, 1, kModesNone, kFnvMeOnly},
    {"device_TORVIND", "Датчик ТОРВИН-Д", kModbusAddr, 0, 1, kModes19200, kSerialFive},
    {"device_TNZ", "Контроллер термоплетей", kModbusAddr, 0, 1, kModesModbus, kSerialFive},
    {"device_LRG", "Блок мониторинга давления", kModbusAddr, 0, 1, kModes19200, kSerialFive},
    {"device_ZIB500TCP", "Регулятор ЗИБ-500 (Modbus TCP)", kModbusAddr, 0, 1, kModesNone, kRawTcpOnly},
    {"device_ZIB500", "Регулятор ЗИБ-500 (Modbus)", kModbusAddr, 0, 1, kModesModbus, kSerialFive},
    {"device_ZIBXXXTCP", "Контроллер ЗИБ-XXX (Modbus TCP)", kModbusAddr, 0, 1, kModesNone, kRawTcpOnly},
    {"device_ZIBXXX", "Контроллер ЗИБ-XXX (Modbus)", kModbusAddr, 0, 1, kModesModbus, kSerialFive},
    {"device_AHP_TCP", "Шкаф АХП (Modbus TCP)", kModbusAddr, 0, 1, kModesNone, kRawTcpOnly},
};

// Written only by ComputeInfo under g_init and constant afterwards, so readers that come through
// GetDeviceTypeInfo need no lock.
DEVICE_TYPE_INFO g_info[kDeviceTypeCount];
std::once_flag g_init;

void ComputeInfo() {
  for (uint32_t t = 0; t < kDeviceTypeCount; ++t) {
    const TypeRow& r = kRows[t];
    // The caption decides this bit and the row adds the rest: device_GOUF2TP has an empty caption
    // and S, giving 1 | 2 = 3, while device_KM5 has a caption and S, giving 2.
    const uint32_t no_caption = r.addr_caption[0] == 0 ? DEVICE_TYPE_NO_SEARCH : 0;
    g_info[t] = DEVICE_TYPE_INFO{no_caption | r.fixed_flags, r.search_tries, r.com_modes, r.conn_mask};
  }
}

}  // namespace

// std::call_once makes threads that arrive together wait until the records are complete, so none
// of them sees a half-filled table.
void InitDeviceTypeInfo() { std::call_once(g_init, ComputeInfo); }

const DEVICE_TYPE_INFO* GetDeviceTypeInfo(uint32_t type) {
  // The range check comes first, so a bad number neither fills the table nor indexes it.
  if (type >= kDeviceTypeCount) return nullptr;
  InitDeviceTypeInfo();
  return &g_info[type];
}

const char* GetDeviceTypeName(uint32_t type) { return type < kDeviceTypeCount ? kRows[type].name : nullptr; }
const char* instruments::GetDeviceAddrCaption(uint32_t type) {
  return type < kDeviceTypeCount ? kRows[type].addr_caption : nullptr;
}
const char* instruments::GetDeviceClassName(uint32_t type) { return type < kDeviceTypeCount ? kRows[type].class_name : nullptr; }

int instruments::ComModeCount(std::span<const uint8_t> modes) {
  // The size test must precede the read of the mark. For kModesVist, 7 bytes long, entries 0 and 1
  // pass, then 3 * 2 + 3 = 9 exceeds 7 and the count is 2. The mark itself matters for a span that
  // runs on beyond it.
  size_t n = 0;
  while (3 * n + 3 <= modes.size() && modes[3 * n] != kEnd) ++n;
  return static_cast<int>(n);
}

std::span<const uint8_t, 3> instruments::ComModeAt(std::span<const uint8_t> modes, int index) {
  // Nothing is checked here: a negative index becomes a huge offset, and an index at or above the
  // count reaches past the entries. Index 1 of kModesVist gives bytes 3 to 5, which are 7, 0, 0.
  return modes.subspan(3 * static_cast<size_t>(index)).first<3>();
}
