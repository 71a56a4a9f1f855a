#include "gasstand/calib_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "foundation/number_text.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"

namespace gasstand {

namespace {

constexpr const char* kMonthNames[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                         "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

void Put(TFastIniFile& ini, const std::string& key, const TIniParam& value) { ini.WriteValue(key, value); }
void PutReal(TFastIniFile& ini, const std::string& key, double value) { Put(ini, key, TIniParam(value)); }
void PutText(TFastIniFile& ini, const std::string& key, const std::string& value) { Put(ini, key, TIniParam(value)); }

std::string PacketText(const uint8_t (&packet)[kPacketHeadSize]) {
  return radio::PacketHexDigits(std::span<const uint8_t>(packet, kPacketHeadSize));
}

std::string SerialText(uint32_t serial) { return radio::BlockIdToText(BLOCK_ID::FromValue(serial & 0xFFFFFF)); }

const TIniParam* Find(const TFastIniFile& ini, const std::string& section, const std::string& key) {
  const TIniSection* s = ini.FindSection(section);
  return s ? s->Find(key) : nullptr;
}
std::string Text(const TFastIniFile& ini, const std::string& section, const std::string& key) {
  const TIniParam* p = Find(ini, section, key);
  return p ? p->AsString() : std::string();
}
double Real(const TFastIniFile& ini, const std::string& section, const std::string& key) {
  const TIniParam* p = Find(ini, section, key);
  const double v = p ? p->AsDouble() : 0.0;
  return std::isfinite(v) ? v : 0.0;
}
int Integer(const TFastIniFile& ini, const std::string& section, const std::string& key) {
  const TIniParam* p = Find(ini, section, key);
  return p ? p->AsIntegerDef() : 0;
}

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void WriteCalibration(TFastIniFile& ini, const STAND_SETTINGS& run, const CalibrationHead& head,
                      const CalibrationGridsOut& grids, const StandPlaces& places) {
  ini.ValueSection.clear();  // "NONAMED"
  Put(ini, "TestRampa", TIniParam(head.test_ramp1));
  PutText(ini, "RampaText", run.GetRampText());
  PutText(ini, "Operator", run.GetOperator());
  PutText(ini, "Type", run.GetMeterType());
  PutReal(ini, "Qmax", run.Qmax);
  PutReal(ini, "Qmid", run.Qmid);
  PutReal(ini, "Qmin", run.Qmin);
  PutReal(ini, "VolumeQmax", run.VolumeQmax);
  PutReal(ini, "Volume02Qmax", run.Volume02Qmax);
  PutReal(ini, "VolumeQmin", run.VolumeQmin);
  PutReal(ini, "CompensationQMaxRamp1", run.CompensationQMaxRamp1);
  PutReal(ini, "Compensation02QMaxRamp1", run.Compensation02QMaxRamp1);
  PutReal(ini, "CompensationQMinRamp1", run.CompensationQMinRamp1);
  PutReal(ini, "CompensationQMaxRamp2", run.CompensationQMaxRamp2);
  PutReal(ini, "Compensation02QMaxRamp2", run.Compensation02QMaxRamp2);
  PutReal(ini, "CompensationQMinRamp2", run.CompensationQMinRamp2);
  for (int i = 0; i < 8; ++i) {
    PutReal(ini, "PogMax" + std::to_string(i), run.PogMax[i]);
    PutReal(ini, "Pog02Max" + std::to_string(i), run.Pog02Max[i]);
    PutReal(ini, "PogMin" + std::to_string(i), run.PogMin[i]);
  }
  for (int i = 0; i < 8; ++i) {
    PutReal(ini, "PogMax2_" + std::to_string(i), run.PogMax2[i]);
    PutReal(ini, "Pog02Max2_" + std::to_string(i), run.Pog02Max2[i]);
    PutReal(ini, "PogMin2_" + std::to_string(i), run.PogMin2[i]);
  }
  PutReal(ini, "WaitQmax", run.WaitQmax);
  PutReal(ini, "Wait02Qmax", run.Wait02Qmax);
  PutReal(ini, "WaitQmin", run.WaitQmin);
  PutReal(ini, "Temperature", run.Temperature);
  PutReal(ini, "Pressure", run.Pressure);
  PutReal(ini, "PressureIzb", run.PressureIzb);
  PutText(ini, "Partija", run.GetBatch());
  Put(ini, "PressureAtm", TIniParam(static_cast<int32_t>(head.pressure_atm)));
  Put(ini, "PressureStart", TIniParam(static_cast<int32_t>(head.pressure_start)));
  Put(ini, "PressureEnd", TIniParam(static_cast<int32_t>(head.pressure_end)));
  PutReal(ini, "TemperatureRampa", run.TemperatureRampa);
  PutReal(ini, "StartTime", head.start_time);
  PutReal(ini, "EndTime", head.end_time);
  for (size_t g = 0; g < grids.size(); ++g)
    if (grids[g]) ini.SaveRows(kCalibrationGridSections[g], *grids[g], 0);
  ini.ValueSection.clear();
  Put(ini, "PageControl1", TIniParam(static_cast<int32_t>(head.page1)));
  Put(ini, "PageControl2", TIniParam(static_cast<int32_t>(head.page2)));

  for (int k = 0; k < 8; ++k) {
    const RUN_METER& m = places.Run(k);
    if ((m.Serial & 0xFFFFFF) == 0) continue;
    ini.ValueSection = "Counter" + std::to_string(k);
    PutText(ini, "BlockId", SerialText(m.Serial));
    Put(ini, "ProcentQmaxIsValid", TIniParam(m.QmaxValid != 0));
    PutReal(ini, "ProcentQmax", m.QmaxError);
    PutReal(ini, "CorrProcentQmax", m.QmaxNewCorrection);
    Put(ini, "Procent02QmaxIsValid", TIniParam(m.Q02maxValid != 0));
    PutReal(ini, "Procent02Qmax", m.Q02maxError);
    PutReal(ini, "CorrProcent02Qmax", m.Q02maxNewCorrection);
    Put(ini, "ProcentQminIsValid", TIniParam(m.QminValid != 0));
    PutReal(ini, "ProcentQmin", m.QminError);
    PutReal(ini, "CorrProcentQmin", m.QminNewCorrection);
    PutText(ini, "LastPacket", PacketText(m.LastPacket));
    const auto list = [&](const char* key, const std::vector<PacketHead>& packets) {
      for (size_t n = 0; n < packets.size(); ++n)
        PutText(ini, key + std::to_string(n),
                radio::PacketHexDigits(std::span<const uint8_t>(packets[n].data(), packets[n].size())));
    };
    list("PacketsQmax", m.QmaxPackets);
    list("Packets02Qmax", m.Q02maxPackets);
    list("PacketsQmin", m.QminPackets);
  }
  for (int ramp = 1; ramp <= 2; ++ramp)
    for (int n = 0; n < 8; ++n) {
      ini.ValueSection = "Rampa" + std::to_string(ramp) + "Counter" + std::to_string(n);
      PutText(ini, "BlockId", SerialText(places.Place(ramp, n).Serial));
    }
}

bool SaveCalibrationFile(const std::string& path, const STAND_SETTINGS& run, const CalibrationHead& head,
                         const CalibrationGridsOut& grids, const StandPlaces& places) {
  // Started empty: keys of an older file of the same name are not kept.
  TFastIniFile ini(path, true);
  WriteCalibration(ini, run, head, grids, places);
  const bool saved = ini.Save();
  if (!saved) {
    // Not written: the destructor must not try again behind the caller.
    ini.LoadFromBytes({});
  }
  return saved;
}

bool ReadFilePacket(const std::string& text, uint8_t (&buffer)[kPacketHeadSize]) {
  std::fill(std::begin(buffer), std::end(buffer), 0);
  uint8_t bytes[kPacketHeadSize] = {};
  if (!radio::HexTextToPacket(std::span<uint8_t>(bytes, kPacketHeadSize), text, static_cast<int>(kPacketHeadSize)))
    return false;
  std::copy(std::begin(bytes), std::end(bytes), std::begin(buffer));
  return true;
}

void ReadCalibration(const TFastIniFile& ini, STAND_SETTINGS& run, CalibrationHead& head,
                     const CalibrationGridsIn& grids, StandPlaces& places, const DebugLines& debug) {
  const std::string s;  // "NONAMED"
  head.test_ramp1 = Integer(ini, s, "TestRampa") != 0;
  run.SetRampText(Text(ini, s, "RampaText"));
  run.SetOperator(Text(ini, s, "Operator"));
  run.SetMeterType(Text(ini, s, "Type"));
  run.Qmax = Real(ini, s, "Qmax");
  run.Qmid = Real(ini, s, "Qmid");
  run.Qmin = Real(ini, s, "Qmin");
  run.VolumeQmax = Real(ini, s, "VolumeQmax");
  run.Volume02Qmax = Real(ini, s, "Volume02Qmax");
  run.VolumeQmin = Real(ini, s, "VolumeQmin");
  run.Temperature = Real(ini, s, "Temperature");
  run.Pressure = Real(ini, s, "Pressure");
  run.PressureIzb = Real(ini, s, "PressureIzb");
  run.SetBatch(Text(ini, s, "Partija"));
  head.pressure_atm = static_cast<uint16_t>(Integer(ini, s, "PressureAtm"));
  head.pressure_start = static_cast<uint16_t>(Integer(ini, s, "PressureStart"));
  head.pressure_end = static_cast<uint16_t>(Integer(ini, s, "PressureEnd"));
  run.TemperatureRampa = Real(ini, s, "TemperatureRampa");
  head.start_time = Real(ini, s, "StartTime");
  head.end_time = Real(ini, s, "EndTime");
  for (size_t g = 0; g < grids.size(); ++g)
    if (grids[g]) ini.LoadRows(kCalibrationGridSections[g], *grids[g], 0);
  head.page1 = Integer(ini, s, "PageControl1");
  head.page2 = Integer(ini, s, "PageControl2");

  for (int k = 0; k < 8; ++k) {
    RUN_METER& m = places.Run(k);
    m.Reset();
    m.ClearPackets();
    const std::string section = "Counter" + std::to_string(k);
    BLOCK_ID id;
    radio::ParseBlockId(id, Text(ini, section, "BlockId").c_str());
    m.Serial = id.Value();
    if (m.Serial == 0) continue;
    m.QmaxValid = Integer(ini, section, "ProcentQmaxIsValid") != 0;
    m.QmaxError = Real(ini, section, "ProcentQmax");
    m.QmaxNewCorrection = Real(ini, section, "CorrProcentQmax");
    m.Q02maxValid = Integer(ini, section, "Procent02QmaxIsValid") != 0;
    m.Q02maxError = Real(ini, section, "Procent02Qmax");
    m.Q02maxNewCorrection = Real(ini, section, "CorrProcent02Qmax");
    m.QminValid = Integer(ini, section, "ProcentQminIsValid") != 0;
    m.QminError = Real(ini, section, "ProcentQmin");
    m.QminNewCorrection = Real(ini, section, "CorrProcentQmin");
    uint8_t packet[kPacketHeadSize];
    if (ReadFilePacket(Text(ini, section, "LastPacket"), packet)) std::copy(std::begin(packet), std::end(packet), m.LastPacket);
    const std::span<const uint8_t> view(packet, kPacketHeadSize);
    for (int n = 0; const TIniParam* p = Find(ini, section, "PacketsQmax" + std::to_string(n)); ++n)
      if (ReadFilePacket(p->AsString(), packet)) m.AddQmaxPacket(view, debug);
    for (int n = 0; const TIniParam* p = Find(ini, section, "Packets02Qmax" + std::to_string(n)); ++n)
      if (ReadFilePacket(p->AsString(), packet)) m.Add02QmaxPacket(view, debug);
    for (int n = 0; const TIniParam* p = Find(ini, section, "PacketsQmin" + std::to_string(n)); ++n)
      if (ReadFilePacket(p->AsString(), packet)) m.AddQminPacket(view);
  }
}

bool LoadCalibrationFile(const std::string& path, STAND_SETTINGS& run, CalibrationHead& head,
                         const CalibrationGridsIn& grids, StandPlaces& places, const DebugLines& debug) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, bytes)) return false;
  TFastIniFile ini(path, true);
  ini.LoadFromBytes(bytes);
  ReadCalibration(ini, run, head, grids, places, debug);
  return true;
}

std::string CalibrationMonthFolder(const std::string& kaprium, int year, int month) {
  char text[32];
  std::snprintf(text, sizeof text, "/%04d/%02d ", year, month);
  return kaprium + text + kMonthNames[(month >= 1 && month <= 12 ? month : 1) - 1];
}

std::string CalibrationDayFolder(const std::string& kaprium, int year, int month, int day) {
  char text[8];
  std::snprintf(text, sizeof text, "/%02d", day);
  return CalibrationMonthFolder(kaprium, year, month) + text;
}

std::string NewCalibrationFileName(const std::string& kaprium, int year, int month, int day) {
  char y[8];
  std::snprintf(y, sizeof y, "/%04d", year);
  for (const std::string& folder : {kaprium, kaprium + y, CalibrationMonthFolder(kaprium, year, month),
                                    CalibrationDayFolder(kaprium, year, month, day)})
    if (!MakeFolder(folder)) return {};
  const std::string day_folder = CalibrationDayFolder(kaprium, year, month, day);
  for (int n = 1;; ++n) {
    const std::string path = day_folder + "/" + std::to_string(n) + ".rmp";
    if (!Exists(path)) return path;
  }
}

}  // namespace gasstand
