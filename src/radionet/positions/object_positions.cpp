/*
 * Follows a key fob among floor receivers. Packets become 10-byte records that wait in each
 * receiver's ring until a poll cycle drains them into a level, an acceleration and a count of
 * missed cycles. The estimator then adds one ring-shaped weight per receiver to a grid of cells,
 * averages the recorded maxima and steps the hat towards that point. Draining has to come before
 * estimating, because the estimate reads only the drained fields. Settings are loaded into copies
 * and handed over together.
 */
#include "radionet/positions/object_positions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "radionet/positions/section_index.h"
#include "radionet/positions/position_map.h"
#include "radionet/positions/radio_points.h"

namespace radionet_positions {

namespace {

std::string ObjectKey(const char* name, int index) { return name + std::to_string(index); }

// Drops the fraction toward zero, so 12.9 gives 12 and -12.9 gives -12. NaN and infinity give 0,
// and the clamp keeps the cast inside the int range, outside which the conversion is undefined.
int ObjectTrunc(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -1.0e9, 1.0e9));
}

}  // namespace

// Byte 2 is the lowest: bytes 01 00 18 00 give 0x00180001. Each byte is widened to unsigned before
// its shift, so the top one cannot run into the sign bit of an int.
uint32_t KeyFobRecord::Key() const {
  return static_cast<uint32_t>(bytes[2]) | static_cast<uint32_t>(bytes[3]) << 8 |
         static_cast<uint32_t>(bytes[4]) << 16 | static_cast<uint32_t>(bytes[5]) << 24;
}

std::optional<KeyFobRecord> KeyFobRecordOf(const BUFFER_PACKET& packet) {
  if (!IsKeyFobType(packet.Type())) return std::nullopt;
  KeyFobRecord record;
  std::memcpy(record.bytes.data(), packet.Packet, record.bytes.size());
  // The level replaces whatever the packet had in byte 9, so this has to follow the copy.
  record.bytes[9] = packet.Info.Level;
  // Zeroed bytes 6 to 8 stand for a fob without an accelerometer: HatStatusText says so and
  // HatPicture shows only the facing.
  if (packet.Length() != 10) record.bytes[6] = record.bytes[7] = record.bytes[8] = 0;
  return record;
}

std::string TDVE::Name() const { return std::string(name, strnlen(name, sizeof(name))); }

void TDVE::SetName(const std::string& text) {
  // One byte is kept for the terminator. When the cut falls on a UTF-8 continuation byte, the loop
  // steps back to that character's first byte: 20 two-byte letters start with n = 31, byte 31 is a
  // second half, and 30 bytes (15 letters) remain.
  size_t n = std::min<size_t>(text.size(), sizeof(name) - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memset(name, 0, sizeof(name));
  std::memcpy(name, text.data(), n);
}

// `write` is the next free slot and `read` the oldest record; equal indexes mean an empty ring, so
// at most 31 records wait at once. The 32nd push without a pop makes the indexes meet, and `read`
// moves on past the oldest record.
void TDVE::PushKeyFobRecord(const KeyFobRecord& record) {
  ring[write] = record;
  write = static_cast<uint8_t>((write + 1) % kRingSlots);
  if (write == read) read = static_cast<uint8_t>((read + 1) % kRingSlots);
}

std::optional<KeyFobRecord> TDVE::PopKeyFobRecord() {
  if (write == read) return std::nullopt;
  const KeyFobRecord record = ring[read];
  read = static_cast<uint8_t>((read + 1) % kRingSlots);
  return record;
}

// Adding may move the stored records in memory, so a pointer obtained from Get or FindByAddress
// must not be kept across it.
bool TDVE_LIST::Add(const TDVE& record) {
  if (Count() >= kMaxReceivers) return false;
  items_.push_back(record);
  return true;
}

TDVE* TDVE_LIST::Get(int index) { return index >= 0 && index < Count() ? &items_[static_cast<size_t>(index)] : nullptr; }
const TDVE* TDVE_LIST::Get(int index) const {
  return index >= 0 && index < Count() ? &items_[static_cast<size_t>(index)] : nullptr;
}

// Later records move down one place: their indexes drop by one, and a pointer kept to one of them
// now sees its neighbour. An index out of range is ignored.
void TDVE_LIST::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

// IndexOf gives -1 for a pointer that is not in the list, which Delete ignores.
void TDVE_LIST::Remove(const TDVE* record) { Delete(IndexOf(record)); }

// Compares addresses and not contents, so a copy of a record is not found.
int TDVE_LIST::IndexOf(const TDVE* record) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (&items_[i] == record) return static_cast<int>(i);
  return -1;
}

