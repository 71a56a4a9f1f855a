// The instrument type table: every row against the reference values.

#include "instruments/device_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Line settings written as "baud stop" pairs (parity none throughout).
struct Row {
  const char* name;
  const char* cls;
  // Tells only whether the address caption is non-empty; the wording is checked for two types at
  // the end of the test.
  bool has_caption;
  uint32_t flags;
  uint32_t tries;
  // The order counts, because the pairs are compared one by one with the table. An empty list
  // means that the type has no line settings.
  std::vector<std::pair<int, int>> modes;  // baud rate, stop-bits code
  // One bit for each allowed connection type, at the position of its type number: udp is type 6,
  // so its bit is 0x40.
  uint32_t mask;
};

// Bits 1 to 5, that is 0x02 + 0x04 + 0x08 + 0x10 + 0x20 = 0x3E. It includes the com port, type 1,
// and leaves out udp, type 6.
constexpr uint32_t F = 0x3E;
const std::vector<std::pair<int, int>> kMb = {{19200, 0}, {38400, 0}, {57600, 0}, {115200, 0}};
const std::vector<std::pair<int, int>> kWeh = {{4800, 0}, {9600, 0}, {2400, 0}, {1200, 0}, {600, 0}, {300, 0}};
// 9600 appears twice on purpose: the entries differ in the stop-bits code, and the pair as a whole
// is one setting.
const std::vector<std::pair<int, int>> kSv = {{9600, 2}, {9600, 0}, {4800, 0}, {2400, 0}};

// The position of a row is its type number, so a row inserted or moved shifts the expectations of
// those after it. Leaving one out still compiles: the array is then filled up with an empty row
// whose name is a null pointer, and the comparison fails there.
const Row kRowsExpected[42] = {
    {"Неопределено", "rs_device", false, 1, 0, {{19200, 0}}, F},
    {"ТЭМ-106", "device_TEM_106", true, 0, 4, {{19200, 0}, {9600, 0}, {38400, 0}, {57600, 0}}, F},
    {"ВИС.Т-НС", "device_VIST", true, 1, 2, {{9600, 0}, {19200, 0}}, F},
    {"КМ-5", "device_KM5", true, 2, 4, {{9600, 0}}, F},
    {"ВКТ-7", "device_VKT", true, 0, 1, {{9600, 0}, {1200, 0}, {2400, 0}, {4800, 0}, {19200, 0}}, F},
    {"Меркурий 230", "device_MERC230", true, 0, 1, {{9600, 0}}, F},
    {"Меркурий 200", "device_MERC200", true, 2, 1, {{9600, 0}}, F},
    {"SKU-02", "device_SKU02", true, 2, 1, {{9600, 0}}, F},
    {"SA-94/2M", "device_SA94", true, 2, 1, {{1200, 0}, {2400, 0}, {4800, 0}}, F},
    {"Бесперебойник APC Smart UPS", "device_APCSUPS", false, 1, 1, {{2400, 0}}, F},
    {"SPT943", "device_SPT943", true, 0, 1, {{2400, 0}, {4800, 0}, {9600, 0}, {19200, 0}}, F},
    {"SPT941.1X", "device_SPT9411X", true, 0, 1, {{2400, 0}, {4800, 0}, {9600, 0}, {19200, 0}}, F},
    {"УВЛ", "device_UVL", false, 1, 1, {{19200, 0}, {4800, 0}, {9600, 0}, {38400, 0}}, F | 0x80},
    {"ЛБН-Е", "device_LBNE", false, 1, 1, {}, 0x40},
    {"БНМ-Е", "device_LBNE", false, 1, 1, {}, 0x40},
    {"ТЭРМ-02 Версии 01 02", "device_TERM02_0102", true, 0, 3, {{9600, 0}}, F},
    {"ТЭРМ-02 Версии 03 04 05", "device_TERM02_030405", true, 0, 3, {{9600, 0}}, F},
    {"Бесперебойник Megatec", "device_MEGATEC", false, 1, 3, {{2400, 0}}, F},
    {"Энергоучет-1 (Wehrle)", "device_WEHRLE", true, 2, 1, kWeh, F},
    {"ФНВ-ПК", "device_FNVPK", false, 1, 1, {}, 0x140},
    {"КЗА", "device_KZA", false, 1, 1, {{19200, 0}, {9600, 0}, {4800, 0}, {2400, 0}}, F},
    {"ТДВ-Э", "device_TDVE", false, 1, 1, {{19200, 0}}, 0x10},
    {"Энергоучет-2 (Wehrle)", "device_WEHRLE2", true, 2, 1, kWeh, F},
    {"Электросчетчик ЦЭ6827М1", "device_A6827", true, 2, 1, {{2400, 2}}, F},
    {"Меркурий 203", "device_MERC203", true, 2, 1, {{9600, 0}}, F},
    {"Электросчетчик «ГРАН-ЭЛЕКТРО СС101»", "device_CC101", true, 2, 1, {{9600, 0}}, F},
    {"ГОуФ-2 RS485", "device_GOUF2", true, 2, 1, {{38400, 0}}, F},
    {"ГОуФ-2 ТП", "device_GOUF2TP", false, 3, 1, {{19200, 0}}, F},
    {"ТЭМ-104", "device_TEM104", true, 0, 1, {{9600, 0}, {19200, 0}, {38400, 0}, {57600, 0}}, F},
    {"СВ-200", "device_SV200", true, 0, 1, kSv, F},
    {"ВТ-200", "device_VT200", true, 0, 1, kSv, F},
    {"ГДУ-31", "device_GDU31", true, 0, 1, {{38400, 0}}, F},
    {"ВТИ", "device_VTI", false, 1, 1, {}, 0x24},
    {"Панель ЗОД-Видео", "device_ZODV", false, 1, 1, {}, 0x200},
    {"Датчик ТОРВИН-Д", "device_TORVIND", true, 0, 1, {{19200, 0}}, F},
    {"Контроллер термоплетей", "device_TNZ", true, 0, 1, kMb, F},
    {"Блок мониторинга давления", "device_LRG", true, 0, 1, {{19200, 0}}, F},
    {"Регулятор ЗИБ-500 (Modbus TCP)", "device_ZIB500TCP", true, 0, 1, {}, 0x4},
    {"Регулятор ЗИБ-500 (Modbus)", "device_ZIB500", true, 0, 1, kMb, F},
    {"Контроллер ЗИБ-XXX (Modbus TCP)", "device_ZIBXXXTCP", true, 0, 1, {}, 0x4},
    {"Контроллер ЗИБ-XXX (Modbus)", "device_ZIBXXX", true, 0, 1, kMb, F},
    {"Шкаф АХП (Modbus TCP)", "device_AHP_TCP", true, 0, 1, {}, 0x4},
};

