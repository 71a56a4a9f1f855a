#pragma once
// The verification bench of radio gas meters: seven rows, one meter each,
// and the three runs (Qmax, the middle flow, Qmin). A run waits for a packet
// of every placed meter after "Запуск" (its start volume), runs until
// "Стоп", then waits for one more packet of every meter (its end volume)
// and computes each meter's error against the reference volume with the
// error of its bench place. Qmin, where a meter gives only a few impulses,
// refines the end reading from the impulse timing, logs the computation and
// writes the refined reading back into the meter. The corrections table
// turns percent into the meter's correction codes and queues them, each
// write checked against the meter's corrections just before it goes.
// Window thread only; the window owns one and drives it from its buttons,
// its 200 ms timer and its packet messages.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gasverify/place_file.h"
#include "gasverify/verify_results.h"
#include "radio/received_packet.h"

namespace gasverify {

inline constexpr size_t kHeadSize = 26;
using PacketHead = std::array<uint8_t, kHeadSize>;

// The first 26 bytes of a packet (zeros past a shorter one).
PacketHead HeadOf(std::span<const uint8_t> packet);
inline bool IsGasHead(const PacketHead& h) { return h[1] == 'g'; }
inline bool IsEmptyHead(const PacketHead& h) { return h[0] == 0; }
uint16_t ImpulseCounter(const PacketHead& h);  // bytes 18..19
uint16_t ImpulseTicks(const PacketHead& h);    // bytes 16..17, 1/64 s

// Seconds between the first-impulse and the latest Qmin packets: the
// 16-bit impulse clock wraps every 1024 s; with a wrap count of 1 one turn
// is added when t(latest) >= t(first), with 2 one turn and a second when
// t(latest) >= t(first); other counts add nothing.
double QminImpulseSpan(const PacketHead& first, const PacketHead& latest, int wraps);

// The error in percent of a counted volume against the reference with the
// place error (added at Qmax and the middle flow, subtracted at Qmin);
// nothing when either volume is not positive.
std::optional<double> VolumeError(double counted, double reference, float place_error, FlowPoint flow);

// The Qmin result with the start-stop correction. B, F, L: the before-test,
// first-impulse and latest packets.
struct QminInput {
  PacketHead before{}, first{}, latest{};
  int wraps = 0;
  double test_seconds = 0;  // T, from "Запуск" to "Стоп"
  double reference = 0;     // the row's reference volume, l
  float place_error = 0;
};
struct QminResult {
  int total_impulses = 0;  // N
  int between = 0;         // n
  bool refined = false;    // F present, N and n not 0
  double span = 0, tau = 0, litres_per_impulse = 0, impulse_time = 0, uncovered = 0, added = 0;
  double refined_litres = 0;   // R
  double counted = 0;          // M
  std::optional<double> error;
  // The log lines: caption and value.
  std::vector<std::pair<std::string, std::string>> log;
};
QminResult ComputeQminResult(const QminInput& in);

// The code scale of a meter of p poles: 1.2 / p * 2560 in float (1536 for 2).
float CalibrationScale(int poles);
// A correction in percent as the meter's signed code, truncated toward
// zero; nothing when it does not fit the meter's signed byte.
std::optional<int8_t> CorrectionCode(double percent, int poles);
// The six EPROM bytes written at address 20: Qmin, ~Qmin, middle, ~middle,
// Qmax, ~Qmax.
std::array<uint8_t, 6> CorrectionEprom(int8_t qmin, int8_t mid, int8_t qmax);
// The serial text "YY-NNNNN" as year and number; nothing when it is not one.
std::optional<uint32_t> SerialFromText(const std::string& text);

// A row of the correction table on its way into its meter, each array in
// the order Qmin, middle flow, Qmax: the codes to write; which of them were
// computed from the meter's own corrections (the others the operator typed)
// and the meter's codes they were computed from.
struct MeterCorrectionWrite {
  std::array<int8_t, 3> codes{};
  std::array<bool, 3> computed{};
  std::array<int8_t, 3> basis{};
  std::string number;   // the meter's serial as the window shows it
  std::string changed;  // said when the meter no longer holds `basis`
  bool operator==(const MeterCorrectionWrite&) const = default;
};

// The commands to a meter, queued by the radio block window with the
// meter's last reception info.
class VerifyCommands {
 public:
  virtual ~VerifyCommands() = default;
  virtual void QueueIrbasValueWrite(const TTDVE& route, uint32_t serial, double litres, bool send_at_once) = 0;
  // The meter's corrections are read again just before the write (the
  // meter listens after its next packet; the write goes right after the
  // answer). When a computed code's basis is no longer what the meter
  // holds, nothing is written and `write.changed` is said in a box; a read
  // that fails writes nothing and says so. The typed codes go as typed.
  virtual void QueueCounterCorrection(const TTDVE& route, uint32_t serial, const MeterCorrectionWrite& write) = 0;
  virtual void QueueCalibrationExtend(const TTDVE& route, uint32_t serial) = 0;
};

// One row of a meter's Qmin packet list: number, time of reception,
// counter / impulse time, seconds between the last two counter changes,
// impulses added, impulse number in the test, note.
using PacketRow = std::array<std::string, 7>;
// A Qmin run of a day at one packet a few seconds stays far below this.
inline constexpr size_t kMaxPacketRows = 65536;

struct BenchRow {
  uint32_t serial = 0;  // 0: free row
  std::string serial_text;
  TTDVE route{};
  std::string temperature, volume;
  std::array<std::string, 3> shown_corrections;  // columns "Макс", "Сред", "Мин"
  // The codes the shown corrections come from, as the meter's packet gave
  // them (by flow point); nothing when they did not come from a packet.
  std::optional<std::array<int8_t, 3>> shown_codes;
  // Per flow point: the result grid ("% Рмп", "Начало", "Оконч.", "Объем,л", "%").
  std::array<std::array<std::string, 5>, 3> result;
  std::array<bool, 3> finished{};
  std::array<PacketHead, 2> start{}, previous{}, latest{};  // Qmax, middle
  PacketHead qmin_before{}, qmin_first{}, qmin_latest{};
  int wraps = 0;
  uint16_t last_impulse_ticks = 0;
  std::array<std::string, 18> qmin_detail;   // the Qmin detail grid's columns
  // The Qmax and middle-flow detail grids: 1 stored correction, 2 and 3
  // start volume and temperature, 4 and 5 latest ones, 6 impulses since the
  // start, 7 impulse frequency (Hz), 8 counted litres, 9 time since the
  // start, 10 error (% or "?" without a reference volume).
  std::array<std::array<std::string, 11>, 2> detail;
  std::array<std::string, 3> corrections;    // the correction table ("Макс", "Сред", "Мин")
  // Which cells of the table the operator typed, and the meter's codes the
  // others were computed from ("Рассчитать"); nothing for cells of a file.
  std::array<bool, 3> corrections_typed{};
  std::optional<std::array<int8_t, 3>> corrections_basis;
  std::vector<PacketRow> packet_rows;        // the Qmin packet list
  bool packet_attention = false;             // an impulse jump of more than one ("Внимание!")
  uint16_t previous_counter = 0, previous_ticks = 0;
  double reference_edit[3] = {0, 0, 0};      // individual mode
};

class VerifyBench {
 public:
  struct Hooks {
    std::function<double()> now;                       // seconds
    std::function<void(const std::string&)> play;      // "Run.wav", "End.wav"
    std::function<std::string(double)> time_text;      // date and time of a moment
  };
  explicit VerifyBench(Hooks hooks);

