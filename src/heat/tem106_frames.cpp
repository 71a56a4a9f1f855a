/*
 * Frames requests for the ТЭМ-106 heat meter, checks its answers, decodes the blocks it returns
 * and lays out current values and archive records as table cells. The read steps pair an address
 * and byte count with a function that stores the answer's data in TEM106_DATA; one of them yields
 * the memory variant instead. Tem106CurrentCells then needs both the filled data and the variant,
 * while Tem106ArchiveCells combines one archive record with the channel masks from that data.
 * Decoding goes through BeFloat, BeInt32 and BeInt16, which return 0 when bytes are missing, so a
 * short block gives zeros rather than a read past its end.
 */
#include "heat/tem106_frames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "foundation/checksums.h"
#include "foundation/float_pattern.h"

namespace heat {

namespace {

// Chosen so that the bytes plus this one sum to 0xFF modulo 256, which is what Tem106CheckAnswer
// tests.
uint8_t Tem106SumByte(std::span<const uint8_t> bytes) { return static_cast<uint8_t>(0xFF - Sum8(bytes)); }

// A reading with `decimals` decimals, an exact half rounded away from zero.
std::string Tem106Format(int decimals, double value) { return foundation::FormatFixedPoint(value, decimals); }

// Hours and minutes of a second count: "h:m".
std::string Tem106HoursMinutes(int64_t seconds) {
  // No zero padding, and leftover seconds are dropped: 3900 gives "1:5".
  return std::to_string(seconds / 3600) + ":" + std::to_string((seconds % 3600) / 60);
}

// Also unpadded: 3725 gives "1:2:5".
std::string Tem106HoursMinutesSeconds(int64_t seconds) {
  return std::to_string(seconds / 3600) + ":" + std::to_string((seconds % 3600) / 60) + ":" +
         std::to_string(seconds % 60);
}

// The length of the target array, not of the block, sets how many floats are decoded; those the
// block does not reach become 0.
template <class T, size_t N>
void Tem106Floats(std::array<T, N>& into, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < N; ++i) into[i] = BeFloat(bytes, 4 * i);
}

template <size_t N>
void Tem106Int32s(std::array<int32_t, N>& into, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < N; ++i) into[i] = BeInt32(bytes, 4 * i);
}

template <size_t N>
void Tem106Bytes(std::array<uint8_t, N>& into, std::span<const uint8_t> bytes, size_t from = 0) {
  // Bytes past the end of the block are stored as 0, so no stale value survives a short answer.
  for (size_t i = 0; i < N; ++i) into[i] = from + i < bytes.size() ? bytes[from + i] : 0;
}

int32_t Tem106Pointer(std::span<const uint8_t> bytes) {
  // The subtraction is done unsigned, where wrapping is defined; the cast then gives a signed
  // offset from the pointer base.
  return static_cast<int32_t>(static_cast<uint32_t>(BeInt32(bytes, 0)) - kTem106PointerBase);
}

using Tem106D = TEM106_DATA;
using Tem106B = std::span<const uint8_t>;

