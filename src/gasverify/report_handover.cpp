/*
 * Builds the keys that an external report program reads, writes them as a settings-form file and
 * starts that program. ProtocolKeys covers the seven places of a bench run, IndividualReportKeys a
 * single meter, whose verdict comes from IndividualFailure. Either list becomes bytes in
 * HandoverFileBytes, and the file has to be written before StartReportProgram is given its path.
 * The flows of the individual report pass through the settings: StoreReportFlows leaves them there
 * and IndividualReportKeys reads them back, so storing has to come first.
 */
#include "gasverify/report_handover.h"

#include <QDateTime>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/safe_file.h"

namespace gasverify {

namespace {

constexpr char kIreport[] = "IREPORT";

std::string HandoverComma(std::string s) { return PointToComma(s); }

// A cell's number as the report reads it: empty or no number gives 0.
double HandoverNumber(const std::string& text) {
  const auto v = foundation::ReadFieldDecimal(text, -1e12, 1e12);
  return v ? *v : 0.0;
}

std::string HandoverDatePart(const std::string& s) {
  // Takes the text before the first space; a label without a space gives an empty date, not the
  // whole label.
  const auto p = s.find(' ');
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string HandoverFileName(const std::string& s) {
  const auto p = s.find_last_of("/\\");
  return p == std::string::npos ? s : s.substr(p + 1);
}

char HandoverSeparator(bool date) {
  const QString format = date ? QLocale().dateFormat(QLocale::ShortFormat) : QLocale().timeFormat(QLocale::ShortFormat);
  // The first character of the locale's short format that is not a letter serves: dd.MM.yy gives a
  // point, h:mm a colon. One outside Latin-1 converts to 0 and gets the fallback.
  for (QChar c : format)
    if (!c.isLetter()) return c.toLatin1() ? c.toLatin1() : (date ? '/' : ':');
  return date ? '/' : ':';
}

}  // namespace

std::string FormatFloatText1(const std::string& text) { return FormatFloat1(static_cast<float>(HandoverNumber(text))); }

IniKeys ProtocolKeys(const HandoverSheet& s) {
  IniKeys keys;
  auto key = [&keys](std::string name, std::string value) { keys.emplace_back(std::move(name), std::move(value)); };
  const bool v = s.verification;
  key("Rampa", s.rampa);
  key("Nomer", s.number);
  key("Press", s.press);
  key("Temper", HandoverComma(s.temperature));
  key("Surname", s.surname);
  key("Qmax", s.reference_labels[kQmax]);
  key("Qmid", s.reference_labels[kMid]);
  key("Qmin", s.reference_labels[kQmin]);
  key("Humidity", s.humidity);
  std::string good;
  // Joins the serials of the passed places in place order, with no comma at either end: 12-5 at
  // place 1 and 12-9 at place 3 give 12-5,12-9.
  for (int n = 1; n <= kBenchPlaces; ++n) {
    const HandoverPlace& p = s.places[n];
    if (p.serial.empty() || !p.passed) continue;
    if (!good.empty()) good += ",";
    good += p.serial;
  }
  key("Good", good);
  key("FileName", HandoverFileName(s.status_file));
  key("QmaxStart", s.start_labels[kQmax]);
  key("QmidStart", s.start_labels[kMid]);
  key("QminStart", s.start_labels[kQmin]);
  key("Header", (v ? "Протокол государственной поверки счетчиков газа " : "Протокол заводской калибровки счетчиков газа ") +
                    s.meter_type);
  key("HeaderTop",
      (v ? "Карта поверки газовых счётчиков " : "Карта технологической калибровки газовых счётчиков ") + s.meter_type);
  key("HeaderBottom",
      (v ? "госповерки (заводской поверки) счётчиков газа " : "технологической калибровки счётчиков газа ") + s.meter_type);
  key("RepDate", HandoverDatePart(s.start_labels[kQmax]));
  key("DopProc", FormatFloat1(static_cast<float>(s.tolerance[kQmax])));
  key("DopProcMin", FormatFloat1(static_cast<float>(s.tolerance[kQmin])));
  key("QMidVal", s.mid_01 ? "0,1" : "0,2");
  // The decimals grow as the flows fall, so a small flow keeps its digits: 6 gets one, 1.2 two and
  // 0.04 three.
  key("VQmax", FormatFloat1(static_cast<float>(s.qmax)));
  key("VQmid", FormatFloat2(static_cast<float>(s.mid_flow)));
  key("VQmin", FormatFloat3(static_cast<float>(s.min_flow)));
  key("Type", s.meter_type);
  for (int n = 1; n <= kBenchPlaces; ++n) {
    const HandoverPlace& p = s.places[n];
    const std::string i = std::to_string(n);
    auto comma = [&](std::string name, const std::string& value) { key(std::move(name), HandoverComma(value)); };
    key("Counter" + i, p.serial);
    // Cell 0 of a result goes out under Rampa, 1 as Start, 2 as End, 3 as V and 4 as Res. Cell 0
    // is read as a number and given one decimal, so an empty one becomes a zero; the others are
    // passed on as text.
    key("Rampa" + i + "mid", FormatFloatText1(p.result[kMid][0]));
    key("Rampa" + i + "min", FormatFloatText1(p.result[kQmin][0]));
    key("Rampa" + i + "max", FormatFloatText1(p.result[kQmax][0]));
    comma("Start" + i + "Qmid", p.result[kMid][1]);
    comma("End" + i + "Qmid", p.result[kMid][2]);
    comma("Res" + i + "Qmid", p.result[kMid][4]);
    comma("Start" + i + "Qmin", p.result[kQmin][1]);
    comma("End" + i + "Qmin", p.result[kQmin][2]);
    // Qmin is the exception: its error is the refined one kept beside the result cells, so a
    // change to cell 4 does not reach this key.
    comma("Res" + i + "Qmin", p.qmin_refined_error);
    comma("Start" + i + "Qmax", p.result[kQmax][1]);
    comma("End" + i + "Qmax", p.result[kQmax][2]);
    comma("Res" + i + "Qmax", p.result[kQmax][4]);
    comma("T" + i + "min", p.detail_temperature[kQmin]);
    comma("T" + i + "mid", p.detail_temperature[kMid]);
    comma("T" + i + "max", p.detail_temperature[kQmax]);
    comma("V" + i + "min", p.result[kQmin][3]);
    comma("V" + i + "mid", p.result[kMid][3]);
    comma("V" + i + "max", p.result[kQmax][3]);
    // A place without a serial gets no verdict, so that an empty place is not reported as
    // rejected.
    key("RT" + i, p.serial.empty() ? "" : p.passed ? "Годен" : "Брак");
    comma("K" + i + "min", p.detail_correction[kQmin]);
    comma("K" + i + "mid", p.detail_correction[kMid]);
    comma("K" + i + "max", p.detail_correction[kQmax]);
  }
  return keys;
}

std::string HandoverFileBytes(const IniKeys& keys) {
  std::string text = "[DATA]\r\n";
  // Names and values go out as they are, one pair to a line, so neither may contain a line break.
  // The conversion to the code page comes last, over the whole UTF-8 text.
  for (const auto& [name, value] : keys) text += name + "=" + value + "\r\n";
  return cp::Utf8ToCp1251(text);
}

std::string MidFlowText(bool mid_01) { return mid_01 ? "0,1 Qmax" : "0,2 Qmax"; }

std::optional<std::string> IndividualFailure(const IndividualReport& r) {
  const std::string mid = MidFlowText(r.mid_01);
  // Missing runs are looked for at the three flows before a limit is judged, and the first finding
  // wins: with a Qmax error of 2.0 and no Qmin error the text is about Qmin.
  if (r.result[kQmax][4].empty()) return "Поверка Qmax не проводилась";
  if (r.result[kMid][4].empty()) return "Поверка " + mid + " не проводилась";
  if (r.result[kQmin][4].empty()) return "Поверка Qmin не проводилась";
  // Fixed limits of the individual protocol, whatever the window's
  // permitted errors (which go into the file beside them).
  if (std::fabs(HandoverNumber(r.result[kQmax][4])) > 1.5) return "Погрешность Qmax превышает допустимую";
  if (std::fabs(HandoverNumber(r.result[kMid][4])) > 1.5) return "Погрешность " + mid + " превышает допустимую";
  // The sign does not matter and the limit itself passes: -3.0 is within it, -3.1 is not.
  if (std::fabs(HandoverNumber(r.result[kQmin][4])) > 3.0) return "Погрешность Qmin превышает допустимую";
  return std::nullopt;
}

IniKeys IndividualReportKeys(const IndividualReport& r, const TFastIniFile* params) {
  IniKeys keys;
  auto key = [&keys](std::string name, std::string value) { keys.emplace_back(std::move(name), std::move(value)); };
  auto ireport = [params](const char* name) { return params ? params->ReadString(kIreport, name, "") : std::string(); };
  std::string date, time;
  // A start time of 0 or less leaves date and time empty. Seconds are rounded to whole
  // milliseconds, 1.5 to 1500, and the texts show local time.
  if (r.start_time > 0) {
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(r.start_time * 1000)));
    const char ds = HandoverSeparator(true), ts = HandoverSeparator(false);
    date = start.toString(QString("dd%1MM%1yyyy").arg(QChar(ds))).toStdString();
    time = start.toString(QString("hh%1mm").arg(QChar(ts))).toStdString();
  }
  key("DATE", date);
  key("TIME", time);
  key("SN", r.serial);
  key("TYPE", r.meter_type);
  key("TEMP", r.temperature);
  key("PRESS", r.press);
  key("HUM", r.humidity);
  key("Qmid", MidFlowText(r.mid_01));
  key("RMAX", ireport("Rmax"));
  key("RMID", ireport("Rmid"));
  key("RMIN", ireport("Rmin"));
  const char* suffix[3] = {"MAX", "MID", "MIN"};
  // A run with no reference volume (the window shows "-": its volume or
  // temperature is no number) has none to report, not a volume of 0.
  for (int f = 0; f < 3; ++f)
    key(std::string("VET") + suffix[f], r.reference[f] > 0 ? FormatFloat2(static_cast<float>(r.reference[f])) : "");
  for (int f = 0; f < 3; ++f) key(std::string("START") + suffix[f], r.result[f][1]);
  for (int f = 0; f < 3; ++f) key(std::string("END") + suffix[f], r.result[f][2]);
  for (int f = 0; f < 3; ++f) key(std::string("V") + suffix[f], r.result[f][3]);
  for (int f = 0; f < 3; ++f) key(std::string("DOP") + suffix[f], FormatFloat1(static_cast<float>(r.tolerance[f])));
  for (int f = 0; f < 3; ++f) key(std::string("P") + suffix[f], r.result[f][0]);
  for (int f = 0; f < 3; ++f) key(std::string("ER") + suffix[f], r.result[f][4]);
  const auto reason = IndividualFailure(r);
  // REASON is written just for a failed meter, so a reader must allow for its absence. The same
  // value decides RESULT, which keeps the two in step.
  if (reason) key("REASON", *reason);
  key("RESULT", reason ? "негоден" : "годен");
  const char* copies[][2] = {{"NUMBER", "Num"},    {"OWNER", "Owner"},   {"ORG", "Org"},         {"POVORG", "PovOrg"},
                             {"METOD", "Met"},     {"PRIBOR1", "Pr1"},   {"PRIBOR2", "Pr2"},     {"PRIBOR3", "Pr3"},
                             {"LOSTMAX", "Lmax"},  {"LOSTMID", "Lmid"},  {"LOSTMIN", "Lmin"},    {"FIO", "Fio"},
                             {"DAY", "Day"},       {"MONTH", "Month"},   {"YEAR", "Year"}};
  for (const auto& c : copies) key(c[0], ireport(c[1]));
  return keys;
}