// The first match wins when several receivers share an address.
TDVE* TDVE_LIST::FindByAddress(uint8_t address) {
  for (auto& r : items_)
    if (r.address == address) return &r;
  return nullptr;
}

// With no chosen fob the rings are still drained and new keys listed, but no receiver counts as
// having heard it.
KeyFobCycle TakeKeyFobRecords(TDVE_LIST& receivers, std::vector<uint32_t>& listed, std::optional<uint32_t> chosen) {
  KeyFobCycle cycle;
  for (int i = 0; i < receivers.Count(); ++i) {
    TDVE& r = *receivers.Get(i);
    bool heard = false;
    while (const auto record = r.PopKeyFobRecord()) {
      ++cycle.taken;
      const uint32_t key = record->Key();
      if (std::find(listed.begin(), listed.end(), key) == listed.end()) {
        listed.push_back(key);
        cycle.new_keys.push_back(key);
      }
      if (chosen && key == *chosen) {
        // Records come out oldest first, so the last one of the chosen fob in this cycle decides
        // the level and acceleration.
        r.fob_level = record->bytes[9];
        // The bytes are taken as signed numbers, so 0xE0 becomes -32.
        r.acceleration = {static_cast<int8_t>(record->bytes[6]), static_cast<int8_t>(record->bytes[7]),
                          static_cast<int8_t>(record->bytes[8])};
        heard = true;
        cycle.chosen_heard = true;
      }
    }
    // The 13th cycle in a row without the fob sets the level to 0; hearing it earlier restarts the
    // count. Counting stops at 1,000,000 so that it cannot overflow.
    if (heard) {
      r.missed = 0;
    } else if (r.missed < 1'000'000 && ++r.missed > 12) {
      r.fob_level = 0;
    }
  }
  return cycle;
}

