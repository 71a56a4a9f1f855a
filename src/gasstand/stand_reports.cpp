/*
 * Turns one calibration run into what the reports need: an input file for an outside report
 * program, the scale and points of a graph, and text for the clipboard. A run comes either from
 * the stand's memory or from the keys of a calibration file, and both sources fill the same
 * ReportRun, so the writers and the graph code need not know which it was. SaveReportInput picks
 * the writer, which formats through ReportNumber and ReportDate and puts its keys into one
 * section; StartReportProgram then takes the path of the saved file.
 */
#include "gasstand/stand_reports.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "foundation/date_separator.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "gasstand/meter_table.h"
#include "platform/process.h"
#include "radio/packet_format.h"

namespace gasstand {

namespace {

constexpr const char* kReportSection = "DATA";
// The graph's flows of Qmin, 0.2 Qmax and Qmax, whatever the settings hold.
constexpr double kGraphFlows[3] = {6.0, 1.2, 0.04};
// The error columns of the ramp grids: Qmax, 0.2 Qmax, Qmin.
constexpr int kResultColumns[3] = {9, 11, 13};

// Day 0 is 30 December 1899 and the fraction is the time of day, so 1.75 gives 31 December 1899. A
// value that is not finite or lies more than 3.0e6 days off falls back to day 0, which keeps the
// product below within 2.592e14 milliseconds, well inside qint64.
QDate ReportDay(double days) {
  static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return zero.date();
  return zero.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0))).date();
}

const TIniParam* FileValue(const TFastIniFile& file, const std::string& section, const std::string& key) {
  const TIniSection* s = file.FindSection(section);
  return s ? s->Find(key) : nullptr;
}
std::string FileText(const TFastIniFile& file, const std::string& section, const std::string& key) {
  const TIniParam* p = FileValue(file, section, key);
  return p ? p->AsString() : std::string();
}
// A missing key and a text that WholeDecimal gives no value for both read as 0, so a caller cannot
// tell them from a stored 0.
double FileReal(const TFastIniFile& file, const std::string& section, const std::string& key) {
  const TIniParam* p = FileValue(file, section, key);
  return p ? p->WholeDecimal().value_or(0.0) : 0.0;
}
bool FileFlag(const TFastIniFile& file, const std::string& section, const std::string& key) {
  const TIniParam* p = FileValue(file, section, key);
  return p && p->WholeInteger().value_or(0) != 0;
}
uint32_t FileSerial(const TFastIniFile& file, const std::string& section) {
  BLOCK_ID id;
  radio::ParseBlockId(id, FileText(file, section, "BlockId").c_str());
  return id.Value();
}

// Ramp text "3" becomes "3.1" for the first ramp and "3.2" for the second.
std::string RampName(const ReportRun& run) { return run.ramp_text + (run.ramp1 ? ".1" : ".2"); }

void Put(TFastIniFile& ini, const std::string& key, const std::string& value) {
  ini.WriteString(kReportSection, key, value);
}

// The four keys of run meter n: its serial and its three corrections (each
// only when the error of its point is valid); all empty without a serial.
void PutMeter(TFastIniFile& ini, int n, const ReportMeter& m) {
  const std::string number = std::to_string(n);
  // Only the low 24 bits are the serial, so a value with bits set just above them still counts as
  // no meter and gets empty texts.
  const bool serial = (m.serial & 0xFFFFFF) != 0;
  Put(ini, "Counter" + number, serial ? FormatGasMeterSerial(m.serial) : std::string());
  // The order must match the kReportQmax, kReport02Qmax and kReportQmin indices 0, 1 and 2, since
  // p selects both the key's ending and the array element; meter 3 gets K3max, K3mid and K3min.
  const char* const points[3] = {"max", "mid", "min"};
  for (int p = 0; p < 3; ++p)
    Put(ini, "K" + number + points[p], serial && m.valid[static_cast<size_t>(p)] ? ReportNumber(m.correction[static_cast<size_t>(p)], 2) : std::string());
}

void PutHead(TFastIniFile& ini, const ReportRun& run) {
  Put(ini, "Rampa", RampName(run));
  Put(ini, "TemperR", ReportNumber(run.ramp_temperature, 1));
  Put(ini, "Surname", run.operator_name);
  Put(ini, "Type", run.meter_type);
  Put(ini, "RepDate", ReportDate(run.start_time));
}

void PutAmbient(TFastIniFile& ini, const ReportRun& run) {
  Put(ini, "Temper", ReportNumber(run.temperature, 1));
  Put(ini, "Pressure", ReportNumber(run.pressure, 1));
  Put(ini, "PressureIzb", ReportNumber(run.pressure_izb, 1));
  Put(ini, "Partija", run.batch);
}

}  // namespace

