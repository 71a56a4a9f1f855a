#pragma once
// The calibration stand window's run logic without widgets: the errors of
// the run meters at the three flow points and their new corrections, the
// result grids' texts, the stand diagram after the output word, the batch
// number advanced at a start, and the intake of radio packets (places, run
// meters, the heard-meters list, key fobs, correction acknowledgements).
// The window gives the grids and its few controls through StandRunView.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gasstand/meter_table.h"
#include "gasstand/ramp_places.h"
#include "gasstand/serial_range.h"
#include "gasstand/stand_settings.h"
#include "radio/received_packet.h"

namespace gasstand {

// The sequence states in which the flow points are measured, and the one in
// which corrections are written into the meters.
inline constexpr int kStateQmax = 9;
inline constexpr int kState02Qmax = 12;
inline constexpr int kStateQmin = 15;
inline constexpr int kStateWriteCorrections = 17;

// Both ramps stopped.
inline constexpr uint16_t kRampsStoppedWord = 5184;

enum class FlowPoint { Qmax = 0, Q02max = 1, Qmin = 2 };

enum class StandGrid { Ramp1 = 0, Ramp2, DetailQmax, Detail02Qmax, DetailQmin, Corr };

// 293.15 / (t + 273.15): a volume at t degrees Celsius brought to 20 degrees.
double TemperatureFactor(double celsius);

// One flow point of one run meter.
struct PointResult {
  double litres = 0;      // the meter's volume
  double seconds = 0;     // between its first and last packet
  double reference = 0;   // litres that passed the ramp, at 20 degrees
  double difference = 0;  // litres - reference
  double raw_error = 0;   // %
  double place_error = 0;
  double compensation = 0;
  double error = 0;       // corrected
  double current = 0;     // the meter's present correction
  double aimed = 0;
  double new_correction = 0;
  bool reference_zero = false;  // no time between the packets: no error
};

// The point's result for run meter n of the active ramp (ramp1 true: ramp
// 1); nothing when the meter has fewer than two packets at the point or its
// volume and time are not to be had.
std::optional<PointResult> ComputePointResult(const STAND_SETTINGS& run, bool ramp1, FlowPoint point, int n,
                                              const RUN_METER& meter);

// The stand diagram: which valve frames, pipe segments, pictures, shapes
// and meter frames are visible for an output word.
inline constexpr int kValveFrames = 15;
inline constexpr int kPipeSegments = 82;
// The valve frames in output-word bit order (bit 11 is EV13, bit 12 EV12).
extern const std::array<const char*, kValveFrames> kValveFrameNames;
struct DiagramView {
  std::bitset<kValveFrames> valves;   // by bit
  std::bitset<kPipeSegments> segments;
  std::bitset<14> images;             // Image1..Image13 at 1..13
  bool kolokol = false;               // ShapeKolokol
  bool dd = false;                    // ShapeDD
  bool ramp1_frames = false;          // FrameRCnt1..8
  bool ramp2_frames = false;          // FrameRCnt21..28
};
DiagramView ComputeDiagram(uint16_t output_word);
// The bit of a valve frame name ("EV13" is bit 11); -1 for none.
int ValveBit(const std::string& name);

// The batch after a start: the number after the last '-' (within the first
// 63 characters, not the first character) increased by one; else as it was.
std::string IncrementBatchText(const std::string& batch);

// The colours of a grid cell (TColor values, 0x00BBGGRR).
// The picture a heard-meters row carries at its top left corner.
enum class CellPicture { None, Clock, Radio };
struct CellLook {
  uint32_t background = 0xFFFFFF;
  uint32_t text = 0x000000;
  CellPicture picture = CellPicture::None;
};
inline constexpr uint32_t kSelectedCell = 0xFF9E3E;
CellLook DetailCellLook(int column, const std::string& text, bool selected);
// `failure`: the row's failure mark is set; `off_in_active_ramp`: the grid
// is the active ramp's and the row's run meter is switched off.
CellLook RampCellLook(int column, const std::string& text, bool selected, bool failure, bool off_in_active_ramp);
CellLook CorrCellLook(int column, const std::string& text, bool selected);
// A row of the heard-meters list by its record's lifetime (seconds left)
// and a replacement serial pending; the clock while the replacement is
// pending, else the radio while the meter is about to leave (1..59 s).
CellLook RadioListCellLook(const std::string& text, bool selected, int lifetime, bool replacement);

// At a start with "ClearComensationOnStart": the six compensation values
// become 0 and the file (the data folder's "Компенсация.txt") gets a
// dashed line, the time and the reason appended; false when the file could
// not be written (the values are cleared anyway).
bool ClearCompensationAtStart(STAND_SETTINGS& settings, const std::string& path, const std::string& time_text);

// The window's side of the run.
class StandRunView {
 public:
  virtual ~StandRunView() = default;
  virtual void SetCell(StandGrid grid, int column, int row, const std::string& text) = 0;
  virtual std::string Cell(StandGrid grid, int column, int row) const = 0;
  // Row n of the ramp's grid shown again from its place.
  virtual void ShowPlace(int ramp, int n) = 0;
  // The texts of "С" and "По" of the list "Доступны по радио".
  virtual std::string ShownFrom() const = 0;
  virtual std::string ShownTo() const = 0;
  // The list was refilled from the meter table.
  virtual void MeterListChanged() = 0;
  // The key-fob target: whether one exists and is enabled, and its click.
  virtual bool KeyFobTargetEnabled() const = 0;
  virtual void ClickKeyFobTarget() = 0;
  virtual void PlayPacketSound() {}
  // A key fob's button 1 or 2 heard: the line for the sensors window.
  virtual void KeyFobPressed(const std::string& /*text*/) {}
  virtual void DebugLine(const std::string& line) = 0;
  // Run meter n's corrected error of a point, as shown in the ramp grid
  // (the compensation mode window takes it while it is open).
  virtual void PointErrorMeasured(FlowPoint /*point*/, int /*n*/, double /*error*/) {}
};

class StandRun {
 public:
  StandRun(StandPlaces& places, METER_TABLE& table, StandRunView& view) : places_(places), table_(table), view_(view) {}

