#pragma once
// The ЕГЗ5 detector's test window without its widgets: the zone grid's
// texts (alarm, amplitude, threshold, maximum, threshold in per cent of the
// default), the detector's thresholds and parameters read from and written
// into its memory, the status word's lamps, the restart counters, the line
// voltage and the commissioning helpers (maxima, thresholds derived from
// maxima or from the current thresholds, defaults). The window copies the
// operator's edits into the core before a write and shows the core after
// every tick or command.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "lines/line_block_frame.h"

namespace lines {

class Egz5Test {
 public:
  static constexpr int kTimerMs = 100;
  static constexpr int kZones = 16;
  static constexpr int kRows = 17;
  static constexpr int kColumns = 6;
  // The default threshold of each zone (the 100 % of the last column).
  static const double kDefaultThresholds[kZones];

  explicit Egz5Test(uint8_t address);
  // Identity, signal-processor version and the grid's first texts; the
  // caption ("ЕГЗ5 без ID" without an ID).
  std::string Open();
  void Tick();

  // Commands of the window.
  bool ReadDetectorSettings();     // "Считать настройки"
  // "Записать настройки": the thresholds and parameters are read again just
  // before; only what the operator changed from what the window showed goes
  // over them (a cell or edit left alone keeps what the detector holds now),
  // and only the memory cells that change are written. A read that fails
  // writes nothing; a write the detector stops answering part-way does not
  // restart it and leaves every change to be sent again. Returns the text
  // of the box to show then, empty otherwise (a refused field is told by
  // WriteRefusal and the error label).
  std::string WriteSettings();
  void Defaults();                 // "По умолчанию"
  void ClearMaxima();              // "Очистить максимумы"
  void ThresholdsFromMaxima();     // "Вычислить от макс."
  void ThresholdsFromCurrent();    // "Вычислить от текущих"
  void GridClick();                // the last column anew from column 3
  void AlarmLabelClick();          // "Тревоги" back to normal

  // The parts of the window.
  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  std::string& cell(int column, int row) { return grid_[row][column]; }
  const std::string& cell(int column, int row) const { return grid_[row][column]; }
  // -1: no mode selected.
  int mode = -1;
  std::string zone_width;
  std::string zone_count;
  std::string sensitivity;
  std::string zone_length;
  std::string porog_diff = "30";
  std::string porog_min = "50";
  bool catch_max = false;

  bool settings_unread() const { return settings_unread_; }
  bool error_visible() const { return error_visible_; }
  const std::string& error_text() const { return error_text_; }
  const std::string& voltage_text() const { return voltage_text_; }
  const std::string& status_label() const { return status_label_; }
  // Lamps of status bits 0..5 and of "Доп. информация".
  Colour lamp(int bit) const { return lamps_[bit]; }
  Colour extra_lamp() const { return extra_lamp_; }
  // Restart labels in the order RES_PIC, WDT_PIC, RES_DSP, WDT_DSP.
  Colour restart_colour(int i) const { return restart_colours_[i]; }
  uint32_t restart_count(int i) const { return restart_counts_[i]; }
  Colour alarm_label_colour() const { return alarm_label_colour_; }
  const std::string& alarm_label_hint() const { return alarm_label_hint_; }
  uint16_t alarm_word() const { return alarm_; }
  uint16_t caught_alarms() const { return caught_; }
  double threshold(int zone) const { return thresholds_[zone]; }
  double signal(int zone) const { return signals_[zone]; }
  // The bar of column 1 as a share of the cell (0 with no threshold).
  double BarShare(int zone) const;
  // The message of the first threshold or detector field that does not hold
  // one number its bytes can keep (empty when all do); "Записать
  // настройки" writes nothing then and shows it.
  std::string WriteRefusal() const;

 private:
  // The settings as the detector's memory holds them: the four bytes of
  // each zone's threshold (32 + 4n ..), the mode and parameters (192..197).
  using ThresholdBytes = std::array<std::array<uint8_t, 4>, kZones>;
  using ParamBytes = std::array<uint8_t, 6>;

  bool ReadThresholds();
  // Column 3 and 5 from the thresholds; the window shows them as the
  // detector's from now on.
  void ShowThresholds();
  bool ReadDetectorParams();
  // The mode and the edits from the bytes, shown as the detector's.
  void ShowParams(const ParamBytes& bytes);
  // The zones read whole, in order, up to the first failure.
  int ReadThresholdBytes(ThresholdBytes* bytes);
  bool ReadParamBytes(ParamBytes* bytes);
  // The operator's changes over what the detector holds now.
  bool ThresholdChanged(int zone) const;
  ThresholdBytes MergedThresholds(const ThresholdBytes& now) const;
  ParamBytes MergedParams(const ParamBytes& now) const;
  // Every cell of `bytes` from `first` on that differs from `now`, in
  // order; false at the first write the detector did not answer.
  bool WriteChangedCells(uint8_t first, std::span<const uint8_t> bytes, std::span<const uint8_t> now,
                         int32_t attempts);
  bool ReadZoneSignals();
  void ShowStatusWord(uint16_t status);
  void PollSteps();
  // Column 3 of the zone: the threshold as shown; "???" keeps the value.
  void SetThresholdCell(int zone, double value);
  // The threshold column 3 of the zone stands for: the number typed or
  // shown there, the value kept behind "???" (not a number when none is).
  double CellThreshold(int zone) const;

  LineBlockFrame frame_;
  std::string grid_[kRows][kColumns];
  std::array<double, kZones> thresholds_{};
  std::array<double, kZones> signals_{};
  std::array<double, kZones> maxima_{};
  // The thresholds of the cells that show "???".
  std::array<double, kZones> unshown_{};
  uint16_t alarm_ = 0;
  uint16_t caught_ = 0;
  uint16_t extra_ = 0;
  // The settings as the window last showed them as the detector's (read,
  // or written): a cell or edit that still holds its text was left alone.
  struct ShownSettings {
    std::array<std::string, kZones> cells;  // column 3
    std::array<double, kZones> values;      // the thresholds behind them
    int mode = -1;
    std::array<std::string, 4> fields;      // width, count, sensitivity, length
  };
  ShownSettings shown_;
  bool settings_unread_ = true;
  bool error_visible_ = false;
  std::string error_text_ = "Ошибка обмена с датчиком !";
  std::string voltage_text_;
  std::string status_label_;
  std::array<Colour, 6> lamps_;
  Colour extra_lamp_ = Colour::kWhite;
  std::array<Colour, 4> restart_colours_;
  std::array<uint32_t, 4> restart_counts_{};
  Colour alarm_label_colour_ = Colour::kButtonFace;
  std::string alarm_label_hint_;
};

}  // namespace lines
