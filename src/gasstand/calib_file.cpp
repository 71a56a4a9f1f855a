/*
 * Turns a finished calibration run into ini text and back, and picks the dated folder and file
 * name under which a new run is stored. Writing goes through the ini's current section, which is
 * shared state: it is set before each group of keys and stays until changed. Reading has one
 * routine for two uses: first with a check attached, into a scratch run, to find damaged numbers,
 * then without a check, into the caller's objects. The second pass turns a bad number silently
 * into 0, so the check has to come first. Meters are tied to their sections by index 0 to 7, so a
 * skipped meter leaves a gap and the others keep their numbers.
 */
#include "gasstand/calib_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "gasstand/meter_table.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"

namespace gasstand {

namespace {

constexpr const char* kMonthNames[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                         "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

// The key goes into whatever section ini.ValueSection names at that moment, so the caller must set
// the section before the first Put of a group.
void Put(TFastIniFile& ini, const std::string& key, const TIniParam& value) { ini.WriteValue(key, value); }
void PutReal(TFastIniFile& ini, const std::string& key, double value) { Put(ini, key, TIniParam(value)); }
void PutText(TFastIniFile& ini, const std::string& key, const std::string& value) { Put(ini, key, TIniParam(value)); }

std::string PacketText(const uint8_t (&packet)[kPacketHeadSize]) {
  return radio::PacketHexDigits(std::span<const uint8_t>(packet, kPacketHeadSize));
}

// Only the low 24 bits make up the serial, so 0x01000005 is written as the block id of 0x000005.
// The bits above them do not survive a save and a load.
std::string SerialText(uint32_t serial) { return radio::BlockIdToText(BLOCK_ID::FromValue(serial & 0xFFFFFF)); }

// Null stands for a missing section as well as a missing key. Callers that must tell an absent key
// from an empty value use this; Text gives an empty string for both.
const TIniParam* Find(const TFastIniFile& ini, const std::string& section, const std::string& key) {
  const TIniSection* s = ini.FindSection(section);
  return s ? s->Find(key) : nullptr;
}
std::string Text(const TFastIniFile& ini, const std::string& section, const std::string& key) {
  const TIniParam* p = Find(ini, section, key);
  return p ? p->AsString() : std::string();
}

// The numbers of the file as the reading takes them. With a check each
// present number must be whole within its range (a refusal names its
// line, and the number reads as 0); without one the file was checked
// before.
class Numbers {
 public:
  Numbers(const TFastIniFile& ini, foundation::SavedFileCheck* check) : ini_(ini), check_(check) {}

  // An absent key is a plain 0 and is never refused, so files lacking some keys still pass the
  // check. Only a value that is present can be refused.
  double Real(const std::string& section, const std::string& key) {
    const TIniParam* p = Find(ini_, section, key);
    if (!p) return 0.0;
    if (check_) return check_->IniDecimal(Named(section), key, p->AsString(), -1e12, 1e12).value_or(0.0);
    return p->WholeDecimal().value_or(0.0);
  }
  // The limits apply only when a check is attached. Without one the value comes back as it stands,
  // so 70000 for a 16-bit code would be cut to 4464 by the caller's cast; the file must have been
  // checked before. The limits themselves must fit in int, because the checked value is narrowed
  // to it.
  int Integer(const std::string& section, const std::string& key, int64_t min, int64_t max) {
    const TIniParam* p = Find(ini_, section, key);
    if (!p) return 0;
    if (check_) return static_cast<int>(check_->IniInteger(Named(section), key, p->AsString(), min, max).value_or(0));
    return p->WholeInteger().value_or(0);
  }
  bool Flag(const std::string& section, const std::string& key) {
    const TIniParam* p = Find(ini_, section, key);
    if (!p) return false;
    if (check_) return check_->IniFlag(Named(section), key, p->AsString()).value_or(false);
    return p->WholeInteger().value_or(0) != 0;
  }
  // A meter's serial "year-number" (year 0..255, number 0..65535; no dash:
  // number 0).
  uint32_t Serial(const std::string& section, const std::string& key) {
    // An absent key means no meter in this place and gives 0 without a refusal, unlike a text that
    // is present but malformed.
    if (!Find(ini_, section, key)) return 0;
    const std::string text = Text(ini_, section, key);
    // "24-1234" gives year 24 and number 1234. For "24" there is no dash, so substr takes the
    // whole text as the year and the number is 0. "300-1" fails on the year and the whole serial
    // becomes 0.
    const size_t dash = text.find('-');
    const std::optional<int64_t> year = foundation::ReadFieldInteger(text.substr(0, dash), 0, 255);
    const std::optional<int64_t> number =
        dash == std::string::npos ? std::optional<int64_t>(0)
                                  : foundation::ReadFieldInteger(text.substr(dash + 1), 0, 65535);
    if (!year || !number) {
      if (check_) check_->RefuseIni(Named(section), key);
      return 0;
    }
    BLOCK_ID id;
    id.Year = static_cast<uint8_t>(*year);
    id.Number = static_cast<uint16_t>(*number);
    return id.Value();
  }

 private:
  // The section without a name is written as "[NONAMED]".
  static std::string Named(const std::string& section) { return section.empty() ? "NONAMED" : section; }

  // Held by reference and not owned: the ini, and the check if there is one, must outlive this
  // object.
  const TFastIniFile& ini_;
  // Null selects the reading without refusals, where a bad value becomes 0 or false.
  foundation::SavedFileCheck* check_;
};

// Creates a single level, so the parent must exist already. A folder that is already there counts
// as success, which lets the same path be asked for at each new file.
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Fills the ini in memory only; nothing reaches the disk until the caller saves it. Key and
// section names must match those in ReadCalibrationWith, since a key that is not found there reads
// as 0 or empty without any message.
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
  // The underscore separates the set from the index: index 2 of the first set is "PogMax2", index
  // 2 of this one is "PogMax2_2".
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
  // A null entry leaves its grid out. The position in the array chooses the section name, so the
  // caller must fill the array in the order of kCalibrationGridSections.
  for (size_t g = 0; g < grids.size(); ++g)
    if (grids[g]) ini.SaveRows(kCalibrationGridSections[g], *grids[g], 0);
  // The page numbers belong to the section without a name, so it is chosen again after the grids.
  ini.ValueSection.clear();
  Put(ini, "PageControl1", TIniParam(static_cast<int32_t>(head.page1)));
  Put(ini, "PageControl2", TIniParam(static_cast<int32_t>(head.page2)));

  for (int k = 0; k < 8; ++k) {
    const RUN_METER& m = places.Run(k);
    // A place without a serial gets no section at all. On reading, its missing BlockId gives
    // serial 0 and the meter stays empty. The test uses the same 24 bits that SerialText writes.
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
    // Numbers the packets from 0 without gaps, as in "PacketsQmax0", "PacketsQmax1". The reading
    // depends on this, because it stops at the first number it does not find.
    const auto list = [&](const char* key, const std::vector<PacketHead>& packets) {
      for (size_t n = 0; n < packets.size(); ++n)
        PutText(ini, key + std::to_string(n),
                radio::PacketHexDigits(std::span<const uint8_t>(packets[n].data(), packets[n].size())));
    };
    list("PacketsQmax", m.QmaxPackets);
    list("Packets02Qmax", m.Q02maxPackets);
    list("PacketsQmin", m.QminPackets);
  }
  // Unlike the run meters, a place with a zero serial is written too, so the file has all sixteen
  // sections, from "Rampa1Counter0" to "Rampa2Counter7".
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
  // Decoding goes into a scratch array and is copied only on success, so a text that breaks off
  // halfway leaves the caller's buffer all zero and not partly filled.
  uint8_t bytes[kPacketHeadSize] = {};
  if (!radio::HexTextToPacket(std::span<uint8_t>(bytes, kPacketHeadSize), text, static_cast<int>(kPacketHeadSize)))
    return false;
  std::copy(std::begin(bytes), std::end(bytes), std::begin(buffer));
  return true;
}

namespace {

// Shared by the check and the real load, so that exactly the numbers the load takes are the ones
// checked. Any number added here should go through `numbers` and not straight through the ini, or
// a damaged value would pass the check unseen.
void ReadCalibrationWith(const TFastIniFile& ini, Numbers& numbers, STAND_SETTINGS& run, CalibrationHead& head,
                         const CalibrationGridsIn& grids, StandPlaces& places, const DebugLines& debug) {
  const std::string s;  // "NONAMED"
  head.test_ramp1 = numbers.Flag(s, "TestRampa");
  run.SetRampText(Text(ini, s, "RampaText"));
  run.SetOperator(Text(ini, s, "Operator"));
  run.SetMeterType(Text(ini, s, "Type"));
  run.Qmax = numbers.Real(s, "Qmax");
  run.Qmid = numbers.Real(s, "Qmid");
  run.Qmin = numbers.Real(s, "Qmin");
  run.VolumeQmax = numbers.Real(s, "VolumeQmax");
  run.Volume02Qmax = numbers.Real(s, "Volume02Qmax");
  run.VolumeQmin = numbers.Real(s, "VolumeQmin");
  run.Temperature = numbers.Real(s, "Temperature");
  run.Pressure = numbers.Real(s, "Pressure");
  run.PressureIzb = numbers.Real(s, "PressureIzb");
  run.SetBatch(Text(ini, s, "Partija"));
  // The range 0 to 65535 given to the check is what makes the cast to 16 bits lossless.
  head.pressure_atm = static_cast<uint16_t>(numbers.Integer(s, "PressureAtm", 0, 65535));
  head.pressure_start = static_cast<uint16_t>(numbers.Integer(s, "PressureStart", 0, 65535));
  head.pressure_end = static_cast<uint16_t>(numbers.Integer(s, "PressureEnd", 0, 65535));
  run.TemperatureRampa = numbers.Real(s, "TemperatureRampa");
  head.start_time = numbers.Real(s, "StartTime");
  head.end_time = numbers.Real(s, "EndTime");
  // Null grids are skipped. The check passes only null ones, so grid cells are not examined by it.
  for (size_t g = 0; g < grids.size(); ++g)
    if (grids[g]) ini.LoadRows(kCalibrationGridSections[g], *grids[g], 0);
  head.page1 = numbers.Integer(s, "PageControl1", INT32_MIN, INT32_MAX);
  head.page2 = numbers.Integer(s, "PageControl2", INT32_MIN, INT32_MAX);

  for (int k = 0; k < 8; ++k) {
    RUN_METER& m = places.Run(k);
    // Each meter is emptied before its section is looked at, so a place absent from the file does
    // not keep the serial or packets of the run shown before.
    m.Reset();
    m.ClearPackets();
    const std::string section = "Counter" + std::to_string(k);
    m.Serial = numbers.Serial(section, "BlockId");
    // Without a serial the rest of the section is not read, and so not checked either. A damaged
    // BlockId also ends up here, but with a check attached its refusal is already recorded.
    if (m.Serial == 0) continue;
    m.QmaxValid = numbers.Flag(section, "ProcentQmaxIsValid");
    m.QmaxError = numbers.Real(section, "ProcentQmax");
    m.QmaxNewCorrection = numbers.Real(section, "CorrProcentQmax");
    m.Q02maxValid = numbers.Flag(section, "Procent02QmaxIsValid");
    m.Q02maxError = numbers.Real(section, "Procent02Qmax");
    m.Q02maxNewCorrection = numbers.Real(section, "CorrProcent02Qmax");
    m.QminValid = numbers.Flag(section, "ProcentQminIsValid");
    m.QminError = numbers.Real(section, "ProcentQmin");
    m.QminNewCorrection = numbers.Real(section, "CorrProcentQmin");
    // One buffer serves the last packet and then all the impulse packets: `view` below looks at
    // this array, and each successful ReadFilePacket replaces what it shows.
    uint8_t packet[kPacketHeadSize];
    if (ReadFilePacket(Text(ini, section, "LastPacket"), packet)) std::copy(std::begin(packet), std::end(packet), m.LastPacket);
    const std::span<const uint8_t> view(packet, kPacketHeadSize);
    // The loop ends at the first missing number: with keys 0, 1 and 3 present, packet 3 is not
    // read. A text that does not decode is only skipped, and the loop goes on to the next number.
    for (int n = 0; const TIniParam* p = Find(ini, section, "PacketsQmax" + std::to_string(n)); ++n)
      if (ReadFilePacket(p->AsString(), packet)) m.AddQmaxPacket(view, debug);
    for (int n = 0; const TIniParam* p = Find(ini, section, "Packets02Qmax" + std::to_string(n)); ++n)
      if (ReadFilePacket(p->AsString(), packet)) m.Add02QmaxPacket(view, debug);
    for (int n = 0; const TIniParam* p = Find(ini, section, "PacketsQmin" + std::to_string(n)); ++n)
      if (ReadFilePacket(p->AsString(), packet)) m.AddQminPacket(view);
  }
}

}  // namespace

void ReadCalibration(const TFastIniFile& ini, STAND_SETTINGS& run, CalibrationHead& head,
                     const CalibrationGridsIn& grids, StandPlaces& places, const DebugLines& debug) {
  // A null check means that nothing is refused here; a caller that has to report damage runs
  // CheckCalibrationFile first.
  Numbers numbers(ini, nullptr);
  ReadCalibrationWith(ini, numbers, run, head, grids, places, debug);
}

bool CheckCalibrationFile(const std::string& path, std::string* error) {
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  TFastIniFile ini(path, true);
  // The ini is filled from the same bytes that the check receives, so the line a refusal names
  // belongs to the text that was parsed.
  ini.LoadFromBytes(bytes);
  // The whole reading into a scratch run: every number it takes is checked.
  foundation::SavedFileCheck check(path, bytes);
  Numbers numbers(ini, &check);
  STAND_SETTINGS run;
  CalibrationHead head;
  METER_TABLE table;
  ClearMeterTable(table);
  StandPlaces places(table, StandPlaces::Hooks{});
  // The run, head and meter table are local and dropped at the end, so the caller's data stays
  // untouched whatever the file holds. The empty hooks and debug lines keep this trial reading
  // apart from the window's own.
  ReadCalibrationWith(ini, numbers, run, head, CalibrationGridsIn{}, places, DebugLines{});
  if (check.ok()) return true;
  if (error) *error = check.error();
  return false;
}

bool LoadCalibrationFile(const std::string& path, STAND_SETTINGS& run, CalibrationHead& head,
                         const CalibrationGridsIn& grids, StandPlaces& places, const DebugLines& debug,
                         std::string* error) {
  // Nothing of the caller's is changed before this check and the read below have both succeeded;
  // ReadCalibration then overwrites the run, head, grids and meters directly.
  if (!CheckCalibrationFile(path, error)) return false;
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  TFastIniFile ini(path, true);
  ini.LoadFromBytes(bytes);
  ReadCalibration(ini, run, head, grids, places, debug);
  return true;
}

std::string CalibrationMonthFolder(const std::string& kaprium, int year, int month) {
  char text[32];
  std::snprintf(text, sizeof text, "/%04d/%02d ", year, month);
  // For March 2024 the result is the root plus "/2024/03 март". A month outside 1 to 12 takes the
  // name of January to stay inside the array, while the number in the text remains as given.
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
  // The list runs from the root down to the day because MakeFolder makes one level at a time. If
  // one fails, the empty result tells the caller there is no place to save; folders made before it
  // remain.
  for (const std::string& folder : {kaprium, kaprium + y, CalibrationMonthFolder(kaprium, year, month),
                                    CalibrationDayFolder(kaprium, year, month, day)})
    if (!MakeFolder(folder)) return {};
  const std::string day_folder = CalibrationDayFolder(kaprium, year, month, day);
  // Takes the lowest free number: with 1.rmp and 3.rmp present the result is 2.rmp. The file is
  // not created here, so a second call before the save gives the same name again.
  for (int n = 1;; ++n) {
    const std::string path = day_folder + "/" + std::to_string(n) + ".rmp";
    if (!Exists(path)) return path;
  }
}

}  // namespace gasstand
