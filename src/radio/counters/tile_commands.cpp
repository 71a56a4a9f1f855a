/*
 * Turns what the operator asks for on a meter's tile into tasks of the radio queue. A typical
 * command checks that there is a queue, asks for its values and then for the route, queues the
 * task, and only then marks the tile as waiting, either by a pending count or by a bit of its wait
 * flags. A cancelled dialog therefore ends most commands with nothing queued and no mark left
 * behind. Writes of whole EPROM blocks are handed to the read-then-write chain, while the LOBUS
 * commands share one register helper. The free functions beside the class convert typed values to
 * the bytes and words sent, and queue the steps of the LOBUS archive reads.
 */
#include "radio/counters/tile_commands.h"

#include <QDate>

#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/merc_fields.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "radio/counters/counter_workbench.h"
#include "electricity/merc230_texts.h"
#include "radio/counters/meter_tile.h"
#include "radio/counters/server_address_write.h"
#include "radio/counters/tile_block_write.h"
#include "radio/meter_packets.h"
#include "radio/radio_requests.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace radio_counters {

namespace {

// The LOBUS meter's registers.
constexpr uint8_t kReadHolding = 3;
constexpr uint8_t kReadInput = 4;
// Modbus function 16 writes several registers at once; it is used here even where a single word
// goes, as for the compressibility factor.
constexpr uint8_t kWriteRegisters = 16;
// TDateTime of 2010-01-01 00:00, the counter block's clock origin.
constexpr double kClockOrigin = 40179.0;

// Packs a request into one word: the function in the low byte, the first register in bits 8..23,
// the count in the top byte. Reading 7 input registers from 10 gives 0x07000A04.
uint32_t ModbusOperation(uint8_t function, uint16_t first, uint8_t count) {
  return function | static_cast<uint32_t>(first) << 8 | static_cast<uint32_t>(count) << 24;
}

// One picture of the indicator and the characters drawn with it. `chars` may hold several
// characters, of one or more UTF-8 bytes each, so it has to be split by character and not by byte.
// No entry may have code 0, because LobusIndicatorCode returns 0 for a character that is not in
// the table.
struct IndicatorGlyph {
  const char* chars;
  uint8_t code;
};

// Seven segments: bit 0 = a .. bit 6 = g, bit 7 = the point.
constexpr IndicatorGlyph kIndicatorGlyphs[] = {
    {"0O", 0x3F}, {"1", 0x06}, {"2", 0x5B}, {"3", 0x4F}, {"4ч", 0x66}, {"5S", 0x6D}, {"6Б", 0x7D},
    {"7", 0x07},  {"8", 0x7F}, {"9", 0x6F}, {"Aa", 0x77}, {"BbЬ", 0x7C}, {"C", 0x39}, {"c", 0x58},
    {"Dd", 0x5E}, {"Ee", 0x79}, {"Ff", 0x71}, {"G", 0x3D}, {"H", 0x76}, {"L", 0x38}, {"NП", 0x37},
    {"nп", 0x54}, {"o", 0x5C}, {"P", 0x73}, {"r", 0x50}, {"U", 0x3E}, {"u", 0x1C}, {"-", 0x40},
    {"=", 0x48},  {".", 0x80}, {"°", 0x63}, {"Г", 0x31}, {"У", 0x6E}, {"д", 0x5F},
};

// The UTF-8 characters of a text.
std::vector<std::string> Utf8Characters(const std::string& text) {
  // The lead byte tells the length: 0xxxxxxx is one byte, 110 two, 1110 three, 11110 four. In "4ч"
  // the byte 0x34 stands alone, and 0xD1, whose top three bits are 110, takes the next byte with
  // it. A stray continuation byte counts as one character, so the loop moves on whatever the text
  // holds.
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is shortened to what is left, which keeps `i` from
    // passing the end.
    if (i + n > text.size()) n = text.size() - i;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// The 8 bytes of the radio interface: each value byte followed by its
// complement.
std::vector<uint8_t> RadioSetupBytes(const RadioSetupValues& v) {
  // The order is that of EPROM bytes 6..13, which lets SetupRadio compare and write the result
  // byte for byte. A divider of 0x1234 goes as 34 CB 12 ED. The casts are needed because `~` on a
  // byte yields an int with its high bits set.
  const auto lo = static_cast<uint8_t>(v.FrequencyDivider & 0xFF);
  const auto hi = static_cast<uint8_t>(v.FrequencyDivider >> 8);
  return {v.PowerDeviation, static_cast<uint8_t>(~v.PowerDeviation), lo, static_cast<uint8_t>(~lo),
          hi,               static_cast<uint8_t>(~hi),               v.BandwidthLna,
          static_cast<uint8_t>(~v.BandwidthLna)};
}

}  // namespace

// One password for the whole program, not one per meter: a password typed at one tile becomes the
// prefill at the next. It is returned by reference so that callers can change it in place, and it
// is all zeros until something sets it.
std::array<uint8_t, 4>& LobusPassword() {
  static std::array<uint8_t, 4> password{};
  return password;
}

// The four password bytes are kept as one signed number, hence the full int32 range: a password
// with its top bit set is stored as a negative value. The default -1 stands for "nothing stored".
std::optional<int32_t> StoredLobusPassword(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  const int64_t stored = foundation::ReadStoredNumber(ini, "Cnts", "LobusPassword", -1, INT32_MIN, INT32_MAX, check);
  if (stored == -1) return std::nullopt;
  return static_cast<int32_t>(stored);
}

// Eight digits and the terminator fill the buffer exactly. The bytes are printed in the order they
// are typed, so the text can be offered again as the prefill of the password dialog and read back
// unchanged.
std::string LobusPasswordText() {
  char text[9];
  const auto& p = LobusPassword();
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", p[0], p[1], p[2], p[3]);
  return text;
}

// Compares whole characters and minds the case: "C" and "c" have different pictures. A result of 0
// means no picture, which is also what a space gives; LobusIndicatorUnshown tells the two apart.
uint8_t LobusIndicatorCode(const std::string& character) {
  for (const IndicatorGlyph& glyph : kIndicatorGlyphs) {
    for (const std::string& c : Utf8Characters(glyph.chars)) {
      if (c == character) return glyph.code;
    }
  }
  return 0;
}

// Finds the first character that has no picture. The space is let through by name, since its code
// of 0 is a true blank and not a missing entry.
std::optional<std::string> LobusIndicatorUnshown(const std::string& text) {
  for (const std::string& c : Utf8Characters(text))
    if (c != " " && LobusIndicatorCode(c) == 0) return c;
  return std::nullopt;
}

// Builds the nine registers of the indicator write: a leading word of 5, then one word per
// character from the left. "12" gives 5, 0x06, 0x5B and six zeros, which are blanks. Characters
// after the eighth are dropped, and a point takes a position of its own.
std::array<uint16_t, 9> LobusIndicatorWords(const std::string& text) {
  std::array<uint16_t, 9> words{};
  words[0] = 5;
  const std::vector<std::string> chars = Utf8Characters(text);
  for (size_t i = 0; i < chars.size() && i < 8; ++i) words[i + 1] = LobusIndicatorCode(chars[i]);
  return words;
}

// The code is the percentage as a fraction times 1536, cut towards zero, and goes as a signed byte
// with its complement. 1 % is 15.36, so 15, sent as 0F F0; -1 % is sent as F1 0E. Only the low
// byte is kept here, so the caller must check the range first, as WritePressureCorrection does.
std::array<uint8_t, 2> PressureCorrectionBytes(double percent) {
  const auto code = static_cast<int64_t>(std::trunc((percent * 0.01) * 1536.0));
  const auto low = static_cast<uint8_t>(code & 0xFF);
  return {low, static_cast<uint8_t>(~low)};
}

// Lists how many days ago each month began, newest first, twelve months to a year. On 15 March of
// a leap year it starts 14, 43, 74. Days more than 2048 back are left out, so six years give fewer
// than 72 entries: the oldest month begins some 2160 days ago.
std::vector<uint16_t> MonthArchiveDays(int years, int today_year, int today_month, int today_day) {
  years = std::clamp(years, 1, 6);
  const QDate today(today_year, today_month, today_day);
  std::vector<uint16_t> days;
  QDate first(today_year, today_month, 1);
  for (int i = 0; i < years * 12; ++i) {
    const int64_t back = today.toJulianDay() - first.toJulianDay();
    if (back >= 0 && back <= 2048) days.push_back(static_cast<uint16_t>(back));
    first = first.addMonths(-1);
  }
  return days;
}

// A queue from here also means that `bench_` is set, which is why commands that have tested
// Queue() go on to use `bench_` directly.
radio::RadioTaskQueue* TileCommands::Queue() const { return bench_ ? bench_->Tasks() : nullptr; }

// Called once a task has been queued, so that a refused one adds nothing. Commands that follow
// their answer by a wait flag alone, such as the LOBUS register ones, do not call it.
void TileCommands::Counted() { tile_.AddPending(); }

// Nothing is returned for a cancel, for a blank field that may not stand for zero, and for a
// refused number; only the last shows a box. Callers can therefore end the command on an empty
// result without telling the operator anything more.
std::optional<int64_t> TileCommands::AskInteger(const std::string& caption, const std::string& value, int max_length,
                                                bool digits_only, int64_t min, int64_t max, bool empty_is_zero) {
  const std::optional<std::string> text = op_.AskValue(caption, value, max_length, digits_only, false);
  if (!text) return std::nullopt;
  if (text->find_first_not_of(' ') == std::string::npos) {
    // A blank field counts as zero only where the caller allows it and zero lies within the range.
    // Otherwise the command ends quietly, so clearing the field of a counter never writes a 0 to
    // the meter.
    if (!empty_is_zero || min > 0 || max < 0) return std::nullopt;
    return 0;
  }
  const std::optional<int64_t> number = foundation::ReadFieldInteger(*text, min, max);
  // A number outside the field's range (or a text that is no number) is
  // refused in a box that tells the range.
  if (!number) {
    op_.Message("ВНИМАНИЕ",
                foundation::FieldRangeMessage(*text, static_cast<double>(min), static_cast<double>(max)));
  }
  return number;
}

std::optional<double> TileCommands::AskDecimal(const std::string& caption, const std::string& value, int max_length,
                                               bool digits_only, double min, double max, int decimals) {
  // Unlike AskInteger, a blank text here is never a zero: it ends the command as a cancel does.
  // `decimals` only shapes the limits in the refusal box and does not round the number returned.
  const std::optional<std::string> text = op_.AskValue(caption, value, max_length, digits_only, false);
  if (!text || text->find_first_not_of(' ') == std::string::npos) return std::nullopt;
  const std::optional<double> number = foundation::ReadFieldDecimal(*text, min, max);
  if (!number) op_.Message("ВНИМАНИЕ", foundation::FieldRangeMessage(*text, min, max, decimals));
  return number;
}

std::optional<int64_t> TileCommands::AskByte(const std::string& caption, const std::string& value, int64_t max) {
  const std::optional<std::string> text = op_.AskValue(caption, value, 0, false, false);
  if (!text) return std::nullopt;
  // A blank field is 0 here without asking the caller: address 0 for ReadEprom, and for its count
  // the value that ends the command.
  if (text->find_first_not_of(' ') == std::string::npos) return 0;
  const std::optional<int64_t> number = foundation::ReadFieldInteger(*text, 0, max);
  // A number its byte cannot carry is refused with the range, never sent
  // cut down to its low byte.
  if (!number) op_.Message("ВНИМАНИЕ", foundation::FieldRangeMessage(*text, 0, static_cast<double>(max)));
  return number;
}

// --- the radio interface ---

void TileCommands::ReadRadio() {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (!q->QueueEpromRead(tile_.ChooseRadioInfo(), tile_.IdValue(), 6, 8, *route)) return;
  // Set only once the read is queued, so that a cancelled route leaves no dialog waiting to open
  // on a later answer. SetupRadio clears it again.
  tile_.RadioSetupAwaited = true;
  Counted();
}

void TileCommands::SetupRadio() {
  // The operator's own "Настройка": a read of his that never came back no
  // longer waits to open the dialog, so the read made just before this
  // write opens none unasked.
  tile_.RadioSetupAwaited = false;
  // The three parts are known separately, so each one the tile has not read keeps the default of
  // RadioSetupValues and its flag stays unset. The dialog can thus show a mixture of the meter's
  // values and defaults.
  RadioSetupValues preset;
  const auto& e = tile_.Eprom;
  if (tile_.TxConfValid) {
    preset.PowerDeviation = e[6];
    preset.PowerFromMeter = true;
  }
  if (tile_.RxConfValid) {
    preset.BandwidthLna = e[12];
    preset.BandwidthFromMeter = true;
  }
  if (tile_.FreqValid) {
    // The two halves of the divider lie at 8 and 10 because the bytes between them are
    // complements.
    preset.FrequencyDivider = static_cast<uint16_t>(e[8] | e[10] << 8);
    preset.FrequencyFromMeter = true;
  }
  const std::optional<RadioSetupValues> edited = op_.EditRadioSetup(preset);
  if (!edited) return;
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  // The dialog showed the tile's last read (or the defaults): the write
  // goes over the meter's interface as read just before it, with only what
  // the operator changed. The tile keeps what the meter answered.
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  TileBlockWrite write;
  write.route = *route;
  write.info = tile_.ChooseRadioInfo();
  write.id = tile_.IdValue();
  write.address = 6;
  // Both sides are made by the same function from what the dialog was given and what it returned.
  // A value the operator left alone thus comes out equal in both, even if it was a default, and
  // the meter's own value is kept for it.
  write.shown = RadioSetupBytes(preset);
  write.edited = RadioSetupBytes(*edited);
  write.fields = radio::kRetransRadioFields;
  write.number = tile_.IdText();
  // The read and the write.
  if (QueueTileBlockWrite(*q, std::move(write))) {
    // Both tasks are counted now, although the write is queued only after the read has brought the
    // block. When QueueTileBlockWrite refuses, neither is counted.
    Counted();
    Counted();
  }
}

void TileCommands::UpdateFirmware() {
  if (!bench_) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  bench_->QueueProgramming(tile_.ChooseRadioInfo(), *route, tile_.IdValue());
}

void TileCommands::ReadEprom() {
  // AskByte limits both numbers before they are cast to a byte, so the casts lose nothing. The
  // queue and the route are looked for only after both have been accepted.
  const std::optional<int64_t> address = AskByte("Введите адрес чтения EPROM", "0", 255);
  if (!address) return;
  // 0 bytes (or none typed) ends the command; more than an answer carries
  // is refused.
  const std::optional<int64_t> count = AskByte("Введите количество байт 1..36", "32", 36);
  if (!count || *count == 0) return;
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (q->QueueEpromRead(tile_.ChooseRadioInfo(), tile_.IdValue(), static_cast<uint8_t>(*address),
                        static_cast<uint8_t>(*count), *route)) {
    Counted();
  }
}

// --- IRBAS-UV ---

void TileCommands::ReadSettings() {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  // The parameter record of a gas meter, the same 8 bytes at 59 that WriteParamsRecord writes
  // back.
  if (!q->QueueEpromRead(tile_.ChooseRadioInfo(), tile_.IdValue(), 59, 8, *route)) return;
  // The index counts from 0 here, while the `mark_byte` of LobusRegisters counts from 1: this is a
  // bit of the byte that is number 3 there.
  tile_.WaitFlags[2] |= 0x10;
  Counted();
}

void TileCommands::ReadPressureCorrection() {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  // Two bytes, the code and its complement, as PressureCorrectionBytes lays them out for the write
  // to the same address.
  if (q->QueueEpromRead(tile_.ChooseRadioInfo(), tile_.IdValue(), 67, 2, *route)) Counted();
}

void TileCommands::WritePressureCorrection() {
  if (!Queue() || !op_.CheckAccess()) return;
  const std::optional<double> percent = op_.AskPressureCorrection();
  if (!percent) return;
  // A correction the signed code byte cannot hold is refused, not wrapped.
  const double code = std::trunc((*percent * 0.01) * 1536.0);
  // This must use the same formula as PressureCorrectionBytes, or the check and the byte sent
  // would part. 8.2 % gives 125 and passes; 10 % gives 153 and is refused. Written as a negation,
  // the test also refuses a value that is not a number, for which either comparison is false.
  if (!(code >= -128 && code <= 127)) {
    op_.Message("ВНИМАНИЕ", "Коррекция " + foundation::FieldRangeMessage(std::to_string(*percent), -8.333, 8.268, 3));
    return;
  }
  const std::array<uint8_t, 2> bytes = PressureCorrectionBytes(*percent);
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (q->QueueEpromWrite(tile_.ChooseRadioInfo(), tile_.IdValue(), 67, bytes, *route, "Запись коррекции по давлению",
                         0)) {
    Counted();
  }
}

namespace {

// Queues one numbered parameter with a 32-bit value and counts it as pending if the queue took it.
// `q` must not be null. The task is returned so that a caller can add to it, as SetClock does, and
// is null when nothing was queued.
radio::RF_TASK* QueueParam(MeterTile& tile, radio::RadioTaskQueue* q, const radio::RETRANS_ADDR& route, uint8_t param,
                           uint32_t value) {
  radio::RF_TASK* task = q->QueueParamWrite(tile.ChooseRadioInfo(), tile.IdValue(), param, value, route);
  if (task) tile.AddPending();
  return task;
}

}  // namespace

void TileCommands::WriteWorkHours() {
  if (!Queue() || !op_.CheckAccess()) return;
  // The prefill is the tile's last known value, or 0 while none is known. The whole 32-bit range
  // is allowed, so the cast below keeps every accepted number.
  const std::string preset = tile_.WorkHoursValid ? std::to_string(tile_.WorkHours) : "0";
  const auto value = AskInteger("Введите значение счетчика наработки (часов)...", preset, 0, false, 0, 0xFFFFFFFF, false);
  if (!value || !Queue()) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  QueueParam(tile_, Queue(), *route, 0, static_cast<uint32_t>(*value));
}

void TileCommands::WriteSabotageHours() {
  if (!Queue() || !op_.CheckAccess()) return;
  const std::string preset = tile_.SabotageHoursValid ? std::to_string(tile_.SabotageHours) : "0";
  // Works as WriteWorkHours does, with the tile's other counter and parameter 1.
  const auto value = AskInteger("Введите значение счетчика саботажа (часов)...", preset, 0, false, 0, 0xFFFFFFFF, false);
  if (!value || !Queue()) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  QueueParam(tile_, Queue(), *route, 1, static_cast<uint32_t>(*value));
}

void TileCommands::WriteCorrectionVolume() {
  if (!Queue() || !op_.CheckAccess()) return;
  // Starts from 0, as no held value is offered for it. Its parameter 3 is the same number that the
  // first choice of WriteCounter leads to.
  const auto value = AskInteger("Введите значение объёма коррекции(литров)...", "0", 0, false, 0, 0xFFFFFFFF, false);
  if (!value || !Queue()) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  QueueParam(tile_, Queue(), *route, 3, static_cast<uint32_t>(*value));
}

void TileCommands::SetDisplayMode(int mode) {
  // A mode outside 0..6 is ignored without a box, since it comes from the caller and not from a
  // typed field.
  if (!Queue() || mode < 0 || mode > 6) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  QueueParam(tile_, Queue(), *route, 2, static_cast<uint32_t>(mode));
}

void TileCommands::ReadHourArchive() {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  // Cancelling the choice of route leaves a read under way as it was.
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  // Earlier RAM reads of this meter go before the new one is queued, so that two runs do not fill
  // the same buffer. The step and the empty buffer are set only after the new read has been
  // accepted.
  q->DeleteRamReadTasks(tile_.IdValue());
  if (!bench_->QueueRamRead(tile_.ChooseRadioInfo(), tile_.IdValue(), 1022, 36, *route)) return;
  tile_.HourArchStep = 1;
  tile_.HourArchBuf.clear();
}

void TileCommands::ReadDayArchive(double now) {
  const auto interval = op_.AskDateInterval(now - 2, now - 1);
  if (!interval || !Queue()) return;
  // Turns the two chosen moments into whole days back from `now` and puts the smaller first, so
  // the days are read from the newest to the oldest. Two days ago and yesterday give 2 and 1,
  // swapped to 1 and 2. As `trunc` cuts towards zero, a moment less than a day ahead still counts
  // as today.
  auto a = static_cast<int64_t>(std::trunc(now - interval->first));
  auto b = static_cast<int64_t>(std::trunc(now - interval->second));
  if (a > b) std::swap(a, b);
  if (a < 0 || b < 0) {
    op_.Message("ВНИМАНИЕ", "В архивах ещё нет таких данных...");
    return;
  }
  // The same limit as in MonthArchiveDays. After both checks the numbers lie in 0..2048 with a <=
  // b, so the list built below has at least one entry, and each entry fits its 16 bits.
  if (a > 2048 || b > 2048) {
    op_.Message("ВНИМАНИЕ", "В архивах нет запрашиваемых данных...");
    return;
  }
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  // Reads of an earlier run are deleted only now, after the last dialog: a cancel before this
  // point leaves that run and its records as they were.
  bench_->DeleteFlashReadTasks(tile_.IdValue());
  tile_.DaySelDays.clear();
  tile_.DaySelRecords.clear();
  for (int64_t d = a; d <= b; ++d) tile_.DaySelDays.push_back(static_cast<uint16_t>(d));
  tile_.DaySelCount = static_cast<uint16_t>(tile_.DaySelDays.size());
  tile_.DaySelIndex = 0;
  // Only the first day of the list is queued here. The number of days back is added to 0x8000, so
  // 5 days ago is asked for as 0x8005.
  if (!bench_->QueueFlashRead(tile_.ChooseRadioInfo(), tile_.IdValue(),
                              static_cast<uint16_t>(0x8000 + tile_.DaySelDays[0]), 8, *route)) {
    return;
  }
  // Set last, so that the step says a run is under way only when its first read is in the queue.
  tile_.DaySelStep = 1;
}

void TileCommands::ReadMonthArchive(int today_year, int today_month, int today_day) {
  if (!Queue()) return;
  // Unlike ReadDayArchive, the earlier run is ended before the first dialog opens. A cancel in
  // either dialog therefore leaves the tile with no days chosen and no records.
  bench_->DeleteFlashReadTasks(tile_.IdValue());
  tile_.DaySelDays.clear();
  tile_.DaySelRecords.clear();
  tile_.DaySelCount = 0;
  const std::optional<std::string> typed = op_.AskValue("Введите количество лет: 1..6", "1", 0, false, false);
  if (!typed) return;
  // A whole number of years reads as 1..6 (0 as one year, 9 as six); a text
  // that is no number is refused with the range.
  std::optional<int64_t> years = int64_t{1};
  // Read over the whole int32 range rather than 1..6, because a number outside the limits is to be
  // clamped below and not refused. A blank field keeps the one year set above.
  if (typed->find_first_not_of(' ') != std::string::npos) years = foundation::ReadFieldInteger(*typed, INT32_MIN, INT32_MAX);
  if (!years) {
    op_.Message("ВНИМАНИЕ", foundation::FieldRangeMessage(*typed, 1, 6));
    return;
  }
  std::vector<uint16_t> days = MonthArchiveDays(static_cast<int>(std::clamp<int64_t>(*years, 1, 6)), today_year,
                                                today_month, today_day);
  if (days.empty()) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  // Stored only once the route is chosen, so the tile never holds a list of months for which no
  // read was tried.
  tile_.DaySelDays = std::move(days);
  tile_.DaySelCount = static_cast<uint16_t>(tile_.DaySelDays.size());
  tile_.DaySelIndex = 0;
  if (!bench_->QueueFlashRead(tile_.ChooseRadioInfo(), tile_.IdValue(),
                              static_cast<uint16_t>(0x8000 + tile_.DaySelDays[0]), 8, *route)) {
    return;
  }
  tile_.DaySelStep = 1;
}

// --- TDV-K ---

void TileCommands::ReadClock() {
  radio::RadioTaskQueue* q = Queue();
  if (!q || tile_.Kind == kKindIrbas) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (!q->QueueRamRead(tile_.ChooseRadioInfo(), tile_.IdValue(), 0, 4, *route)) return;
  // Marked after the read is in the queue, so that a cancelled route leaves the tile waiting for
  // nothing.
  tile_.WaitTime = 1;
  Counted();
}

void TileCommands::SetClock(std::function<double()> now) {
  radio::RadioTaskQueue* q = Queue();
  if (!q || tile_.Kind == kKindIrbas || !now) return;
  // Converts a date in days to whole seconds since the clock origin: half a day after it gives
  // 43200. A double near 45000 resolves only about 6e-7 of a second, so a whole second can come
  // out slightly short; the added 1e-6 keeps `trunc` from losing it. A moment before the origin
  // has no value, as the result is unsigned.
  const auto seconds = [](double at) -> std::optional<uint32_t> {
    if (at < kClockOrigin) return std::nullopt;
    return static_cast<uint32_t>(std::trunc((at - kClockOrigin) * 86400.0 + 1e-6));
  };
  // A PC clock set before the origin ends the command here, before the operator is asked for a
  // route.
  const std::optional<uint32_t> first = seconds(now());
  if (!first) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  radio::RF_TASK* task = QueueParam(tile_, q, *route, 253, *first);
  if (!task) return;
  // A battery block takes the write after its next message, maybe much
  // later: each try carries the PC's time as it leaves, so the block is
  // not set to the moment the operator asked.
  task->beforeSend = [q, now = std::move(now), seconds](radio::RF_TASK& t) {
    // The packet is rebuilt in place with the queue's password as it stands at that moment. If the
    // PC's clock has meanwhile gone back before the origin, the packet keeps the time it was
    // queued with.
    if (const std::optional<uint32_t> at = seconds(now()))
      radio::BuildParamWritePacket(t.packet, t.Addressee(), 253, *at, q->password);
  };
}

// --- Mercury ---

std::optional<radio::RETRANS_ADDR> TileCommands::MercRoute() {
  // A Mercury 230 tile whose last data packet has 10..19 in byte 5 is reached through its own
  // block acting as the retransmitter, so the operator is not asked. In other cases the usual
  // choice of route follows, and an empty result then means a cancel. Valve makes the same test
  // and must stay in step with it.
  const uint8_t connection = tile_.LastData.Packet[5];
  if (tile_.Kind == kKindMerc230 && connection >= 10 && connection <= 19) {
    radio::RETRANS_ADDR route = radio::MakeRetransAddr(tile_.IdValue(), 0);
    route.Enabled = 1;
    return route;
  }
  return op_.AskRoute();
}

void TileCommands::ReadMercPassword() {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = MercRoute();
  if (!route) return;
  if (q->QueueEpromRead(tile_.ChooseRadioInfo(), tile_.IdValue(), 186, 6, *route)) Counted();
}

void TileCommands::WriteMercPassword() {
  const std::optional<std::string> text = op_.AskValue(
      "Введите пароль 1-го уровня (6 чисел) x-начало шестнадцатиричного числа...",
      Merc230PasswordToText(tile_.Merc230Password), 0, false, false);
  if (!text) return;
  // Starts as the tile's password, which gives the parser a full array to fill. The text is put
  // into upper case first, so the mark of a hexadecimal number may be typed as x or X.
  std::array<uint8_t, 6> password = tile_.Merc230Password;
  std::string upper = *text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!ParseMerc230Password(upper, password)) {
    op_.Message("ВНИМАНИЕ", "Ошибочные данные в заданном пароле...");
    return;
  }
  // The tile takes the password as soon as it has parsed, before the route is chosen: after a
  // cancelled route the typed one is still offered the next time.
  tile_.Merc230Password = password;
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = MercRoute();
  if (!route) return;
  if (q->QueueEpromWrite(tile_.ChooseRadioInfo(), tile_.IdValue(), 186, password, *route, "Пароль первого уровня...",
                         0)) {
    Counted();
  }
}

