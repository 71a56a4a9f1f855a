#pragma once
// The plan of the radio device positions window without its controls: the
// floor radio blocks placed on it (receivers) with the devices each hears
// and the distances from it to every cell of the estimation grid, the radio
// devices placed on it (blocks) with their accumulation grids, the
// estimation every 2 s, and how the lists are kept in the per-window
// settings file. Positions are metres from the plan's top-left corner; the
// scale is metres per pixel.
//
// A receiver's or block's picture, count label and circles belong to the
// window: it hands each record a view, which the record moves and shows.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "radio/levels.h"
#include "radio/received_packet.h"
#include "radionet/positions/radio_points.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radionet_positions {

// The ranges a settings file's numbers of the position windows must keep
// (a damaged one refuses the section, naming the file's line).
inline constexpr double kMaxStoredPosition = 1.0e7;      // metres either way
inline constexpr double kMaxStoredTime = 1.0e12;         // a block's last time heard
inline constexpr double kMaxCalibrationMetres = 10000;   // as the settings dialog takes them
inline constexpr int64_t kMaxStoredColour = 0xFFFFFF;    // 0x00BBGGRR

// Distances in whole centimetres from one receiver to the cell centres.
struct MAP_DISTANCE_TABLE {
  float scale = 0;
  float step = 0;
  float x = 0;
  float y = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> cells;
  int32_t cols = 0;
  int32_t rows = 0;

  // Kept when the six values are those of the last build; refused (false)
  // for a scale not above 0, a step not above 0.1 m, or no memory.
  bool Build(float new_scale, float new_step, int32_t new_width, int32_t new_height, float new_x, float new_y);
};

// The circles drawn around a receiver.
enum class Circle { kDistance = 0, kFar = 1, kNear = 2 };

// What a record's controls do for it (the window's pictures).
class MapPictureView {
 public:
  virtual ~MapPictureView() = default;
  virtual int PictureWidth() const = 0;
  virtual int PictureHeight() const = 0;
  // The picture's top-left corner in pixels; shown.
  virtual void MovePicture(int left, int top) = 0;
  virtual void SetHint(const std::string& hint) = 0;
  // Receivers: the count label's text; the circles.
  virtual void SetCount(const std::string& /*text*/) {}
  virtual void ShowCircle(Circle /*which*/, int /*left*/, int /*top*/, int /*size*/, uint32_t /*colour*/,
                          int /*pen*/) {}
  virtual void HideCircles() {}
};

struct MAP_TDVE {
  TTDVE info;
  float scale = 0;
  float x = 0;
  float y = 0;
  RADIOPOINT_LIST points;
  MAP_DISTANCE_TABLE distances;
  std::unique_ptr<MapPictureView> view;
  // Site names for the hint's source text.
  std::vector<std::string> site_names;

  void Place();
  void SetScale(float s);
  void SetX(float metres);
  void SetY(float metres);
  // After a drag: the position from the picture's centre.
  void TakeImagePosition(int left, int top);
  void ShowCircle(Circle which, float radius, uint32_t colour, int pen);
  void HideCircles();
  // False for a packet of another receiver; otherwise the packet's device
  // point updated and the hint and count shown.
  bool ProcessPacket(const BUFFER_PACKET& packet, double now);
  std::string HintText() const;
};

class MAP_TDVE_LIST {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  MAP_TDVE& Add(std::unique_ptr<MAP_TDVE> record);
  MAP_TDVE* Get(int index) const;
  void Delete(int index);
  void Remove(const MAP_TDVE* record);
  void Clear() { items_.clear(); }
  bool Contains(uint8_t source, uint8_t address) const;
  void SetScale(float scale);
  bool ProcessPacket(const BUFFER_PACKET& packet, double now);
  // Every device heard, each id once, in receiver then point order, with
  // the kind it had when first collected.
  void CollectDevices(std::vector<uint32_t>& ids, std::vector<int>* kinds) const;
  bool BuildDistanceTables(float scale, float step, int32_t width, int32_t height);
  void HideCircles();
  void Save(TFastIniFile& ini, const std::string& section) const;
  // Records made from the section (not placed: scale 0); the caller gives
  // them views and the scale. A damaged number gives no records and is
  // refused in `check` (when given).
  static std::vector<std::unique_ptr<MAP_TDVE>> Load(const TFastIniFile& ini, const std::string& section,
                                                     foundation::SavedFileCheck* check = nullptr);

 private:
  std::vector<std::unique_ptr<MAP_TDVE>> items_;
};