void ObjectEstimator::Estimate(TDVE_LIST& receivers, const radio::LevelDistanceTable& calibration, int width,
                               int height, int& scale, int& cell, int velocity, bool fob_selected) {
  // The grid is remade only when the plan, scale or cell differs from the last call. Scale and
  // cell are references, so the caller receives the fallback of 50 and its next call matches the
  // stored values.
  if (width != made_width_ || height != made_height_ || scale != made_scale_ || cell != made_cell_) {
    if (scale <= 0) scale = 50;
    if (cell <= 0) cell = 50;
    made_width_ = width;
    made_height_ = height;
    made_scale_ = scale;
    made_cell_ = cell;
    // Pixels times centimetres per pixel, divided by the cell size: 800 pixels at 50 with cells of
    // 20 give 2000 columns. The product is taken in 64 bits because it can exceed an int, and a
    // tiny plan still gets one cell.
    const int64_t c = std::max<int64_t>(1, static_cast<int64_t>(std::max(width, 0)) * scale / cell);
    const int64_t r = std::max<int64_t>(1, static_cast<int64_t>(std::max(height, 0)) * scale / cell);
    grid.clear();
    // A plan with too many cells leaves an empty grid and zero columns; the steps below test for
    // this before they index or divide.
    if (c * r <= kMaxCells) {
      cols = static_cast<int>(c);
      rows = static_cast<int>(r);
      grid.assign(static_cast<size_t>(c * r), 0);
    } else {
      cols = rows = 0;
    }
  }
  // The last call left scaled values in the grid, which would otherwise add to the new sums.
  std::fill(grid.begin(), grid.end(), uint16_t{0});
  const int n_receivers = receivers.Count();
  for (int i = 0; i < n_receivers; ++i) {
    TDVE& r = *receivers.Get(i);
    // The last receiver in the list without a missed cycle supplies the hat's acceleration, even
    // when there is no grid.
    if (r.missed == 0) hat_acceleration = r.acceleration;
    if (grid.empty()) continue;
    const int rx = ObjectTrunc(r.x * 100);
    const int ry = ObjectTrunc(r.y * 100);
    const int level = r.fob_level;
    // Levels above 127 share entry 127, since the calibration points begin at 128.
    const radio::LevelDistance& e = calibration[static_cast<size_t>(std::min(level, 127))];
    const int64_t t = ObjectTrunc(e.Distance * 100.0);
    const int64_t n = ObjectTrunc(e.Near * 100.0);
    const int64_t f = ObjectTrunc(e.Far * 100.0);
    // The ring lies strictly between inner and outer: a distance of 5 m, near 1 m and far 2 m give
    // 400 to 700 cm with the crest at 500.
    const int64_t inner = t - n;
    const int64_t outer = t + f;
    // Integer halving gives 196 at level 0, 236 at level 80 and 323 at level 255, so stronger
    // receivers count somewhat more.
    const int64_t weight = level / 2 + 196;
    if (!(inner < outer)) continue;
    size_t k = 0;
    for (int j = 0; j < rows; ++j) {
      // Distances are measured to the centre of a cell; cell / 2 is whole, so a cell of 25 uses
      // 12.
      const double cy = cell / 2 + static_cast<double>(j) * cell;
      const double dy = ry - cy;
      for (int c = 0; c < cols; ++c, ++k) {
        const double cx = cell / 2 + static_cast<double>(c) * cell;
        const double dx = rx - cx;
        const double dd = std::trunc(std::sqrt(dx * dx + dy * dy));
        if (!(inner < dd && dd < outer)) continue;
        const int64_t d = static_cast<int64_t>(dd);
        // Rises in a line from the inner edge to the full weight at the crest and falls to the
        // outer edge. In the 400 to 700 ring at weight 236, 450 cm gives 50 * 236 / 100 = 118 and
        // 600 cm gives 100 * 236 / 200 = 118. The strict bounds tested above keep both divisors
        // above 0.
        const int64_t add = d <= t ? (d - inner) * weight / (t - inner) : (outer - d) * weight / (outer - t);
        grid[k] = static_cast<uint16_t>(grid[k] + add);
      }
    }
  }
  previous_hat_x = hat_x;
  previous_hat_y = hat_y;
  used_maxima = std::min(n_receivers, static_cast<int>(maxima.size()));
  std::fill(maxima.begin(), maxima.begin() + used_maxima, 0);
  if (!grid.empty() && used_maxima > 0) {
    uint16_t best = grid[0];
    // A cell at least equal to the best so far goes to the front and pushes the others back, so
    // ties are kept too. The list holds the latest record holders in scan order, not the strongest
    // cells overall: values 5, 9, 7, 9 with three places end as cells 3, 1, 0.
    for (size_t i = 1; i < grid.size(); ++i) {
      if (grid[i] == 0 || grid[i] < best) continue;
      for (int j = used_maxima - 1; j >= 1; --j)
        maxima[static_cast<size_t>(j)] = maxima[static_cast<size_t>(j - 1)];
      best = grid[i];
      maxima[0] = static_cast<int32_t>(i);
    }
  }
  int col = 0, row = 0;
  if (n_receivers > 0 && cols > 0) {
    int64_t col_sum = 0, row_sum = 0;
    for (int i = 0; i < used_maxima; ++i) {
      // Cells are stored row by row: with 2000 columns, cell 2005 is column 5 of row 1.
      col_sum += maxima[static_cast<size_t>(i)] % cols;
      row_sum += maxima[static_cast<size_t>(i)] / cols;
    }
    // The list holds at most 256 receivers, so the divisor equals the number of maxima and this is
    // their mean, rounded down.
    col = static_cast<int>(col_sum / n_receivers);
    row = static_cast<int>(row_sum / n_receivers);
  }
  point_x = col * cell;
  point_y = row * cell;
  // A negative hat_x means a hidden hat, which appears on the point at once instead of travelling
  // from an old place.
  if (hat_x < 0) {
    hat_x = point_x;
    hat_y = point_y;
  } else {
    int hx = hat_x / cell;
    int hy = hat_y / cell;
    // Velocity is centimetres per call on each axis: 100 with cells of 20 moves 5 cells. A
    // velocity below one cell would give 0 and hold the hat still, so 2 cells are used.
    int step = velocity / cell;
    if (step == 0) step = 2;
    if (col > hx) hx += step;
    else if (col < hx) hx -= step;
    if (row > hy) hy += step;
    else if (row < hy) hy -= step;
    hat_x = hx * cell;
    hat_y = hy * cell;
  }
  // Hidden after the move, so the next fob selected starts directly on its point.
  if (!fob_selected) hat_x = -1;
  // Scaled only after the search, because dividing first would turn close sums into ties.
  if (n_receivers > 0)
    for (uint16_t& v : grid) v = static_cast<uint16_t>(std::min(v / n_receivers, 255));
}