void TileCommands::MercCommand(uint8_t command) {
  radio::RadioTaskQueue* q = Queue();
  // Commands 0..7 are accepted and others are dropped without a box. The command goes as a write
  // of a single byte at address 0.
  if (!q || command > 7) return;
  const std::optional<radio::RETRANS_ADDR> route = MercRoute();
  if (!route) return;
  const uint8_t byte[1] = {command};
  if (q->QueueEpromWrite(tile_.ChooseRadioInfo(), tile_.IdValue(), 0, byte, *route, "", 0)) Counted();
}

// --- LOBUS ---

bool TileCommands::LobusRegisters(uint8_t function, uint16_t first, uint8_t count, const std::vector<uint16_t>& words,
                                  int mark_byte, uint8_t mark_bit) {
  // The common path of the LOBUS register commands. For a write, `words` must hold exactly `count`
  // entries; for a read it is empty. False means no queue, a cancelled route or a refused task,
  // and no wait bit is set then. `mark_byte` counts from 1, so 0 would index outside the flags.
  radio::RadioTaskQueue* q = Queue();
  if (!q) return false;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return false;
  if (!q->QueueModbusOperation(tile_.ChooseRadioInfo(), tile_.IdValue(), ModbusOperation(function, first, count), words,
                               *route)) {
    return false;
  }
  tile_.WaitFlags[static_cast<size_t>(mark_byte - 1)] |= mark_bit;
  return true;
}

