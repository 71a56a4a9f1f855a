/*
 * Moves the stand's settings between an ini object in memory and a StandSettingsStore, estimates
 * how long a run lasts, and handles the choice of the operator. Reading goes through Reader, which
 * notes damaged numbers in a SavedFileCheck and carries on; the caller's store is replaced only at
 * the end, when that check holds no refusal. Writing goes through Writer under the same key names,
 * so a key added or renamed on one side has to change on the other. The operator functions share
 * one index: the position in the list is also the number in the "Operator" and "Pass" keys.
 */
#include "gasstand/stand_settings.h"

#include <cmath>
#include <cstring>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"

namespace gasstand {

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
  // The lead byte alone decides: 0xC0 to 0xDF gives 2, 0xE0 to 0xEF gives 3, 0xF0 to 0xF7 gives 4.
  // Bytes from 0xF8 up fail this test and get 1 on the next line, and continuation bytes (0x80 to
  // 0xBF) reach the last return.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Every number of the section is taken whole within its field: a damaged
// one ("abc", empty, "7x", out of range) keeps the default and is refused
// in `check`, which names the file's line; the caller then takes nothing.
class Reader {
 public:
  // Both arguments are kept by reference, so the ini and the check have to outlive the reader.
  Reader(const TFastIniFile& ini, foundation::SavedFileCheck& check) : ini_(ini), check_(check) {}
  std::string Text(const char* key, const std::string& def) const { return ini_.ReadString(kStandSection, key, def); }
  bool Flag(const char* key, bool def) const {
    // A missing key is normal and takes the default silently, while a key that is present but
    // empty goes on to the check. That is why existence is asked first instead of reading with a
    // default.
    if (!ini_.ValueExists(kStandSection, key)) return def;
    return check_.IniFlag(kStandSection, key, ini_.ReadString(kStandSection, key, "")).value_or(def);
  }
  // The record keeps its flags as bytes; whatever nonzero default comes in, the result is exactly
  // 1 or 0.
  uint8_t Flag8(const char* key, uint8_t def) const { return Flag(key, def != 0) ? 1 : 0; }
  // Any finite number (a hand-edited file may hold one past the double's
  // range, or none at all).
  double Float(const std::string& key, double def) const {
    if (!ini_.ValueExists(kStandSection, key)) return def;
    // The limits keep out infinities as well as text that is no number; a refused value gives
    // `def` here, and the refusal stays in the check.
    return check_.IniDecimal(kStandSection, key, ini_.ReadString(kStandSection, key, ""), -kLargestStored, kLargestStored)
        .value_or(def);
  }
  int Integer(const char* key, int def, int64_t min, int64_t max) const {
    if (!ini_.ValueExists(kStandSection, key)) return def;
    // The cast loses nothing as long as `min` and `max` themselves fit an int; `def` is not tested
    // against them.
    return static_cast<int>(
        check_.IniInteger(kStandSection, key, ini_.ReadString(kStandSection, key, ""), min, max).value_or(def));
  }
  // The values already in the array are the defaults, so the caller fills it before the call. The
  // index is appended to the prefix: "PogMax2" is the third value of the first table, while
  // "PogMax2_0" is the first value of the second one.
  void Floats(const std::string& prefix, double (&values)[8]) const {
    for (int i = 0; i < 8; ++i) values[i] = Float(prefix + std::to_string(i), values[i]);
  }

 private:
  static constexpr double kLargestStored = 1.0e300;
  const TFastIniFile& ini_;
  foundation::SavedFileCheck& check_;
};

// Puts values under the stand's section of the ini object, one method per kind of value. The
// record's byte flags convert to bool on the way in, so a nonzero byte is written as true.
class Writer {
 public:
  explicit Writer(TFastIniFile& ini) : ini_(ini) {}
  void Text(const char* key, const std::string& v) { ini_.WriteString(kStandSection, key, v); }
  void Flag(const char* key, bool v) { ini_.WriteBool(kStandSection, key, v); }
  void Float(const std::string& key, double v) { ini_.WriteFloat(kStandSection, key, v); }
  void Integer(const char* key, int v) { ini_.WriteInteger(kStandSection, key, v); }
  void Floats(const std::string& prefix, const double (&values)[8]) {
    for (int i = 0; i < 8; ++i) Float(prefix + std::to_string(i), values[i]);
  }

