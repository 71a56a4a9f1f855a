#pragma once
// The settings of the calibration stand window: STAND_SETTINGS (flows,
// place errors, compensations, aimed errors, phases, volumes, leak test,
// ambient values, operator, meter type, batch), the link settings, the
// window's switches and the three sensor tables, all kept in the window's
// section "IrbasStend" of "params.ini" (the tables in sections of their
// own), with their defaults for every missing key. Beside them: the
// operator list of the section "Kaprium" and the estimate of a run's
// duration.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gasstand/kaprium_link.h"
#include "gasstand/kalib_param.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace gasstand {

inline constexpr const char* kStandSection = "IrbasStend";
inline constexpr const char* kOperatorSection = "Kaprium";
inline constexpr const char* kPressureTableSection = "PressureData";
inline constexpr const char* kTemp1TableSection = "Temp1Data";
inline constexpr const char* kTemp2TableSection = "Temp2Data";
inline constexpr const char* kDefaultOperator = "Оператор";

// A text field of the record: at most 63 characters, always terminated
// (the bytes hold UTF-8, so a Cyrillic name of 63 letters fits).
struct StandText {
  static constexpr size_t kChars = 63;
  char bytes[128] = {};
  void Set(const std::string& text);
  std::string Get() const { return bytes; }
};

struct STAND_SETTINGS {
  StandText RampaText;
  StandText Operator;
  StandText MeterType;
  double Qmax = 6.0;
  double Qmid = 1.2;
  double Qmin = 0.04;
  double PogMax[8] = {-0.1, -0.2, -0.3, -0.4, -0.5, -0.6, -0.7, -0.8};
  double Pog02Max[8] = {0, 0, -0.1, -0.1, -0.2, -0.2, -0.3, -0.3};
  double PogMin[8] = {0, 0, -0.1, -0.1, -0.1, -0.2, -0.2, -0.2};
  double PogMax2[8] = {-0.1, -0.2, -0.3, -0.4, -0.5, -0.6, -0.7, -0.8};
  double Pog02Max2[8] = {0, 0, -0.1, -0.1, -0.2, -0.2, -0.3, -0.3};
  double PogMin2[8] = {0, 0, -0.1, -0.1, -0.1, -0.2, -0.2, -0.2};
  double CompensationQMaxRamp1 = 0;
  double Compensation02QMaxRamp1 = 0;
  double CompensationQMinRamp1 = 0;
  double CompensationQMaxRamp2 = 0;
  double Compensation02QMaxRamp2 = 0;
  double CompensationQMinRamp2 = 0;
  double WaitQmax = 0.3;
  double Wait02Qmax = 0.3;
  double WaitQmin = 0.3;
  uint8_t EnableHerm = 1;
  uint8_t EnableQmax = 1;
  uint8_t Enable02Qmax = 1;
  uint8_t EnableQmin = 1;
  uint8_t EnableCorrToCnt = 1;
  uint8_t EnableRampaUp = 0;
  double VolumeQmax = 50.0;
  double Volume02Qmax = 20.0;
  double VolumeQmin = 3.5;
  double TemperatureRampa = 20.0;
  double PumpTime = 7.0;
  double PressureTime = 20.0;
  int16_t AtmAddon = 1000;
  double PressureProcent = 10.0;
  uint8_t DebugMode = 1;
  uint8_t SelOperatorOnStart = 0;
  uint8_t UseBrelok = 0;
  int32_t BrelokNum = 0;
  uint8_t PlaySound = 0;
  uint8_t EnableKapriumButtons = 0;
  double Temperature = 20.0;
  double Pressure = 760.0;
  double PressureIzb = 1280.0;
  StandText Partija;
  uint8_t ClearComensationOnStart = 1;
  uint8_t OpenClapans = 1;

  STAND_SETTINGS();
  void SetOperator(const std::string& text) { Operator.Set(text); }
  std::string GetOperator() const { return Operator.Get(); }
  void SetMeterType(const std::string& text) { MeterType.Set(text); }
  std::string GetMeterType() const { return MeterType.Get(); }
  void SetBatch(const std::string& text) { Partija.Set(text); }
  std::string GetBatch() const { return Partija.Get(); }
  void SetRampText(const std::string& text) { RampaText.Set(text); }
  std::string GetRampText() const { return RampaText.Get(); }
};

// The window's switches and texts kept beside the record.
struct StandWindowSettings {
  std::string From = "10-01";
  std::string To = "13-00";
  bool PanelInfo = true;
  bool PanelKAPRIUM = true;
  bool Podrobno = true;
  bool ShowPressureIzb = false;
  std::string SetupPassword;
};

// Everything the stand window reads when it is made and writes when it
// closes.
struct StandSettingsStore {
  STAND_SETTINGS settings;
  LINK_SETTINGS link;
  StandWindowSettings window;
  KALIBPARAM pressure_table;
  KALIBPARAM temp1_table;
  KALIBPARAM temp2_table;
};

// Reads the section "IrbasStend" and the three table sections of `ini`
// (the defaults for every missing key). A damaged number (not a whole
// number of its field, a flag that is none) leaves `store` as it was: false,
// the refusal naming the file's line in `check` (when given).
bool ReadStandSettings(const TFastIniFile& ini, StandSettingsStore& store, foundation::SavedFileCheck* check = nullptr);
// Writes the same keys in the same order (in memory; the owner saves).
void WriteStandSettings(TFastIniFile& ini, const StandSettingsStore& store);

// The whole seconds of one run with the settings given.
int EstimateRunSeconds(const STAND_SETTINGS& settings);

// The operator names of the section "Kaprium" ("Operator0", "Operator1",
// ... up to the first missing key or blank name), as stored.
std::vector<std::string> ReadOperatorList(const TFastIniFile& ini);
// The password "Pass<n>" of operator n (empty: none).
std::string OperatorPassword(const TFastIniFile& ini, int n);

// The choice of the operator: `choose` shows the names (the current one
// preselected, its index given or -1) and gives the index or nothing when
// cancelled; `password_ok` asks for the expected password and tells whether
// it was confirmed; `status` shows the second panel's text. True when the
// operator is set or no list exists.
struct OperatorChoice {
  std::function<std::optional<int>(const std::vector<std::string>& names, int current)> choose;
  std::function<bool(const std::string& expected)> password_ok;
  std::function<void(const std::string& text)> status;
};
bool SelectOperator(const TFastIniFile& ini, STAND_SETTINGS& settings, const OperatorChoice& choice);

}  // namespace gasstand
