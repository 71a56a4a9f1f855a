#pragma once
// The live unit list of the talk-unit window without its widgets: the
// controller's information block, one row per line address with its texts,
// colour and marker, the stored state records of addresses 0..63, and the
// call mark reported to the dispatch server. The window draws the rows and
// carries out the effects a report asks for.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace intercom {

// Windows colour values (blue in the high byte).
inline constexpr uint32_t kVtiWhite = 16777215;
inline constexpr uint32_t kVtiPink = 14540287;
inline constexpr uint32_t kVtiLilac = 16767487;
inline constexpr uint32_t kVtiYellow = 65535;
inline constexpr uint32_t kVtiPaleBlue = 16772055;
inline constexpr uint32_t kVtiLightYellow = 13565951;
inline constexpr uint32_t kVtiPaleGreen = 15663086;
inline constexpr uint32_t kVtiLightGreen = 14024661;

inline constexpr int kVtiStoredUnits = 64;

struct VtiUnitRow {
  std::array<std::string, 8> cells;
  uint32_t state_value = 0;  // the 4 state bytes as one number
  uint32_t colour = 0;       // 0: none set
  bool is_vti = false;
  bool marker = false;
};

// What one row report asks of the window.
struct VtiRowEffects {
  bool refresh = false;  // refresh the list (the controller left its search)
  std::vector<std::string> dispatch_lines;
  bool want_recording = false;
};

class VtiUnitList {
 public:
  uint8_t Info[16] = {};
  int UnitCount = 0;
  uint8_t UnitStatus[kVtiStoredUnits][5] = {};
  uint16_t TrainNumber = 0;
  uint8_t CallActive = 0;
  uint8_t CallAddress = 0;
  std::vector<VtiUnitRow> rows{1};

  int Minor() const { return Info[12]; }
  int Major() const { return Info[13]; }

  // The grid holds max(UnitCount, 1) cleared rows.
  void ResetGrid();
  // The information block taken over; true when the number of units
  // changed (then job 12 reads `Info[0]` rows and UnitStatus is zeroed).
  bool TakeInformation(const uint8_t info[16]);
  // A row report (jobs 12 and 13). `row0_state` is the worker's copy of
  // row 0's state flags (written here for row 0); `link_running` whether
  // the dispatch link runs; `time_text` the "hh:nn:ss" of now.
  VtiRowEffects ShowPanelRow(uint8_t row, const uint8_t state[4], uint8_t extra, uint8_t& row0_state,
                             bool link_running, const std::string& time_text);
  // Job 33's answer: column 5 (and TrainNumber for row 0).
  void ShowTrainNumber(uint8_t row, uint16_t number);

  // The marker rows A, B and C of the two consists for the firmware.
  static void MarkerRows(int minor, int& a, int& b, int& c);

 private:
  void GrowTo(int count);
};

}  // namespace intercom