 private:
  TFastIniFile& ini_;
};

// The least n >= 1 with n * step >= volume (volumes beyond reason stop at
// a count no run reaches).
double PacketPeriods(double volume, double step) {
  // The cap has to be applied before the correcting loops: with an infinite volume, n - 1 equals n
  // and the first loop would never end.
  constexpr double kMostPeriods = 1.0e7;
  // Written as a negated comparison so that a NaN volume also gives one period, like zero,
  // negative and small volumes.
  if (!(volume > step)) return 1.0;
  // The division may round to a neighbouring count, so the two loops below settle n by
  // multiplication. For 50 litres in steps of 26.7 the quotient is about 1.87 and n is 2.
  double n = std::ceil(volume / step);
  if (n > kMostPeriods) return kMostPeriods;
  while (n > 1 && (n - 1) * step >= volume) --n;
  while (n * step < volume) ++n;
  return n;
}

}  // namespace

// Cuts the text at a character border, never inside a UTF-8 sequence. It stops at 63 characters or
// when the next one would leave no room for the terminator: 63 two-byte letters take 126 bytes and
// fit, but of three-byte characters only 42 do.
void StandText::Set(const std::string& text) {
  size_t at = 0, chars = 0;
  while (at < text.size() && chars < kChars) {
    const size_t n = Utf8Length(static_cast<unsigned char>(text[at]));
    // The first test drops a sequence cut off by the end of the text; the second keeps `at` at 127
    // or less.
    if (at + n > text.size() || at + n >= sizeof bytes) break;
    at += n;
    ++chars;
  }
  // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
  // text.
  std::memset(bytes, 0, sizeof bytes);
  std::memcpy(bytes, text.data(), at);
}

// Sets the texts that are not empty by default; Partija stays empty. ReadStandSettings takes its
// defaults from an object made here, so a change also alters what a missing key yields.
STAND_SETTINGS::STAND_SETTINGS() {
  RampaText.Set("A");
  Operator.Set(kDefaultOperator);
  MeterType.Set("ИРБАС УВ G4");
}