ReportRun RunFromStand(const STAND_SETTINGS& run, bool ramp1, double start_time, const StandPlaces& places) {
  ReportRun r;
  r.ramp_text = run.GetRampText();
  r.ramp1 = ramp1;
  r.ramp_temperature = run.TemperatureRampa;
  r.operator_name = run.GetOperator();
  r.meter_type = run.GetMeterType();
  r.batch = run.GetBatch();
  r.start_time = start_time;
  r.qmax = run.Qmax;
  r.qmid = run.Qmid;
  r.qmin = run.Qmin;
  r.temperature = run.Temperature;
  r.pressure = run.Pressure;
  r.pressure_izb = run.PressureIzb;
  for (int n = 0; n < 8; ++n) {
    const RUN_METER& m = places.Run(n);
    ReportMeter& out = r.meters[static_cast<size_t>(n)];
    // Set for all eight, even a free place; the graph drops such a place by its serial 0 and
    // PutMeter writes it with empty texts.
    out.present = true;
    out.serial = m.Serial & 0xFFFFFF;
    out.valid = {m.QmaxValid != 0, m.Q02maxValid != 0, m.QminValid != 0};
    out.error = {m.QmaxError, m.Q02maxError, m.QminError};
    out.correction = {m.QmaxNewCorrection, m.Q02maxNewCorrection, m.QminNewCorrection};
  }
  return r;
}

ReportRun RunFromCalibrationFile(const TFastIniFile& file) {
  const std::string s;  // "NONAMED"
  ReportRun r;
  // Without the key this gives false, the second ramp, although a fresh ReportRun starts with
  // true.
  r.ramp1 = FileFlag(file, s, "TestRampa");
  r.ramp_text = FileText(file, s, "RampaText");
  r.ramp_temperature = FileReal(file, s, "TemperatureRampa");
  r.operator_name = FileText(file, s, "Operator");
  r.meter_type = FileText(file, s, "Type");
  r.start_time = FileReal(file, s, "StartTime");
  r.qmax = FileReal(file, s, "Qmax");
  r.qmid = FileReal(file, s, "Qmid");
  r.qmin = FileReal(file, s, "Qmin");
  r.temperature = FileReal(file, s, "Temperature");
  r.pressure = FileReal(file, s, "Pressure");
  r.pressure_izb = FileReal(file, s, "PressureIzb");
  r.batch = FileText(file, s, "Partija");
  for (int n = 0; n < 8; ++n) {
    const std::string section = "Counter" + std::to_string(n);
    ReportMeter& m = r.meters[static_cast<size_t>(n)];
    m.present = file.SectionExists(section);
    // A meter whose section is missing keeps its zero defaults, and the archive writer then leaves
    // out its keys altogether.
    if (!m.present) continue;
    m.serial = FileSerial(file, section);
    m.valid = {FileFlag(file, section, "ProcentQmaxIsValid"), FileFlag(file, section, "Procent02QmaxIsValid"),
               FileFlag(file, section, "ProcentQminIsValid")};
    m.error = {FileReal(file, section, "ProcentQmax"), FileReal(file, section, "Procent02Qmax"),
               FileReal(file, section, "ProcentQmin")};
    m.correction = {FileReal(file, section, "CorrProcentQmax"), FileReal(file, section, "CorrProcent02Qmax"),
                    FileReal(file, section, "CorrProcentQmin")};
  }
  return r;
}

std::array<uint32_t, 8> CalibrationFileSerials(const TFastIniFile& file) {
  std::array<uint32_t, 8> serials{};
  for (int n = 0; n < 8; ++n) {
    const std::string section = "Counter" + std::to_string(n);
    if (file.SectionExists(section)) serials[static_cast<size_t>(n)] = FileSerial(file, section);
  }
  return serials;
}

