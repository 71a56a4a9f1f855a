/*
 * Carries the stand's setup to and from an ini file. One template walk lists the keys of the
 * settings record, and three visitors run over it to write, read or check them, so their key names
 * cannot drift apart. The other keys are listed by hand in the export, the import and the check.
 * The import does not test the texts itself, so the check has to be run on a file before it is
 * read in. The sensor tables are exported together with the settings but imported by a separate
 * call.
 */
#include "gasstand/settings_export.h"

#include "foundation/fast_ini_file.h"
#include "foundation/typed_number.h"

#include <cstdint>
#include <optional>

namespace gasstand {

namespace {

constexpr const char* kExportData = "DATA";

// One walk over the exported keys in their order: `f` for doubles, `i` for
// whole numbers, `b` for flags, `s` for texts (given get/set).
template <typename Visitor>
void VisitSettings(STAND_SETTINGS& s, Visitor&& v) {
  // The record is taken by non-const reference even for writing, since the same line has to serve
  // the reader. A key added to this walk is exported and imported at once, and checked too if it
  // is a number or a flag.
  v.s("Rampa", [&] { return s.GetRampText(); }, [&](const std::string& t) { s.SetRampText(t); });
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    v.f("PogQMax1_" + n, s.PogMax[i]);
    v.f("Pog02QMax1_" + n, s.Pog02Max[i]);
    v.f("PogQMin1_" + n, s.PogMin[i]);
  }
  // The digit before the underscore picks the group of arrays and the one after it the element:
  // PogQMax2_7 is PogMax2[7].
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    v.f("PogQMax2_" + n, s.PogMax2[i]);
    v.f("Pog02QMax2_" + n, s.Pog02Max2[i]);
    v.f("PogQMin2_" + n, s.PogMin2[i]);
  }
  v.f("CompensationQMaxRamp1", s.CompensationQMaxRamp1);
  v.f("Compensation02QMaxRamp1", s.Compensation02QMaxRamp1);
  v.f("CompensationQMinRamp1", s.CompensationQMinRamp1);
  v.f("CompensationQMaxRamp2", s.CompensationQMaxRamp2);
  v.f("Compensation02QMaxRamp2", s.Compensation02QMaxRamp2);
  v.f("CompensationQMinRamp2", s.CompensationQMinRamp2);
  v.f("WaitQmax", s.WaitQmax);
  v.f("Wait02Qmax", s.Wait02Qmax);
  v.f("WaitQmin", s.WaitQmin);
  v.f("Qmax", s.Qmax);
  v.f("Qmid", s.Qmid);
  v.f("Qmin", s.Qmin);
  v.b("EnableHerm", s.EnableHerm);
  v.b("EnableQmax", s.EnableQmax);
  v.b("Enable02Qmax", s.Enable02Qmax);
  v.b("EnableQmin", s.EnableQmin);
  v.b("EnableCorrToCnt", s.EnableCorrToCnt);
  v.b("EnableRampaUp", s.EnableRampaUp);
  v.f("VolumeQmax", s.VolumeQmax);
  v.f("Volume02Qmax", s.Volume02Qmax);
  v.f("VolumeQmin", s.VolumeQmin);
  v.f("PumpTime", s.PumpTime);
  v.f("PressureTime", s.PressureTime);
  // The signed 16-bit value travels as its unsigned image: -5 is written as 65531, and the casts
  // after the visit turn 65531 back into -5. With the writer the value comes back unchanged.
  int atm = static_cast<uint16_t>(s.AtmAddon);
  v.i("AtmAddon", atm);
  s.AtmAddon = static_cast<int16_t>(static_cast<uint16_t>(atm));
  v.f("PressureProcent", s.PressureProcent);
  v.b("DebugMode", s.DebugMode);
  v.b("SelOperatorOnStart", s.SelOperatorOnStart);
  v.b("UseBrelok", s.UseBrelok);
  // The visitor takes an int reference, so the number goes through a local and is stored back
  // after the visit.
  int brelok = s.BrelokNum;
  v.i("BrelokNum", brelok);
  s.BrelokNum = brelok;
  v.b("PlaySound", s.PlaySound);
  v.b("EnableKapriumButtons", s.EnableKapriumButtons);
}

struct ExportWriter {
  TFastIniFile& file;
  void f(const std::string& key, double& value) { file.WriteFloat(kExportData, key, value); }
  void i(const std::string& key, int& value) { file.WriteInteger(kExportData, key, value); }
  void b(const std::string& key, uint8_t& value) { file.WriteBool(kExportData, key, value != 0); }
  template <typename Get, typename Set>
  void s(const std::string& key, Get get, Set) {
    file.WriteString(kExportData, key, get());
  }
};