bool ReadStandSettings(const TFastIniFile& ini, StandSettingsStore& shown, foundation::SavedFileCheck* given) {
  // Without a check of the caller's, the refusal still names the line.
  foundation::SavedFileCheck own("", "");
  // The check is built from the ini's own name and bytes, which lets it point at a line even
  // though the caller passed none.
  if (!given) own = foundation::SavedFileCheck(ini.FileName(), ini.ToFileBytes());
  foundation::SavedFileCheck& check = given ? *given : own;
  const Reader r(ini, check);
  // Read into a copy: a damaged number leaves what the window shows.
  StandSettingsStore store = shown;
  // `s` and `w` refer into the copy, so the assignments below do not touch `shown`.
  STAND_SETTINGS& s = store.settings;
  // Missing keys fall back to these built-in defaults, not to the values currently shown.
  const STAND_SETTINGS d;
  StandWindowSettings& w = store.window;
  const StandWindowSettings wd;
  // 1. The serial range, the label, the operator and the meter type.
  w.From = r.Text("From", wd.From);
  w.To = r.Text("To", wd.To);
  s.RampaText.Set(r.Text("RampaText", d.RampaText.Get()));
  s.Operator.Set(r.Text("Operator", d.Operator.Get()));
  s.MeterType.Set(r.Text("Type", d.MeterType.Get()));
  // 2. Flows, place errors, compensations, aimed errors, phases, volumes.
  s.Qmax = r.Float("Qmax", d.Qmax);
  s.Qmid = r.Float("Qmid", d.Qmid);
  s.Qmin = r.Float("Qmin", d.Qmin);
  // Floats takes its defaults from the array itself. Without these copies a missing place error
  // would keep the value shown before the read.
  std::memcpy(s.PogMax, d.PogMax, sizeof s.PogMax);
  std::memcpy(s.Pog02Max, d.Pog02Max, sizeof s.Pog02Max);
  std::memcpy(s.PogMin, d.PogMin, sizeof s.PogMin);
  std::memcpy(s.PogMax2, d.PogMax2, sizeof s.PogMax2);
  std::memcpy(s.Pog02Max2, d.Pog02Max2, sizeof s.Pog02Max2);
  std::memcpy(s.PogMin2, d.PogMin2, sizeof s.PogMin2);
  r.Floats("PogMax", s.PogMax);
  r.Floats("Pog02Max", s.Pog02Max);
  r.Floats("PogMin", s.PogMin);
  r.Floats("PogMax2_", s.PogMax2);
  r.Floats("Pog02Max2_", s.Pog02Max2);
  r.Floats("PogMin2_", s.PogMin2);
  s.CompensationQMaxRamp1 = r.Float("CompensationQMaxRamp1", 0);
  s.Compensation02QMaxRamp1 = r.Float("Compensation02QMaxRamp1", 0);
  s.CompensationQMinRamp1 = r.Float("CompensationQMinRamp1", 0);
  s.CompensationQMaxRamp2 = r.Float("CompensationQMaxRamp2", 0);
  s.Compensation02QMaxRamp2 = r.Float("Compensation02QMaxRamp2", 0);
  s.CompensationQMinRamp2 = r.Float("CompensationQMinRamp2", 0);
  s.WaitQmax = r.Float("WaitQmax", d.WaitQmax);
  s.Wait02Qmax = r.Float("Wait02Qmax", d.Wait02Qmax);
  s.WaitQmin = r.Float("WaitQmin", d.WaitQmin);
  s.EnableHerm = r.Flag8("EnableHerm", d.EnableHerm);
  s.EnableQmax = r.Flag8("EnableQmax", d.EnableQmax);
  s.Enable02Qmax = r.Flag8("Enable02Qmax", d.Enable02Qmax);
  s.EnableQmin = r.Flag8("EnableQmin", d.EnableQmin);
  s.EnableCorrToCnt = r.Flag8("EnableCorrToCnt", d.EnableCorrToCnt);
  s.EnableRampaUp = r.Flag8("EnableRampaUp", d.EnableRampaUp);
  s.VolumeQmax = r.Float("VolumeQmax", d.VolumeQmax);
  s.Volume02Qmax = r.Float("Volume02Qmax", d.Volume02Qmax);
  s.VolumeQmin = r.Float("VolumeQmin", d.VolumeQmin);
  // 3. The link.
  const LINK_SETTINGS ld;
  // The range equals that of the byte field, so a larger number is refused instead of wrapping in
  // the cast.
  store.link.ConnectionType = static_cast<uint8_t>(r.Integer("ConnectionType", ld.ConnectionType, 0, 255));
  store.link.SetRemoteAdr(r.Text("RemoteAdr", ld.RemoteAdr));
  // The adapter opens COM1..COM255; another number is refused, not cut.
  store.link.ComPort = r.Integer("ComPort", ld.ComPort, 1, kLargestComPort);
  store.link.RemotePort = r.Integer("RemotePort", ld.RemotePort, 0, 65535);
  // 4. The window's panels.
  w.PanelInfo = r.Flag("PanelInfo", wd.PanelInfo);
  w.PanelKAPRIUM = r.Flag("PanelKAPRIUM", wd.PanelKAPRIUM);
  w.Podrobno = r.Flag("Podrobno", wd.Podrobno);
  w.ShowPressureIzb = r.Flag("ShowPressureIzb", wd.ShowPressureIzb);
  // 5. Leak test, debug, operator, key fob, sound, buttons, password.
  s.TemperatureRampa = r.Float("TemperatureRampa", d.TemperatureRampa);
  s.PumpTime = r.Float("PumpTime", d.PumpTime);
  s.PressureTime = r.Float("PressureTime", d.PressureTime);
  // The limits are those of int16_t for the same reason: 40000 is refused and does not turn
  // negative.
  s.AtmAddon = static_cast<int16_t>(r.Integer("AtmAddon", d.AtmAddon, INT16_MIN, INT16_MAX));
  s.PressureProcent = r.Float("PressureProcent", d.PressureProcent);
  s.DebugMode = r.Flag8("DebugMode", d.DebugMode);
  s.SelOperatorOnStart = r.Flag8("SelOperatorOnStart", d.SelOperatorOnStart);
  s.UseBrelok = r.Flag8("UseBrelok", d.UseBrelok);
  // Whatever whole number the set-up window takes.
  s.BrelokNum = r.Integer("BrelokNum", d.BrelokNum, INT32_MIN, INT32_MAX);
  s.PlaySound = r.Flag8("PlaySound", d.PlaySound);
  s.EnableKapriumButtons = r.Flag8("EnableKapriumButtons", d.EnableKapriumButtons);
  w.SetupPassword = r.Text("SetupPassword", wd.SetupPassword);
  // 6. The sensor tables.
  store.pressure_table.ReadFromSettings(ini, kPressureTableSection, &check);
  store.temp1_table.ReadFromSettings(ini, kTemp1TableSection, &check);
  store.temp2_table.ReadFromSettings(ini, kTemp2TableSection, &check);
  // 7. Ambient values, batch, the last two switches.
  s.Temperature = r.Float("Temperature", d.Temperature);
  s.Pressure = r.Float("Pressure", d.Pressure);
  s.PressureIzb = r.Float("PressureIzb", d.PressureIzb);
  s.Partija.Set(r.Text("Partija", d.Partija.Get()));
  s.ClearComensationOnStart = r.Flag8("ClearComensationOnStart", d.ClearComensationOnStart);
  s.OpenClapans = r.Flag8("OpenClapans", d.OpenClapans);
  // Asked once, after the last key, so a single pass gathers the refusals of the numbers, flags
  // and tables together.
  if (!check.ok()) return false;
  shown = std::move(store);
  return true;
}