// Each row holds the address, the byte count, the texts for success and failure, and the function
// that stores the data. Order matters: the comma step at 762 must run before the totals at 768,
// 816 and 864, whose divisors come from d.comma. The first row fills the variant, not the data,
// and the lambdas capture nothing, so they depend on their arguments alone.
const Tem106ReadStep kTem106Steps[] = {
    {360, 2, "Reading version is successfull", "Error reading version",
     [](Tem106D&, uint16_t& v, Tem106B b) { v = static_cast<uint16_t>(BeInt16(b, 0)); }},
    {0, 7, "Reading configuration 1 is successfull", "Error reading configuration 1",
     [](Tem106D& d, uint16_t&, Tem106B b) {
       // Byte 0 is the number of systems and the types follow from byte 1. An empty block counts
       // as no systems.
       d.systems = b.empty() ? 0 : b[0];
       Tem106Bytes(d.system_types, b, 1);
     }},
    {338, 12, "Reading configuration 2 is successfull", "Error reading configuration 2",
     [](Tem106D& d, uint16_t&, Tem106B b) {
       // The 12 bytes split into three fields of four: serial number, date code and software
       // version.
       d.serial = static_cast<uint32_t>(BeInt32(b, 0));
       Tem106Bytes(d.date_code, b, 4);
       d.software_version = static_cast<uint32_t>(BeInt32(b, 8));
     }},
    {408, 1, "Reading type_q is successfull", "Error reading type_q",
     [](Tem106D& d, uint16_t&, Tem106B b) { d.type_q = b.empty() ? 0 : b[0]; }},
    {7, 6, "Reading sys_g successfull", "Error reading sys_g", [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Bytes(d.sys_g, b); }},
    {13, 6, "Reading sys_t successfull", "Error reading sys_t", [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Bytes(d.sys_t, b); }},
    {19, 6, "Reading sys_p successfull", "Error reading sys_p", [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Bytes(d.sys_p, b); }},
    {762, 6, "Reading comma configuration is successfull", "Error reading comma configuration",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Bytes(d.comma, b); }},
    {512, 28, "Read temperatures is successfull", "Error reading array of temperatures",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Floats(d.temperatures, b); }},
    {564, 28, "Read pressures is successfull", "Error reading array of pressures",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Floats(d.pressures, b); }},
    {648, 48, "Read Rashod_v is successfull", "Error reading array of charges",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Floats(d.volume_flows, b); }},
    {672, 48, "Read Rashod_m is successfull", "Error reading array of charges",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Floats(d.mass_flows, b); }},
    {696, 24, "Read powers is successfull", "Error reading array of powers",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Floats(d.powers, b); }},
    {768, 48, "Read volumes is successfull", "Error reading array of volumes",
     [](Tem106D& d, uint16_t&, Tem106B b) {
       // With decimal code 4 a raw total of 12345 becomes 123.45. The result is stored already
       // divided, so it must not be scaled again when shown.
       for (int i = 0; i < kTem106Systems; ++i) d.volumes[i] = Tem106Total(b, i) / Tem106VolumeDivisor(d.comma[i]);
     }},
    {816, 48, "Read massa is successfull", "Error reading array of massa",
     [](Tem106D& d, uint16_t&, Tem106B b) {
       for (int i = 0; i < kTem106Systems; ++i) d.masses[i] = Tem106Total(b, i) / Tem106VolumeDivisor(d.comma[i]);
     }},
    {864, 48, "Read energy is successfull", "Error reading array of energy",
     [](Tem106D& d, uint16_t&, Tem106B b) {
       // Energy has its own divisor table: the same code 4 divides by 1000 here, not by 100.
       for (int i = 0; i < kTem106Systems; ++i) d.energies[i] = Tem106Total(b, i) / Tem106EnergyDivisor(d.comma[i]);
     }},
    {1024, 4, "Read time_wrkall is successfull", "Error reading time_wrkall",
     [](Tem106D& d, uint16_t&, Tem106B b) { d.time_wrkall = static_cast<uint32_t>(BeInt32(b, 0)); }},
    {1028, 24, "Read time_wrk is successfull", "Error reading time_wrk",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Int32s(d.time_wrk, b); }},
    {1052, 24, "Read time_e1 is successfull", "Error reading time_e1",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Int32s(d.time_e1, b); }},
    {1076, 24, "Read time_e2 is successfull", "Error reading time_e2",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Int32s(d.time_e2, b); }},
    {1100, 24, "Read time_e3 is successfull", "Error reading time_e3",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Int32s(d.time_e3, b); }},
    {1124, 24, "Read time_e4 is successfull", "Error reading time_e4",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Int32s(d.time_e4, b); }},
    {1154, 6, "Read rtc is successfull", "Error reading rtc", [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Bytes(d.rtc, b); }},
    {1268, 4, "Read adr_hour is successfull", "Error reading adr_hour",
     [](Tem106D& d, uint16_t&, Tem106B b) { d.adr_hour = Tem106Pointer(b); }},
    {1272, 4, "Read adr_day is successfull", "Error reading adr_day",
     [](Tem106D& d, uint16_t&, Tem106B b) { d.adr_day = Tem106Pointer(b); }},
    {1276, 4, "Read adr_month is successfull", "Error reading adr_month",
     [](Tem106D& d, uint16_t&, Tem106B b) { d.adr_month = Tem106Pointer(b); }},
    {284, 24, "Gmin read successfull", "Error reading Gmin array",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Floats(d.Gmin, b); }},
    {1214, 6, "Reading g_pcnt_min successfull", "Error reading g_pcnt_min",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Bytes(d.g_pcnt_min, b); }},
    {308, 24, "Gmax read successfull", "Error reading Gmax array",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Floats(d.Gmax, b); }},
    {332, 6, "Reading g_pcnt_max successfull", "Error reading g_pcnt_max",
     [](Tem106D& d, uint16_t&, Tem106B b) { Tem106Bytes(d.g_pcnt_max, b); }},
    {750, 12, "Read diam is successfull", "Error reading diam array",
     [](Tem106D& d, uint16_t&, Tem106B b) {
       // Six 16-bit values side by side make up the 12 bytes of this step.
       for (int i = 0; i < kTem106Systems; ++i) d.diam[i] = BeInt16(b, 2 * static_cast<size_t>(i));
     }},
};

}  // namespace