// Each of the register commands has a wait bit of its own, given by its last two arguments: the
// flag byte, counted from 1, and the mask. The commands here already take all eight bits of byte
// 1, the single daily report included, so a new command needs a free bit in another byte.
void TileCommands::LobusReadTime() { LobusRegisters(kReadInput, 10, 7, {}, 1, 0x10); }
void TileCommands::LobusReadSettings() { LobusRegisters(kReadHolding, 2, 9, {}, 1, 0x01); }
// These are the two registers LobusGasDay writes, hours then minutes. The read and the write have
// separate bits, so their answers can be told apart.
void TileCommands::LobusReadGasDay() { LobusRegisters(kReadHolding, 21, 2, {}, 2, 0x01); }
// Reads the same pair of registers that LobusOpenLock writes the password to.
void TileCommands::LobusReadLock() { LobusRegisters(kReadHolding, 11, 2, {}, 1, 0x04); }
void TileCommands::LobusEnableIndicator() { LobusRegisters(kWriteRegisters, 29, 1, {1}, 3, 0x20); }

void TileCommands::LobusReadInput() {
  // A blank address is taken as register 0, but a blank count ends the command, since zero
  // registers are outside 1..13. The limits also make the casts below exact.
  const auto address = AskInteger("Введите адрес INPUT регистра", "1877", 10, true, 0, 0xFFFF, true);
  if (!address) return;
  const auto count = AskInteger("Введите количество INPUT регистров (1...13)", "13", 10, true, 1, 13, false);
  if (!count) return;
  LobusRegisters(kReadInput, static_cast<uint16_t>(*address), static_cast<uint8_t>(*count), {}, 3, 0x02);
}