// Writes each key even when its value equals the default, so a later change of the built-in
// defaults does not affect a file saved from here.
void WriteStandSettings(TFastIniFile& ini, const StandSettingsStore& store) {
  Writer w(ini);
  const STAND_SETTINGS& s = store.settings;
  const StandWindowSettings& win = store.window;
  w.Text("From", win.From);
  w.Text("To", win.To);
  w.Text("RampaText", s.RampaText.Get());
  w.Text("Operator", s.Operator.Get());
  w.Text("Type", s.MeterType.Get());
  w.Float("Qmax", s.Qmax);
  w.Float("Qmid", s.Qmid);
  w.Float("Qmin", s.Qmin);
  w.Floats("PogMax", s.PogMax);
  w.Floats("Pog02Max", s.Pog02Max);
  w.Floats("PogMin", s.PogMin);
  w.Floats("PogMax2_", s.PogMax2);
  w.Floats("Pog02Max2_", s.Pog02Max2);
  w.Floats("PogMin2_", s.PogMin2);
  w.Float("CompensationQMaxRamp1", s.CompensationQMaxRamp1);
  w.Float("Compensation02QMaxRamp1", s.Compensation02QMaxRamp1);
  w.Float("CompensationQMinRamp1", s.CompensationQMinRamp1);
  w.Float("CompensationQMaxRamp2", s.CompensationQMaxRamp2);
  w.Float("Compensation02QMaxRamp2", s.Compensation02QMaxRamp2);
  w.Float("CompensationQMinRamp2", s.CompensationQMinRamp2);
  w.Float("WaitQmax", s.WaitQmax);
  w.Float("Wait02Qmax", s.Wait02Qmax);
  w.Float("WaitQmin", s.WaitQmin);
  w.Flag("EnableHerm", s.EnableHerm);
  w.Flag("EnableQmax", s.EnableQmax);
  w.Flag("Enable02Qmax", s.Enable02Qmax);
  w.Flag("EnableQmin", s.EnableQmin);
  w.Flag("EnableCorrToCnt", s.EnableCorrToCnt);
  w.Flag("EnableRampaUp", s.EnableRampaUp);
  w.Float("VolumeQmax", s.VolumeQmax);
  w.Float("Volume02Qmax", s.Volume02Qmax);
  w.Float("VolumeQmin", s.VolumeQmin);
  // The byte is widened to int by the call and is therefore stored as a number, not as a
  // character.
  w.Integer("ConnectionType", store.link.ConnectionType);
  w.Text("RemoteAdr", store.link.GetRemoteAdr());
  w.Integer("ComPort", store.link.ComPort);
  w.Integer("RemotePort", store.link.RemotePort);
  w.Flag("PanelInfo", win.PanelInfo);
  w.Flag("PanelKAPRIUM", win.PanelKAPRIUM);
  w.Flag("Podrobno", win.Podrobno);
  w.Flag("ShowPressureIzb", win.ShowPressureIzb);
  w.Float("TemperatureRampa", s.TemperatureRampa);
  w.Float("PumpTime", s.PumpTime);
  w.Float("PressureTime", s.PressureTime);
  w.Integer("AtmAddon", s.AtmAddon);
  w.Float("PressureProcent", s.PressureProcent);
  w.Flag("DebugMode", s.DebugMode);
  w.Flag("SelOperatorOnStart", s.SelOperatorOnStart);
  w.Flag("UseBrelok", s.UseBrelok);
  w.Integer("BrelokNum", s.BrelokNum);
  w.Flag("PlaySound", s.PlaySound);
  w.Flag("EnableKapriumButtons", s.EnableKapriumButtons);
  w.Text("SetupPassword", win.SetupPassword);
  store.pressure_table.WriteToSettings(ini, kPressureTableSection);
  store.temp1_table.WriteToSettings(ini, kTemp1TableSection);
  store.temp2_table.WriteToSettings(ini, kTemp2TableSection);
  w.Float("Temperature", s.Temperature);
  w.Float("Pressure", s.Pressure);
  w.Float("PressureIzb", s.PressureIzb);
  w.Text("Partija", s.Partija.Get());
  w.Flag("ClearComensationOnStart", s.ClearComensationOnStart);
  w.Flag("OpenClapans", s.OpenClapans);
}