std::vector<uint8_t> Tem106Request(uint8_t address, uint8_t command, std::span<const uint8_t> data) {
  // Data that is too long is cut to kTem106MaxData instead of being refused, and the LEN byte
  // below carries the cut length.
  const size_t len = std::min(data.size(), kTem106MaxData);
  std::vector<uint8_t> frame(kTem106FrameOverhead + len);
  wire::ByteWriter writer(frame);
  writer.PutU8(kTem106RequestStart);
  writer.PutU8(address);
  writer.PutU8(static_cast<uint8_t>(~address));
  writer.PutU8(kTem106Group);
  writer.PutU8(command);
  writer.PutU8(static_cast<uint8_t>(len));
  writer.PutBytes(data.first(len));
  // Computed last, over everything before it; the writer has left this final byte free.
  frame.back() = Tem106SumByte(std::span<const uint8_t>(frame).first(frame.size() - 1));
  return frame;
}

std::array<uint8_t, 3> Tem106Mem2KData(uint16_t address, uint8_t count) {
  // High byte first: address 1268 with 4 bytes gives 04 F4 04.
  return {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), count};
}

std::array<uint8_t, 2> Tem106Mem128Data(uint8_t offset, uint8_t count) { return {offset, count}; }

// Here the count comes before the four offset bytes: offset 0x51000 with 64 bytes gives 40 00 05
// 10 00.
std::array<uint8_t, 5> Tem106FlashData(uint32_t offset, uint8_t count) {
  return {count, static_cast<uint8_t>(offset >> 24), static_cast<uint8_t>(offset >> 16),
          static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

// Applies the same cap to LEN as Tem106AnswerData, so both agree on where the checksum lies.
size_t Tem106AnswerLength(uint8_t len) { return kTem106FrameOverhead + std::min<size_t>(len, kTem106MaxData); }

Tem106AnswerCheck Tem106CheckAnswer(std::span<const uint8_t> answer) {
  // The size must match exactly, so an answer with extra bytes is also reported as kShort. The
  // first comparison keeps answer[5] from being read in a smaller buffer.
  if (answer.size() < kTem106FrameOverhead || answer.size() != Tem106AnswerLength(answer[5]))
    return Tem106AnswerCheck::kShort;
  if (answer[0] != kTem106AnswerStart) return Tem106AnswerCheck::kBadSignature;
  // The checksum byte is part of the sum, so an intact frame gives 0xFF.
  if (Sum8(answer) != 0xFF) return Tem106AnswerCheck::kBadSum;
  return Tem106AnswerCheck::kOk;
}

// Checks the lengths itself and returns an empty span if the data is cut off, yet looks at neither
// start byte nor sum; Tem106CheckAnswer does that. The result is a view into `answer` and must not
// outlive it.
std::span<const uint8_t> Tem106AnswerData(std::span<const uint8_t> answer) {
  if (answer.size() < kTem106FrameOverhead) return {};
  const size_t len = std::min<size_t>(answer[5], kTem106MaxData);
  if (answer.size() < kTem106FrameOverhead + len) return {};
  return answer.subspan(6, len);
}

float BeFloat(std::span<const uint8_t> bytes, size_t offset) {
  // Testing the offset first keeps the unsigned subtraction from wrapping. The caller cannot tell
  // this 0 from a real one.
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  wire::ByteReader reader(bytes.subspan(offset, 4));
  const uint32_t bits = reader.U32Be();
  float value = 0;
  // The bits are copied, not converted: 3F C0 00 00 gives 1.5.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int32_t BeInt32(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  wire::ByteReader reader(bytes.subspan(offset, 4));
  // Values with the top bit set turn negative: FF FF FF FE gives -2. Fields that are unsigned cast
  // the result back.
  return static_cast<int32_t>(reader.U32Be());
}

int16_t BeInt16(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
  wire::ByteReader reader(bytes.subspan(offset, 2));
  // Sign is kept as in BeInt32, so 80 00 gives -32768; the variant step casts back to uint16_t.
  return static_cast<int16_t>(reader.U16Be());
}

// A totals block is six floats followed by six 32-bit integers, and a total is the sum of its
// pair. System 1 takes the float at 4 and the integer at 28: 0.5 and 120 give 120.5.
double Tem106Total(std::span<const uint8_t> block, int system) {
  if (system < 0 || system >= kTem106Systems) return 0;
  const size_t i = static_cast<size_t>(system);
  // Both parts are widened first, because a float has too few digits to keep the fraction next to
  // a large whole number.
  return static_cast<double>(BeFloat(block, 4 * i)) + static_cast<double>(BeInt32(block, 24 + 4 * i));
}

// Codes 3 to 5 move the decimal point by one to three places; other codes leave the total as it
// is. Masses use this table too.
double Tem106VolumeDivisor(uint8_t decimal_code) {
  switch (decimal_code) {
    case 3: return 10;
    case 4: return 100;
    case 5: return 1000;
    default: return 1;
  }
}

// For codes 2 to 5 the divisor is ten times the one for volumes, and code 6 goes one step further.
double Tem106EnergyDivisor(uint8_t decimal_code) {
  switch (decimal_code) {
    case 2: return 10;
    case 3: return 100;
    case 4: return 1000;
    case 5: return 10000;
    case 6: return 100000;
    default: return 1;
  }
}

std::span<const Tem106ReadStep> Tem106ReadSteps() { return kTem106Steps; }

// The archive layout depends on the variant read in the first step; values other than
// kTem106Variant1M get the second layout.
uint32_t Tem106DayArchiveBase(uint16_t variant) { return variant == kTem106Variant1M ? 0xA2000 : 0x51000; }

uint32_t Tem106MonthArchiveBase(uint16_t variant) { return variant == kTem106Variant1M ? 0xE7000 : 0x73800; }

// Widened to 64 bits, so a pointer below the base gives a negative offset instead of overflowing.
int64_t Tem106PointerOffset(int32_t pointer) { return static_cast<int64_t>(pointer) - kTem106PointerBase; }

int Tem106StepRecord(int n, int d) {
  // A step of a whole ring or more, or a start outside it, yields -1, which callers must check
  // before using the result as an index.
  if (d >= kTem106DayRecords || d <= -kTem106DayRecords || n < 0 || n >= kTem106DayRecords) return -1;
  // Adding the ring size makes a negative remainder positive: from record 0 a step of -1 leads to
  // the last record.
  return ((n + d) % kTem106DayRecords + kTem106DayRecords) % kTem106DayRecords;
}

std::string Tem106SystemTypeText(uint8_t code) {
  switch (code) {
    case 0: return "Подача (0)";
    case 1: return "Обратка (1)";
    case 2: return "Подача+Расходомер (2)";
    case 4: return "Двухпоточник (Открытая система) (4)";
    case 5: return "Расходомер (5)";
    case 6: return "Магистраль (6)";
    case 7: return "ГВС с циркуляцией (7)";
    case 8: return "Тупиковая ГВС (8)";
    case 9: return "Температура (9)";
    // Code 3 has no text of its own and appears as "- (3)", so the raw number stays visible.
    default: return "- (" + std::to_string(code) + ")";
  }
}

std::string Tem106EnergyUnitText(uint8_t code) {
  switch (code) {
    case 0: return "МВт*ч";
    case 1: return "ГКал";
    case 2: return "ГДж";
    default: return std::to_string(code);
  }
}

std::string Tem106ChannelList(uint8_t mask) {
  std::string text;
  for (int k = 1; k <= kTem106Channels; ++k) {
    // Bit 0 stands for channel 1, so mask 0x05 gives "1,3".
    if (!(mask & (1u << (k - 1)))) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(k);
  }
  return text;
}

// Lists the names of the set bits in quotes, lowest first. A space follows each name but that of
// bit 7, so 0x11 ends with a space after "dt < min".
std::string Tem106ErrorText(uint8_t bits) {
  static const char* const kNames[8] = {"G1 < min", "G2 < min", "G1 > max", "G2 > max",
                                        "dt < min", "неиспр. темп.", "неиспр. давл.", "бит 7"};
  std::string text;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(bits & (1u << bit))) continue;
    text += std::string("\"") + kNames[bit] + "\"";
    if (bit != 7) text += " ";
  }
  return text;
}