  void SetCommands(VerifyCommands* commands) { commands_ = commands; }
  void SetLogPath(std::string path) { log_path_ = std::move(path); }
  void SetPlaceErrors(const BenchPlaceErrors* errors) { places_ = errors; }
  void SetIndividual(bool individual) { individual_ = individual; }
  // The reduced reference volumes (litres) of Qmax, the middle flow, Qmin.
  void SetReferenceVolumes(double qmax, double mid, double qmin) { reference_ = {qmax, mid, qmin}; }
  double ReferenceVolume(FlowPoint flow, int row) const;
  void SetContinueCalibration(bool on) { continue_calibration_ = on; }
  // Run durations (s) of Qmax, the middle flow, Qmin, and the warning sound
  // before a run's end ("Звуковой сигнал перед окончанием поверки").
  void SetDurations(const std::array<int, 3>& seconds) { durations_ = seconds; }
  void SetSoundBeforeEnd(bool on) { sound_before_end_ = on; }
  // The time panel of a running run: the time left ("%02d:%02d", never
  // below 00:00), or in the individual mode the time since the start. A run
  // whose rest has been two minutes or more plays "Attention.wav" once
  // when 00:30 (or 00:29) is shown. Empty when no run is running.
  std::string RunTimeText();

  BenchRow& Row(int row) { return rows_[row]; }
  const BenchRow& Row(int row) const { return rows_[row]; }
  int State() const { return state_; }
  int Poles(int row) const { return poles_[row]; }
  void SetPoles(int row, int poles) { poles_[row] = poles; }

  // Places a meter in a free row 1..7 with its last packet; false otherwise.
  bool PutMeter(int row, uint32_t serial, std::span<const uint8_t> packet, const TTDVE& route);
  int FindMeterRow(uint32_t serial) const;
  void ClearRow(int row);
  bool HoldsMeter(int row) const { return row >= 1 && row <= kBenchPlaces && rows_[row].serial != 0; }