// The order of tests matters. All zeros means no accelerometer, so only the facing is known, and y
// as the smallest axis below -32 means upright: {0, -60, 0} keeps the facing. After that, x and z
// both strongly tilted the same way give 2, as with {30, 0, 40}; what remains is 3.
int HatPicture(const std::array<int8_t, 3>& a, int hat_x, int previous_hat_x) {
  const int x = a[0], y = a[1], z = a[2];
  const int facing = hat_x < previous_hat_x ? 0 : 1;
  if (x == 0 && y == 0 && z == 0) return facing;
  if (y < x && y < z && y < -32) return facing;
  if ((x < -32 && z < -32) || (x > 20 && z > 32)) return 2;
  return 3;
}

std::string HatStatusText(const std::array<int8_t, 3>& a) {
  if (a[0] == 0 && a[1] == 0 && a[2] == 0) return "Нет акселерометра";
  return "X=" + std::to_string(a[0]) + " Y=" + std::to_string(a[1]) + " Z=" + std::to_string(a[2]);
}

bool MoveReceiverByKey(TDVE_LIST& receivers, ArrowKey key, int mouse_x, int mouse_y, int picture_width,
                       int picture_height, int scale, int box_width, int box_height) {
  if (scale <= 0) scale = 50;
  for (int i = 0; i < receivers.Count(); ++i) {
    TDVE& r = *receivers.Get(i);
    const int cx = ObjectTrunc(r.x * 100 / scale);
    const int cy = ObjectTrunc(r.y * 100 / scale);
    // Half the picture on either side of its centre counts as a hit. Where pictures overlap, the
    // earliest receiver in the list moves and the search ends.
    if (std::abs(mouse_x - cx) > picture_width / 2 || std::abs(mouse_y - cy) > picture_height / 2) continue;
    // Ten screen pixels in metres: 5 m at 50 centimetres per pixel.
    const double step = scale * 10.0 / 100.0;
    switch (key) {
      case ArrowKey::kLeft:
        r.x -= step;
        if (r.x < 0) r.x = 0;
        break;
      case ArrowKey::kUp:
        r.y -= step;
        if (r.y < 0) r.y = 0;
        break;
      case ArrowKey::kRight:
        r.x += step;
        // Past the right edge the receiver returns to one picture width inside it: a box of 800
        // pixels, a picture of 32 and a scale of 50 give 384 m.
        if (r.x * 100 / scale >= box_width) r.x = (box_width - picture_width) * scale / 100.0;
        break;
      case ArrowKey::kDown:
        r.y += step;
        if (r.y * 100 / scale > box_height) r.y = (box_height - picture_height) * scale / 100.0;
        break;
    }
    return true;
  }
  return false;
}