// Channels are numbered from 1 here, and one system using the channel is enough. The range check
// keeps the shift within the mask's eight bits.
bool Tem106ChannelUsed(const std::array<uint8_t, 6>& masks, int k) {
  if (k < 1 || k > 8) return false;
  for (const uint8_t mask : masks)
    if (mask & (1u << (k - 1))) return true;
  return false;
}

std::vector<std::vector<std::string>> Tem106CurrentCells(const TEM106_DATA& d, uint16_t variant) {
  // Indexed as [row][column]: row 0 holds the headings and column 0 the names, so values start at
  // [1][1]. Cells not written below stay empty.
  std::vector<std::vector<std::string>> cells(33, std::vector<std::string>(8));
  cells[0] = {"Название", "Канал 1", "Канал 2", "Канал 3", "Канал 4", "Канал 5", "Канал 6", "Доп."};
  static const char* const kNames[32] = {
      "Число систем",
      "Тип систем 1..6",
      "Заводской номер прибора",
      "Указатель часового архива",
      "Указатель дневного архива",
      "Указатель месячного архива",
      "Дата код прибора день,месяц,год",
      "Номер версии ПО",
      "Тип единиц энергии на экране (0-МВт*ч, 1-ГКал, 2-ГДж)",
      "Время работы при поданном питании Т раб. [час:мин]",
      "Текущее время",
      "Датчики расхода по системам",
      "Датчики температуры по системам",
      "Датчики давления по системам",
      "Приведенное число знаков после запятой",
      "Температура T [°C]",
      "Давление P [МПа]",
      "Объемный расход G [м3/ч]",
      "Массовый расход G [т/ч]",
      "Мощность [МВт]",
      "Объем V [м3]",
      "Масса M [т]",
      "Энергия Qs [МВт*ч]",
      "G max установленное [т/ч]",
      "G min установленное [т/ч]",
      "Диаметр труб [мм]",
      "Время работы без ошибок Т нараб. [час:мин]",
      "Время ошибки расход меньше мин. [час:мин]",
      "Время ошибки расход больше макс. [час:мин]",
      "Время ошибки разность темп. меньше мин. [час:мин]",
      "Время ошибки техническая неиспр. Т ош. [час:мин]",
      "Флеш-память",
  };
  // The names stand in row order, so inserting one means renumbering the rows filled below.
  for (int row = 1; row <= 32; ++row) cells[static_cast<size_t>(row)][0] = kNames[row - 1];
  // The count comes straight from the meter and would otherwise run past the arrays of six
  // systems.
  const int n = std::min<int>(d.systems, kTem106Systems);
  // The callback gets a system index from 0, and its text goes one column to the right, past the
  // name.
  auto per_system = [&](int row, auto text) {
    for (int k = 0; k < n; ++k) cells[static_cast<size_t>(row)][static_cast<size_t>(k + 1)] = text(k);
  };
  // Channels count from 1 for the masks and columns, but the callback gets the array index, one
  // less. A channel that no system uses shows "-".
  auto per_channel = [&](int row, int channels, const std::array<uint8_t, 6>& masks, auto text) {
    for (int k = 1; k <= channels; ++k)
      cells[static_cast<size_t>(row)][static_cast<size_t>(k)] = Tem106ChannelUsed(masks, k) ? text(k - 1) : "-";
  };
  char buffer[96];
  cells[1][1] = std::to_string(d.systems);
  per_system(2, [&](int k) { return Tem106SystemTypeText(d.system_types[static_cast<size_t>(k)]); });
  cells[3][1] = std::to_string(d.serial);
  const int64_t day_base = Tem106DayArchiveBase(variant), month_base = Tem106MonthArchiveBase(variant);
  // Records are 384 bytes long, and the hourly archive starts at offset 0, so no base is
  // subtracted, unlike in the next two rows.
  cells[4][1] = std::to_string(d.adr_hour) + " (" + std::to_string(d.adr_hour / 384) + ")";
  // With the 1M variant a pointer of 0xA2300 lies 0x300 = 768 bytes past the base 0xA2000, which
  // is record 2.
  cells[5][1] = std::to_string(d.adr_day) + " (" + std::to_string((d.adr_day - day_base) / 384) + ")";
  cells[6][1] = std::to_string(d.adr_month) + " (" + std::to_string((d.adr_month - month_base) / 384) + ")";
  // The year is spread over two BCD bytes: 0x20 and 0x24 give 20 * 100 + 24 = 2024.
  std::snprintf(buffer, sizeof buffer, "%02u.%02u.%u", BcdToByte(d.date_code[0]), BcdToByte(d.date_code[1]),
                BcdToByte(d.date_code[2]) * 100u + BcdToByte(d.date_code[3]));
  cells[7][1] = buffer;
  cells[8][1] = std::to_string(d.software_version);
  cells[9][1] = Tem106EnergyUnitText(d.type_q) + " (" + std::to_string(d.type_q) + ")";
  cells[10][1] = Tem106HoursMinutes(d.time_wrkall);
  // The clock bytes run from seconds up to the year, so they are printed from index 3 to 5 and
  // then backwards from 2 to 0. The year has two digits and gets 2000 added.
  std::snprintf(buffer, sizeof buffer, "%02u.%02u.%u %02u:%02u:%02u", BcdToByte(d.rtc[3]), BcdToByte(d.rtc[4]),
                BcdToByte(d.rtc[5]) + 2000u, BcdToByte(d.rtc[2]), BcdToByte(d.rtc[1]), BcdToByte(d.rtc[0]));
  cells[11][1] = buffer;
  per_system(12, [&](int k) { return Tem106ChannelList(d.sys_g[static_cast<size_t>(k)]); });
  per_system(13, [&](int k) { return Tem106ChannelList(d.sys_t[static_cast<size_t>(k)]); });
  per_system(14, [&](int k) { return Tem106ChannelList(d.sys_p[static_cast<size_t>(k)]); });
  per_system(15, [&](int k) { return std::to_string(d.comma[static_cast<size_t>(k)]); });
  const auto at = [](const auto& values, int k) { return static_cast<double>(values[static_cast<size_t>(k)]); };
  per_channel(16, 7, d.sys_t, [&](int k) { return Tem106Format(2, at(d.temperatures, k)); });
  per_channel(17, 7, d.sys_p, [&](int k) { return Tem106Format(3, at(d.pressures, k)); });
  per_channel(18, 6, d.sys_g, [&](int k) { return Tem106Format(4, at(d.volume_flows, k)); });
  per_channel(19, 6, d.sys_g, [&](int k) { return Tem106Format(4, at(d.mass_flows, k)); });
  per_channel(20, 6, d.sys_g, [&](int k) { return Tem106Format(4, at(d.powers, k)); });
  per_channel(21, 6, d.sys_g, [&](int k) { return Tem106Format(1, at(d.volumes, k)); });
  per_channel(22, 6, d.sys_g, [&](int k) { return Tem106Format(1, at(d.masses, k)); });
  // Energy is shown for all systems, whether or not a flow channel is assigned.
  for (int k = 0; k < kTem106Systems; ++k) cells[23][static_cast<size_t>(k + 1)] = Tem106Format(2, at(d.energies, k));
  // The limit is stored as whole percents of Gmax: 80 percent of 50 gives 40.
  per_channel(24, 6, d.sys_g, [&](int k) { return Tem106Format(2, at(d.g_pcnt_max, k) * at(d.Gmax, k) * 0.01); });
  // The lower limit is also taken from Gmax, in steps of 0.05 percent: 20 is 1 percent, so with
  // Gmax 50 the result is 0.5.
  per_channel(25, 6, d.sys_g,
              [&](int k) { return Tem106Format(2, at(d.g_pcnt_min, k) * at(d.Gmax, k) * 0.0005); });
  per_channel(26, 6, d.sys_g, [&](int k) { return std::to_string(d.diam[static_cast<size_t>(k)]); });
  // The order must match the names of rows 27 to 31. Pointers avoid copying the arrays.
  const std::array<const std::array<int32_t, 6>*, 5> times{&d.time_wrk, &d.time_e1, &d.time_e2, &d.time_e3,
                                                           &d.time_e4};
  for (size_t t = 0; t < times.size(); ++t)
    per_system(27 + static_cast<int>(t), [&](int k) { return Tem106HoursMinutes((*times[t])[static_cast<size_t>(k)]); });
  std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(variant));
  // The variant goes to the last column, under the heading for extras.
  cells[32][7] = buffer;
  return cells;
}

