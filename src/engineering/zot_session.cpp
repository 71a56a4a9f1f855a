/*
 * Exchanges single line commands with the pump block and turns its 16-bit answers into label
 * texts, lamp colours and chart points. Command leaves two answer bytes in answer1 and answer2,
 * Value joins them, and the next Command reuses both, so a word has to be used or copied before
 * another exchange. PollState scales the words into measured, the labels and the series, taking
 * the limit lines from set_lines, which ReadSetLines or AutoSetPoints must have filled before.
 * Writes go through WriteByte, which keeps its own answer bytes and so leaves the last answer and
 * the link quality alone. Nothing here locks, so callers must not share a session between threads
 * unguarded.
 */
#include "engineering/zot_session.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <cstdio>

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "platform/ticks.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"
#include "site/found_device.h"

namespace engineering {

namespace {

constexpr uint8_t kZotMeasure = 1;
constexpr uint8_t kZotSignals = 5;
constexpr uint8_t kZotLineVoltage = 10;
constexpr uint8_t kZotStatistics = 7;
constexpr uint8_t kZotSelectByte = 100;
constexpr uint8_t kZotWriteByte = 101;
// Answer words that stand for no measurement. PQ needs a mark of its own because it is signed:
// there 0xFFFF is -1, an ordinary reading of -0.001.
constexpr uint16_t kZotNoValue = 0xFFFF;
constexpr uint16_t kZotNoReactive = 0x7FFF;
constexpr int kZotWriteTries = 20;

// Indexed by the ZotSetPoint value, so the rows must stay in the order of that enum. The memory
// addresses step by 2 because WriteWord fills the given address and the one after it.
constexpr ZotSetPointInfo kZotSetPointTable[kZotSetPoints] = {
    {2, 0, 128, 100, false, "Введите U мин"},    {3, 0, 130, 100, false, "Введите U макс"},
    {2, 3, 132, 100, false, "Введите I мин"},    {3, 3, 134, 100, false, "Введите I макс"},
    {2, 6, 136, 1000, false, "Введите PA мин"},  {3, 6, 138, 1000, false, "Введите PA макс"},
    {2, 7, 140, 1000, true, "Введите PQ мин"},   {3, 7, 142, 1000, true, "Введите PQ макс"},
};

// Indexed by ZotSeries; a series added to the enum needs its name at the same position here.
constexpr const char* kZotSeriesNames[kZotSeriesCount] = {
    "U мин", "UA", "U макс", "I мин", "IA", "I макс", "PA мин", "PA", "PA макс",
    "PQ мин", "PQ", "PQ макс", "UB", "IB", "UC", "IC", "COS"};

}  // namespace

const ZotSetPointInfo& ZotSetPointOf(ZotSetPoint p) { return kZotSetPointTable[static_cast<int>(p)]; }

const char* ZotSeriesName(int series) {
  return series >= 0 && series < kZotSeriesCount ? kZotSeriesNames[series] : "";
}

namespace {

// The typed range of a set point: what its word holds, unscaled.
void ZotSetPointRange(ZotSetPoint p, double* min, double* max, int* decimals) {
  // The limits are those of the 16-bit word divided by the scale: scale 100 unsigned gives 0 to
  // 655.35, scale 1000 signed gives -32.768 to 32.767.
  const ZotSetPointInfo& info = ZotSetPointOf(p);
  *min = info.is_signed ? -32768.0 / info.scale : 0;
  *max = (info.is_signed ? 32767.0 : 65535.0) / info.scale;
  *decimals = info.scale >= 1000 ? 3 : info.scale >= 100 ? 2 : info.scale >= 10 ? 1 : 0;
}

}  // namespace

std::optional<uint16_t> ZotSetPointWord(ZotSetPoint p, const std::string& text) {
  double min = 0, max = 0;
  int decimals = 0;
  ZotSetPointRange(p, &min, &max, &decimals);
  const std::optional<double> value = foundation::ReadFieldDecimal(text, min, max);
  if (!value) return std::nullopt;
  // The range check above makes the scaled value fit the word. Going through int64_t keeps
  // negatives defined, since converting a negative double straight to an unsigned type is not:
  // -1.5 at scale 1000 becomes -1500 and then the word 64036.
  const auto scaled = static_cast<int64_t>(std::trunc(*value * ZotSetPointOf(p).scale));
  return static_cast<uint16_t>(scaled);
}

std::string ZotSetPointRefusal(ZotSetPoint p, const std::string& text) {
  double min = 0, max = 0;
  int decimals = 0;
  ZotSetPointRange(p, &min, &max, &decimals);
  return foundation::FieldRangeMessage(text, min, max, decimals);
}

std::optional<uint16_t> ZotDelayWord(const std::string& text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, 65535);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

std::string ZotDelayRefusal(const std::string& text) { return foundation::FieldRangeMessage(text, 0, 65535); }

std::string ZotFixed(double value, int decimals, int min_integer_digits) {
  // An exact half of the last decimal rounds away from zero; zeros after
  // the sign fill the integer part to its least count of digits.
  std::string text = foundation::FormatFixedPoint(value, decimals);
  const size_t sign = text[0] == '-' ? 1 : 0;
  // Least length of the whole text: integer digits, separator with decimals, and sign. For 5.04
  // with 1 decimal and 3 integer digits the width is 5, so "5.0" gains two zeros and reads 005.0;
  // a negative value gets its zeros behind the minus.
  const size_t width = static_cast<size_t>(min_integer_digits + (decimals > 0 ? decimals + 1 : 0)) + sign;
  if (text.size() < width) text.insert(sign, width - text.size(), '0');
  // The formatted dot gives way to the system's decimal separator, so this text suits display and
  // not a parser that expects a dot.
  const char separator = foundation::SystemDecimalSeparator();
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

std::string ZotRunTimeText(uint32_t minutes) {
  std::string text;
  // Whole days are split off first and the hours then wrap at 24: 1500 minutes give 1 day, 25 % 24
  // = 1 hour and 0 minutes.
  if (minutes / 1440 != 0) text = std::to_string(minutes / 1440) + " сут ";
  text += std::to_string((minutes / 60) % 24) + " ч " + std::to_string(minutes % 60) + " мин";
  return text;
}

// The test for pa > 0 also keeps the division away from 0/0 when both powers are zero. Example: pa
// 3 and pq 4 give 3 / 5 = 0.6.
double ZotPowerFactor(double pa, double pq) { return pa > 0 ? pa / std::sqrt(pa * pa + pq * pq) : 0.0; }

ZotSession::ZotSession() {
  // The clock is a replaceable member, but it must hold a callable: PollState calls it without a
  // check, and an empty std::function throws.
  now_ms = [] {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
  };
}

// Looked up anew for each exchange, so a change of CurrentConnection takes effect at the next
// command. The result can be null, which Command and WriteByte treat as a failed exchange.
TZVDConnection* ZotSession::link() const { return connection ? connection : CurrentConnection; }

bool ZotSession::Command(uint8_t data, uint8_t command) {
  TZVDConnection* c = link();
  const bool ok = c && c->LineExchange(address, data, command, 0, &answer1, &answer2, attempts, 1);
  // A moving average in which each command weighs 5 percent: one failure takes 100 down to 95, and
  // a following success brings 95.25. Averaging alone would only creep towards 100, hence the jump
  // from 99; from 0 that takes 90 successes in a row.
  quality = 0.95 * quality + 0.05 * (ok ? 100.0 : 0.0);
  if (quality >= 99) quality = 100;
  return ok;
}

bool ZotSession::ReadIdentity(std::string* panel0, std::string* panel1) {
  panel0->clear();
  panel1->clear();
  if (!Command(0, devkit::line_command::kReadId)) {
    quality = 0;
    return false;
  }
  // A fresh identification restarts the average instead of feeding it. The version read below
  // counts as a normal command again, so its failure leaves 95, while the method still returns
  // true with panel1 empty.
  quality = 100;
  SRufDevice device;
  device.id = answer2;
  device.address = address;
  *panel0 = "ID=" + std::to_string(device.id) + " [" + GetDeviceModelName(device) + "]";
  if (Command(0, devkit::line_command::kReadVersion)) *panel1 = "Версия ПО: " + std::to_string(Value());
  return true;
}

// Storing a byte takes two exchanges, the first selecting the address and the second carrying the
// value. If either fails the pair starts again from the selection, up to 20 times with a pause
// between tries, so a value is not sent after a failed selection.
bool ZotSession::WriteByte(uint8_t at, uint8_t value) {
  TZVDConnection* c = link();
  if (!c) return false;
  for (int k = 0; k < kZotWriteTries; ++k) {
    if (k > 0) sys::Sleep(1);
    uint8_t a1 = 0, a2 = 0;
    if (c->LineExchange(address, at, kZotSelectByte, 0, &a1, &a2, 10, 1) &&
        c->LineExchange(address, value, kZotWriteByte, 0, &a1, &a2, 1, 1))
      return true;
  }
  return false;
}

bool ZotSession::WriteWord(uint8_t at, uint16_t value) {
  // Low byte first: 0x1234 puts 0x34 at the address and 0x12 at the next. The high byte is sent
  // only after the low one succeeded, so false can mean that the low byte alone has changed.
  return WriteByte(at, static_cast<uint8_t>(value & 0xFF)) &&
         WriteByte(static_cast<uint8_t>(at + 1), static_cast<uint8_t>(value >> 8));
}

std::optional<double> ZotSession::ReadSetPoint(ZotSetPoint p) {
  const ZotSetPointInfo& info = ZotSetPointOf(p);
  if (!Command(info.data, info.command)) return std::nullopt;
  // For signed set points the word has to pass through int16_t before it widens to double: 0xFC18
  // is -1000 and gives -1.0 at scale 1000, where the plain word would give 64.536.
  const double raw = info.is_signed ? static_cast<double>(static_cast<int16_t>(Value())) : Value();
  return raw / info.scale;
}

std::optional<uint32_t> ZotSession::ReadDelay() {
  if (!Command(255, 2)) return std::nullopt;
  return Value();
}

void ZotSession::ReadSetLines() {
  // A set point that can't be read keeps this zero, so its chart line lies at 0 and not at an
  // outdated value.
  set_lines.fill(0);
  for (int k = 0; k < kZotSetPoints; ++k)
    if (const std::optional<double> v = ReadSetPoint(static_cast<ZotSetPoint>(k))) set_lines[static_cast<size_t>(k)] = *v;
}

bool ZotSession::WriteSetPointValue(ZotSetPoint p, double value) {
  const ZotSetPointInfo& info = ZotSetPointOf(p);
  const auto scaled = static_cast<int64_t>(std::trunc(value * info.scale));
  // The mask keeps the two's complement low word, which ReadSetPoint reverses: -0.5 at scale 1000
  // is -500 and goes out as 0xFE0C.
  return WriteWord(info.memory, static_cast<uint16_t>(scaled & 0xFFFF));
}

bool ZotSession::WriteSetPointText(ZotSetPoint p, const std::string& text) {
  const std::optional<uint16_t> word = ZotSetPointWord(p, text);
  return word && WriteWord(ZotSetPointOf(p).memory, *word);
}

bool ZotSession::WriteDelayText(const std::string& text) {
  const std::optional<uint16_t> word = ZotDelayWord(text);
  return word && WriteWord(kZotDelayMemory, *word);
}

void ZotSession::ClearSeries() {
  for (auto& s : series) s.clear();
}

void ZotSession::AddPoint(int s, double x, double y) {
  // The index is used unchecked, so s must be a ZotSeries value below kZotSeriesCount.
  std::deque<ZotPoint>& points = series[static_cast<size_t>(s)];
  // The power factor is trimmed before its point is added, so it may hold
  // one more than the others.
  if (s == kZotCos && points.size() > kZotMaxPoints) points.pop_front();
  points.push_back({x, y});
  if (s != kZotCos && points.size() > kZotMaxPoints) points.pop_front();
}

std::optional<uint32_t> ZotSession::Read32(uint8_t command, uint8_t low_data, uint8_t high_data) {
  if (!Command(low_data, command)) return std::nullopt;
  // Copied before the second command replaces the answer bytes. A low word of 1 and a high word of
  // 2 combine to 0x00020001, which is 131073.
  const uint16_t low = Value();
  if (!Command(high_data, command)) return std::nullopt;
  return static_cast<uint32_t>(low) | (static_cast<uint32_t>(Value()) << 16);
}

// Reads the signals first and gives up on the whole poll if they fail, with yellow lamps and
// zeroed measurements. Later failures affect only their own quantity: its value becomes 0, its
// label loses the number, and no chart point is added.
ZotState ZotSession::PollState(bool update_values) {
  ZotState state;
  if (!Command(0, kZotSignals)) {
    state.lamps.fill(kZotYellow);
    measured.fill(0);
    state.panel2 = "Ошибка чтения";
    return state;
  }
  state.signals_read = true;
  static constexpr uint32_t kLowColours[8] = {kZotRed, kZotGreen, kZotGreen, kZotGreen,
                                              kZotGreen, kZotRed, kZotRed, kZotRed};
  for (int bit = 0; bit < 8; ++bit) {
    // The two bytes are coloured differently: a clear bit is grey in the low byte but green in the
    // high byte, where a set bit is red.
    state.lamps[static_cast<size_t>(bit)] = (answer1 >> bit) & 1 ? kLowColours[bit] : kZotGrey;
    state.lamps[static_cast<size_t>(8 + bit)] = (answer2 >> bit) & 1 ? kZotRed : kZotGreen;
  }
  // Without the values, measured and the series keep what the previous poll left, and panel2 stays
  // empty.
  if (!update_values) return state;
  state.polled_values = true;
  // One time stamp serves the whole poll, so measurements and their limit lines share the same x
  // although the exchanges take time.
  const double x = now_ms();
  static constexpr const char* kPrefixes[3] = {"A:", "B:", "C:"};
  static constexpr int kPhaseSeries[6] = {kZotUA, kZotUB, kZotUC, kZotIA, kZotIB, kZotIC};
  // The data number doubles as the index into measured, uic and kPhaseSeries: 0 to 2 are the
  // voltages of the three phases, 3 to 5 their currents.
  for (uint8_t data = 0; data < 6; ++data) {
    const std::string prefix = kPrefixes[data % 3];
    std::string& label = state.uic[data];
    double& value = measured[data];
    if (!Command(data, kZotMeasure)) {
      label = prefix;
      value = 0;
      continue;
    }
    if (Value() == kZotNoValue) {
      label = prefix + " ERR";
      value = 0;
      continue;
    }
    value = Value() * 0.01;
    AddPoint(kPhaseSeries[data], x, value);
    if (data < 3) {
      label = prefix + " " + ZotFixed(value, 1, 3) + " В";
    } else {
      label = prefix + " " + ZotFixed(value, 2) + " A";
    }
    // The limit lines advance only with a good reading of the first phase, so they have points at
    // the same times as that curve.
    if (data == 0) {
      AddPoint(kZotUMinLine, x, set_lines[0]);
      AddPoint(kZotUMaxLine, x, set_lines[1]);
    } else if (data == 3) {
      AddPoint(kZotIMinLine, x, set_lines[2]);
      AddPoint(kZotIMaxLine, x, set_lines[3]);
    }
  }
  double& pa = measured[6];
  if (!Command(6, kZotMeasure)) {
    state.pa = "PA:";
    pa = 0;
  } else if (Value() == kZotNoValue) {
    state.pa = "PA: ERR";
    pa = 0;
  } else {
    pa = Value() * 0.001;
    state.pa = "PA: " + ZotFixed(pa, 3) + " кВт";
    AddPoint(kZotPA, x, pa);
    AddPoint(kZotPAMaxLine, x, set_lines[5]);
    AddPoint(kZotPAMinLine, x, set_lines[4]);
  }
  double& pq = measured[7];
  if (!Command(7, kZotMeasure)) {
    state.pq = "PQ:";
    pq = 0;
  } else if (Value() == kZotNoReactive) {
    state.pq = "PQ: ERR";
    pq = 0;
  } else {
    pq = static_cast<int16_t>(Value()) * 0.001;
    state.pq = "PQ: " + ZotFixed(pq, 3) + " кВар";
    AddPoint(kZotPQ, x, pq);
    AddPoint(kZotPQMaxLine, x, set_lines[7]);
    AddPoint(kZotPQMinLine, x, set_lines[6]);
    // Relies on pa from the step above, so PA must be read before PQ. If PA failed, pa is 0 and
    // the factor is recorded as 0.
    AddPoint(kZotCos, x, ZotPowerFactor(pa, pq));
  }
  if (!Command(8, kZotMeasure)) {
    state.energy = "E:";
  } else if (Value() == kZotNoValue) {
    state.energy = "E: ERR";
  } else {
    // Saved before the command for the high word overwrites the answer.
    const uint16_t low = Value();
    if (!Command(9, kZotMeasure)) {
      state.energy = "E:";
    } else {
      const uint32_t energy = static_cast<uint32_t>(low) | (static_cast<uint32_t>(Value()) << 16);
      state.energy = ZotFixed(energy * 0.001, 3) + " кВт*ч";
    }
  }
  if (Command(0, kZotLineVoltage)) state.line_voltage = "Uулз: " + ZotFixed(Value() / 256.0 * 0.15278, 1) + " В";
  // Counts polls whose signals were read and whose values were asked for, even if some of those
  // values failed.
  ++polls;
  state.panel2 = "Успешно получено: " + std::to_string(polls);
  return state;
}

ZotSession::Statistics ZotSession::ReadStatistics() {
  Statistics s;
  // Set in advance so that both early returns carry the error text. If only the running time
  // fails, the start count is still filled in.
  s.panel2 = "Ошибка чтения статистики";
  const std::optional<uint32_t> starts = Read32(kZotStatistics, 0, 1);
  if (!starts) return s;
  s.starts = std::to_string(*starts);
  const std::optional<uint32_t> minutes = Read32(kZotStatistics, 2, 3);
  if (!minutes) return s;
  s.run_time = ZotRunTimeText(*minutes);
  s.panel2 = "Статистика прочитана";
  return s;
}

bool ZotSession::AutoSetPoints(std::string* panel2, std::string* message) {
  // The set points follow the pump's present currents and powers: they are
  // read again just before (the last poll's may be old, or zero after a
  // failed one); without them nothing is written.
  *panel2 = "Ошибка чтения";
  // A failed exchange ends the method before anything is written, while a no-value word counts as
  // 0 and the reading goes on. Zero currents then lower the mean that is tested below.
  for (uint8_t data = 3; data <= 7; ++data) {
    if (!Command(data, kZotMeasure)) {
      *message = "Ошибка чтения";
      return false;
    }
    const uint16_t v = Value();
    double& value = measured[data];
    if (data < 6) value = v == kZotNoValue ? 0 : v * 0.01;
    else if (data == 6) value = v == kZotNoValue ? 0 : v * 0.001;
    else value = v == kZotNoReactive ? 0 : static_cast<int16_t>(v) * 0.001;
  }
  const double mean = (measured[3] + measured[4] + measured[5]) / 3;
  if (mean < 0.5) {
    *message = "Слишком маленький ток потребления...";
    return false;
  }
  *panel2 = "Ошибка записи";
  const double pa = measured[6], pq = measured[7];
  // In the order of ZotSetPoint, as the loop index is cast to it. With 10 A on each phase the mean
  // is 10, the current limits are 8 and 12, and the words written are 800 and 1200.
  const double values[kZotSetPoints] = {187, 242, 0.8 * mean, 1.2 * mean, 0.8 * pa, 1.2 * pa, 0.8 * pq, 1.2 * pq};
  for (int k = 0; k < kZotSetPoints; ++k) {
    set_lines[static_cast<size_t>(k)] = values[k];
    // The first failed write stops the loop: earlier set points stay written, panel2 already holds
    // the write error, and message is left as the caller passed it.
    if (!WriteSetPointValue(static_cast<ZotSetPoint>(k), values[k])) return false;
  }
  *panel2 = "Успешно записано";
  return true;
}

}  // namespace engineering
