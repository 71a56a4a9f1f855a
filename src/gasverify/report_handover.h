#pragma once
// The verification window does not print its protocols itself: it hands
// the results to the outside report programs. "Отчет" writes the hand-over
// file "NJournals.ini" (section DATA: 25 general keys, then 23 keys for each
// bench place 1..7, in a fixed order) into the data folder and starts
// "NTabler1.exe" from the program folder with the file's full path as its
// one argument. The individual report of one meter writes "NTabler4.ini"
// with the meter's results, its verdict and the protocol details of the
// section "IREPORT" of the per-window settings, and starts "NTabler4.exe"
// the same way. Both files are written whole or not at all (CP1251, CR LF);
// the report program is started from an argument list, never through a
// shell, and the window does not wait for it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gasverify/place_file.h"

class TFastIniFile;

namespace gasverify {

// One bench place as the window's grids show it. Flow order: Qmax, the
// middle flow, Qmin (FlowPoint).
struct HandoverPlace {
  std::string serial;
  // The results grids' columns: 0 "% Рмп" (the place error; in an
  // individual window the reference volume), 1 "Начало", 2 "Оконч.",
  // 3 "Объем,л", 4 "%".
  std::array<std::array<std::string, 5>, 3> result;
  // The detail grids' column 1 ("%Кор") and column 3 ("Т°C").
  std::array<std::string, 3> detail_correction, detail_temperature;
  std::string qmin_refined_error;  // the Qmin detail's column 17 ("Ошибка %")
  bool passed = false;             // the window's verdict of the place
};

// What "Отчет" hands over.
struct HandoverSheet {
  bool verification = true;  // state verification (false: calibration)
  std::string rampa, number, press, temperature, surname, humidity, meter_type;
  std::array<std::string, 3> reference_labels;  // captions "0.00" of Qmax, middle, Qmin
  std::string status_file;                      // status-bar panel 0: the result file
  std::array<std::string, 3> start_labels;      // start-time captions of Qmax, middle, Qmin
  std::array<double, 3> tolerance{1.5, 1.5, 3.0};  // the present mode's, Qmax, middle, Qmin
  bool mid_01 = false;                          // "Средний расход 0.1Qmax"
  double qmax = 6.0, mid_flow = 1.2, min_flow = 0.04;  // m3/h of the model
  std::array<HandoverPlace, kBenchPlaces + 1> places;  // 1..7
};

using IniKeys = std::vector<std::pair<std::string, std::string>>;

// The keys of "NJournals.ini" in the order written: the 25 general keys,
// then 23 per place. Every place value except those of "Counter", "Rampa"
// (the place errors, re-formatted "0.0") and "RT" has its first "." made
// ",".
IniKeys ProtocolKeys(const HandoverSheet& sheet);

// A number text re-formatted with "0.0" (empty or no number: 0), in the
// user's decimal notation.
std::string FormatFloatText1(const std::string& text);

// The text of "report.ini" files: "[DATA]" and the keys, CP1251, CR LF.
std::string HandoverFileBytes(const IniKeys& keys);

// The individual report of one meter (the row chosen in the results grids).
struct IndividualReport {
  double start_time = 0;  // the latest run's start, seconds since 1970 (0: none)
  std::string serial, meter_type, temperature, press, humidity;
  bool mid_01 = false;
  // The place's reference volumes, Qmax, middle, Qmin; 0: none (written
  // as an empty text).
  std::array<double, 3> reference{0, 0, 0};
  std::array<std::array<std::string, 5>, 3> result;  // the meter's row of the three results grids
  std::array<double, 3> tolerance{1.5, 1.5, 3.0};    // the present mode's, Qmax, middle, Qmin
};
// "0,1 Qmax" or "0,2 Qmax".
std::string MidFlowText(bool mid_01);
// The first reason the meter failed, in the order: Qmax, middle, Qmin not
// run, then Qmax, middle beyond 1.5 %, Qmin beyond 3 % (fixed limits, bounds
// passing); nothing when it passed.
std::optional<std::string> IndividualFailure(const IndividualReport& report);
// The keys of "NTabler4.ini" in the order written, the "IREPORT" copies
// taken from `params` (absent keys empty; "Rmax", "Rmid", "Rmin" included).
IniKeys IndividualReportKeys(const IndividualReport& report, const TFastIniFile* params);

// The flow of a run in litres per hour for the individual report: the
// packets' flow corrected by place 1's error e (flow x (1 - e / 100)) when
// there is one, else the reference volume over the measured duration;
// 0 when neither is known.
double RunFlowRate(double packet_flow, const std::string& place1_error, double seconds, double reference);
// Stores the run flows (l/h, those above 0) as "Rmax", "Rmid", "Rmin" of
// "IREPORT" in m3/h "0.00".
void StoreReportFlows(TFastIniFile& params, const std::array<double, 3>& flows_lph);

// Writes the hand-over file whole (the old one stays when the write
// fails); false and the errno value otherwise.
bool WriteHandoverFile(const std::string& path, const IniKeys& keys, int* error);

// Starts the report program with the hand-over file's path as its one
// argument: nothing (started) or the operator's text, "Не найдена
// программа отчёта:\n" + the program's path when it is missing.
std::optional<std::string> StartReportProgram(const std::string& program, const std::string& handover);

}  // namespace gasverify