bool LoadObjectSettings(const TFastIniFile& ini, const std::string& s, ObjectSettings& settings, TDVE_LIST& receivers,
                        radio::LevelDistanceTable& calibration, foundation::SavedFileCheck* given) {
  // Without a check from the caller a local one still collects refusals, so a damaged number stops
  // the load either way and only the reason is lost.
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  // Each number within what the settings dialog takes, read into copies:
  // a damaged one changes nothing.
  ObjectSettings o = settings;
  const SectionIndex keys(ini, s);
  auto integer = [&](const char* key, int64_t fallback, int64_t min, int64_t max) {
    return static_cast<int>(keys.CheckedInteger(check, key, fallback, min, max));
  };
  auto colour = [&](const char* key, uint32_t fallback) {
    return static_cast<uint32_t>(keys.CheckedInteger(check, key, fallback, 0, kMaxStoredColour));
  };
  o.scale = integer("Scale", 50, -1, 100000);
  o.grid_spacing = integer("Setka", 0, 0, 10000000);
  o.background = ini.ReadString(s, "Podl", "");
  o.log = false;
  o.mode = integer("Mode", 0, 0, 2);
  o.show_fob = ini.ReadBool(s, "ShowBrelok", true);
  o.pens = {integer("DistPW", 2, 0, 100), integer("NearPW", 1, 0, 100), integer("FarPW", 1, 0, 100)};
  o.colours = {colour("DistColor", 255), colour("NearColor", 16744703), colour("FarColor", 16744703)};
  const int cell = integer("LocSetka", 20, -1, 100000);
  // A stored 0 keeps the cell size passed in by the caller.
  if (cell != 0) o.cell = cell;
  o.show_point = ini.ReadBool(s, "ShowPoint", true);
  o.show_maxima = ini.ReadBool(s, "ShowMax", true);
  o.velocity = integer("Velocity", 100, 0, 100000);
  o.show_graph = ini.ReadBool(s, "ShowGraph", true);
  o.panel_control = ini.ReadBool(s, "PanelCtrl", true);
  o.show_signal = ini.ReadBool(s, "ShowSignal", true);
  o.signal_db = ini.ReadBool(s, "ShowSignalDb", true);
  TDVE_LIST list;
  const int count = integer("Cnt", 0, 0, TDVE_LIST::kMaxReceivers);
  for (int i = 0; i < count && check.ok(); ++i) {
    TDVE r;
    r.SetName(keys.ReadString(ObjectKey("Name", i), "ТДВ-Э"));
    r.address = static_cast<uint8_t>(keys.CheckedInteger(check, ObjectKey("RufAdr", i), 0, 0, 255));
    r.x = keys.CheckedDecimal(check, ObjectKey("PosX", i), 0, -kMaxStoredPosition, kMaxStoredPosition);
    r.y = keys.CheckedDecimal(check, ObjectKey("PosY", i), 0, -kMaxStoredPosition, kMaxStoredPosition);
    list.Add(r);
  }
  radio::LevelDistanceTable points = calibration;
  // Calibration goes into its own copy as well, so the three outputs are replaced only after every
  // number has passed.
  if (!check.ok() || !LoadCalibrationPoints(ini, s, points, &check)) return false;
  settings = o;
  receivers.Assign(list);
  calibration = points;
  return true;
}

void SaveObjectSettings(TFastIniFile& ini, const std::string& s, const ObjectSettings& o, const TDVE_LIST& receivers,
                        const radio::LevelDistanceTable& calibration) {
  ini.WriteInteger(s, "Scale", o.scale);
  ini.WriteInteger(s, "Setka", o.grid_spacing);
  ini.WriteString(s, "Podl", o.background);
  ini.WriteBool(s, "Log", o.log);
  {
    SectionIndex keys(ini, s, true);
    // A load reads only as many receivers as this count says, so numbered keys beyond it have no
    // effect.
    keys.WriteInteger("Cnt", receivers.Count());
    for (int i = 0; i < receivers.Count(); ++i) {
      const TDVE& r = *receivers.Get(i);
      keys.WriteString(ObjectKey("Name", i), r.Name());
      keys.WriteInteger(ObjectKey("RufAdr", i), r.address);
      keys.WriteFloat(ObjectKey("PosX", i), r.x);
      keys.WriteFloat(ObjectKey("PosY", i), r.y);
    }
  }
  ini.WriteInteger(s, "Mode", o.mode);
  ini.WriteBool(s, "ShowBrelok", o.show_fob);
  ini.WriteInteger(s, "DistPW", o.pens[0]);
  ini.WriteInteger(s, "NearPW", o.pens[1]);
  ini.WriteInteger(s, "FarPW", o.pens[2]);
  ini.WriteInteger(s, "DistColor", static_cast<int>(o.colours[0]));
  ini.WriteInteger(s, "NearColor", static_cast<int>(o.colours[1]));
  ini.WriteInteger(s, "FarColor", static_cast<int>(o.colours[2]));
  ini.WriteInteger(s, "LocSetka", o.cell);
  ini.WriteBool(s, "ShowPoint", o.show_point);
  ini.WriteBool(s, "ShowMax", o.show_maxima);
  ini.WriteInteger(s, "Velocity", o.velocity);
  ini.WriteBool(s, "ShowGraph", o.show_graph);
  ini.WriteBool(s, "PanelCtrl", o.panel_control);
  ini.WriteBool(s, "ShowSignal", o.show_signal);
  ini.WriteBool(s, "ShowSignalDb", o.signal_db);
  SaveCalibrationPoints(ini, s, calibration);
}

}  // namespace radionet_positions
