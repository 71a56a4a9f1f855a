/*
 * Drives the test of an eight-channel converter block: shows, plots and logs its codes, and edits
 * the calibration, ranges, filters, serial number and threshold it holds. Every exchange goes
 * through Exchange on CurrentConnection. Open comes first, since it loads the calibration tables
 * and the filter and range bytes on which later display and merged writes depend. Tick then writes
 * a due log line, reads the channels of the visible page and closes the cycle in the counters. The
 * busy flag and the slow-cycle counter are shared by all GevTest objects.
 */
#include "lines/gev_test.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "lines/line_test_conventions.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "platform/record_file.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace lines {

namespace {

namespace cmd = devkit::line_command;

// The block's own commands.
constexpr uint8_t kReadChannel = 3;    // data: channel; a1 high, a2 low byte of the code
constexpr uint8_t kConverterState = 255;  // data of command 3: a1 0 = no power
constexpr uint8_t kReadLine = 10;      // a2 line-voltage sample
constexpr uint8_t kGevSetThreshold = 245;  // data: threshold index
constexpr uint8_t kIdWithConverter = 82;  // 'R'

// Memory of the block.
constexpr int kThresholdAddress = 10;
constexpr int kGevSerialAddress = 32;
constexpr int kRangesAddress = 62;
constexpr int kFiltersAddress = 63;
// Channel c's table starts at 64 + 24 * c, so the eighth channel takes cells 232 to 255, the end
// of the block's 256-byte memory.
constexpr int kCalibrationAddress = 64;
constexpr int kChannelBytes = 24;
constexpr int kSlots = 4;

// Tries per controller block exchange of this window.
constexpr int32_t kTries = 10;
constexpr int32_t kMemoryAttempts = 10;
// Every twelfth cycle reads the line voltage and the converter state.
constexpr int kSlowEvery = 10;

PollClass g_gev_class;
int g_slow_counter = 0;

// Keeps the low byte of an attempt count and turns 0 into 1: 260 becomes 4, 256 becomes 1.
int32_t LowByteAttempts(int32_t value) {
  const int32_t low = value & 0xFF;
  return low == 0 ? 1 : low;
}

// The local time of t in a strftime format.
std::string LocalTimeText(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // The result must fit in 32 bytes with its terminator; strftime leaves the buffer undefined when
  // it does not.
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

std::string DateText(std::time_t t) { return LocalTimeText(t, "%d.%m.%Y"); }
std::string TimeText(std::time_t t) { return LocalTimeText(t, "%H:%M:%S"); }

// Appends `line` to `path`, with `heading` first when the file is new; a
// file that cannot be opened loses the line.
void AppendLine(const std::string& path, const char* heading, const std::string& line) {
  // Only the heading is converted to code page 1251 here; the line is passed on as given, so a
  // caller adding Cyrillic text to it would have to convert that itself.
  [[maybe_unused]] const bool written = sys::AppendToLog(path, line, sys::kLogFileLimit, cp::Utf8ToCp1251(heading));
}

}  // namespace

GevTest::GevTest(uint8_t address) : frame_(address, FrameValues{10, true, 0}, &g_gev_class) {
  memory_.fill(0xFF);
  last_log_ = std::chrono::system_clock::now() - std::chrono::minutes(10);
}

std::string GevTest::LogPath() { return DataFolder + "gev.csv"; }
std::string GevTest::GraphPath() { return DataFolder + "graph.csv"; }

// Makes one exchange with this block. No connection counts as a failure, and the answer bytes are
// copied out only on success, so a caller's variables keep their values otherwise. Either pointer
// may be null when that byte is not wanted.
bool GevTest::Exchange(uint8_t data, uint8_t command, int32_t attempts, uint8_t* a1, uint8_t* a2) {
  uint8_t b1 = 0, b2 = 0;
  TZVDConnection* connection = CurrentConnection;
  if (!connection ||
      !connection->LineExchange(frame_.address(), data, command, 0, &b1, &b2, attempts > 0 ? attempts : 1, kTries))
    return false;
  if (a1) *a1 = b1;
  if (a2) *a2 = b2;
  return true;
}

void GevTest::Fail(const char* text) {
  // The first failure of a cycle supplies the hint and later ones do not replace it, so the test
  // has to come before the cycle is marked.
  if (!counters_.cycle_failed()) hint_ = text;
  counters_.MarkCycleFailed();
}

bool GevTest::ReadByte(uint8_t address, uint8_t* byte) {
  // The cell's content arrives in the second answer byte.
  return Exchange(address, cmd::kSelectByte, kMemoryAttempts, nullptr, byte);
}

// Changes a cell only when it differs and succeeds only when the new value reads back. A failed
// first read writes nothing.
bool GevTest::VerifiedWrite(uint8_t address, uint8_t byte) {
  uint8_t now = 0;
  if (!ReadByte(address, &now)) return false;
  if (now == byte) return true;
  // The write carries just the value; the cell is the one selected by the read above, so no other
  // select may come between them. Its result is ignored because the read after the pause decides.
  Exchange(byte, cmd::kWriteByte, 1, nullptr, nullptr);
  Wait(10);
  return ReadByte(address, &now) && now == byte;
}

std::string GevTest::Open() {
  std::string caption = "ГЕВ без ID";
  SRufDevice& identity = frame_.identity();
  identity = SRufDevice();
  identity.address = frame_.address();
  const int32_t attempts = LowByteAttempts(TestOpros * 10);
  uint8_t a1 = 0, a2 = 0;
  if (Exchange(0, cmd::kReadId, attempts, nullptr, &a2)) {
    identity.id = a2;
    if (Exchange(0, cmd::kReadVersion, attempts, &a1, &a2)) {
      // The low byte comes first: a1 3 and a2 1 make version 259. The configuration depends on the
      // low byte alone.
      identity.version = static_cast<uint16_t>(a1 + 256u * a2);
      configuration_visible_ = a1 == 3;
    }
    caption = foundation::CFormat("ГЕВ ID=%u VER=%u [%s]", static_cast<unsigned>(identity.id),
                                  static_cast<unsigned>(identity.version), frame_.ModelName().c_str());
  } else {
    Fail("Ошибка чтения ID датчика (ком.255)");
  }
  ReadSerialNumber();
  // Cells that are not read stay 0xFF. Reading stops at the first failure, and LoadTables works
  // with what has arrived by then.
  memory_.fill(0xFF);
  for (int at = kCalibrationAddress; at < 256; ++at)
    if (!ReadByte(static_cast<uint8_t>(at), &memory_[at])) break;
  LoadTables();
  // Starts the filter at the first sample, in units of 1/256, the scale that SlowPart divides out
  // again.
  if (Exchange(0, kReadLine, 1, nullptr, &a2)) line_filter_ = static_cast<uint16_t>(a2 * 256);
  uint8_t byte = 0;
  // A stored index above 2 is shown as 2.
  if (ReadByte(kThresholdAddress, &byte)) threshold_index_ = std::min<int>(byte, 2);
  filters_read_ = ReadByte(kFiltersAddress, &byte);
  // Unread flags stand as all set, but filters_read_ then stays false and keeps WriteFilters from
  // writing them.
  filter_flags_ = filters_read_ ? byte : 0xFF;
  ReadRanges();
  // While this is false WriteFilters returns true without touching the block.
  filter_writes_ = true;
  // Steps back ten minutes on clock(), the time source that Tick compares with, so a log period of
  // up to ten minutes is due on the first tick.
  last_log_ = clock() - std::chrono::minutes(10);
  return caption;
}

void GevTest::LoadTables() {
  for (int c = 0; c < kChannels; ++c) {
    tables_[c].Clear();
    for (int k = 0; k < kSlots; ++k) {
      const int at = kCalibrationAddress + kChannelBytes * c + static_cast<int>(KALIBPARAM::kSlotSize) * k;
      const auto point = KALIBPARAM::ReadSlot(std::span<const uint8_t>(memory_).subspan(at, KALIBPARAM::kSlotSize));
      // Slots are filled from the front, so the first one without a point ends the channel's
      // table.
      if (!point) break;
      tables_[c].SetPoint(point->code, point->value);
    }
  }
}

void GevTest::ReadSerialNumber() {
  uint8_t serial[4];
  // All four bytes must arrive before anything is changed; a failure leaves the number shown
  // earlier.
  for (int k = 0; k < 4; ++k)
    if (!ReadByte(static_cast<uint8_t>(kGevSerialAddress + k), &serial[k])) return;
  serial_read_ = true;
  // The four bytes of a good number add up to 0 modulo 256.
  serial_bad_ = static_cast<uint8_t>(serial[0] + serial[1] + serial[2] + serial[3]) != 0;
  if (serial_bad_) return;
  serial_prefix_ = foundation::CFormat("%02d", serial[0]);
  serial_number_ = foundation::CFormat("%04d", serial[2] * 256 + serial[1]);
}

bool GevTest::WriteSerialNumber(const std::string& prefix, const std::string& number, std::string* refusal) {
  uint8_t p = 0;
  uint16_t n = 0;
  if (!ReadTypedSerialNumber(prefix, number, &p, &n, refusal)) return false;
  // Prefix, number low byte, number high byte, then the negated sum. Prefix 5 with number 1234
  // gives 5, 210, 4 and 37, which total 256, so the check in ReadSerialNumber passes.
  const uint8_t bytes[4] = {p, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(-(p + static_cast<uint8_t>(n) + static_cast<uint8_t>(n >> 8)))};
  // Whole or not at all, each cell read back (VerifiedWrite).
  const MemoryCells cells{[this](uint8_t at, uint8_t* byte) { return ReadByte(at, byte); },
                          [this](uint8_t at, uint8_t byte) { return VerifiedWrite(at, byte); }};
  serial_write_ = WriteCellsWhole(cells, kGevSerialAddress, bytes, false);
  // Read again whatever the outcome, so the fields show what the block holds now.
  ReadSerialNumber();
  return serial_write_ == CellsWrite::kWritten;
}

bool GevTest::ReadChannel(int channel, uint16_t* code) {
  const int32_t attempts = LowByteAttempts(TestOpros);
  uint8_t a1 = 0, a2 = 0;
  const auto data = static_cast<uint8_t>(channel);
  // The block answers with the code of the channel asked before, so the
  // first answer is dropped.
  if (!Exchange(data, kReadChannel, attempts, &a1, &a2) || !Exchange(data, kReadChannel, attempts, &a1, &a2))
    return false;
  uint16_t value = static_cast<uint16_t>(a1 * 256u + a2);
  // With add_32768 set, the upper four channels are shifted by half the range, wrapping at 16
  // bits: 0xC000 becomes 0x4000.
  if (channel >= 4 && add_32768) value = static_cast<uint16_t>(value + 32768u);
  *code = value;
  return true;
}

std::string GevTest::ResultText(int channel, uint16_t code) const {
  const KALIBPARAM& table = tables_[channel];
  // Interpolation needs two points; with fewer the operator gets a message instead of a number.
  if (table.Count() < 2) return "Нет калиб. данных";
  return foundation::FormatFixedPoint(table.Interpolate(code), 4);
}

void GevTest::ShowChannel(int channel, uint16_t code) {
  code_texts_[channel] = std::to_string(code);
  result_texts_[channel] = ResultText(channel, code);
  // The bar shows the high byte of the code, 0 to 255.
  bars_[channel] = code / 256;
}

void GevTest::LogLine() {
  const auto now = clock();
  // Set before the channels are read, so a failed attempt waits a full period before the next one.
  last_log_ = now;
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::string line = DateText(t) + ";" + TimeText(t) + ";";
  for (int c = 0; c < kChannels; ++c) {
    uint16_t code = 0;
    if (!ReadChannel(c, &code)) {
      // The line is appended only after the loop, so a failed channel leaves no partial row in the
      // log.
      Fail("Ошибка чтения значения из АЦП (ком.3)");
      return;
    }
    // A channel without a usable table is logged as its raw code.
    line += tables_[c].Count() < 2 ? std::to_string(code)
                                   : foundation::FormatFixedPoint(tables_[c].Interpolate(code), 4);
    line += ";";
  }
  line += "\r\n";
  AppendLine(LogPath(), "Дата;Время;Канал 1;Канал 2;Канал 3;Канал 4;Канал 5;Канал 6;Канал 7;Канал 8;\r\n", line);
}

void GevTest::SlowPart() {
  uint8_t a1 = 0, a2 = 0;
  if (Exchange(0, kReadLine, 1, nullptr, &a2)) {
    line_filter_ = FilterStep(line_filter_, a2);
    // A steady sample of 203 settles at 203 * 256 in the filter and is shown as 25.9 В.
    line_voltage_text_ = "Uулз=" + foundation::FormatFixedPoint(line_filter_ * 25.9 / 203 / 256, 1) + " В";
  } else {
    line_voltage_text_.clear();
  }
  converter_visible_ = frame_.identity().id == kIdWithConverter;
  // Blocks with another identity code are never asked for the converter state.
  if (!converter_visible_) return;
  if (!Exchange(kConverterState, kReadChannel, 1, &a1, nullptr)) {
    converter_colour_ = Colour::kYellow;
    converter_text_ = "ГЕВ недоступен...";
  } else if (a1 != 0) {
    converter_colour_ = Colour::kLime;
    converter_text_ = "АЦП исправен";
  } else {
    converter_colour_ = Colour::kRed;
    converter_text_ = "Нет питания АЦП";
  }
}

void GevTest::Tick(Page page) {
  const uint64_t tick_start = sys::GetTickCount64();
  if (log_enabled && clock() - last_log_ >= std::chrono::seconds(log_period_s)) {
    LogLine();
    // A failed log line is closed as a cycle of its own and the channels are left for a later
    // tick. The busy flag has not been taken yet, so this return has nothing to release.
    if (counters_.cycle_failed()) {
      const auto duration = static_cast<uint32_t>(sys::GetTickCount64() - tick_start);
      counters_.EndCycle(duration);
      counters_.ClearCycleFailed();
      last_end_ = sys::GetTickCount64();
      last_duration_ = duration;
      return;
    }
  }
  // Rests at least as long as the last cycle took: after 300 ms of polling, ticks in the next 300
  // ms do nothing.
  if (pace_cycles && sys::GetTickCount64() - last_end_ < last_duration_) return;
  const uint64_t t0 = sys::GetTickCount64();
  // Pages from kEprom on poll no channels, though the log above still runs on them.
  if (page >= kEprom) return;
  if (g_gev_class.busy) return;
  // Must be cleared on every way out, or no GevTest object would poll again. The code below
  // therefore leaves its loops with break, not return.
  g_gev_class.busy = true;

  // The comparison uses the value before the increment: 0 to 10 let eleven cycles pass and 11 runs
  // the slow part on the twelfth.
  if (g_slow_counter++ > kSlowEvery) {
    g_slow_counter = 0;
    SlowPart();
  }
  if (page == kChannels1to4 || page == kChannels5to8) {
    const int first = page == kChannels1to4 ? 0 : 4;
    for (int c = first; c < first + 4; ++c) {
      uint16_t code = 0;
      if (!ReadChannel(c, &code)) {
        Fail("Ошибка чтения значения из АЦП (ком.3)");
        break;
      }
      ShowChannel(c, code);
    }
  } else {
    uint16_t code = 0;
    const int c = std::clamp(plot_channel, 0, kChannels - 1);
    if (!ReadChannel(c, &code)) {
      Fail("Ошибка чтения значения из АЦП (ком.3)");
    } else {
      plot_[plot_index_] = code;
      // The samples form a ring: after the last place the oldest one is overwritten.
      plot_index_ = (plot_index_ + 1) % kPlotSamples;
      plot_code_text_ = std::to_string(code);
      // Without a usable table the value reads as zero, while the code beside it is still the real
      // one.
      plot_value_text_ = foundation::FormatFixedPoint(tables_[c].Count() < 2 ? 0.0 : tables_[c].Interpolate(code), 4);
      if (graph_log)
        AppendLine(GraphPath(), "Время;Значение;\r\n",
                   TimeText(std::chrono::system_clock::to_time_t(clock())) + ";" + std::to_string(code) + ";\r\n");
    }
  }
  const auto duration = static_cast<uint32_t>(sys::GetTickCount64() - t0);
  counters_.EndCycle(duration);
  counters_.ClearCycleFailed();
  last_end_ = sys::GetTickCount64();
  last_duration_ = duration;
  g_gev_class.busy = false;
}

void GevTest::ClearPlot() {
  plot_.fill(0);
  plot_index_ = 0;
}

void GevTest::ReadWholeMemory() {
  // After a failure the remaining cells keep what memory_ held before.
  for (int at = 0; at < 256; ++at)
    if (!ReadByte(static_cast<uint8_t>(at), &memory_[at])) break;
}

std::optional<uint8_t> GevTest::TypedByte(const std::string& text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, 255, true);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

std::string GevTest::CellHint(int address) const {
  if (address < 0 || address > 255) return std::string();
  std::string hint = "Адрес: " + std::to_string(address) + " Значение=" + std::to_string(memory_[address]);
  if (address >= 1 && address <= 8) hint += "\nРуф адрес";
  if (address == 10) hint += "\nПорог RUF приемника";
  if (address == 11) hint += "\nИнверсия порога RUF приемника";
  if (address >= 24 && address <= 31) hint += "\nСериальный номер (дата изготовления)";
  if (address >= 32 && address <= 35) hint += "\nСерийный номер";
  return hint;
}

bool GevTest::ApplyCalibration(int channel, const std::vector<std::string>& rows, std::string* refusal) {
  if (channel < 0 || channel >= kChannels) return false;
  KALIBPARAM& table = tables_[channel];
  if (!table.FromStrings(rows, refusal)) return false;
  const int base = kCalibrationAddress + kChannelBytes * channel;
  // Erases the channel's area first, so that slots beyond the new points do not keep old ones.
  std::fill(memory_.begin() + base, memory_.begin() + base + kChannelBytes, 0xFF);
  const size_t n = std::min<size_t>(table.Count(), kSlots);
  for (size_t k = 0; k < n; ++k) KALIBPARAM::WriteSlot(table.points[k], &memory_[base + KALIBPARAM::kSlotSize * k]);
  for (int at = base; at < base + kChannelBytes; ++at)
    if (!VerifiedWrite(static_cast<uint8_t>(at), memory_[at])) return false;
  return true;
}

bool GevTest::ReadRanges() {
  uint8_t byte = 0;
  if (!ReadByte(kRangesAddress, &byte)) return false;
  // Two bits per range, lowest pair first: 0xE4 gives 0, 1, 2, 3.
  for (int k = 0; k < 4; ++k) ranges_[k] = (byte >> (2 * k)) & 3;
  ranges_read_ = true;
  return true;
}

bool GevTest::WriteRanges(const std::array<int, 4>& ranges) {
  // The ranges the operator changed since the last read go over those the
  // block holds now (read just before); never read, or a failed read,
  // writes nothing.
  if (!ranges_read_) return false;
  // Copied before ReadRanges overwrites ranges_; without the copy the operator's changes could not
  // be told from changes in the block.
  const std::array<int, 4> shown = ranges_;
  if (!ReadRanges()) return false;
  std::array<int, 4> merged = ranges_;
  for (int k = 0; k < 4; ++k)
    if (ranges[k] != shown[k]) merged[k] = ranges[k] & 3;
  const auto byte = static_cast<uint8_t>(merged[0] + 4 * merged[1] + 16 * merged[2] + 64 * merged[3]);
  if (!VerifiedWrite(kRangesAddress, byte)) return false;
  ranges_ = merged;
  return true;
}

bool GevTest::WriteFilters(const std::array<bool, kChannels>& on) {
  if (!filter_writes_) return true;
  uint8_t flags = 0;
  for (int i = 0; i < kChannels; ++i)
    if (on[i]) flags = static_cast<uint8_t>(flags | (1u << i));
  // The boxes the operator clicked since the last read go over the flags
  // the block holds now (read just before); never read, or a failed read,
  // writes nothing.
  if (!filters_read_) return false;
  // Worked out before filter_flags_ is refreshed. With 0x0F shown and 0x0D chosen, only bit 1
  // changed; if the block now holds 0x1F, the merged byte is 0x1D and bit 4 survives.
  const auto changed = static_cast<uint8_t>(flags ^ filter_flags_);
  uint8_t present = 0;
  if (!ReadByte(kFiltersAddress, &present)) return false;
  filter_flags_ = present;
  const auto merged = static_cast<uint8_t>((present & ~changed) | (flags & changed));
  if (!VerifiedWrite(kFiltersAddress, merged)) return false;
  filter_flags_ = merged;
  return true;
}

void GevTest::SetThreshold(int index) {
  // Holds the requested index whether or not the block answers. The block is told by a command of
  // its own, not by a write to the cell Open reads.
  threshold_index_ = index;
  Exchange(static_cast<uint8_t>(index), kGevSetThreshold, kMemoryAttempts, nullptr, nullptr);
}

}  // namespace lines