// The value already held is passed as the default, so a missing key leaves it as it was. Flags are
// stored as exactly 0 or 1.
struct ExportReader {
  const TFastIniFile& file;
  void f(const std::string& key, double& value) { value = file.ReadFloat(kExportData, key, value); }
  void i(const std::string& key, int& value) { value = file.ReadInteger(kExportData, key, value); }
  void b(const std::string& key, uint8_t& value) { value = file.ReadBool(kExportData, key, value != 0) ? 1 : 0; }
  template <typename Get, typename Set>
  void s(const std::string& key, Get get, Set set) {
    set(file.ReadString(kExportData, key, get()));
  }
};

// Each present key's text must be a number of its kind: the import takes
// all or nothing.
struct ExportChecker {
  const TFastIniFile& file;
  std::string damaged;
  bool Present(const std::string& key) const { return file.ValueExists(kExportData, key); }
  std::string Text(const std::string& key) const { return file.ReadString(kExportData, key, ""); }
  void Mark(const std::string& key) {
    // Later marks are ignored, so the key reported is the first damaged one in the order of
    // checking.
    if (damaged.empty()) damaged = std::string(kExportData) + "/" + key;
  }
  void f(const std::string& key, double&) {
    // A missing key is no damage, because the reader then keeps the value it has.
    if (Present(key) && !foundation::ReadFieldDecimal(Text(key), -1e12, 1e12)) Mark(key);
  }
  void i(const std::string& key, int&) {
    if (Present(key) && !foundation::ReadFieldInteger(Text(key), INT32_MIN, INT32_MAX)) Mark(key);
  }
  void b(const std::string& key, uint8_t&) {
    if (Present(key) && !foundation::ReadFieldInteger(Text(key), 0, 1)) Mark(key);
  }
  template <typename Get, typename Set>
  void s(const std::string&, Get, Set) {}
};

}  // namespace

// Only raises: a VolumeQmax of 4 becomes 10, while 12 stays 12.
void ApplyVolumeMinimums(STAND_SETTINGS& s) {
  if (s.VolumeQmax < 10) s.VolumeQmax = 10;
  if (s.Volume02Qmax < 5) s.Volume02Qmax = 5;
  if (s.VolumeQmin < 1) s.VolumeQmin = 1;
}

bool ExportStandSettings(const std::string& path, StandSetupData& data, const SensorTables& tables) {
  // Written whole through the safe save: an old file of that name is
  // replaced only by the finished new one.
  TFastIniFile file(path, true);
  // This works on the caller's record, so the raised volumes stay there even when the save fails.
  ApplyVolumeMinimums(data.settings);
  VisitSettings(data.settings, ExportWriter{file});
  file.WriteString(kExportData, "Password", data.password);
  file.WriteBool(kExportData, "StendKAPRIUM", data.stend_kaprium);
  file.WriteBool(kExportData, "PanelInfo", data.panel_info);
  file.WriteBool(kExportData, "Podrobno", data.podrobno);
  file.WriteBool(kExportData, "ShowPressureIzb", data.show_pressure_izb);
  file.WriteInteger(kExportData, "ComPort", data.com_port);
  file.WriteInteger(kExportData, "Type", data.type);
  file.WriteString(kExportData, "RemoteAdr", data.remote_adr);
  file.WriteInteger(kExportData, "RemotePort", data.remote_port);
  size_t n = 0;
  for (; n < data.operators.size(); ++n) {
    file.WriteString(kExportData, "Operator" + std::to_string(n), data.operators[n].first);
    file.WriteString(kExportData, "Pass" + std::to_string(n), data.operators[n].second);
  }
  // The empty name marks the end of the list for the import: after two operators, Operator2 is
  // written empty. An operator with a blank name in the middle would end the list there.
  file.WriteString(kExportData, "Operator" + std::to_string(n), "");
  // A null table is skipped and its section is not written by this call.
  if (tables.temp1) tables.temp1->WriteToIni(file, "KALIBDATA_T1");
  if (tables.temp2) tables.temp2->WriteToIni(file, "KALIBDATA_T2");
  if (tables.pressure) tables.pressure->WriteToIni(file, "KALIBDATA_PRESS");
  return file.Save();
}