// An archive record stores the float parts from byte 4 and the whole parts from byte 28, four
// bytes per system. The divisor comes from the record's own code at 280 + i, not from the current
// configuration, so a record keeps the scale it was written with.
double Tem106RecordVolume(const TEM106_ARCH_RECORD& record, int system) {
  if (system < 0 || system >= kTem106Systems) return 0;
  const size_t i = static_cast<size_t>(system);
  return (static_cast<double>(BeFloat(record, 4 + 4 * i)) + BeInt32(record, 28 + 4 * i)) /
         Tem106VolumeDivisor(record[280 + i]);
}

// Same scheme as the volume, with the pairs at 52 and 76 and the same divisor table.
double Tem106RecordMass(const TEM106_ARCH_RECORD& record, int system) {
  if (system < 0 || system >= kTem106Systems) return 0;
  const size_t i = static_cast<size_t>(system);
  return (static_cast<double>(BeFloat(record, 52 + 4 * i)) + BeInt32(record, 76 + 4 * i)) /
         Tem106VolumeDivisor(record[280 + i]);
}

// The pairs lie at 100 and 124; the code byte is shared with volume and mass but is looked up in
// the energy table.
double Tem106RecordEnergy(const TEM106_ARCH_RECORD& record, int system) {
  if (system < 0 || system >= kTem106Systems) return 0;
  const size_t i = static_cast<size_t>(system);
  return (static_cast<double>(BeFloat(record, 100 + 4 * i)) + BeInt32(record, 124 + 4 * i)) /
         Tem106EnergyDivisor(record[280 + i]);
}