// Turns a baud rate into the code stored in the table, which is its position in this list: 9600
// gives 6 and 19200 gives 7. A rate missing from the list gives -1. The codes end at 11, far below
// 'A' (65), so a rate code cannot be taken for the end mark.
int BaudIndex(int rate) {
  const int rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};
  for (int i = 0; i < 12; ++i) {
    if (rates[i] == rate) return i;
  }
  return -1;
}

TEST(DeviceTypes, EveryTypeMatchesTheTable) {
  InitDeviceTypeInfo();
  // Counts names until the first null pointer, so the table's length is found without relying on a
  // constant.
  uint32_t walked = 0;
  while (GetDeviceTypeName(walked)) ++walked;
  // Stops the test on a wrong count, since the loop below uses the same number to index the
  // expected rows.
  ASSERT_EQ(walked, 42u);
  // The first number past the table must give null pointers and not a read beyond its end.
  EXPECT_EQ(GetDeviceTypeInfo(42), nullptr);
  EXPECT_EQ(instruments::GetDeviceAddrCaption(42), nullptr);
  for (uint32_t t = 0; t < 42; ++t) {
    SCOPED_TRACE(t);
    const Row& r = kRowsExpected[t];
    EXPECT_STREQ(GetDeviceTypeName(t), r.name);
    EXPECT_STREQ(instruments::GetDeviceClassName(t), r.cls);
    // For a known type the caption is a real string, possibly empty, so its first character can be
    // read. A null pointer comes back only for numbers outside the table.
    EXPECT_EQ(instruments::GetDeviceAddrCaption(t)[0] != 0, r.has_caption);
    const DEVICE_TYPE_INFO* info = GetDeviceTypeInfo(t);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->flags, r.flags);
    EXPECT_EQ(info->search_tries, r.tries);
    EXPECT_EQ(info->conn_mask, r.mask);
    // Declared outside the loop because the number of entries passed is compared after it.
    size_t i = 0;
    // Settings are stored as triples of baud code, stop bits and parity, closed by 'A'. Type 1 has
    // four triples, starting with 7, 0, 0, so its mark is at byte 12; a type without settings has
    // the mark at byte 0.
    for (; info->com_modes[3 * i] != 'A'; ++i) {
      // Stops at the first surplus triple, before r.modes is read past its end.
      ASSERT_LT(i, r.modes.size());
      EXPECT_EQ(info->com_modes[3 * i], BaudIndex(r.modes[i].first)) << i;
      EXPECT_EQ(info->com_modes[3 * i + 1], r.modes[i].second) << i;
      EXPECT_EQ(info->com_modes[3 * i + 2], 0) << i;
    }
    // Catches the opposite case, a table that ends before all expected settings were seen.
    EXPECT_EQ(i, r.modes.size());
  }
  EXPECT_STREQ(instruments::GetDeviceAddrCaption(26), "Адрес в сети RS485, 0-254 (или 255 - широковещательный)");
  EXPECT_STREQ(instruments::GetDeviceAddrCaption(1), "Адрес ТЭМ-106 в сети RS-485");
}

}  // namespace