// Adds up the phases that are switched on, starting from one second. The volumes per 16-second
// period are constants, so changing Qmax, Qmid or Qmin in the settings does not alter the
// estimate. With the defaults the sum is 1 + 30 + 50 + 84 + 400 + 32 = 597 seconds.
int EstimateRunSeconds(const STAND_SETTINGS& s) {
  double t = 1;
  if (s.EnableHerm) t += 3 + s.PumpTime + s.PressureTime;
  if (s.EnableQmax) t += 16 * PacketPeriods(s.VolumeQmax, 26.7) + 18;
  if (s.Enable02Qmax) t += 16 * PacketPeriods(s.Volume02Qmax, 5.34) + 20;
  if (s.EnableQmin) {
    // The Qmin phase counts whole 1.2-litre steps of the volume with a
    // margin, over 16-second periods of 0.04 m3/h.
    const double steps = std::trunc((s.VolumeQmin + 1.199) / 1.2);
    // For 3.5 litres, 4.699 / 1.2 truncates to 3 steps, or 3.6 litres; at about 0.178 litres a
    // period that is 21 periods, and 16 * 21 + 64 = 400 seconds. Adding 1.199 and not 1.2 keeps an
    // exact multiple such as 3.6 from gaining a step.
    t += 16 * PacketPeriods(steps * 1.2, 0.64 / 3.6) + 64;
  }
  if (s.EnableCorrToCnt) t += 32;
  // Converting a double outside int's range is undefined, so the sum is clamped first; NaN also
  // ends up as the largest value.
  if (!std::isfinite(t) || t > INT32_MAX) return INT32_MAX;
  if (t < INT32_MIN) return INT32_MIN;
  return static_cast<int>(t);
}

std::vector<std::string> ReadOperatorList(const TFastIniFile& ini) {
  std::vector<std::string> names;
  for (int n = 0;; ++n) {
    const std::string key = "Operator" + std::to_string(n);
    // A gap ends the list: with Operator0 and Operator2 present, only the first is returned. This
    // keeps the position in the vector equal to the number in the key, which OperatorPassword
    // relies on.
    if (!ini.ValueExists(kOperatorSection, key)) break;
    const std::string name = ini.ReadString(kOperatorSection, key, "");
    if (name.find_first_not_of(" \t") == std::string::npos) break;
    names.push_back(name);
  }
  return names;
}

// `n` is a position in the result of ReadOperatorList; a missing key reads as empty.
std::string OperatorPassword(const TFastIniFile& ini, int n) {
  return ini.ReadString(kOperatorSection, "Pass" + std::to_string(n), "");
}

bool SelectOperator(const TFastIniFile& ini, STAND_SETTINGS& settings, const OperatorChoice& choice) {
  const std::vector<std::string> names = ReadOperatorList(ini);
  // Having no list counts as success and leaves the operator in the settings unchanged.
  if (names.empty()) {
    if (choice.status) choice.status("Нет списка операторов...");
    return true;
  }
  // Stays -1 when the stored operator is not in the list; among equal names the last one is
  // preselected.
  int current = -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == settings.GetOperator()) current = static_cast<int>(i);
  if (!choice.choose) return false;
  const std::optional<int> chosen = choice.choose(names, current);
  // A cancelled choice and an index outside the list both end here, before the index is used.
  if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(names.size())) return false;
  const std::string password = OperatorPassword(ini, *chosen);
  // A stored password needs a confirmation, so a missing `password_ok` callback refuses the choice
  // just as a wrong answer does.
  if (!password.empty() && !(choice.password_ok && choice.password_ok(password))) return false;
  settings.SetOperator(names[static_cast<size_t>(*chosen)]);
  if (choice.status) choice.status("Оператор:" + names[static_cast<size_t>(*chosen)]);
  return true;
}

}  // namespace gasstand