// One pair for the whole meter, without a decimal code, so no divisor is applied.
double Tem106RecordTotalEnergy(const TEM106_ARCH_RECORD& record) {
  return static_cast<double>(BeFloat(record, 148)) + BeInt32(record, 152);
}

// A stored record sums to 0 modulo 256, whereas a frame on the wire sums to 0xFF; the two tests
// are not interchangeable.
bool Tem106RecordSumOk(const TEM106_ARCH_RECORD& record) { return Sum8(record) == 0; }

// Condenses the bits that Tem106ErrorText spells out: both systems of flow bits share a letter, as
// do the temperature and pressure faults. 0x25 sets bits 0, 2 and 5 and gives "gGE".
std::string Tem106RecordFlagsText(uint8_t flags) {
  std::string text;
  if (flags & 0x03) text += "g";
  if (flags & 0x0C) text += "G";
  if (flags & 0x10) text += "D";
  if (flags & 0x60) text += "E";
  if (flags & 0x80) text += "U";
  return text;
}

// Returns the day count from 30 December 1899, so 1 January 1900 is 2. An impossible date gives 0,
// and dates before the origin give negative numbers.
int Tem106CalendarDate(int year, int month, int day) {
  using namespace std::chrono;
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // Catches days that the month lacks, such as 30 February, which pass the range test above.
  if (!date.ok()) return 0;
  const sys_days origin{std::chrono::year(1899) / December / 30};
  return static_cast<int>((sys_days(date) - origin).count());
}