struct MAP_BLOCK {
  BLOCK_ID id;
  float scale = 0;
  float x = 0;
  float y = 0;
  int32_t kind = 0;
  float estimate_x = 0;
  float estimate_y = 0;
  double last_time = 0;
  std::vector<uint16_t> grid;
  int32_t cols = 0;
  int32_t rows = 0;
  uint32_t contributors = 0;
  std::array<int32_t, 32> maxima{};
  std::unique_ptr<MapPictureView> view;

  void Place();
  void SetScale(float s);
  void SetX(float metres);
  void SetY(float metres);
  // The accumulation grid for the size (null for an empty size); not
  // cleared here.
  uint16_t* Grid(int32_t new_cols, int32_t new_rows);
};

class MAP_BLOCK_LIST {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  MAP_BLOCK& Add(std::unique_ptr<MAP_BLOCK> record);
  MAP_BLOCK* Get(int index) const;
  void Delete(int index);
  void Remove(const MAP_BLOCK* record);
  void Clear() { items_.clear(); }
  bool Contains(uint32_t id24) const;
  int IndexOf(uint32_t id24) const;
  void SetScale(float scale);
  void Save(TFastIniFile& ini, const std::string& section) const;
  static std::vector<std::unique_ptr<MAP_BLOCK>> Load(const TFastIniFile& ini, const std::string& section,
                                                      foundation::SavedFileCheck* check = nullptr);

 private:
  std::vector<std::unique_ptr<MAP_BLOCK>> items_;
};

// The window's estimation settings.
struct EstimationSettings {
  float scale = 1.0f;
  float cell = 1.0f;
  int32_t width = 0;   // plan width in pixels
  int32_t height = 0;  // plan height in pixels
  int selected = -1;   // selected block, -1 none
  int mode = 0;
  std::array<uint32_t, 3> colours{255, 16744703, 16744703};  // distance, near, far
  std::array<int, 3> pens{2, 1, 1};
};

// What the estimation ends with: status panel 1's text when it changes it,
// and whether any block moved.
struct EstimationOutcome {
  bool status_set = false;
  std::string status;
  bool moved = false;
};

inline constexpr const char* kNoReceiversText = "Не добавлены блоки ТДВ-Э...";
inline constexpr const char* kNoBlocksText = "Не выбраны радиоблоки для анализа...";
inline constexpr const char* kCacheErrorText = "Ошибка кэширования...";
inline constexpr const char* kSizeErrorText = "Ошибка размера...";

// One estimation of every block with a fresh point (the window's 2-s tick,
// after its heard flag is set): each receiver adds a ring of weight around
// itself at the distance its level stands for, and each block goes to the
// mean of the last cells at which the running maximum was reached.
EstimationOutcome EstimatePositions(MAP_TDVE_LIST& receivers, MAP_BLOCK_LIST& blocks,
                                    const radio::LevelDistanceTable& calibration, const EstimationSettings& settings,
                                    double now);

// The settings of "Расположение радиоустройств" in its section.
struct RadioPosSettings {
  float scale = 1.0f;
  float grid_spacing = 0;
  std::string background;
  bool log = true;
  int mode = 0;
  bool show_kinds = false;
  std::array<int, 3> pens{2, 1, 1};                          // distance, near, far
  std::array<uint32_t, 3> colours{255, 16744703, 16744703};  // distance, near, far
  float cell = 1.0f;
  bool show_point = true;
  bool show_maxima = true;
  float velocity = 2.0f;
  bool show_graph = true;
  bool panel_control = true;
  bool show_signal = true;
  bool signal_db = true;
  bool double_buffered = true;
};
inline constexpr const char* kRadioPosSection = "RadioPos";
inline constexpr const char* kReceiversSection = "MAPTDVELIST";
inline constexpr const char* kBlocksSection = "MAPRADIOBLOCKLIST";
// The log always starts off; a cell of 0 keeps the default. A number not
// whole within what the settings dialog takes refuses the section: false,
// `settings` untouched, the refusal in `check` (when given).
bool LoadRadioPosSettings(const TFastIniFile& ini, const std::string& section, RadioPosSettings& settings,
                          foundation::SavedFileCheck* check = nullptr);
void SaveRadioPosSettings(TFastIniFile& ini, const std::string& section, const RadioPosSettings& settings);

// The calibration points in a window's section: "RecLev", "RecDist",
// "RecZN", "RecZF" + index. Reading stops at the first absent or zero
// level; writing goes up to the first zero level and marks the end with a
// zero level so that points of an earlier, longer table do not come back.
// A damaged number refuses the points: false, `table` untouched, the
// refusal in `check` (when given).
bool LoadCalibrationPoints(const TFastIniFile& ini, const std::string& section, radio::LevelDistanceTable& table,
                           foundation::SavedFileCheck* check = nullptr);
void SaveCalibrationPoints(TFastIniFile& ini, const std::string& section, const radio::LevelDistanceTable& table);

}  // namespace radionet_positions
