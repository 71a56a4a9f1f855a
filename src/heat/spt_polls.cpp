/*
 * Each poll opens a session, then runs a chain of reads that stops at the first failure, and every
 * read turns raw answer bytes into the cell texts of its rows. Names and Values share row numbers,
 * with row 0 left unused. RAM answers are decoded directly, while FLASH pages are first joined
 * into one area so that a record may cross a page boundary. The database read also sets the unit
 * code and rebuilds the row names. DataFresh is cleared before reading and set again only when the
 * whole chain has succeeded. An archive read takes over the same rows for its own names and
 * values.
 */
#include "heat/spt_polls.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/float_pattern.h"
#include "heat/spt_rows.h"
#include "link/controller_connection.h"

namespace heat {

namespace {

std::string SptNumberText(double value, const char* pattern) { return foundation::FormatFloatPattern(pattern, value); }

// The data bytes of a RAM or page answer (from byte 3).
std::span<const uint8_t> SptData(const std::vector<uint8_t>& answer, size_t count) {
  // The request fixes the answer's length, so a short answer means a caller asked for more bytes
  // than it read; the result is then empty.
  if (answer.size() < 3 + count) return {};
  return std::span<const uint8_t>(answer).subspan(3, count);
}

// Joins three bytes, lowest first, into a 24-bit number: 01 02 00 gives 1 + 512 = 513. Fewer than
// three bytes give 0.
uint32_t SptFlags(std::span<const uint8_t> data) {
  return data.size() < 3 ? 0u : static_cast<uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16));
}

// FLASH pages read into one area that starts at `base`.
struct SptFlashArea {
  uint16_t base = 0;
  std::vector<uint8_t> bytes;
  // Takes the device's own address, not an index: with base 0x4240, address 0x424A and n = 8 give
  // bytes 10..17. A range not wholly inside the area gives an empty span, which the number and
  // text decoders accept as short input.
  std::span<const uint8_t> At(uint16_t address, size_t n) const {
    const size_t offset = static_cast<size_t>(address - base);
    // The address test comes first because for an address below base the offset has wrapped to a
    // huge value.
    if (address < base || offset + n > bytes.size()) return {};
    return std::span<const uint8_t>(bytes).subspan(offset, n);
  }
};

// Reads the pages holding base .. base + 64 * pages - 1.
bool SptReadArea(SptSession& session, uint16_t base, int pages, SptFlashArea& area) {
  // The base must be a multiple of 64: a page read returns the whole page around an address, so an
  // unaligned base would shift every later lookup by the remainder.
  area.base = base;
  area.bytes.clear();
  for (int k = 0; k < pages; ++k) {
    std::array<uint8_t, kSptPageLength> page{};
    // On failure the area keeps the pages read so far, so callers must leave without decoding it.
    if (!session.ReadFlashPage(static_cast<uint16_t>(base + kSptPageSize * k), page)) return false;
    // Only the 64 data bytes are kept. The three leading bytes, the checksum and the end byte
    // would break the run of addresses across pages.
    area.bytes.insert(area.bytes.end(), page.begin() + 3, page.begin() + 3 + kSptPageSize);
  }
  return true;
}

// The trailing space belongs to the text, because the year is appended directly.
const char* const kSptMonthNames[12] = {"Январь ", "Февраль ", "Март ",     "Апрель ",  "Май ",    "Июнь ",
                                        "Июль ",   "Август ",  "Сентябрь ", "Октябрь ", "Ноябрь ", "Декабрь "};

}  // namespace

// ---- SPT941 ----

Spt941Session::Spt941Session(TZVDConnection* connection, SERIAL_LOG* log, SptView* view, uint8_t port,
                             const std::string& address_text)
    : SptSession(connection, log, view, port, address_text, kSpt941Model), Names(kSpt941Rows), Values(kSpt941Rows) {
  // Fills the names before any poll; they are built again once the database read has found the
  // unit code.
  UpdateParamNames();
}