void TileCommands::LobusReadHolding() {
  // The same dialog as LobusReadInput, but over the holding registers and with its own wait bit.
  const auto address = AskInteger("Введите адрес HOLDING регистра", "0", 10, true, 0, 0xFFFF, true);
  if (!address) return;
  const auto count = AskInteger("Введите количество HOLDING регистров (1...13)", "13", 10, true, 1, 13, false);
  if (!count) return;
  LobusRegisters(kReadHolding, static_cast<uint16_t>(*address), static_cast<uint8_t>(*count), {}, 3, 0x04);
}

void TileCommands::LobusOneDailyReport() {
  // A blank field means 0 days back. This is an archive task and not a register read, so it
  // bypasses LobusRegisters and sets its bit itself; index 0 is flag byte 1.
  const auto days = AskInteger("Введите количество дней назад (0...92)", "30", 10, true, 0, 92, true);
  radio::RadioTaskQueue* q = Queue();
  if (!days || !q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (!q->QueueArchiveRead(tile_.ChooseRadioInfo(), tile_.IdValue(), static_cast<uint8_t>(*days), *route)) return;
  tile_.WaitFlags[0] |= 0x02;
}

void TileCommands::LobusOneArchiveRecord() {
  const auto n = AskInteger("Номер записи (1..13)", "1", 10, true, 1, 13, false);
  if (!n) return;
  // The records lie 15 registers apart: number 1 starts at 100, number 2 at 115 and number 13 at
  // 280. Of each, 11 registers are read.
  LobusRegisters(kReadInput, static_cast<uint16_t>(85 + 15 * *n), 11, {}, 2, 0x20);
}

void TileCommands::FlowWindow() {
  if (bench_) bench_->ShowGasRashodWindow(tile_.IdValue());
}

void TileCommands::LobusReadAllDaily() {
  radio::RadioTaskQueue* q = Queue();
  if (!q || !bench_) return;
  // The archive window tells which record to begin with. Without a window, or with a negative
  // number, nothing is queued, and reads already under way are left alone.
  const std::optional<int> first =
      bench_->OpenLobusArchive(tile_.IdValue(), true, radio::SerialNumber24Text(tile_.IdValue()));
  if (!first || *first < 0) return;
  // Tasks left from an earlier run for this meter go first, so that two runs do not work side by
  // side.
  q->DeleteBlockTasks(tile_.IdValue(), 'h');
  QueueLobusArchiveRecord(tile_, bench_, &op_, *first);
}

void TileCommands::LobusReadAllMonthly() {
  radio::RadioTaskQueue* q = Queue();
  if (!q || !bench_) return;
  // Only whether the window opened matters here, not the number it returns: the read always begins
  // at register 100, the place of record 1.
  if (!bench_->OpenLobusArchive(tile_.IdValue(), false, radio::SerialNumber24Text(tile_.IdValue()))) return;
  q->DeleteBlockTasks(tile_.IdValue(), 'b');
  QueueLobusFollowUp(tile_, bench_, &op_, 100, 9, 2, 0x80);
}

void TileCommands::LobusPressure() {
  const auto value = AskInteger("Значение давления, Па (74660...108790)", "101325", 10, true, 74660, 108790, false);
  if (!value) return;
  const auto v = static_cast<uint32_t>(*value);
  // The low word goes first, into register 8, and the high word into 9. 101325 is 0x18BCD, so the
  // words are 0x8BCD and 0x0001.
  LobusRegisters(kWriteRegisters, 8, 2, {static_cast<uint16_t>(v & 0xFFFF), static_cast<uint16_t>(v >> 16)}, 1, 0x40);
}

void TileCommands::LobusCompressibility() {
  const std::optional<double> value =
      AskDecimal("Коэффициента сжимаемости газа (0.5 ... 1.5)", "1.00000", 10, true, 0.5, 1.5, 1);
  if (!value) return;
  // The factor goes in ten-thousandths: 1.0 is 10000, and the upper limit of 1.5 is 15000, well
  // within a word. The small addition keeps `trunc` from losing a unit when the product falls just
  // short of a whole number.
  const auto word = static_cast<uint16_t>(std::trunc(*value * 10000.0 + 1e-7));
  LobusRegisters(kWriteRegisters, 10, 1, {word}, 1, 0x80);
}

void TileCommands::LobusSubstituteFlow() {
  // A blank field is accepted as 0 here, unlike the pressure. The range fills both registers, with
  // the low word first.
  const auto value = AskInteger("Подстановочный расход, л/ч", "0", 15, true, 0, 0xFFFFFFFF, true);
  if (!value) return;
  const auto v = static_cast<uint32_t>(*value);
  LobusRegisters(kWriteRegisters, 23, 2, {static_cast<uint16_t>(v & 0xFFFF), static_cast<uint16_t>(v >> 16)}, 2, 0x10);
}

void TileCommands::LobusGasDay() {
  const std::optional<std::string> answer = op_.AskValue("Начало газового дня в формате ЧЧ:ММ", "12:00", 10, true, false);
  if (!answer) return;
  const std::string text = answer->substr(0, 15);
  // Without a colon `colon` is npos and the whole text is taken as the hours, leaving the minutes
  // empty.
  const size_t colon = text.find(':');
  // The hours before the colon (0..23) and the minutes after it (0..59):
  // either out of its range is refused with the range.
  const std::string hours_text = text.substr(0, colon);
  const auto hour = foundation::ReadFieldInteger(hours_text, 0, 23);
  if (!hour) {
    op_.Message("ВНИМАНИЕ", "Часы: " + foundation::FieldRangeMessage(hours_text, 0, 23));
    return;
  }
  // The test is needed because npos + 1 wraps round to 0: without it "12" would be read again as
  // the minutes and give 12:12.
  const std::string minutes_text = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  const auto minute = foundation::ReadFieldInteger(minutes_text, 0, 59);
  if (!minute) {
    op_.Message("ВНИМАНИЕ", "Минуты: " + foundation::FieldRangeMessage(minutes_text, 0, 59));
    return;
  }
  LobusRegisters(kWriteRegisters, 21, 2, {static_cast<uint16_t>(*hour), static_cast<uint16_t>(*minute)}, 2, 0x02);
}

void TileCommands::LobusSetTime() {
  const std::optional<std::array<uint16_t, 6>> time = op_.AskDateTime();
  if (!time) return;
  // Six words for registers 15..20. The time is the one chosen in the dialog and is not renewed
  // when the task is sent, in contrast to SetClock.
  LobusRegisters(kWriteRegisters, 15, 6, std::vector<uint16_t>(time->begin(), time->end()), 1, 0x20);
}

void TileCommands::LobusPasswordWrite(uint16_t first, int mark_byte, uint8_t mark_bit) {
  const std::optional<std::string> text = op_.AskValue("Введите пароль...", LobusPasswordText(), 8, false, false);
  if (!text) return;
  uint8_t bytes[4] = {};
  // Eight hexadecimal digits and nothing else: a shorter or mixed text is
  // refused whole.
  const size_t n = HexPairsStringToBytes(*text, bytes, sizeof bytes);
  // The count shows whether four pairs were converted, and the length refuses a text that has
  // anything beside them.
  if (n < 4 || text->size() != 8) {
    op_.Message("", "Следует ввести 4 байта в HEX виде без пробелов\nНапример: FEDCBA98");
    return;
  }
  // The shared password changes here, before the route is asked for, so a cancelled route still
  // leaves the typed one as the next prefill for every LOBUS tile.
  std::copy(bytes, bytes + 4, LobusPassword().begin());
  // The four bytes go in the order typed: the first byte is the low byte of
  // the first register.
  LobusRegisters(kWriteRegisters, first, 2,
                 {static_cast<uint16_t>(bytes[0] | bytes[1] << 8), static_cast<uint16_t>(bytes[2] | bytes[3] << 8)},
                 mark_byte, mark_bit);
}

// Both commands share the dialog and differ in the registers, 11 and 12 against 13 and 14, and in
// the wait bit. A typed FEDCBA98 goes as the words 0xDCFE and 0x98BA.
void TileCommands::LobusOpenLock() { LobusPasswordWrite(11, 1, 0x08); }
void TileCommands::LobusNewPassword() { LobusPasswordWrite(13, 3, 0x08); }

void TileCommands::LobusArchiveCount() {
  const auto count =
      AskInteger("Введите количество записей, выдаваемых автоматически (5..30)", "12", 10, true, 5, 30, false);
  radio::RadioTaskQueue* q = Queue();
  if (!count || !q) return;
  const auto b = static_cast<uint8_t>(*count);
  // The number is followed by its complement: 12 goes as 0C F3. Address 67 also serves the gas
  // meter's pressure correction, so what these bytes mean depends on the kind of meter addressed.
  const uint8_t bytes[2] = {b, static_cast<uint8_t>(~b)};
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  q->QueueEpromWrite(tile_.ChooseRadioInfo(), tile_.IdValue(), 67, bytes, *route, "Установка количества арх. записей...",
                     0);
}

void TileCommands::LobusIndicator() {
  const std::optional<std::string> text = op_.AskValue("Введите текст...", "", 8, false, false);
  if (!text) return;
  // A character with no picture would go as a blank the operator did not
  // type: the text is refused whole.
  if (const std::optional<std::string> unshown = LobusIndicatorUnshown(*text)) {
    op_.Message("ВНИМАНИЕ", "Символ «" + *unshown + "» не выводится на индикатор счётчика.\nНичего не записано.");
    return;
  }
  // Nine words for nine registers from 110; a shorter text clears the remaining positions, because
  // the unused words are 0.
  const std::array<uint16_t, 9> words = LobusIndicatorWords(*text);
  LobusRegisters(kWriteRegisters, 110, 9, std::vector<uint16_t>(words.begin(), words.end()), 3, 0x40);
}

// Queues one daily record of a LOBUS archive run. With `op` the route is asked for; with a null
// `op` the default route is used, whose `Enabled` is not set, so the read goes directly. The
// record number is sent as a byte, hence the limit of 255.
bool QueueLobusArchiveRecord(MeterTile& tile, CounterWorkbench* bench, TileOperator* op, int record) {
  radio::RadioTaskQueue* q = bench ? bench->Tasks() : nullptr;
  if (!q || record < 0 || record > 255) return false;
  // A cancelled choice of route ends the read: the rest never goes direct.
  std::optional<radio::RETRANS_ADDR> route = radio::RETRANS_ADDR{};
  if (op) route = op->AskRoute();
  if (!route) {
    q->DeleteBlockTasks(tile.IdValue(), 'h');
    return false;
  }
  radio::RF_TASK* task =
      q->QueueArchiveRead(tile.ChooseRadioInfo(), tile.IdValue(), static_cast<uint8_t>(record), *route);
  if (!task) return false;
  // Set before SendNextBlockTask is called, so that the task already has its retry and its
  // time-out when its turn comes.
  task->retryOnTimeout = true;
  task->answerTimeout = 1500;
  q->SendNextBlockTask(tile.IdValue(), 'h');
  return true;
}

// The counterpart of QueueLobusArchiveRecord for runs over input registers: the same handling of
// the route, but with tasks of type 'b'. It also sets a wait bit, which needs `mark_byte` to be at
// least 1, and does so only when a task was queued.
bool QueueLobusFollowUp(MeterTile& tile, CounterWorkbench* bench, TileOperator* op, uint16_t first, uint8_t count,
                        int mark_byte, uint8_t mark_bit) {
  radio::RadioTaskQueue* q = bench ? bench->Tasks() : nullptr;
  if (!q) return false;
  std::optional<radio::RETRANS_ADDR> route = radio::RETRANS_ADDR{};
  if (op) route = op->AskRoute();
  if (!route) {
    q->DeleteBlockTasks(tile.IdValue(), 'b');
    return false;
  }
  radio::RF_TASK* task = q->QueueModbusOperation(tile.ChooseRadioInfo(), tile.IdValue(),
                                                 ModbusOperation(kReadInput, first, count), {}, *route);
  if (!task) return false;
  task->retryOnTimeout = true;
  task->answerTimeout = 1000;
  q->SendNextBlockTask(tile.IdValue(), 'b');
  tile.WaitFlags[static_cast<size_t>(mark_byte - 1)] |= mark_bit;
  return true;
}

}  // namespace radio_counters

