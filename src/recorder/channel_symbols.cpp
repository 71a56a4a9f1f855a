/*
 * Supplies the texts from which a channel's type and subtype are picked. Two fixed lists are built
 * on the first call and then handed out by reference. The subtype list is put together by a small
 * line builder in the layout of the symbol file, a name, <EQU>, a value and sometimes a comment
 * after ';', so it can stand in for the lines SymbolFileLines takes from disk. EntryName cuts a
 * chosen line down to the text before its first blank. Many groups number their codes anew, so a
 * value alone does not identify a symbol.
 */
#include "recorder/channel_symbols.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "platform/codepage.h"
#include "recorder/device_ini.h"

namespace recorder {

namespace {

// Collects lines in the order of the calls, which is the order of the finished list. Headings,
// remarks and blank lines are entries too, so an index into the list is not a count of symbols.
class SymbolLines {
 public:
  void Group(const char* name) { lines_.push_back(std::string("; ") + name); }
  void Comment(const char* text) { lines_.push_back(std::string("; ") + text); }
  void Empty() { lines_.emplace_back(); }
  void Symbol(const std::string& name, int value, const char* comment = nullptr) {
    char text[128];
    // The name is padded to 16 columns and the value right-aligned in 11: gevChanel3 is followed
    // by six blanks, <EQU>, ten blanks and the 3. The 16 is a minimum width, so a longer name
    // widens the line.
    std::snprintf(text, sizeof text, "%-16s<EQU>%11d", name.c_str(), value);
    lines_.push_back(text);
    // Appended to the string rather than printed into the buffer, so the comment's length is not
    // bound by the 128 bytes. The ';' is where a reader of the number stops.
    if (comment) lines_.back() += std::string("   ; ") + comment;
  }
  // name + first..last = value..
  void Range(const char* name, int first, int last, int value) {
    // Both ends are included, and the value counts from `first`, not from 0: Range("escT", 1, 3,
    // 3) gives escT1 = 3, escT2 = 4 and escT3 = 5.
    for (int i = first; i <= last; ++i) Symbol(name + std::to_string(i), value + i - first);
  }
  void Named(std::initializer_list<std::pair<const char*, int>> symbols) {
    for (const auto& [name, value] : symbols) Symbol(name, value);
  }
  // Moves the lines out of the builder, so it has to be the last call on it.
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

std::vector<std::string> MakeSubtypeList() {
  SymbolLines s;
  s.Group("ГЕВ");
  s.Range("gevChanel", 0, 7, 0);
  s.Group("ТУО");
  s.Range("tuoChanel", 0, 7, 0);
  s.Group("ГПН");
  for (int c = 0; c <= 4; ++c) {
    // Four codes for each c, so the pairs fill 0..19 without a gap: c = 2 and z = 3 give 4 * 2 + 3
    // = 11.
    for (int z = 0; z <= 3; ++z) s.Symbol(std::string("gpnChanel") + std::to_string(c) + std::string("Zone") + std::to_string(z), 4 * c + z);
  }
  // Goes on where the pairs ended, with 20..24; the plain names that follow start at 30.
  for (int c = 0; c <= 4; ++c) s.Symbol(std::string("gpnChanel") + std::to_string(c) + "Ch", 20 + c);
  s.Range("gpnChanel", 0, 4, 30);
  s.Group("ТЛК");
  s.Named({{"tlkMassaPodCh", 1}, {"tlkMassaObrCh", 2}, {"tlkTempPodCh", 3}, {"tlkTempObrCh", 4},
           {"tlkPressPodCh", 5}, {"tlkPressObrCh", 6}, {"tlkTeploCh", 7}, {"tlkMassaPod", 8}, {"tlkMassaObr", 9},
           {"tlkTeplo", 10}, {"tlkTime", 11}, {"tlkTimeCh", 12}, {"tlkErrorsCh", 13}, {"tlkMassaMinCh", 14},
           {"tlkMassaMaxCh", 15}, {"tlkSpecification", 16}});
  s.Group("ВИСТ");
  s.Named({{"vistMassaPodCh", 11}, {"vistMassaObrCh", 12}, {"vistTempPodCh", 14}, {"vistTempObrCh", 15},
           {"vistPressPodCh", 18}, {"vistPressObrCh", 19}, {"vistTeploCh", 21}, {"vistMassaPod", 4},
           {"vistMassaObr", 5}, {"vistTeplo", 7}, {"vistTime", 0}, {"vistErrorsCh", 22}, {"vistVolPod", 1},
           {"vistVolObr", 2}, {"vistVolPodp", 3}, {"vistMassaPodp", 6}, {"vistVolPodCh", 8}, {"vistVolObrCh", 9},
           {"vistVolPodpCh", 10}, {"vistMassaPodpCh", 13}, {"vistTempPodpCh", 16}, {"vistTempOut", 17},
           {"vistPressPodpCh", 20}});
  s.Group("LBN");
  s.Range("lbnChanel", 0, 7, 0);
  s.Group("ДЖМ");
  s.Comment("каналы (мл.байт)");
  s.Range("djmChanel", 0, 3, 0);
  s.Comment("данные (ст.байт)");
  s.Symbol("djmPokazT1", 0, "показания на начало месяца");
  s.Symbol("djmPotrebT1", 1, "потребление от начала месяца");
  s.Named({{"djmPokazT2", 2}, {"djmPotrebT2", 3}});
  s.Group("Combimetr");
  s.Named({{"coVolume", 1}, {"coVolumeCh", 2}, {"coEnergy", 3}, {"coEnergyCh", 4}, {"coT1", 5}, {"coT2", 6},
           {"coTime", 7}});
  s.Group("TEM05M-1");
  const std::pair<const char*, const char*> tem[] = {
      {"temVolume1", "volume, m3"},   {"temVolumeCh1", "flow, m3/h"}, {"temEnergy1", "energy, Gcal"},
      {"temPower1", "power, Gcal/h"}, {"temMassa1", "mass, t"},       {"temT1", "temperature, C"},
      {"temVolume2", "volume, m3"},   {"temVolumeCh2", "flow, m3/h"}, {"temEnergy2", "energy, Gcal"},
      {"temPower2", "power, Gcal/h"}, {"temMassa2", "mass, t"},       {"temT2", "temperature, C"},
      {"temTime", "operating time, h"}, {"temTColdWater", "cold water temperature, C"}};
  // The code is the position in `tem` plus 1, from temVolume1 = 1 to temTColdWater = 14. An entry
  // put in anywhere but at the end shifts the codes of those after it.
  for (size_t i = 0; i < std::size(tem); ++i) s.Symbol(tem[i].first, static_cast<int>(i) + 1, tem[i].second);
  s.Group("TEM-106");
  // Each range starts where the one before it ends: seven temperatures take 0..6, seven pressures
  // 7..13, and so on up to t106Energy5 = 49. Lengthening one means moving the later starts, or
  // codes overlap.
  s.Range("t106Temperature", 0, 6, 0);
  s.Range("t106Pressure", 0, 6, 7);
  s.Range("t106RashodV", 0, 5, 14);
  s.Range("t106RashodM", 0, 5, 20);
  s.Range("t106Power", 0, 5, 26);
  s.Range("t106Volume", 0, 5, 32);
  s.Range("t106Massa", 0, 5, 38);
  s.Range("t106Energy", 0, 5, 44);
  s.Comment("времена");
  // Numbering starts again at 0 here, so t106TimeWrk0 = 1 has the same code as t106Temperature1.
  s.Symbol("t106TimeWrkAll", 0);
  s.Range("t106TimeWrk", 0, 5, 1);
  s.Range("t106Time1E", 0, 5, 7);
  s.Range("t106Time2E", 0, 5, 13);
  s.Range("t106Time3E", 0, 5, 19);
  s.Range("t106Time4E", 0, 5, 25);
  s.Group("TBN  KM-5");
  s.Named({{"tbnG1", 0}, {"tbnG2", 1}, {"tbnG3", 2}, {"tbnT1", 3}, {"tbnT2", 4}, {"tbnTx", 5}, {"tbnTa", 6},
           {"tbnP1", 7}, {"tbnP2", 8}, {"tbnP3", 9}, {"tbnW", 10}, {"tbnT2pps", 11}, {"tbnTxpps", 12},
           {"tbnTint", 13}, {"tbnWdop", 14}, {"tbnTdop", 15}});
  s.Comment("интегральные");
  s.Named({{"tbnM1", 16}, {"tbnM2", 17}, {"tbnVi", 18}, {"tbnV1", 19}, {"tbnV2", 20}, {"tbnQ", 21}, {"tbnTrab", 22}});
  s.Comment("состояние");
  s.Named({{"tbnStatus0", 0}, {"tbnStatus1", 1}});
  s.Comment("биты");
  s.Range("TBN", 0, 15, 0);
  s.Group("ESCO  \"ЭСКО-Т\"");
  s.Range("escGv", 1, 3, 0);
  s.Range("escT", 1, 3, 3);
  s.Range("escGm", 1, 3, 6);
  s.Range("escP", 1, 3, 9);
  s.Comment("интегральные");
  s.Symbol("escQ", 12);
  s.Range("escV", 1, 3, 13);
  s.Range("escM", 1, 3, 16);
  s.Named({{"escTnor", 19}, {"escTerr", 20}, {"escTrab", 21}});
  s.Comment("состояние");
  s.Named({{"escStatus0", 0}, {"escStatus1", 1}});
  s.Comment("биты");
  s.Range("ESCO", 0, 15, 0);
  s.Group("ЭЭ8003/2");
  s.Range("EE", 0, 31, 0);
  // A second name for the code that EE4 has in the range above.
  s.Symbol("eePower", 4);
  s.Group("ТСРВ-020, -021, -022");
  s.Comment("данные измерительных каналов");
  // Channels lie 16 codes apart and use the first five of their 16: tsrv2Ch2Temp is 16 * 2 + 2 =
  // 34.
  for (int c = 0; c <= 6; ++c) {
    const std::string ch = std::string("tsrv2Ch") + std::to_string(c);
    s.Symbol(ch + "Density", 16 * c);
    s.Symbol(ch + "Enthalp", 16 * c + 1);
    s.Symbol(ch + "Temp", 16 * c + 2);
    s.Symbol(ch + "Press", 16 * c + 3);
    s.Symbol(ch + "Charge", 16 * c + 4);
  }
  s.Comment("состояния измерительных точек");
  // The state takes the base code of its channel, so tsrv2Pnt2Sost = 32 equals tsrv2Ch2Density.
  for (int c = 0; c <= 6; ++c) s.Symbol(std::string("tsrv2Pnt") + std::to_string(c) + "Sost", 16 * c);
  s.Comment("данные тепловых систем");
  for (int t = 0; t <= 2; ++t) {
    const std::string sys = std::string("tsrv2TSys") + std::to_string(t);
    // Both loops count from 1 and must land side by side: for t = 1 the energies take 144..146 and
    // the powers 147..149, hence the - 1 here and the + 2 below.
    for (int i = 1; i <= 3; ++i) s.Symbol(sys + std::string("EnergyW") + std::to_string(i), 128 + 16 * t + i - 1);
    for (int i = 1; i <= 3; ++i) s.Symbol(sys + std::string("Power") + std::to_string(i), 128 + 16 * t + 2 + i);
  }
  s.Comment("состояния тепловых систем");
  for (int t = 0; t <= 2; ++t) s.Symbol(std::string("tsrv2TSys") + std::to_string(t) + "Sost", 128 + 16 * t);
  s.Group("OTIS");
  s.Symbol("TC1", 16, "информ.сигналы");
  // Continues from TC1 = 16, giving TC2 = 17 up to TC24 = 39.
  for (int i = 2; i <= 24; ++i) s.Symbol(std::string("TC") + std::to_string(i), 15 + i);
  s.Empty();
  // Shares 39 with TC24, just as FireAlarm1 shares 22 with TC7.
  s.Symbol("MODoors", 39, "bit of the machine-room door");
  s.Range("Remote", 0, 2, 40);
  s.Symbol("FireAlarm1", 22, "house fire alarm and smoke removal");
  s.Symbol("Door0", 48, "controlled doors, also voice channels");
  s.Range("Door", 1, 5, 49);
  s.Empty();
  return s.Take();
}

}  // namespace

const std::vector<std::string>& ChannelTypeList() {
  // At least one blank must part a name from its description, because EntryName cuts there. The
  // last entry is empty and yields an empty name, so code that walks the list has to expect it.
  static const std::vector<std::string> list = {
      "dtTemperature - Значение температуры",
      "dtKD          - Состояние контактного датчика",
      "dtOD          - Состояние охранного датчика",
      "dtSmoke       - Состояние дымового датчика",
      "dtDD          - Состояние дымового датчика",
      "dtFase        - Состояние фазного сигнала",
      "dtGas         - Состояние газового датчика (метан)",
      "dtPump        - Состояние насоса",
      "dtCooler      - Состояние вентилятора",
      "dtKey         - Состояние канала управления",
      "dtLift        - Состояние лифта",
      "dtFLZ         - Состояние регулятора уровня жидкости",
      "dtOTIS        - Служебная информация о состоянии лифта",
      "dtTLK         - Служебная информация о состоянии тепловычислителя ТЛК",
      "dtQual        - Информация о качестве информационного обмена",
      "dtZFRT        - Состояние блока ЗФРТ или ЗФР",
      "dtRZL         - Состояние блока РЗЛ",
      "dtAOZ         - Состояние блока АОЗ-Р",
      "dtFloat       - Число с плавающей точкой (тип Single, 4 байта)",
      "dtDouble      - Число с плавающей точкой (тип Double, 8 байт)",
      "dtBit         - Обнобитовое число (значения: 0,1)",
      "dtByte        - Однобайтовое число (значения: 0..255)",
      "dtShort       - Однобайтовое число (значения: -128..127)",
      "dtInt         - Двухбайтовое знаковое число (значения: -32768..32767)",
      "dtLong        - Четырехбайтовое знаковое число",
      "dtString      - Строка",
      ""};
  return list;
}

const std::vector<std::string>& BuiltInSubtypeList() {
  // The initializer of a function static runs once, so later calls do not build the list again.
  static const std::vector<std::string> list = MakeSubtypeList();
  return list;
}

std::vector<std::string> SymbolFileLines(const std::string& path) {
  std::vector<std::string> lines;
  TextLines input;
  if (!input.Open(path)) return lines;
  std::string line;
  while (input.Next(line)) {
    // The code page is decided line by line from the first 127 bytes, so one file may mix both. A
    // line taken for DOS text is replaced by its converted head and so ends at 127 bytes; other
    // lines keep their full length.
    std::string head = line.substr(0, 127);
    if (LooksLikeDosText(head)) {
      DosToWin(head);
      line = head;
    }
    lines.push_back(cp::Cp1251ToUtf8(line));
  }
  return lines;
}

std::string EntryName(const std::string& text) {
  // Without a blank, find gives npos and substr takes the whole text. A tab does not end the name.
  return std::string(Utf8Head(std::string_view(text).substr(0, text.find(' ')), 79));
}

}  // namespace recorder
