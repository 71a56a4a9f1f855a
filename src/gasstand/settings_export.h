#pragma once
// The stand's settings as one file to carry to another stand: section
// "DATA" with the settings record, the administrator password, the view
// switches, the connection and the operators, and the three sensor tables
// in "KALIBDATA_T1", "KALIBDATA_T2" and "KALIBDATA_PRESS".

#include <string>
#include <utility>
#include <vector>

#include "gasstand/kalib_param.h"
#include "gasstand/stand_settings.h"

class TFastIniFile;

namespace gasstand {

inline constexpr const char* kNoSettingsDataText = "Выбранный файл не содержит настроечных данных...";

// Test volumes below 10, 5 and 1 litres become those minimums.
void ApplyVolumeMinimums(STAND_SETTINGS& settings);

struct StandSetupData {
  STAND_SETTINGS settings;
  std::string password;
  bool stend_kaprium = true, panel_info = true, podrobno = true, show_pressure_izb = false;
  int com_port = -1;  // -1: no local port chosen
  int type = 0;
  std::string remote_adr;
  int remote_port = 0;
  std::vector<std::pair<std::string, std::string>> operators;  // name, password
};

struct SensorTables {
  KALIBPARAM* temp1 = nullptr;
  KALIBPARAM* temp2 = nullptr;
  KALIBPARAM* pressure = nullptr;
};

// The whole file written at once (the volume minimums applied to the
// data's copy first); false when it could not be written.
bool ExportStandSettings(const std::string& path, StandSetupData& data, const SensorTables& tables);
// False, nothing changed, when the file has no "DATA"; otherwise every key
// present replaces its value (missing ones keep the data's).
bool ImportStandSettings(const TFastIniFile& file, StandSetupData& data);
bool HasSensorTables(const TFastIniFile& file);
// The first key of "DATA" or of a sensor table's section whose value is no
// number of its kind (a damaged or foreign file), with its section as
// "SECTION/key"; empty when every value read by the import is sound.
std::string DamagedSettingsValue(const TFastIniFile& file);
// Each table whose section is present is replaced.
void ImportSensorTables(const TFastIniFile& file, const SensorTables& tables);

}  // namespace gasstand