  // The settings the packets are judged by (UseBrelok, BrelokNum,
  // PlaySound) and the run copy (flows, place errors, DebugMode).
  STAND_SETTINGS settings;
  STAND_SETTINGS run;
  int state = 0;
  bool ramp1 = true;  // the active ramp

  // Run meter n's result of a point into the detail, correction and ramp
  // grids (nothing for n outside 0..7 or a meter without serial).
  void ShowPointResult(FlowPoint point, int n);
  void ShowAllPointResults(FlowPoint point);
  // Column "П" of the active ramp's grid, and of the point's detail grid
  // while that point is measured.
  void ShowPacketCount(int n, int count);
  void ShowRunSerials();
  // The detail and correction grids from column 1 on, the row numbers, the
  // run meters reset.
  void ClearResults();
  // Every row's cells from `column` on emptied; the row count.
  int ClearGridFrom(StandGrid grid, int column);

  // The serial within the range shown ("С".."По", both included). The
  // texts are read at each call; while one is no whole block name the
  // range read before stays in force.
  bool IsSerialShown(uint32_t serial);
  // The typed range becomes the range shown; the refusal when a text is no
  // whole block name (the range shown stays as it was).
  std::optional<std::string> TakeShownRange();
  const SerialRange& ShownRange() const { return shown_; }
  // A received radio packet.
  void HandleMeterPacket(const BUFFER_PACKET& packet);

  static constexpr int kRows = 8;
  static constexpr int kCorrStateColumn = 17;

  // A cell of the correction grid: column 17 (the write state) of a row, or
  // any column.
  void SetCorrCell(int row, const std::string& text) { view_.SetCell(StandGrid::Corr, kCorrStateColumn, row, text); }
  void SetCorrColumn(int column, int row, const std::string& text) { view_.SetCell(StandGrid::Corr, column, row, text); }

 private:
  void Debug(const std::string& line) {
    if (run.DebugMode) view_.DebugLine(line);
  }
  void GasPacket(const BUFFER_PACKET& packet);
  void RunMeterPacket(RUN_METER& meter, int n, std::span<const uint8_t> packet);
  StandGrid ActiveRampGrid() const { return ramp1 ? StandGrid::Ramp1 : StandGrid::Ramp2; }

  StandPlaces& places_;
  METER_TABLE& table_;
  StandRunView& view_;
  SerialRange shown_;
};

}  // namespace gasstand