bool ImportStandSettings(const TFastIniFile& file, StandSetupData& data) {
  // Tested before anything is assigned, so a foreign file leaves the data untouched.
  if (!file.SectionExists(kExportData)) return false;
  VisitSettings(data.settings, ExportReader{file});
  // Has to follow the walk, as the file may hold volumes below the minimums.
  ApplyVolumeMinimums(data.settings);
  data.password = file.ReadString(kExportData, "Password", data.password);
  data.stend_kaprium = file.ReadBool(kExportData, "StendKAPRIUM", data.stend_kaprium);
  data.panel_info = file.ReadBool(kExportData, "PanelInfo", data.panel_info);
  data.podrobno = file.ReadBool(kExportData, "Podrobno", data.podrobno);
  data.show_pressure_izb = file.ReadBool(kExportData, "ShowPressureIzb", data.show_pressure_izb);
  data.com_port = file.ReadInteger(kExportData, "ComPort", data.com_port);
  data.type = file.ReadInteger(kExportData, "Type", data.type);
  data.remote_adr = file.ReadString(kExportData, "RemoteAdr", data.remote_adr);
  data.remote_port = file.ReadInteger(kExportData, "RemotePort", data.remote_port);
  // The list is replaced as a whole, not merged: a file whose Operator0 is missing or blank leaves
  // no operators.
  data.operators.clear();
  for (int n = 0;; ++n) {
    const std::string name = file.ReadString(kExportData, "Operator" + std::to_string(n), "");
    // A name of blanks ends the list, as in the stand's own operator list.
    if (name.find_first_not_of(" \t") == std::string::npos) break;
    data.operators.emplace_back(name, file.ReadString(kExportData, "Pass" + std::to_string(n), ""));
  }
  return true;
}

std::string DamagedSettingsValue(const TFastIniFile& file) {
  if (!file.SectionExists(kExportData)) return {};
  // Only gives the walk a record to pass along; the checker looks at the file's texts and never at
  // these values.
  STAND_SETTINGS scratch;
  ExportChecker check{file, {}};
  // Passed as a named object, so the walk works on it by reference and the mark is still there
  // afterwards; the same object then goes on to the keys outside the walk.
  VisitSettings(scratch, check);
  for (const char* key : {"StendKAPRIUM", "PanelInfo", "Podrobno", "ShowPressureIzb"}) {
    uint8_t flag = 0;
    check.b(key, flag);
  }
  for (const char* key : {"Type", "RemotePort"}) {
    int value = 0;
    check.i(key, value);
  }
  // The local port: COM1..COM255 the adapter opens, or -1 when the export
  // had none chosen; another number is refused, not cut to its low byte.
  if (check.Present("ComPort")) {
    const std::optional<int64_t> port = foundation::ReadFieldInteger(check.Text("ComPort"), -1, kLargestComPort);
    // The range from -1 lets 0 through, so 0 is refused separately.
    if (!port || *port == 0) check.Mark("ComPort");
  }
  if (!check.damaged.empty()) return check.damaged;
  // Without the first table's section none of the three is checked.
  if (!HasSensorTables(file)) return {};
  for (const char* section : {"KALIBDATA_T1", "KALIBDATA_T2", "KALIBDATA_PRESS"}) {
    // Points are numbered from 0 and the first missing Adc key ends the table, so a table without
    // Adc0 passes as having no points.
    for (int n = 0; file.ValueExists(section, "Adc" + std::to_string(n)); ++n) {
      const std::string adc = "Adc" + std::to_string(n), val = "Val" + std::to_string(n);
      if (!foundation::ReadFieldInteger(file.ReadString(section, adc, ""), 0, 65535))
        return std::string(section) + "/" + adc;
      if (!foundation::ReadFieldDecimal(file.ReadString(section, val, ""), -1e12, 1e12))
        return std::string(section) + "/" + val;
    }
  }
  return {};
}

bool HasSensorTables(const TFastIniFile& file) { return file.SectionExists("KALIBDATA_T1"); }

// Null pointers are skipped, so a caller can take over just some of the tables.
void ImportSensorTables(const TFastIniFile& file, const SensorTables& tables) {
  if (tables.temp1) tables.temp1->ReadFromIni(file, "KALIBDATA_T1");
  if (tables.temp2) tables.temp2->ReadFromIni(file, "KALIBDATA_T2");
  if (tables.pressure) tables.pressure->ReadFromIni(file, "KALIBDATA_PRESS");
}

}  // namespace gasstand