void Spt941Session::UpdateParamNames() {
  // The name table has no entry for row 0, so row r takes entry r - 1. Every name is rewritten,
  // which also removes the names an archive read has put there.
  for (int row = 1; row < kSpt941Rows; ++row)
    Names[static_cast<size_t>(row)] = SptUnitName(kSpt941RowNames[row - 1], UnitCode);
}

// Only sets the state; each following Poll call tries one number. The remembered number comes back
// if the search runs out without an answer.
void Spt941Session::StartSearch(uint8_t first) {
  RememberedNumber = Number;
  Number = first;
  SearchMode = true;
}

// In a search, a failed session start moves to the next number and returns at once, and a
// successful one goes on to the full read in the same call. After number 100 the search gives up
// and the poll ends normally.
SptPollEnd Spt941Session::Poll(int wanted_code, bool* complete) {
  *complete = false;
  // An archive read leaves this flag set, and it changes how an error answer with code 3 is
  // worded.
  ArchiveMode = false;
  if (SearchMode) {
    view_->SetStatus(0, "Выполняется поиск по номеру " + std::to_string(Number));
    Retries = 1;
  } else {
    ++ReadCount;
    view_->SetStatus(0, "Чтение " + std::to_string(ReadCount));
    Retries = 10;
  }
  Repeats = 0;
  view_->SetStatus(1, "Запрос параметров теплосчетчика...");
  view_->SetStatus(2, "Номер: " + std::to_string(Number));
  DataFresh = false;
  view_->Refresh();
  if (!PrepareChannel()) return SptPollEnd::kChannelFailed;

  Journal("Подсоединение...");
  if (!StartSession(wanted_code)) {
    if (SearchMode) {
      // This path returns without EndPoll, so DTR is dropped here and the countdown is not armed.
      Channel.connection->AdapterSetDTR(false);
      if (Number < 100) {
        ++Number;
        return SptPollEnd::kSearchNext;
      }
      Number = RememberedNumber;
      SearchMode = false;
      view_->SetStatus(0, "Поиск завершен...");
    }
  } else if (ReadCurrent() && ReadStatus() && ReadTotals() && ReadClock() && ReadDatabase() && ReadSinceHour()) {
    DataFresh = true;
    view_->SetStatus(1, "Данные получены... Повторов " + std::to_string(Repeats));
    Journal("Данные получены...");
    *complete = true;
    view_->Refresh();
  }
  // Still searching here means StartSession succeeded, since its failure has either returned or
  // cleared the flag. The number counts as found even if a later read failed.
  if (SearchMode) {
    // The meter answered the identification.
    SearchMode = false;
    view_->SetStatus(0, "Найден СПТ941 по адресу " + std::to_string(Number));
  }
  EndPoll();
  return SptPollEnd::kEnded;
}

// Bytes 0..2 of the block are the flags, byte 3 goes to row 7, and six floats from byte 4 on fill
// rows 1..6, the first three with up to three decimals and the rest with two.
bool Spt941Session::ReadCurrent() {
  Values[19] = std::to_string(Version);
  std::vector<uint8_t> answer;
  if (!ReadRam(0x0200, 48, answer, "Запрос текущих параметров...", "Повторный запрос текущих параметров..."))
    return false;
  const std::span<const uint8_t> data = SptData(answer, 48);
  double value[6];
  for (int i = 0; i < 6; ++i) value[i] = SptFloat(data.subspan(4 + 4 * i, 4));
  for (int i = 0; i < 6; ++i) Values[static_cast<size_t>(1 + i)] = SptNumberText(value[i], i < 3 ? "0.###" : "0.##");
  // A pipe-1 thermometer that shows nothing: its temperature from pipe 2
  // and the difference, marked.
  if (std::trunc(value[3]) == 0) Values[4] = SptNumberText(value[4] + value[5], "0.##") + " *";
  Values[7] = std::to_string(data[3]);
  Values[8] = std::to_string(SptFlags(data));
  return true;
}

