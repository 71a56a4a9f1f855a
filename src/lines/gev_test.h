#pragma once
// The ГЕВ analog input block's window without its widgets: eight channels
// read as 16-bit converter codes and shown through each channel's
// calibration table, the line voltage through a running filter, the
// converter's state, the CSV log "gev.csv" at a chosen period, the plot
// samples of one channel with "graph.csv", the block's 256 bytes of memory
// with verified writes, the serial number, the calibration tables (loaded
// from the memory at opening, written back by "Применить"), the input
// ranges of channels 5 to 8, the filters and the receiver threshold.
// Poll cycles are counted one each (a cycle with a failed channel read
// also as an error); a cycle starts only after a pause at least as long as
// the previous cycle took.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devkit/poll_counters.h"
#include "lines/calibration_table.h"
#include "lines/line_block_frame.h"
#include "lines/memory_cells.h"

namespace lines {

class GevTest {
 public:
  static constexpr int kTimerMs = 20;
  static constexpr int kChannels = 8;
  static constexpr int kPlotSamples = 512;
  // Pages of the window, in order.
  enum Page { kChannels1to4, kChannels5to8, kPlot, kEprom, kSerial, kCalibration, kConfiguration };

  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit GevTest(uint8_t address);

  // The opening's reads (steps after the window's own settings); the
  // caption ("ГЕВ без ID" when the ID did not come).
  std::string Open();
  // One timer tick on `page`.
  void Tick(Page page);

  // One channel (0..7): command 3 twice, the first answer dropped; the code
  // (with 32768 added on channels 5 to 8 when asked); false on failure.
  bool ReadChannel(int channel, uint16_t* code);
  // One line-voltage sample into the running filter (16-bit arithmetic):
  // it settles near 256 x the sample.
  static uint16_t FilterStep(uint16_t filter, uint8_t sample) {
    return static_cast<uint16_t>(filter - filter / 256 + sample);
  }
  // The result text of a code on a channel: "Нет калиб. данных" or "0.0000".
  std::string ResultText(int channel, uint16_t code) const;

  // Memory: command 100 (10 attempts); a verified write reads first,
  // writes (command 101) only a different byte, waits 10 ms and reads back.
  bool ReadByte(uint8_t address, uint8_t* byte);
  bool VerifiedWrite(uint8_t address, uint8_t byte);
  // "EPROM": every byte from 0 into the image, stopping at the first
  // failure.
  void ReadWholeMemory();
  // A value typed in the memory editor: "0x.." hexadecimal, else decimal;
  // nothing (refused) for other text or a value outside 0..255.
  static std::optional<uint8_t> TypedByte(const std::string& text);
  // The cell's hint: "Адрес: n Значение=v" and the byte's meaning.
  std::string CellHint(int address) const;

  // "Записать" on page "Серийный номер"; the serial number is read again.
  // A prefix or number that is not one whole number of its byte(s) is
  // refused before any exchange: false with the message in `refusal`.
  // The number goes into 32..35 whole or not at all (WriteCellsWhole);
  // false with `refusal` empty when the block did not take it all,
  // serial_write() then tells how it ended.
  bool WriteSerialNumber(const std::string& prefix, const std::string& number, std::string* refusal = nullptr);
  CellsWrite serial_write() const { return serial_write_; }
  // "Применить": the channel's table from the rows, written to the block.
  // A row whose code or value is no number (KALIBPARAM::FromStrings)
  // refuses them all before any exchange: false, the table kept, and the
  // reason in `refusal` (when given).
  bool ApplyCalibration(int channel, const std::vector<std::string>& rows, std::string* refusal = nullptr);
  // "Прочитать" / "Записать" on page "Конфигурация". A write reads the
  // ranges again just before and changes only those the operator changed
  // since the last read (ranges()); false, writing nothing, when they were
  // never read or that read fails.
  bool ReadRanges();
  bool WriteRanges(const std::array<int, 4>& ranges);
  // A "Фильтр " box: the flags from the eight boxes written to address 63,
  // only those changed since the last read (filter_flags()) over the flags
  // read just before; false, writing nothing, when they were never read or
  // that read fails.
  bool WriteFilters(const std::array<bool, kChannels>& on);
  // The threshold list: command 245 with the index.
  void SetThreshold(int index);
  // "Очистить" (and showing the plot page).
  void ClearPlot();