  // Back to idle (a run waiting for a packet ends).
  void Reset() { state_ = 0; start_time_ = end_time_ = 0; }
  // "Запуск": false (nothing done) while a run goes or no row holds a meter.
  bool Start(FlowPoint flow);
  // "Стоп": only in the running state of its flow point.
  bool Stop(FlowPoint flow);
  // The 200 ms timer.
  void Tick();
  // One gas-meter packet of a placed meter (the window looks the row up).
  void HandlePacket(int row, std::span<const uint8_t> packet, const TTDVE& route);

  void ComputeRunError(FlowPoint flow, int row);
  void ComputeQmin(int row);
  // "Расчёт" of Qmin: the Qmin error of every row with a serial, a start
  // reading and a counted volume again from the counted volume, the
  // reference and the place error (subtracted at Qmin); a row without a
  // reference volume loses its error. True when a shown error changed.
  bool RecomputeQminErrors();
  // "Расчет без старт-стопной коррекции": for each row with a meter, a start
  // reading and a latest Qmin reading, the counted volume from the readings
  // before the test and latest (or the counted volume shown) and its error
  // without the impulse-timing refinement.
  void RecomputeQminPlain();
  // The verdict of a row from its three result errors.
  bool IsMeterPassed(int row, const ToleranceSet& tolerances) const;

  // The correction table.
  // kNoBasis: a cell that is not typed rests on corrections of the meter
  // that are not known (the table came from a file): nothing is sent.
  enum class CorrectionWrite { kSent, kIncomplete, kOutOfRange, kNoBasis };
  // Reads a typed percent; the refusal message when it is not one. A cell
  // given another value counts as typed.
  std::optional<std::string> SetCorrection(int row, FlowPoint flow, const std::string& text);
  // Queues the row's codes, checked against the meter just before they go
  // (VerifyCommands::QueueCounterCorrection); `refusal` gets the box text
  // of kOutOfRange and kNoBasis.
  CorrectionWrite WriteCorrectionToMeter(int row, std::string* refusal = nullptr);
  void ClearCorrections(int row);
  // "Рассчитать": for each row holding a meter and each flow point, the
  // meter's shown correction + the expected error - the measured error, or
  // the shown correction itself without a measured error; rows without a
  // meter get an empty row. The row's cells rest on the meter's shown codes.
  void ComputeCorrections(const std::array<double, 3>& expected);
  // The correction table kept in a file ("Tmp.cor": section
  // "StringGridCorr", key = row 1..7, value = the row's cells each followed
  // by ";"). Saving replaces the file whole; false when it could not be
  // written (the old file stays). Loading takes rows 1..7 from file bytes
  // (at most 64 KiB) named `path`: a cell that is neither empty nor a
  // correction the row's meter can carry ("abc", "7x", 99) refuses the
  // whole file, the table unchanged, with the text naming the file and the
  // line in `error`; false (`error` empty) when the file cannot be read.
  // Loaded cells rest on no known corrections of the meter.
  bool SaveCorrections(const std::string& path) const;
  bool LoadCorrections(const std::string& path, std::string* error = nullptr);
  bool LoadCorrectionBytes(std::string_view bytes, const std::string& path = "Tmp.cor", std::string* error = nullptr);

  // The last Qmin log block could not be added to the log (the window says so).
  bool LogFailed() const { return log_failed_; }
  double StartTime() const { return start_time_; }
  // Litres per hour of the meter in row 1 during the last run of `flow`
  // (0: not measured). At Qmin it is measured from the first impulse on.
  double MeasuredFlow(FlowPoint flow) const { return measured_flow_[flow]; }
  double EndTime() const { return end_time_; }

 private:
  // The largest correction (in %) a code of the row's scale can carry.
  double CorrectionLimit(int row) const;
  void ResetRun(FlowPoint flow);
  void ShowQminRow(int row);
  void ShowRunRow(FlowPoint flow, int row);
  void AddPacketRow(int row, const PacketHead& head, const std::string& note);
  bool AllRowsHave(FlowPoint flow, bool finished) const;
  float PlaceError(FlowPoint flow, int row) const;

  Hooks hooks_;
  VerifyCommands* commands_ = nullptr;
  const BenchPlaceErrors* places_ = nullptr;
  std::string log_path_;
  bool individual_ = false;
  bool continue_calibration_ = false;
  std::array<double, 3> reference_{0, 0, 0};
  std::array<BenchRow, kBenchPlaces + 1> rows_{};
  std::array<int, kBenchPlaces + 1> poles_{2, 2, 2, 2, 2, 2, 2, 2};
  int state_ = 0;
  std::array<PacketHead, 2> flow_reference_{};
  std::array<double, 3> measured_flow_{0, 0, 0};
  std::array<int, 3> durations_{60, 300, 900};
  bool sound_before_end_ = true;
  bool log_failed_ = false;
  double start_time_ = 0, end_time_ = 0;
};

}  // namespace gasverify