// Takes four BCD bytes: hour, day, month, year. 14 05 03 24 is 5 March 2024 and gives 45356; the
// hour is checked but does not enter the result.
int Tem106RecordDate(std::span<const uint8_t> time) {
  if (time.size() < 4) return 0;
  const unsigned hour = BcdToByte(time[0]), day = BcdToByte(time[1]), month = BcdToByte(time[2]),
                 year = BcdToByte(time[3]);
  // Zero months and days pass here and are rejected by Tem106CalendarDate.
  if (year > 100 || month > 12 || day > 31 || hour > 23) return 0;
  return Tem106CalendarDate(static_cast<int>(year) + 2000, static_cast<int>(month), static_cast<int>(day));
}

// Reverses Tem106CalendarDate: 2 gives "01.01.1900". The error value 0 would print as
// "30.12.1899", so callers should sort it out beforehand.
std::string Tem106DateText(int date) {
  using namespace std::chrono;
  const sys_days origin{std::chrono::year(1899) / December / 30};
  const year_month_day ymd{origin + days(date)};
  char text[32];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  return text;
}

std::vector<Tem106Cell> Tem106ArchiveCells(int n, const TEM106_ARCH_RECORD& r, const TEM106_DATA& d) {
  std::vector<Tem106Cell> cells;
  // Each record takes seven rows, and row 0 is left for the headings: record 2 starts at row 15.
  const int s = 7 * n + 1;
  char buffer[64];
  // Reads hour, day, month and year from `at` onwards but prints the hour last. The shared buffer
  // is copied into the returned string, so the next call may overwrite it.
  auto time_text = [&](size_t at) {
    std::snprintf(buffer, sizeof buffer, "%02u.%02u.%u %02u", BcdToByte(r[at + 1]), BcdToByte(r[at + 2]),
                  BcdToByte(r[at + 3]) + 2000u, BcdToByte(r[at]));
    return std::string(buffer);
  };
  cells.push_back({s, 0, std::to_string(n)});
  cells.push_back({s, 1, time_text(0)});
  for (int k = 0; k < kTem106Systems; ++k) {
    const size_t i = static_cast<size_t>(k);
    // Masks come from the current configuration, since they are passed in with `d`; the system
    // index plus 1 serves as the channel number.
    const bool flow = Tem106ChannelUsed(d.sys_g, k + 1);
    cells.push_back({s + k, 2, flow ? Tem106Format(2, Tem106RecordVolume(r, k)) : ""});
    cells.push_back({s + k, 3, flow ? Tem106Format(2, Tem106RecordMass(r, k)) : ""});
    cells.push_back({s + k, 4, Tem106Format(1, Tem106RecordEnergy(r, k))});
    // The raw decimal code is shown beside the values it scaled.
    cells.push_back({s + k, 5, std::to_string(r[280 + i])});
    cells.push_back({s + k, 7,
                     Tem106ChannelUsed(d.sys_p, k + 1) ? Tem106Format(2, BeFloat(r, 314 + 4 * i)) : ""});
    cells.push_back({s + k, 8, flow ? Tem106Format(2, BeFloat(r, 338 + 4 * i)) : ""});
    // Five blocks of six counters, 24 bytes each, start at 160 and end at 280, where the decimal
    // codes begin. They fill columns 11 to 15.
    for (int c = 0; c < 5; ++c)
      cells.push_back({s + k, 11 + c, Tem106HoursMinutesSeconds(BeInt32(r, 160 + 24 * static_cast<size_t>(c) + 4 * i))});
    cells.push_back({s + k, 17, Tem106RecordFlagsText(r[362 + i])});
  }
  // Temperatures go by channel rather than by system and so need their own loop. The space from
  // 286 to the pressures at 314 holds seven floats.
  for (int k = 0; k < kTem106Channels; ++k)
    cells.push_back({s + k, 6,
                     Tem106ChannelUsed(d.sys_t, k + 1)
                         ? Tem106Format(2, BeFloat(r, 286 + 4 * static_cast<size_t>(k)))
                         : ""});
  cells.push_back({s, 9, Tem106Format(4, Tem106RecordTotalEnergy(r))});
  cells.push_back({s, 10, Tem106HoursMinutesSeconds(BeInt32(r, 156))});
  // A second timestamp in the same byte order as the one at 0, placed right after the five counts
  // at 368 to 372.
  cells.push_back({s, 16, time_text(373)});
  static const char* const kCountNames[5] = {"G < min: ", "G > max: ", "dt < min: ", "канал t: ", "канал P: "};
  for (int c = 0; c < 5; ++c) {
    const uint8_t count = r[368 + static_cast<size_t>(c)];
    // Zero counts give no cell; the others keep their own row, so a given count is always found at
    // the same offset within the record's rows.
    if (count != 0) cells.push_back({s + c, 18, kCountNames[c] + std::to_string(count)});
  }
  return cells;
}