bool Spt941Session::ReadStatus() {
  std::vector<uint8_t> answer;
  if (!ReadRam(0x00FF, 48, answer, "Чтение регистра состояния...", "Повторный запрос регистра состояния..."))
    return false;
  // Only the first of the 48 bytes is used. For example 0x11 has bits 0x10 and 0x01 set, so rows
  // 62 and 63 take their first text and rows 64 to 66 the second. The index is valid because
  // ReadRam accepts nothing but a full answer.
  const uint8_t b = SptData(answer, 48)[0];
  Values[62] = (b & 0x10) ? "Есть" : "Нет";
  Values[63] = (b & 0x01) ? "Пуск" : "Останов";
  Values[64] = (b & 0x04) ? "1" : "0";
  Values[65] = (b & 0x08) ? "1" : "0";
  Values[66] = (b & 0x80) ? "Да" : "Нет";
  return true;
}

// Eight totals of 8 bytes run from 0x424A to 0x4289, across two pages. The seventh lies at
// 0x427A..0x4281, on both sides of the boundary, so the pages are joined before decoding.
bool Spt941Session::ReadTotals() {
  std::array<uint8_t, kSptPageLength> first{}, second{};
  if (!ReadFlashPage(0x424A, first) || !ReadFlashPage(0x428A, second)) return false;
  SptFlashArea area;
  // The requests name addresses inside the pages, but the answers hold whole pages, so the area
  // starts at the page start 0x4240 and not at 0x424A.
  area.base = 0x4240;
  area.bytes.assign(first.begin() + 3, first.begin() + 3 + kSptPageSize);
  area.bytes.insert(area.bytes.end(), second.begin() + 3, second.begin() + 3 + kSptPageSize);
  for (int i = 0; i < 8; ++i)
    Values[static_cast<size_t>(9 + i)] =
        SptNumberText(SptTotal(area.At(static_cast<uint16_t>(0x424A + 8 * i), 8)), i < 7 ? "0.###" : "0.##");
  return true;
}

bool Spt941Session::ReadClock() {
  std::vector<uint8_t> answer;
  if (!ReadRam(0x00F3, 6, answer, "Получение текущего времени и даты...", "Повторный запрос текущего времени и даты..."))
    return false;
  // The whole answer is passed, not its data part, because the clock texts count from byte 3
  // themselves.
  Values[17] = SptTimeText(answer);
  Values[18] = SptDateText(answer);
  return true;
}

bool Spt941Session::ReadDatabase() {
  SptFlashArea area;
  // 42 records of 16 bytes take 672 bytes; ten pages hold 640, so eleven are needed. They fill
  // rows 20..61.
  if (!SptReadArea(*this, 0x0200, 11, area)) return false;
  for (int r = 0; r < 42; ++r) Values[static_cast<size_t>(20 + r)] = SptParamText(area.At(static_cast<uint16_t>(0x0200 + 16 * r), 16));
  // The first record is the unit code. Text that is no number gives 0, the first unit of each
  // kind, and a code outside 0..2 leaves the names without a unit.
  UnitCode = std::atoi(Values[20].c_str());
  UpdateParamNames();
  return true;
}

// Adds a suffix to rows 9..16 and does not replace them, so it must follow a fresh ReadTotals;
// running it twice would add the suffix twice.
bool Spt941Session::ReadSinceHour() {
  std::vector<uint8_t> answer;
  if (!ReadRam(0x0520, 64, answer, "Чтение ОЗУ с адреса 0x0520...", "Повторное чтение ОЗУ с адреса 0x0520..."))
    return false;
  const std::span<const uint8_t> data = SptData(answer, 64);
  for (int i = 0; i < 8; ++i) {
    std::string& cell = Values[static_cast<size_t>(9 + i)];
    cell += "     (От начала часа: " + SptNumberText(SptFloat(data.subspan(4 * i, 4)), i < 7 ? "0.###" : "0.##") + " )";
  }
  return true;
}