  // The window's settings of the log, and the add-32768 box.
  bool log_enabled = false;
  int log_period_s = 60;
  bool graph_log = false;
  int plot_channel = 0;
  bool add_32768 = true;
  Clock clock = [] { return std::chrono::system_clock::now(); };
  std::function<void(int ms)> wait;
  // A cycle waits a pause as long as the previous one took (a benchmark
  // turns it off to measure the cycle itself).
  bool pace_cycles = true;
  // Full names of the two log files.
  static std::string LogPath();
  static std::string GraphPath();

  uint32_t exchanges() const { return counters_.exchanges(); }
  uint32_t errors() const { return counters_.errors(); }
  const std::string& status_text() const { return counters_.status_text(); }
  const std::string& hint() const { return hint_; }
  const SRufDevice& identity() const { return frame_.identity(); }
  bool configuration_visible() const { return configuration_visible_; }
  const std::array<uint8_t, 256>& memory() const { return memory_; }
  const std::array<KALIBPARAM, kChannels>& tables() const { return tables_; }
  const std::array<std::string, kChannels>& code_texts() const { return code_texts_; }
  const std::array<std::string, kChannels>& result_texts() const { return result_texts_; }
  const std::array<int, kChannels>& bars() const { return bars_; }
  uint16_t line_filter() const { return line_filter_; }
  void set_line_filter(uint16_t value) { line_filter_ = value; }
  const std::string& line_voltage_text() const { return line_voltage_text_; }
  bool converter_visible() const { return converter_visible_; }
  Colour converter_colour() const { return converter_colour_; }
  const std::string& converter_text() const { return converter_text_; }
  uint8_t filter_flags() const { return filter_flags_; }
  int threshold_index() const { return threshold_index_; }
  const std::array<int, 4>& ranges() const { return ranges_; }
  bool serial_bad() const { return serial_bad_; }
  bool serial_read() const { return serial_read_; }
  const std::string& serial_prefix() const { return serial_prefix_; }
  const std::string& serial_number() const { return serial_number_; }
  const std::array<uint16_t, kPlotSamples>& plot() const { return plot_; }
  int plot_index() const { return plot_index_; }
  const std::string& plot_code_text() const { return plot_code_text_; }
  const std::string& plot_value_text() const { return plot_value_text_; }

 private:
  CellsWrite serial_write_ = CellsWrite::kWritten;
  bool Exchange(uint8_t data, uint8_t command, int32_t attempts, uint8_t* a1, uint8_t* a2);
  void Fail(const char* text);
  void ShowChannel(int channel, uint16_t code);
  void ReadSerialNumber();
  void LoadTables();
  void LogLine();
  void SlowPart();
  void Wait(int ms) {
    if (wait) wait(ms);
  }

  LineBlockFrame frame_;
  devkit::PollCounters counters_{devkit::CountBy::Cycle};
  std::string hint_;
  bool configuration_visible_ = false;
  std::array<uint8_t, 256> memory_{};
  std::array<KALIBPARAM, kChannels> tables_{};
  std::array<std::string, kChannels> code_texts_;
  std::array<std::string, kChannels> result_texts_;
  std::array<int, kChannels> bars_{};
  uint16_t line_filter_ = 0;
  std::string line_voltage_text_ = "Uулз=";
  bool converter_visible_ = false;
  Colour converter_colour_ = Colour::kYellow;
  std::string converter_text_ = "АЦП";
  uint8_t filter_flags_ = 0xFF;
  bool filters_read_ = false;
  bool filter_writes_ = false;
  int threshold_index_ = 0;
  std::array<int, 4> ranges_{};
  bool ranges_read_ = false;
  bool serial_bad_ = false;
  bool serial_read_ = false;
  std::string serial_prefix_;
  std::string serial_number_;
  std::chrono::system_clock::time_point last_log_;
  std::array<uint16_t, kPlotSamples> plot_{};
  int plot_index_ = 0;
  std::string plot_code_text_;
  std::string plot_value_text_;
  uint64_t last_end_ = 0;
  uint32_t last_duration_ = 0;
};

}  // namespace lines