// Both variants list 19 headings in the order of columns 0 to 18 that Tem106ArchiveCells fills,
// and differ in wording alone. A column added or moved there must change in both lists.
std::vector<std::string> Tem106ArchiveHeader(bool from_file) {
  if (from_file)
    return {"№",
            "Время",
            "Объем м3",
            "Масса т",
            "Энергия МДж",
            "Коэфф.",
            "Температура, °C",
            "Давление, МПа",
            "Расход, т/ч",
            "Общая энергия МДж",
            "Время работы прибора при поданном питании, с",
            "Время работы систем без ошибок, с",
            "Расход меньше минимального, с",
            "Расход больше максимального, с",
            "Разность температур меньше минимальной, с",
            "Техническая неисправность, с",
            "Время сохранения",
            "Ошибки",
            "Ошибки 2"};
  return {"№",
          "Время",
          "Объем,м3",
          "Масса,т",
          "Энергия,МДж",
          "Коэфф.",
          "Темп.,°C",
          "Давл.,МПа",
          "Расход,т/ч",
          "Общая энергия,МДж",
          "Работы прибора,с",
          "Работа без ошибок,с",
          "Расход < мин.,с",
          "Расход > макс.,с",
          "Разность темп. < мин., с",
          "Тех. неиспр., с",
          "Время сохр.",
          "Ошибки",
          "Ошибки 2"};
}

}  // namespace heat
