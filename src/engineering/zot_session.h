#pragma once
// The ZOT pump control block on a controller's line, without the window:
// every exchange is one line command through the current connection. The
// state poll (signals, phase voltages and currents, active and reactive
// power, energy, line voltage), the set points kept in the block's memory
// (read with commands 2 and 3, written a byte at a time with commands 100
// and 101), the pump statistics, the pump and lamp commands, the link
// quality, and the chart's series of measurements with their set-point
// lines (at most 3600 points each).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class TZVDConnection;

namespace engineering {

// Set points in the order of the chart's lines and the set-point page.
enum class ZotSetPoint { kUMin, kUMax, kIMin, kIMax, kPAMin, kPAMax, kPQMin, kPQMax };
inline constexpr int kZotSetPoints = 8;
// The read command (2 min, 3 max), its data, the memory address of the
// value's low byte, the scale of its unit (100 or 1000), whether it is
// signed, and the caption of its input box.
struct ZotSetPointInfo {
  uint8_t command;
  uint8_t data;
  uint8_t memory;
  int scale;
  bool is_signed;
  const char* prompt;
};
const ZotSetPointInfo& ZotSetPointOf(ZotSetPoint p);
inline constexpr uint8_t kZotDelayMemory = 144;

// A set point typed by the operator (',' or '.'): its 16-bit word, the
// value scaled and truncated toward zero; nothing for text that is not one
// number or a value the word cannot hold (signed set points -32768..32767,
// others 0..65535 after scaling).
std::optional<uint16_t> ZotSetPointWord(ZotSetPoint p, const std::string& text);
// The operator's message for a refused set point (the text and the range),
// and for a refused delay (0..65535).
std::string ZotSetPointRefusal(ZotSetPoint p, const std::string& text);
std::optional<uint16_t> ZotDelayWord(const std::string& text);
std::string ZotDelayRefusal(const std::string& text);
// "0.00"-style text of a value with `decimals` places and '.' separator;
// voltages "000.0" (three integer places at least).
std::string ZotFixed(double value, int decimals, int min_integer_digits = 1);
// "1 сут 1 ч 0 мин"; no days part while under a day.
std::string ZotRunTimeText(uint32_t minutes);
// PA / sqrt(PA^2 + PQ^2) for PA > 0, else 0.
double ZotPowerFactor(double pa, double pq);

// The chart's series, in the chart's order.
enum ZotSeries {
  kZotUMinLine, kZotUA, kZotUMaxLine, kZotIMinLine, kZotIA, kZotIMaxLine, kZotPAMinLine, kZotPA, kZotPAMaxLine,
  kZotPQMinLine, kZotPQ, kZotPQMaxLine, kZotUB, kZotIB, kZotUC, kZotIC, kZotCos, kZotSeriesCount
};
const char* ZotSeriesName(int series);
inline constexpr size_t kZotMaxPoints = 3600;

struct ZotPoint {
  double x;  // milliseconds since the epoch
  double y;
};

// Colours as 0x00BBGGRR.
inline constexpr uint32_t kZotRed = 0x0000FF;
inline constexpr uint32_t kZotGreen = 0x00FF00;
inline constexpr uint32_t kZotYellow = 0x00FFFF;
inline constexpr uint32_t kZotGrey = 0x808080;

// What a state poll leaves for the window.
struct ZotState {
  bool signals_read = false;
  std::array<uint32_t, 16> lamps{};  // low byte's eight, then the high byte's
  bool polled_values = false;        // "Обновлять" was on and the values were asked
  std::array<std::string, 6> uic;    // UA UB UC IA IB IC labels
  std::string pa, pq, energy, line_voltage;
  std::string panel2;
};

class ZotSession {
 public:
  uint8_t address = 0;
  TZVDConnection* connection = nullptr;  // null: the current connection
  int32_t attempts = 2;                  // the test-poll attempts
  // The clock of the chart's points (milliseconds since the epoch).
  std::function<double()> now_ms;

  // State.
  uint8_t answer1 = 0, answer2 = 0;
  double quality = 0;
  std::array<double, kZotSetPoints> set_lines{};
  // Last measurements: UA UB UC IA IB IC PA PQ.
  std::array<double, 8> measured{};
  int polls = 0;
  std::array<std::deque<ZotPoint>, kZotSeriesCount> series;

  ZotSession();
  TZVDConnection* link() const;
  uint16_t Value() const { return static_cast<uint16_t>(answer1 | (answer2 << 8)); }

  bool Command(uint8_t data, uint8_t command);
  // Identity: panel 0 and panel 1 texts (empty when not read).
  bool ReadIdentity(std::string* panel0, std::string* panel1);
  bool WriteByte(uint8_t at, uint8_t value);
  bool WriteWord(uint8_t at, uint16_t value);

  // One set point in its unit; nothing when the read failed.
  std::optional<double> ReadSetPoint(ZotSetPoint p);
  std::optional<uint32_t> ReadDelay();
  // The eight chart lines zeroed and read again.
  void ReadSetLines();
  // Writes one set point typed by the operator (scaled, truncated); false
  // without any exchange for a text ZotSetPointWord refuses.
  bool WriteSetPointText(ZotSetPoint p, const std::string& text);
  bool WriteSetPointValue(ZotSetPoint p, double value);
  bool WriteDelayText(const std::string& text);

  void ClearSeries();
  ZotState PollState(bool update_values);

  // Statistics: the start count and the running time; panel 2's text.
  struct Statistics {
    std::string starts, run_time, panel2;
  };
  Statistics ReadStatistics();

  // "Автонастройка уставок": false with the message when the current is too
  // small; otherwise writes and gives panel 2's text.
  bool AutoSetPoints(std::string* panel2, std::string* message);

  // A point of a series, the oldest dropped beyond 3600 (the power factor's
  // before its new point is added, so it may hold 3601).
  void AddPoint(int s, double x, double y);

 private:
  std::optional<uint32_t> Read32(uint8_t command, uint8_t low_data, uint8_t high_data);
};

}  // namespace engineering