// The letter is both the archive type and the command byte the answer must repeat. The row texts
// are replaced before the exchange, so a failed read leaves only the title row. The method does
// not call EndPoll itself.
bool Spt941Session::ReadArchive(int year, int month, int day, int hour, uint8_t letter, int wanted_code) {
  // The hourly command is only a starting value: SetSptArchiveDate puts in the wanted letter and
  // renews the checksum.
  SptRequest request = BuildSptRequest(Number, kSptHourly);
  SetSptArchiveDate(request, year, month, day, hour, letter);
  std::array<uint8_t, kSptPageLength> answer{};
  // Lets Exchange tell the user that the archive has no such record when the error code is 3.
  ArchiveMode = true;
  for (size_t row = 1; row < Names.size(); ++row) {
    Names[row].clear();
    Values[row].clear();
  }
  char text[64];
  if (letter == kSptMonthly) {
    Names[1] = "Дата архивации (месячный архив)";
    // A month outside 1..12 is shown as January, the same month the request falls back to.
    Values[1] = std::string(kSptMonthNames[(month >= 1 && month <= 12 ? month : 1) - 1]) + std::to_string(year) + " года";
  } else if (letter == kSptDaily) {
    Names[1] = "Дата архивации (суточный архив)";
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    Values[1] = text;
  } else {
    Names[1] = "Время архивации (почасовой архив)";
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %d:00:00", day, month, year, hour);
    Values[1] = text;
  }
  DataFresh = false;
  view_->Refresh();
  view_->SetStatus(1, "Чтение архива...");
  Channel.Purge();
  // The archive request needs an identified meter with the port at the agreed speed, so the
  // session start comes first; it reports its own failures.
  if (!StartSession(wanted_code)) return false;
  Journal("Подсоединение для чтения архива...");
  if (!Exchange(request, answer)) return false;
  // A whole answer that is not an archive record is not shown.
  if (!SptAnswerOk(answer, Number, letter)) {
    Report("Ошибочные данные в ответе теплосчетчика ...");
    return false;
  }
  Journal("Чтение архива...");
  // The record begins like the current values: three flag bytes, one byte for row 2, then eight
  // floats in bytes 4..35 for rows 4..11.
  const std::span<const uint8_t> data = std::span<const uint8_t>(answer).subspan(3, kSptPageSize);
  Names[2] = "Схема учета";
  Values[2] = std::to_string(data[3]);
  Names[3] = "Флаги НС";
  Values[3] = std::to_string(SptFlags(data));
  static const char* const kArchiveNames[8] = {
      "Средняя температура в трубе 1 (°С)",           "Средняя температура в трубе 2 (°С)",
      "Суммарный объем теплоносителя по трубе 1 (м3)", "Суммарный объем теплоносителя по трубе 2 (м3)",
      "Суммарный объем теплоносителя по трубе 3 (м3)", "Суммарная масса теплоносителя по трубе 1 (т)",
      "Суммарная масса теплоносителя по трубе 2 (т)",  "Суммарная масса теплоносителя по трубе 3 (т)"};
  for (int i = 0; i < 8; ++i) {
    Names[static_cast<size_t>(4 + i)] = kArchiveNames[i];
    Values[static_cast<size_t>(4 + i)] = SptNumberText(SptFloat(data.subspan(4 + 4 * i, 4)), "0.###");
  }
  DataFresh = true;
  view_->Refresh();
  return true;
}

// ---- SPT943 ----

Spt943Session::Spt943Session(TZVDConnection* connection, SERIAL_LOG* log, SptView* view, uint8_t port,
                             const std::string& address_text)
    : SptSession(connection, log, view, port, address_text, kSpt943Model), Names(kSpt943Rows), Values(kSpt943Rows) {
  UpdateParamNames();
}

void Spt943Session::UpdateParamNames() {
  for (int row = 1; row < kSpt943Rows; ++row)
    Names[static_cast<size_t>(row)] = SptUnitName(kSpt943RowNames[row - 1], UnitCode);
}