namespace radio_counters {

namespace {

// A meter with no proper number yet.
bool Unnumbered(uint32_t id) { return id == 0xFFFFFF || id == 0 || id == 0x10000 || id == 0x20000; }

// Takes the parameters from bytes 10..15 of a service packet, so `record` must hold at least 16
// bytes. The period has its low byte first: 08 07 is 1800.
radio::TdvkParams ParamsOf(std::span<const uint8_t> record) {
  radio::TdvkParams p;
  p.AnswerWait = record[10];
  p.Attempts = record[11];
  p.Period = static_cast<uint16_t>(record[12] | record[13] << 8);
  p.Inputs = record[14];
  p.ServicePeriod = record[15];
  return p;
}

// The 8 bytes a parameter record is written as (time-out, attempts, the
// period with its complements, inputs-used flags, service period).
std::vector<uint8_t> ParamRecordBytes(std::span<const uint8_t> record) {
  // Makes the same layout from the shown and the edited record, so that kTileParamFields can pick
  // out the fields that differ.
  const auto bytes = radio::ParamSetRecord(record[10], record[11], static_cast<uint16_t>(record[12] | record[13] << 8),
                                           record[14], record[15]);
  return {bytes.begin(), bytes.end()};
}

// Fills the bytes that ParamsOf reads and leaves the rest alone. Byte 17, which tells
// WriteParamsRecord whether this is a gas meter, has to be set by the caller.
void PresetRecord(std::array<uint8_t, 18>& r, uint8_t timeout, uint8_t attempts, uint16_t period, uint8_t inputs,
                  uint8_t service) {
  r[10] = timeout;
  r[11] = attempts;
  r[12] = static_cast<uint8_t>(period & 0xFF);
  r[13] = static_cast<uint8_t>(period >> 8);
  r[14] = inputs;
  r[15] = service;
}

}  // namespace

// Lays the address out in 52 bytes: up to 50 of text padded with zeros, a zero at 50, and at 51
// the complement of the sum of the text bytes. "1.2" adds up to 0x91, so its last byte is 0x6E. A
// longer text is cut, which is why WriteServerAddress refuses one beforehand.
std::array<uint8_t, 52> ServerAddressBlock(const std::string& text) {
  std::array<uint8_t, 52> block{};
  uint8_t sum = 0;
  for (size_t i = 0; i < text.size() && i < 50 && text[i] != '\0'; ++i) {
    block[i] = static_cast<uint8_t>(text[i]);
    sum = static_cast<uint8_t>(sum + block[i]);
  }
  block[51] = static_cast<uint8_t>(~sum);
  return block;
}

// The reverse of ServerAddressBlock; nothing is returned for a short block or a wrong sum. A block
// of zeros fails, since an empty text needs 0xFF at 51. A block of 0xFF fails too, since fifty of
// them add up to 0xCE and need 0x31.
std::optional<std::string> ServerAddressText(std::span<const uint8_t> block) {
  if (block.size() < 52) return std::nullopt;
  std::string text;
  uint8_t sum = 0;
  for (size_t i = 0; i < 50 && block[i] != 0; ++i) {
    text += static_cast<char>(block[i]);
    sum = static_cast<uint8_t>(sum + block[i]);
  }
  if (static_cast<uint8_t>(~sum) != block[51]) return std::nullopt;
  return text;
}

void TileCommands::WriteGasValue() {
  if (!Queue() || !op_.CheckAccess()) return;
  // Fractions of a litre are accepted, up to the largest 32-bit number. A blank field ends the
  // command instead of writing 0.
  const std::optional<double> litres =
      AskDecimal("Введите значение счетчика газа в литрах", "0.0", 0, false, 0, 4294967295.0, 0);
  radio::RadioTaskQueue* q = Queue();
  if (!litres || !q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (q->QueueIrbasValueWrite(tile_.ChooseRadioInfo(), tile_.IdValue(), *litres, false, *route)) Counted();
}

void TileCommands::ScreenMessage() {
  const std::optional<std::string> text = op_.AskValue("Введите текст сообщения...", "8653774", 0, false, false);
  radio::RadioTaskQueue* q = Queue();
  if (!text || text->empty() || !q) return;
  std::array<uint8_t, 9> buffer{};
  // Copies bytes, not characters: the first eight go, a Cyrillic letter in UTF-8 takes two of
  // them, and a shorter text is filled up with zeros.
  for (size_t i = 0; i < 8 && i < text->size(); ++i) buffer[i] = static_cast<uint8_t>((*text)[i]);
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (q->QueueParamCommand(tile_.ChooseRadioInfo(), tile_.IdValue(), 255, std::span<const uint8_t>(buffer.data(), 8),
                           *route)) {
    Counted();
  }
}

void TileCommands::ReadRetransPause() {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (q->QueueEpromRead(tile_.ChooseRadioInfo(), tile_.IdValue(), 33, 1, *route)) Counted();
}

void TileCommands::WriteRetransPause() {
  // The byte holds up to 1020 ms in steps of 4 ms: a longer pause is
  // refused rather than cut to its low byte.
  const auto ms = AskInteger("Введите паузe ретрансляции в млсек (0-1000)...", "100", 0, false, 0, 1023, false);
  radio::RadioTaskQueue* q = Queue();
  if (!ms || !q) return;
  // Whole steps of 4 ms, rounded down: 100 gives 25, 102 also gives 25, and the limit of 1023
  // gives 255, the largest value the byte can hold.
  const uint8_t value[1] = {static_cast<uint8_t>(*ms / 4)};
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (q->QueueEpromWrite(tile_.ChooseRadioInfo(), tile_.IdValue(), 33, value, *route, "", 0)) Counted();
}

// Finds where the server address lies: at 67 for versions 1..20, otherwise at 128, also for a
// version of 0. The read and the write both ask here, so they use the same place. With `tell` a
// box announces address 67; address 128 is used without one.
uint8_t TileCommands::ServerBase(bool tell) {
  if (tile_.Version >= 1 && tile_.Version <= 20) {
    if (tell) {
      op_.Message("Сообщение", "Версия ПО: " + std::to_string(tile_.Version) +
                                   "\nБудет использован адрес 67 для записи в EPROM ...");
    }
    return 67;
  }
  return 128;
}

void TileCommands::ReadServerAddress() {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const uint8_t base = ServerBase(false);
  // The route of each half is asked before either read goes: a cancelled
  // choice sends neither.
  const std::optional<radio::RETRANS_ADDR> first = op_.AskRoute();
  if (!first) return;
  const std::optional<radio::RETRANS_ADDR> second = op_.AskRoute();
  if (!second) return;
  // The 52 bytes are fetched in two halves, as a single answer carries at most 36. The upper half
  // is queued first: for a base of 128 that is 154, then 128.
  const bool a = q->QueueEpromRead(tile_.ChooseRadioInfo(), tile_.IdValue(), static_cast<uint8_t>(base + 26), 26, *first);
  const bool b = q->QueueEpromRead(tile_.ChooseRadioInfo(), tile_.IdValue(), base, 26, *second);
  // One accepted half is enough to mark the tile as waiting, and the pair is counted as a single
  // pending request.
  if (!a && !b) return;
  tile_.WaitFlags[2] |= 0x80;
  Counted();
}

void TileCommands::WriteServerAddress() {
  if (!Queue() || !op_.CheckAccess()) return;
  const uint8_t base = ServerBase(true);
  // With a base of 128 the span reaches byte 179, so the tile's EPROM copy must be at least 180
  // bytes long. If the copy fails its checksum, the default address is offered instead.
  const std::span<const uint8_t> held(tile_.Eprom.data() + base, 52);
  const std::string prefill = ServerAddressText(held).value_or(kDefaultServerAddress);
  const std::optional<std::string> answer = op_.AskValue("Введите IP адрес сервера", prefill, 0, false, false);
  if (!answer) return;
  // Spaces at both ends are cut before the length is checked, and a text of spaces alone ends the
  // command without a box.
  const size_t first = answer->find_first_not_of(' ');
  if (first == std::string::npos) return;
  const std::string text = answer->substr(first, answer->find_last_not_of(' ') - first + 1);
  if (text.size() > 50) {
    op_.Message("Ошибка", "Слишком длинная строка...", TileBoxIcon::kWarning);
    return;
  }
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  QueueServerAddressWrite(*q, {tile_.ChooseRadioInfo(), tile_.IdValue(), *route, base, text});
}

void TileCommands::WriteParamsRecord(const TdvkParamsEdit& edited, bool known, const std::array<uint8_t, 18>& before,
                                     bool irbas) {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  // Parameters that were never read count as changed: there is nothing to compare with, so the
  // question about an unchanged record is left out.
  const bool changed = !known || radio::TdvkParamsChanged(edited.record, ParamsOf(before));
  bool write = changed;
  if (!changed) write = op_.Question("ВНИМАНИЕ", "Параметры не изменены! Действительно записать ?...");
  // One route serves both the record and the password. It is asked for even when the operator
  // declines to write an unchanged record, because a changed password may still have to go.
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  const TTDVE info = tile_.ChooseRadioInfo();
  const auto& r = edited.record;
  if (write) {
    // The dialog showed the tile's last record (or the presets): the write
    // goes over the record as the meter holds it just before, with only the
    // values the operator changed.
    const bool gas_meter = irbas || r[17] == 4;
    TileBlockWrite block;
    block.route = *route;
    block.info = info;
    block.id = tile_.IdValue();
    block.address = gas_meter ? 59 : 25;
    block.shown = ParamRecordBytes(before);
    block.edited = ParamRecordBytes(r);
    block.fields = kTileParamFields;
    block.text = irbas ? "Запись параметров в ИРБАС-УВ..."
                       : gas_meter ? "Запись параметров ИРБАС-УВ..." : "Запись параметров ТДВ-К...";
    block.number = tile_.IdText();
    // The read and the write.
    if (QueueTileBlockWrite(*q, std::move(block))) {
      Counted();
      Counted();
    }
  }
  const std::string current = bench_ ? bench_->RadioPassword() : std::string();
  // The password is compared with the workbench's current one and not with anything read from the
  // meter. It has its own question, so it can be written without the record and the other way
  // round.
  if (edited.password != current &&
      op_.Question("ВНИМАНИЕ", "Изменен пароль! Действительно записать в радиоблок?...")) {
    if (q->QueuePasswordWrite(info, tile_.IdValue(), irbas, edited.password, *route)) Counted();
  }
}

void TileCommands::WriteIrbasSettings() {
  const uint8_t kind = tile_.Kind;
  if (!Queue() || !(kind == kKindIrbas || kind == kKindLobus || kind == kKindOvk || kind == kKindKermo)) return;
  TdvkParamsEdit edit;
  std::copy(tile_.LastService.Packet, tile_.LastService.Packet + 18, edit.record.begin());
  if (edit.record[17] == 0) edit.record[17] = 4;
  const auto& e = tile_.Eprom;
  // These presets stay wherever the tile has no valid byte or the byte is outside its limits:
  // 1..20 for the time-out and the attempts, up to 24 for the service period.
  uint8_t timeout = 1, attempts = 1, inputs = 0xFF, service = 6;
  uint16_t period = 1800;
  if (tile_.TimeoutValid && e[59] >= 1 && e[59] <= 20) timeout = e[59];
  if (tile_.AttemptsValid && e[60] >= 1 && e[60] <= 20) attempts = e[60];
  // The low byte is at 61 and the high one at 63, each followed by its complement: 08 and 07 give
  // 1800.
  if (tile_.PeriodValid) period = static_cast<uint16_t>(e[63] * 256 + e[61]);
  if (tile_.ServicePeriodValid && e[66] <= 24) service = e[66];
  if (tile_.ProfileValid) inputs = e[65];
  PresetRecord(edit.record, timeout, attempts, period, inputs, service);
  edit.password = bench_->RadioPassword();
  // Copied after the presets are filled in, so that it is exactly what the dialog shows; taken
  // earlier, a preset would look like a change made by the operator.
  const std::array<uint8_t, 18> before = edit.record;
  const std::optional<TdvkParamsEdit> edited = bench_->EditTdvkParams(edit, tile_.AttemptsValid != 0);
  if (!edited) return;
  TdvkParamsEdit out = *edited;
  // Set again after the dialog, so that the record goes out marked as a gas meter's whatever came
  // back in this byte.
  out.record[17] = 4;
  WriteParamsRecord(out, tile_.AttemptsValid != 0, before, true);
}

void TileCommands::TdvkParams() {
  if (!Queue() || tile_.Kind == kKindIrbas) return;
  TdvkParamsEdit edit;
  std::copy(tile_.LastService.Packet, tile_.LastService.Packet + 18, edit.record.begin());
  // Until a service packet has come there is nothing to show, so the operator is asked before
  // presets are used. Byte 17 is then cleared, which sends the record to address 25.
  const bool known = tile_.ServiceCount > 0;
  if (!known) {
    if (!op_.Question("Запрос", "Параметры блока неизвестны!...Продолжить?")) return;
    PresetRecord(edit.record, 4, 1, 1800, 0, 24);
    edit.record[17] = 0;
  }
  // A meter without a proper number gets one first: the command turns into ChangeNumber, and the
  // parameters have to be asked for again afterwards.
  if (Unnumbered(tile_.IdValue())) {
    ChangeNumber();
    return;
  }
  edit.password = bench_->RadioPassword();
  const std::array<uint8_t, 18> before = edit.record;
  const std::optional<TdvkParamsEdit> edited = bench_->EditTdvkParams(edit, known);
  if (!edited) return;
  WriteParamsRecord(*edited, known, before, false);
}

void TileCommands::WriteCounter() {
  if (!Queue() || !op_.CheckAccess()) return;
  const std::optional<std::pair<int, int32_t>> typed = bench_->AskCounterWrite();
  radio::RadioTaskQueue* q = Queue();
  if (!typed || !q || typed->first < 0 || typed->first > 3) return;
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  // Choices 0..3 become parameters 3..6. A negative number goes as its two's complement, so -1 is
  // sent as 0xFFFFFFFF.
  QueueParam(tile_, q, *route, static_cast<uint8_t>(typed->first + 3), static_cast<uint32_t>(typed->second));
}

void TileCommands::ChangeNumber() {
  uint32_t proposed = tile_.IdValue();
  if (Unnumbered(proposed)) {
    // A negative answer cancels, 1 means yes, and anything else is taken as no and proposes 10 <<
    // 16, which is 655360.
    const int answer = op_.AskYesNoCancel("Запрос", "Получить очередной номер с FTP ?");
    if (answer < 0) return;
    if (answer == 1) {
      // The FTP list gave nothing: the operator types the number.
      proposed = bench_ ? bench_->NextSerialFromFtp().value_or(10u << 16) : (10u << 16);
    } else {
      proposed = 10u << 16;
    }
  }
  if (!bench_) return;
  const auto chosen = bench_->AskBlockId(proposed);
  if (!chosen) return;
  // Only the number the tile already has is refused here, as there would be nothing to change.
  if (chosen->first == tile_.IdValue()) {
    op_.Message("Сообщение", "Задан недопустимый номер...", TileBoxIcon::kWarning);
    return;
  }
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  // The kind of meter selects the task. The number starts to blink only once that task is queued,
  // so a refusal leaves the tile unchanged.
  const radio::RF_TASK* task =
      tile_.Kind == kKindIrbas
          ? q->QueueIrbasSerialChange(tile_.ChooseRadioInfo(), tile_.IdValue(), chosen->first, chosen->second)
          : q->QueueTdvkIdWrite(tile_.ChooseRadioInfo(), tile_.IdValue(), chosen->first, chosen->second);
  if (!task) return;
  tile_.NumberBlink = 1;
  Counted();
}

void TileCommands::Valve(bool close) {
  radio::RadioTaskQueue* q = Queue();
  if (!q) return;
  const uint8_t connection = tile_.LastData.Packet[5];
  // Three ways to switch. A Mercury 203 is addressed by its own number through the block, a
  // Mercury 230 with a connection of 10..19 uses the block's relay, and the rest get the gas valve
  // command. Only the last asks for a route and is counted as pending.
  if (tile_.Kind == kKindMerc203) {
    const uint32_t address = tile_.GetMercuryAddress();
    // The address is split with its low byte first for the check. An address that fails it is
    // refused with a box, before anything is queued.
    uint8_t bytes[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                        static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    if (!IsMercAddressValid(bytes)) {
      op_.Message("ВНИМАНИЕ", "Не удалось...", TileBoxIcon::kNone);
      return;
    }
    q->QueueMeterRelay(TTDVE{}, radio::MakeRetransAddr(tile_.IdValue(), 0), address, close ? 170 : 0);
    return;
  }
  if (tile_.Kind == kKindMerc230 && connection >= 10 && connection <= 19) {
    // The flag has the opposite sense to `close`: true is passed to open. Swapping it would turn
    // every command round.
    bench_->QueueRetransRelay(radio::MakeRetransAddr(tile_.IdValue(), 0), !close);
    return;
  }
  const std::optional<radio::RETRANS_ADDR> route = op_.AskRoute();
  if (!route) return;
  if (q->QueueGasValve(tile_.ChooseRadioInfo(), tile_.IdValue(), close, 0, 0, *route)) Counted();
}

}  // namespace radio_counters