double RunFlowRate(double packet_flow, const std::string& place1_error, double seconds, double reference) {
  // A flow from the packet is corrected by the error of place 1: 600 with an error of 2 % gives
  // 588. Otherwise the reference is divided by the time: 100 in 60 s is 6000 per hour, and a time
  // of 0 gives 0.
  if (packet_flow > 0) return packet_flow * (1.0 - HandoverNumber(place1_error) / 100.0);
  const double hours = seconds / 3600.0;
  return hours > 0 ? reference / hours : 0.0;
}

void StoreReportFlows(TFastIniFile& params, const std::array<double, 3>& flows_lph) {
  const char* keys[3] = {"Rmax", "Rmid", "Rmin"};
  // Litres per hour become m3 per hour, 6000 giving 6.00. A flow of 0 or less is skipped, so the
  // settings keep the value they had; saving params is left to the caller.
  for (int f = 0; f < 3; ++f)
    if (flows_lph[f] > 0) params.WriteString(kIreport, keys[f], FormatFloat2(static_cast<float>(flows_lph[f] * 0.001)));
}

bool WriteHandoverFile(const std::string& path, const IniKeys& keys, int* error) {
  return sys::WriteFileAtomically(path, HandoverFileBytes(keys), error);
}

std::optional<std::string> StartReportProgram(const std::string& program, const std::string& handover) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec)) return "Не найдена программа отчёта:\n" + program;
  pid_t pid = 0;
  // Gives 0 on success, else an error number for strerror. The failure return has to come before
  // the reaping, which needs the pid of a started process.
  const int failure = sys::SpawnProcess({program, handover}, {}, &pid);
  if (failure != 0) return "Не удалось запустить программу отчёта:\n" + program + "\n" + std::strerror(failure);
  // The window does not wait for the report program.
  sys::ReapInBackground(pid);
  return std::nullopt;
}

}  // namespace gasverify
