#pragma once
// The object positions window without its controls: the floor radio
// blocks on the controller line whose packets follow a key fob worn on a
// hard hat (each with its ring of key-fob records), the estimation of the
// fob's position in whole centimetres, the hard hat that moves towards it
// at a limited speed and turns by the fob's acceleration, and the window's
// settings. Positions of receivers are metres; the plan's scale is
// centimetres per pixel.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "radio/levels.h"
#include "radio/received_packet.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radionet_positions {

// The first 10 bytes of a key-fob packet, with the reception level in
// byte 9.
struct KeyFobRecord {
  std::array<uint8_t, 10> bytes{};
  // Bytes 2..5 as one little-endian number: number + year x 65536.
  uint32_t Key() const;
};
// The record of a key-fob packet ('8', '9', ':', ';'): the level put into
// byte 9 and the acceleration cleared when the packet is not 10 bytes
// long; nothing for another packet.
std::optional<KeyFobRecord> KeyFobRecordOf(const BUFFER_PACKET& packet);

struct TDVE {
  static constexpr int kRingSlots = 32;

  char name[32] = {};
  uint8_t address = 0;  // 0: not polled, not drawn
  double x = 0;
  double y = 0;
  uint8_t fob_level = 0;
  int32_t missed = 0;
  std::array<int8_t, 3> acceleration{};
  std::array<KeyFobRecord, kRingSlots> ring{};
  uint8_t write = 0;
  uint8_t read = 0;

  std::string Name() const;
  // At most 31 bytes, never half a character.
  void SetName(const std::string& text);
  // A full ring drops its oldest record.
  void PushKeyFobRecord(const KeyFobRecord& record);
  std::optional<KeyFobRecord> PopKeyFobRecord();
};

class TDVE_LIST {
 public:
  // The estimation keeps one maximum per receiver and has 256 of them.
  static constexpr int kMaxReceivers = 256;

  int Count() const { return static_cast<int>(items_.size()); }
  // False (nothing added) when the list holds kMaxReceivers already.
  bool Add(const TDVE& record);
  TDVE* Get(int index);
  const TDVE* Get(int index) const;
  void Delete(int index);
  void Remove(const TDVE* record);
  int IndexOf(const TDVE* record) const;
  TDVE* FindByAddress(uint8_t address);
  void Assign(const TDVE_LIST& other) { items_ = other.items_; }
  void Clear() { items_.clear(); }

 private:
  std::vector<TDVE> items_;
};

// What one poll cycle's records gave: how many were taken, keys heard for
// the first time (in order), and whether some receiver heard the chosen
// key fob.
struct KeyFobCycle {
  int taken = 0;
  std::vector<uint32_t> new_keys;
  bool chosen_heard = false;
};
// Drains every receiver's ring (the end of a poll cycle): lists new keys in
// `listed`, takes the chosen fob's level and acceleration into each
// receiver that heard it; a receiver that did not hear it counts a missed
// cycle and after more than 12 in a row no longer counts for the estimate.
KeyFobCycle TakeKeyFobRecords(TDVE_LIST& receivers, std::vector<uint32_t>& listed, std::optional<uint32_t> chosen);

// The estimation and the hard hat.
class ObjectEstimator {
 public:
  // The most cells a grid may have; a plan needing more is not estimated.
  static constexpr int64_t kMaxCells = 4'000'000;

  // A scale or cell of 0 or less becomes 50 (and the caller's value with
  // it) when the grid is remade.
  void Estimate(TDVE_LIST& receivers, const radio::LevelDistanceTable& calibration, int width, int height,
                int& scale, int& cell, int velocity, bool fob_selected);
  void HideHat() { hat_x = -1; }

  std::vector<uint16_t> grid;
  int cols = 0;
  int rows = 0;
  std::array<int32_t, 256> maxima{};
  int used_maxima = 0;
  int point_x = 0;
  int point_y = 0;
  int hat_x = -1;
  int hat_y = 0;
  int previous_hat_x = -1;
  int previous_hat_y = 0;
  std::array<int8_t, 3> hat_acceleration{};

 private:
  int made_width_ = -1;
  int made_height_ = -1;
  int made_scale_ = -1;
  int made_cell_ = -1;
};

// The hat picture: 0 facing left, 1 facing right, 2 lying on its side,
// 3 upside down.
int HatPicture(const std::array<int8_t, 3>& acceleration, int hat_x, int previous_hat_x);
// Status panel 3: "X=.. Y=.. Z=.." or "Нет акселерометра".
std::string HatStatusText(const std::array<int8_t, 3>& acceleration);

// Arrow keys over a receiver: moves the first receiver whose picture
// (drawn centred on it) holds the mouse by 10 pixels; false when the mouse
// is over none.
enum class ArrowKey { kLeft, kUp, kRight, kDown };
bool MoveReceiverByKey(TDVE_LIST& receivers, ArrowKey key, int mouse_x, int mouse_y, int picture_width,
                       int picture_height, int scale, int box_width, int box_height);

struct ObjectSettings {
  int scale = 50;
  int grid_spacing = 0;
  std::string background;
  bool log = true;
  int mode = 0;
  bool show_fob = true;
  std::array<int, 3> pens{2, 1, 1};                          // distance, near, far
  std::array<uint32_t, 3> colours{255, 16744703, 16744703};  // distance, near, far
  int cell = 20;
  bool show_point = true;
  bool show_maxima = true;
  int velocity = 100;
  bool show_graph = true;
  bool panel_control = true;
  bool show_signal = true;
  bool signal_db = true;
};

inline constexpr const char* kObjectSection = "BrPos";
// The settings, receivers and calibration of the window's section; the log
// always starts off. A number that is not whole within what the settings
// dialog takes refuses the section: false, nothing changed, the refusal in
// `check` (when given).
bool LoadObjectSettings(const TFastIniFile& ini, const std::string& section, ObjectSettings& settings,
                        TDVE_LIST& receivers, radio::LevelDistanceTable& calibration,
                        foundation::SavedFileCheck* check = nullptr);
void SaveObjectSettings(TFastIniFile& ini, const std::string& section, const ObjectSettings& settings,
                        const TDVE_LIST& receivers, const radio::LevelDistanceTable& calibration);

}  // namespace radionet_positions
