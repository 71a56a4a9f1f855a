/*
 * Stamps numbered packets with a millisecond time and turns the stamps into tables, text, a jitter
 * estimate and a histogram. Reset reads the counter frequency and must run before Add, which
 * stores nothing while that frequency is 0. Times count from the first packet, so entry 0 is the
 * origin and the listings begin with entry 1. BuildPackStatView works on the record without
 * changing it, and PackStatCopyText joins the lines it made; the two other export functions read
 * the record directly.
 */
#include "intercom/packet_statistic.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <map>

#include "foundation/float_pattern.h"

namespace intercom {

namespace {

// Matches SteadyCounter, which counts nanoseconds: Add divides by this number to get seconds and
// multiplies by 1000.
uint32_t SteadyFrequency() { return 1000000000u; }

bool SteadyCounter(int64_t& value) {
  value = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
  return true;
}

// printf's text with the user's decimal separator in place of the first
// point.
std::string WithSeparator(std::string text, char decimal) {
  const size_t dot = text.find('.');
  if (dot != std::string::npos) text[dot] = decimal;
  return text;
}

// One decimal, an exact half rounded away from zero, whatever the C locale
// says.
std::string Fixed1(double value, char decimal) {
  return WithSeparator(foundation::FormatFixedPoint(value, 1), decimal);
}

// Fixed1 with a "+" before a text that shows no minus.
std::string SignedFixed1(double value, char decimal) {
  const std::string text = Fixed1(value, decimal);
  return text[0] == '-' ? text : "+" + text;
}

std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The share is of the recorded packets: 3 of 200 gives 3 (1.5%).
std::string LossText(uint32_t count, uint32_t n, char decimal) {
  if (count == 0) return "0";
  // Without packets there is no share to give.
  if (n == 0) return std::to_string(count);
  return std::to_string(count) + " (" + Fixed1(count * 100.0 / n, decimal) + "%)";
}

uint32_t BarColor(uint32_t j) {
  if (j < 5) return 0xFF0000;
  if (j < 20) return 0xFF8040;
  if (j < 50) return 0x6C6CB7;
  if (j < 100) return 0x00A452;
  return 0x00CC66;
}

}  // namespace

PACKET_STATISTIC::PACKET_STATISTIC() : frequency(SteadyFrequency), counter(SteadyCounter) {}

// Numbers and Times keep their old contents; Count = 0 is what hides them from GetNumber, GetTime
// and the builders.
void PACKET_STATISTIC::Reset() {
  Count = 0;
  LostCount = 0;
  LateCount = 0;
  Frequency = frequency ? frequency() : 0;
}

// Once the array is full further packets are dropped, so the record keeps the first 10000. A
// failed counter reading leaves Count alone and the packet goes unrecorded.
void PACKET_STATISTIC::Add(uint16_t number) {
  if (Frequency == 0 || Count >= kPacketStatisticSize || !counter) return;
  int64_t now = 0;
  if (!counter(now)) return;
  Numbers[Count] = number;
  if (Count == 0) {
    Times[0] = 0;
    FirstCounter = now;
  } else {
    // Ticks to milliseconds: 20000000 ticks at 1000000000 a second give 20.0.
    Times[Count] = static_cast<double>(now - FirstCounter) * 1000.0 / Frequency;
  }
  ++Count;
}

PackStatView BuildPackStatView(const PACKET_STATISTIC& stat, bool received, char decimal) {
  PackStatView view;
  view.caption = received ? "Статика приёма пакетов" : "Статистика передачи пакетов";
  view.count_header = received ? "Получено UDP пакетов:" : "Послано UDP пакетов";
  view.interval_header = received ? "Средний интервал приёма, мс:" : "Средний интервал передачи, мс:";
  const uint32_t n = std::min(stat.Count, kPacketStatisticSize);
  view.count = std::to_string(n);
  view.lost = LossText(stat.LostCount, n, decimal);
  view.late = LossText(stat.LateCount, n, decimal);
  view.interval = std::to_string(stat.PacketMs);
  if (n > 0) {
    // The mean divides by the distance in numbers, not by the packets recorded: numbers 10, 11, 13
    // at 0, 20 and 60 ms give 60 / 3 = 20.0, so a lost packet does not stretch it.
    const uint32_t d = static_cast<uint32_t>(static_cast<uint32_t>(stat.Numbers[n - 1]) - stat.Numbers[0]);
    if (d != 0) view.mean = Fixed1(stat.Times[n - 1] / d, decimal);
  }
  if (n < 2) return view;

  double lo = 10000, hi = -10000, longest = -10000;
  uint32_t previous = stat.Numbers[0];
  // q is the time of the previous entry; 0 fits because Times[0] is 0.
  double q = 0;
  for (uint32_t i = 1; i < n; ++i) {
    if (stat.Numbers[i] != previous + 1) {
      view.text.push_back("*");
      PackStatRow gap;
      gap.gap = true;
      view.rows.push_back(gap);
    }
    const double interval = stat.Times[i] - q;
    const double deviation = interval - stat.PacketMs;
    hi = std::max(hi, deviation);
    lo = std::min(lo, deviation);
    longest = std::max(longest, interval);
    // "%3d: %6.1f - (%3.1f мс)  %+03.1f"
    view.text.push_back(PadLeft(std::to_string(stat.Numbers[i]), 3) + ": " + PadLeft(Fixed1(stat.Times[i], decimal), 6) +
                        " - (" + PadLeft(Fixed1(interval, decimal), 3) + " мс)  " +
                        SignedFixed1(deviation, decimal));
    PackStatRow row;
    row.number = stat.Numbers[i];
    row.time = Fixed1(stat.Times[i], decimal);
    row.interval = Fixed1(interval, decimal);
    row.deviation = Fixed1(deviation, decimal);
    view.rows.push_back(row);
    previous = stat.Numbers[i];
    q = stat.Times[i];
  }

  if (n > 10) {
    const long lo_int = static_cast<long>(std::trunc(lo));
    const long hi_int = static_cast<long>(std::trunc(hi));
    // Example: deviations from -3.7 to 5.2 give lo_int -3 and hi_int 5, and the buffer is trunc(3
    // + 5.2) = 8 ms.
    const long buffer = static_cast<long>(std::trunc(std::fabs(static_cast<double>(lo_int)) + hi));
    view.jitter = "Минимальный джитер буфер: " + std::to_string(buffer) + " мс  (" + std::to_string(lo_int) + "...+" +
                  std::to_string(hi_int) + ")";
  }
  // Set for 2 to 10 packets too, where jitter is still empty, so the label then gets an empty
  // text.
  view.jitter_set = true;
  view.text.push_back("");

  // Intervals of packets that follow their predecessor, counted into the
  // overlapping 5 ms windows that start at every even millisecond.
  std::map<long, uint32_t> bins;
  for (uint32_t i = 1; i < n; ++i) {
    // An interval across a gap spans several packets and would distort the distribution.
    if (stat.Numbers[i] != static_cast<uint32_t>(stat.Numbers[i - 1]) + 1) continue;
    const double interval = stat.Times[i] - stat.Times[i - 1];
    // g <= interval < g + 5 for even g.
    long g = static_cast<long>(std::floor(interval - 5)) + 1;
    // Example: an interval of 20.4 ms starts at floor(15.4) + 1 = 16 and is counted at 16, 18 and
    // 20; for 19.0 the start 15 is raised to 16.
    if (g % 2 != 0) ++g;
    for (g = std::max(g, 0L); g <= interval; g += 2)
      if (interval < g + 5) ++bins[g];
  }
  // longest includes intervals across gaps, so the list can run past the last filled bin.
  const long end = static_cast<long>(std::trunc(longest + 2));
  for (long g = 0; g < end; g += 2) {
    const auto at = bins.find(g);
    const uint32_t j = at == bins.end() ? 0 : at->second;
    view.text.push_back(std::to_string(g) + "..." + std::to_string(g + 2) + " мс: " + std::to_string(j));
    if (j != 0 || g == 0)
      view.bars.push_back({static_cast<double>(g + 1), j, std::to_string(g) + ".." + std::to_string(g + 2), BarColor(j)});
  }
  return view;
}

std::string PackStatCopyText(const PackStatView& view) {
  std::string text;
  for (size_t i = 0; i < view.text.size(); ++i) {
    if (i) text += "\r\n";
    text += view.text[i];
  }
  return text;
}

std::string PackStatTimeText(const PACKET_STATISTIC& stat) {
  const uint32_t n = std::min(stat.Count, kPacketStatisticSize);
  if (n < 2) return {};
  std::string text = "Номер;Время;\r\n";
  for (uint32_t i = 1; i < n; ++i) {
    text += std::to_string(stat.Numbers[i]) + ";" + Fixed1(stat.Times[i], ',') + ";\r\n";
  }
  return text;
}

std::string PackStatCsvText(const PACKET_STATISTIC& stat) {
  const uint32_t n = std::min(stat.Count, kPacketStatisticSize);
  if (n < 2) return {};
  std::string text = "№;Время,мс;Интервал,мс;Отклонение,мс;\r\n";
  double q = 0;
  for (uint32_t i = 1; i < n; ++i) {
    const double interval = stat.Times[i] - q;
    text += std::to_string(stat.Numbers[i]) + ";" + Fixed1(stat.Times[i], ',') + ";" + Fixed1(interval, ',') + ";" +
            Fixed1(interval - stat.PacketMs, ',') + ";\r\n";
    q = stat.Times[i];
  }
  return text;
}

}  // namespace intercom