std::string ReportNumber(double value, int decimals) {
  // NaN and infinities have no decimal form for the report and print as 0, for example "0,00" with
  // a comma separator.
  if (!std::isfinite(value)) value = 0;
  // An exact half rounds away from zero; no "-0.00" for a value that
  // rounds to zero.
  std::string text = foundation::FormatFixedPoint(value, decimals);
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

char SystemDateSeparator() { return foundation::SystemDateSeparator(); }

std::string ReportDate(double days) {
  const QDate date = ReportDay(days);
  const char sep = SystemDateSeparator();
  return foundation::CFormat("%02d%c%02d%c%04d", date.day(), sep, date.month(), sep, date.year());
}

void WriteStandReportInput(TFastIniFile& ini, const ReportRun& run) {
  PutHead(ini, run);
  Put(ini, "Qmax", "6.0 м3/ч");
  Put(ini, "Qmid", "1.2 м3/ч");
  Put(ini, "Qmin", "0.04 м3/ч");
  Put(ini, "HeaderTop", "Заводская калибровка");
  Put(ini, "HeaderBottom", "технологической калибровки счётчиков газа");
  PutAmbient(ini, run);
  for (int n = 0; n < 8; ++n) PutMeter(ini, n, run.meters[static_cast<size_t>(n)]);
}

void WriteArchiveReportInput(TFastIniFile& ini, const ReportRun& run) {
  PutHead(ini, run);
  // Each flow gets one more decimal than the one before it, so a Qmin of 0.04 is written as
  // "0,0400" where the comma is the separator.
  Put(ini, "Qmax", ReportNumber(run.qmax, 2) + " м3/ч");
  Put(ini, "Qmid", ReportNumber(run.qmid, 3) + " м3/ч");
  Put(ini, "Qmin", ReportNumber(run.qmin, 4) + " м3/ч");
  Put(ini, "HeaderTop", "Заводская калибровка");
  Put(ini, "HeaderBottom", "технологической калибровки счётчиков газа \"ИРБАС-УВ\" G4");
  PutAmbient(ini, run);
  for (int n = 0; n < 8; ++n)
    if (run.meters[static_cast<size_t>(n)].present) PutMeter(ini, n, run.meters[static_cast<size_t>(n)]);
}

bool SaveReportInput(const std::string& path, const ReportRun& run, bool archive) {
  // Started empty: keys of an older input are not kept.
  TFastIniFile ini(path, true);
  if (archive)
    WriteArchiveReportInput(ini, run);
  else
    WriteStandReportInput(ini, run);
  const bool saved = ini.Save();
  if (!saved) ini.LoadFromBytes({});  // the destructor must not try again
  return saved;
}

// The first valid error sets both bounds and the others widen them. The clamps then keep the upper
// bound in 4..20 and the lower in -20..-4, so zero is inside the scale: errors of 5 and 25 give
// -4..20. Without a valid error the function returns false and leaves `scale` untouched.
bool CalibrationGraphScale(const ReportRun& run, GraphScale& scale) {
  bool any = false;
  for (const ReportMeter& m : run.meters) {
    if (!m.present || (m.serial & 0xFFFFFF) == 0) continue;
    for (size_t p = 0; p < 3; ++p) {
      if (!m.valid[p]) continue;
      if (!any) scale.lower = scale.upper = m.error[p];
      scale.lower = std::min(scale.lower, m.error[p]);
      scale.upper = std::max(scale.upper, m.error[p]);
      any = true;
    }
  }
  if (!any) return false;
  scale.upper = std::clamp(scale.upper, 4.0, 20.0);
  scale.lower = std::clamp(scale.lower, -20.0, -4.0);
  return true;
}

// The kReport indices also select from kGraphFlows, which starts with the Qmax flow 6.0. Walking
// them backwards gives points with rising flow; a point without a valid error is skipped, so the
// result holds zero to three points.
std::vector<std::pair<double, double>> CalibrationGraphPoints(const ReportMeter& meter) {
  std::vector<std::pair<double, double>> points;
  for (const int p : {kReportQmin, kReport02Qmax, kReportQmax})
    if (meter.valid[static_cast<size_t>(p)]) points.emplace_back(kGraphFlows[p], meter.error[static_cast<size_t>(p)]);
  return points;
}

std::string MeterResultsText(const GridCellText& cell, int row) {
  return cell(kResultColumns[0], row) + "\n" + cell(kResultColumns[1], row) + "\n" + cell(kResultColumns[2], row);
}

std::string AllResultsText(const GridCellText& cell) {
  std::string text;
  // Tabs and line feeds go between items only, so the text ends right after the last cell and no
  // empty cell or line follows.
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 8; ++row) {
      if (row > 0) text += '\t';
      text += cell(kResultColumns[c], row);
    }
    if (c < 2) text += '\n';
  }
  return text;
}

bool StartReportProgram(const std::string& program, const std::string& input_path) {
  pid_t pid = 0;
  if (sys::SpawnProcess({program, input_path}, {}, &pid) != 0) return false;
  // The child is handed over for reaping because nothing here waits for it; an unreaped child
  // would stay as a zombie.
  sys::ReapInBackground(pid);
  return true;
}

}  // namespace gasstand
