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
  void WriteSettings();            // "Записать настройки"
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
  bool ReadThresholds();
  void ShowThresholds();
  bool WriteThresholds();
  bool ReadDetectorParams();
  bool WriteDetectorParams();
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