// One pass without a number search. EndPoll runs whether or not the reads succeed; only a channel
// that would not open returns before it.
SptPollEnd Spt943Session::Poll(int wanted_code, bool* complete) {
  *complete = false;
  ++ReadCount;
  view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
  view_->SetStatus(1, "Запрос параметров теплосчетчика...");
  view_->SetStatus(2, "Номер: " + std::to_string(Number));
  DataFresh = false;
  Repeats = 0;
  Retries = 10;
  view_->Refresh();
  if (!PrepareChannel()) return SptPollEnd::kChannelFailed;
  // The comma expression stores the version between the session start and the first read, and its
  // true keeps the chain going.
  if (StartSession(wanted_code) && (Values[47] = std::to_string(Version), true) &&
      ReadSystem(0x0200, 1, "Чтение текущих параметров ТВ1...", "Повторный запрос текущих параметров TB1...") &&
      ReadSystem(0x0230, 23, "Чтение текущих параметров ТВ2...", "Повторный запрос текущих параметров TB2...") &&
      ReadDatabase() && ReadTotals() && ReadClock()) {
    DataFresh = true;
    view_->SetStatus(1, "Данные получены...  Повторов: " + std::to_string(Repeats));
    Journal("Данные получены...");
    *complete = true;
    view_->Refresh();
  }
  EndPoll();
  return SptPollEnd::kEnded;
}

// Serves both systems, which share one layout: eleven floats in bytes 4..47, then byte 3 and the
// flags. With first_row 1 it fills rows 1..13, with 23 rows 23..35; the gaps belong to the totals.
bool Spt943Session::ReadSystem(uint16_t address, int first_row, const char* start_line, const char* repeat_line) {
  std::vector<uint8_t> answer;
  if (!ReadRam(address, 48, answer, start_line, repeat_line)) return false;
  const std::span<const uint8_t> data = SptData(answer, 48);
  for (int i = 0; i < 11; ++i)
    Values[static_cast<size_t>(first_row + i)] = SptNumberText(SptFloat(data.subspan(4 + 4 * i, 4)), i < 5 ? "0.###" : "0.##");
  Values[static_cast<size_t>(first_row + 11)] = std::to_string(data[3]);
  Values[static_cast<size_t>(first_row + 12)] = std::to_string(SptFlags(data));
  return true;
}

bool Spt943Session::ReadDatabase() {
  Journal("Чтение параметров Базы данных ОБЩ...");
  SptFlashArea area;
  // 21 records of 16 bytes take 336 bytes, more than the 320 of five pages. They fill rows 48..68,
  // the last rows of the table.
  if (!SptReadArea(*this, 0x0200, 6, area)) return false;
  for (int r = 0; r < 21; ++r) Values[static_cast<size_t>(48 + r)] = SptParamText(area.At(static_cast<uint16_t>(0x0200 + 16 * r), 16));
  UnitCode = std::atoi(Values[48].c_str());
  UpdateParamNames();
  return true;
}

bool Spt943Session::ReadTotals() {
  Journal("Чтение накопленных параметров из FLASH...");
  SptFlashArea tb1, tb2;
  // The TB2 totals end three bytes into the page at 0x67C0: it is read too.
  if (!SptReadArea(*this, 0x4240, 2, tb1) || !SptReadArea(*this, 0x6740, 3, tb2)) return false;
  // Nine totals per system go to rows 14..22 and 36..44. Only the eighth is shown with two
  // decimals.
  for (int i = 0; i < 9; ++i) {
    const char* pattern = i == 7 ? "0.##" : "0.###";
    Values[static_cast<size_t>(14 + i)] = SptNumberText(SptTotal(tb1.At(static_cast<uint16_t>(0x424A + 8 * i), 8)), pattern);
    Values[static_cast<size_t>(36 + i)] = SptNumberText(SptTotal(tb2.At(static_cast<uint16_t>(0x677B + 8 * i), 8)), pattern);
  }
  return true;
}

bool Spt943Session::ReadClock() {
  std::vector<uint8_t> answer;
  if (!ReadRam(0x00F3, 6, answer, "Получение текущего времени и даты...", "Повторный запрос текущего времени и даты..."))
    return false;
  Values[45] = SptTimeText(answer);
  Values[46] = SptDateText(answer);
  return true;
}

}  // namespace heat
