/*
 * Estimates where radio blocks lie on a plan from the levels at which receivers hear them. Each
 * receiver gathers packets into radio points and caches its distance to every grid cell; the
 * estimation adds one ring-shaped weight per hearing receiver to a block's grid and moves the
 * block to the mean of the recorded maxima. Positions are metres and are divided by the scale only
 * for drawing, through a view that may be absent. The lists own their records. Loading builds new
 * records or copies, so a refused file leaves the caller's data as it was.
 */
#include "radionet/positions/position_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "radionet/positions/section_index.h"

namespace radionet_positions {

namespace {

// Settings files are outside input: counts beyond these are not believed
// (every receiver keeps a distance table of up to kMaxTableCells cells).
constexpr int kMaxStoredReceivers = 256;
constexpr int kMaxStoredBlocks = 4096;
// The largest estimation grid: a plan of 957 x 693 cells fits.
constexpr double kMaxTableCells = 1.0e6;

// trunc() toward zero, held inside the int range (a position far off the
// plan or a scale near 0 must not overflow the conversion).
int TruncToInt(double value) {
  // NaN compares false with both bounds, so clamp would pass it on to a cast that is undefined for
  // it. Infinity also gives 0 here and not the limit.
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -1.0e9, 1.0e9));
}

// At most `max_bytes` bytes of a UTF-8 text, never half a character.
std::string CutUtf8(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Steps back from a continuation byte to the first byte of its character, which is then dropped
  // whole: a two-byte letter at bytes 62 and 63 with a limit of 63 is cut at 62.
  size_t n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::string Key(const char* name, int index) { return name + std::to_string(index); }

}  // namespace

// Caches the distance from one receiver to the centre of every cell, in centimetres and row by
// row. Any failure leaves `cells` empty, which also marks the table as not built, so the next call
// tries again instead of returning old distances.
bool MAP_DISTANCE_TABLE::Build(float new_scale, float new_step, int32_t new_width, int32_t new_height, float new_x,
                               float new_y) {
  if (!cells.empty() && new_scale == scale && new_step == step && new_width == width && new_height == height &&
      new_x == x && new_y == y)
    return true;
  // The old cells are given up before the new ones are allocated, so that two large tables need
  // not exist at once.
  cells.clear();
  cells.shrink_to_fit();
  // Written as a negated comparison so that NaN is refused too; the same holds for the step.
  if (!(new_scale > 0)) return false;
  if (!(static_cast<double>(new_step) > 0.1)) return false;
  if (new_width < 0 || new_height < 0) return false;
  scale = new_scale;
  step = new_step;
  width = new_width;
  height = new_height;
  x = new_x;
  y = new_y;
  // Pixels times metres per pixel, divided by the cell size: 800 pixels at 0.25 m with cells of
  // 0.5 m give 400 columns. A part of a cell at the edge is dropped.
  const double c = std::trunc(static_cast<double>(width) * scale / step);
  const double r = std::trunc(static_cast<double>(height) * scale / step);
  // No memory for a grid this large.
  if (!(c < 1.0e5 && r < 1.0e5) || std::max(c, 1.0) * std::max(r, 1.0) > kMaxTableCells) {
    scale = 0;
    return false;
  }
  // Both counts are below 100,000 by now, so the casts fit, and a plan smaller than one cell still
  // gets one row and column.
  cols = std::max(1, static_cast<int32_t>(c));
  rows = std::max(1, static_cast<int32_t>(r));
  try {
    cells.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
  } catch (const std::bad_alloc&) {
    // Running out of memory ends like a plan that is too large, so callers have one kind of
    // failure to handle.
    scale = 0;
    return false;
  }
  size_t k = 0;
  // The first centre lies half a step inside the plan, and the others follow a whole step apart.
  float cy = step / 2;
  for (int32_t j = 0; j < rows; ++j) {
    float cx = step / 2;
    for (int32_t i = 0; i < cols; ++i) {
      const float dx = x - cx;
      const float dy = y - cy;
      float d = std::sqrt(dx * dx + dy * dy);
      // Centimetres must fit 16 bits, so anything farther away is held at 655.3 m. The negated
      // test catches NaN as well.
      if (!(d <= 655.3f)) d = 655.3f;
      // The product in double: 655.3 m gives 65529, never a rounded-up 65530.
      cells[k++] = static_cast<uint16_t>(std::trunc(static_cast<double>(d) * 100.0));
      cx += step;
    }
    cy += step;
  }
  return true;
}

// Centres the picture on the position: 10 m at 0.25 m per pixel is pixel 40, so a picture 32 wide
// starts at 24. With a zero scale or no view nothing is drawn, and the position can still be set.
void MAP_TDVE::Place() {
  if (scale == 0 || !view) return;
  const int left = TruncToInt(x / scale - view->PictureWidth() / 2);
  const int top = TruncToInt(y / scale - view->PictureHeight() / 2);
  view->MovePicture(left, top);
}

void MAP_TDVE::SetScale(float s) {
  scale = s;
  Place();
}
void MAP_TDVE::SetX(float metres) {
  x = metres;
  Place();
}
void MAP_TDVE::SetY(float metres) {
  y = metres;
  Place();
}

// The reverse of Place: the picture's corner plus half its size, times the scale, gives metres.
// Placing it again afterwards makes the picture agree with the stored position after rounding.
void MAP_TDVE::TakeImagePosition(int left, int top) {
  if (scale == 0 || !view) return;
  x = scale * static_cast<float>(left + view->PictureWidth() / 2);
  y = scale * static_cast<float>(top + view->PictureHeight() / 2);
  Place();
}

void MAP_TDVE::ShowCircle(Circle which, float radius, uint32_t colour, int pen) {
  if (!view || !(scale > 0)) return;
  // The view gets the corner and side of the square around the circle: a centre at pixel 40 with a
  // radius of 10 gives a corner at 30 and a side of 20.
  const int cx = TruncToInt(x / scale);
  const int cy = TruncToInt(y / scale);
  const int r = TruncToInt(radius / scale);
  view->ShowCircle(which, cx - r, cy - r, 2 * r, colour, pen);
}

void MAP_TDVE::HideCircles() {
  if (view) view->HideCircles();
}

std::string MAP_TDVE::HintText() const {
  std::string hint = radio::PacketSourceText(info, site_names) + ": Радиоустройств - " +
                     std::to_string(points.Count()) + ":";
  for (int i = 0; i < points.Count(); ++i) hint += "\n" + RadioPointText(*points.Get(i));
  return hint;
}

bool MAP_TDVE::ProcessPacket(const BUFFER_PACKET& packet, double now) {
  if (packet.Info.Source != info.Source || packet.Info.Address != info.Address) return false;
  // Bytes 2 and 3, low byte first, and byte 4 form the block's identifier, by which
  // EstimatePositions later looks up the point.
  const uint32_t id = BLOCK_ID{static_cast<uint16_t>(packet.Packet[2] | packet.Packet[3] << 8), packet.Packet[4]}.Value();
  UpdateRadioPoint(points.FindOrAdd(id, now), packet, now);
  // Points are gathered without a view too, since the estimation needs only them.
  if (view) {
    view->SetHint(HintText());
    view->SetCount(std::to_string(points.Count()));
  }
  return true;
}

// Records are held by pointer, so the returned reference stays valid while the list grows and ends
// when the record is deleted.
MAP_TDVE& MAP_TDVE_LIST::Add(std::unique_ptr<MAP_TDVE> record) {
  items_.push_back(std::move(record));
  return *items_.back();
}

MAP_TDVE* MAP_TDVE_LIST::Get(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

// Destroys the record as well as its place in the list, so no pointer to it may be used
// afterwards.
void MAP_TDVE_LIST::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

// Finds the record by its address; a pointer that is not in the list changes nothing. The return
// right after the erase keeps the loop from going on over shifted items.
void MAP_TDVE_LIST::Remove(const MAP_TDVE* record) {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == record) {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

bool MAP_TDVE_LIST::Contains(uint8_t source, uint8_t address) const {
  for (const auto& r : items_)
    if (r->info.Source == source && r->info.Address == address) return true;
  return false;
}

void MAP_TDVE_LIST::SetScale(float scale) {
  for (auto& r : items_) r->SetScale(scale);
}

bool MAP_TDVE_LIST::ProcessPacket(const BUFFER_PACKET& packet, double now) {
  bool taken = false;
  // The call stands to the left of || so that every receiver sees the packet. The other way round,
  // the first taker would keep it from later records with the same source and address.
  for (auto& r : items_) taken = r->ProcessPacket(packet, now) || taken;
  return taken;
}

// A block heard by several receivers is listed once, with the kind given by the first of them.
// Identifiers already in `ids` on entry are skipped and add no kind, so `kinds` runs in step with
// `ids` only if both start in step.
void MAP_TDVE_LIST::CollectDevices(std::vector<uint32_t>& ids, std::vector<int>* kinds) const {
  for (const auto& r : items_) {
    for (int i = 0; i < r->points.Count(); ++i) {
      const RADIOPOINT* p = r->points.Get(i);
      if (std::find(ids.begin(), ids.end(), p->Id24()) != ids.end()) continue;
      ids.push_back(p->Id24());
      if (kinds) kinds->push_back(p->kind);
    }
  }
}

// The grid size depends only on the shared arguments, so after success every table has the same
// rows and columns. The first failure stops the work, and later receivers keep what they had.
bool MAP_TDVE_LIST::BuildDistanceTables(float scale, float step, int32_t width, int32_t height) {
  for (auto& r : items_)
    if (!r->distances.Build(scale, step, width, height, r->x, r->y)) return false;
  return true;
}

void MAP_TDVE_LIST::HideCircles() {
  for (auto& r : items_) r->HideCircles();
}

void MAP_TDVE_LIST::Save(TFastIniFile& ini, const std::string& section) const {
  SectionIndex keys(ini, section, true);
  keys.WriteInteger("Cnt", Count());
  for (int i = 0; i < Count(); ++i) {
    const MAP_TDVE& r = *items_[static_cast<size_t>(i)];
    keys.WriteInteger(Key("Index", i), r.info.Source);
    keys.WriteInteger(Key("RufAdr", i), r.info.Address);
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end.
    keys.WriteString(Key("RadioServerName", i), std::string(r.info.ServerName, strnlen(r.info.ServerName, 64)));
    keys.WriteString(Key("ServerTdveName", i), std::string(r.info.TdveName, strnlen(r.info.TdveName, 32)));
    keys.WriteFloat(Key("PosX", i), r.x);
    keys.WriteFloat(Key("PosY", i), r.y);
  }
}

std::vector<std::unique_ptr<MAP_TDVE>> MAP_TDVE_LIST::Load(const TFastIniFile& ini, const std::string& section,
                                                          foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  // With no check from the caller, refusals go to a local one: a damaged number still empties the
  // result, but its reason is lost.
  foundation::SavedFileCheck& check = given ? *given : own;
  std::vector<std::unique_ptr<MAP_TDVE>> out;
  const SectionIndex keys(ini, section);
  const int count = static_cast<int>(keys.CheckedInteger(check, "Cnt", 0, 0, kMaxStoredReceivers));
  for (int i = 0; i < count && check.ok(); ++i) {
    auto r = std::make_unique<MAP_TDVE>();
    r->info.Source = static_cast<uint8_t>(keys.CheckedInteger(check, Key("Index", i), 0, 0, 255));
    r->info.Address = static_cast<uint8_t>(keys.CheckedInteger(check, Key("RufAdr", i), 0, 0, 255));
    // The limits of 63 and 31 bytes leave the last byte of the 64 and 32 byte fields free for a
    // terminator.
    const std::string server = CutUtf8(keys.ReadString(Key("RadioServerName", i), ""), 63);
    const std::string tdve = CutUtf8(keys.ReadString(Key("ServerTdveName", i), ""), 31);
    std::memcpy(r->info.ServerName, server.data(), server.size());
    std::memcpy(r->info.TdveName, tdve.data(), tdve.size());
    r->x = static_cast<float>(keys.CheckedDecimal(check, Key("PosX", i), 0, -kMaxStoredPosition, kMaxStoredPosition));
    r->y = static_cast<float>(keys.CheckedDecimal(check, Key("PosY", i), 0, -kMaxStoredPosition, kMaxStoredPosition));
    out.push_back(std::move(r));
  }
  // All or nothing: a refusal at the fifth receiver drops the four before it too, so a damaged
  // file never gives part of a map. Only the check tells this from a section without receivers.
  if (!check.ok()) out.clear();
  return out;
}

void MAP_BLOCK::Place() {
  if (scale == 0 || !view) return;
  view->MovePicture(TruncToInt(x / scale - view->PictureWidth() / 2), TruncToInt(y / scale - view->PictureHeight() / 2));
}

void MAP_BLOCK::SetScale(float s) {
  scale = s;
  Place();
}
void MAP_BLOCK::SetX(float metres) {
  x = metres;
  Place();
}
void MAP_BLOCK::SetY(float metres) {
  y = metres;
  Place();
}

// The grid is kept between estimations and remade only when its size changes. New cells are zero,
// but reused ones still hold the last sums, so the caller has to clear them. A size of 0 or less
// gives null, and a call with another size ends the earlier pointer.
uint16_t* MAP_BLOCK::Grid(int32_t new_cols, int32_t new_rows) {
  if (new_cols != cols || new_rows != rows) {
    grid.clear();
    grid.shrink_to_fit();
    cols = new_cols;
    rows = new_rows;
  }
  if (cols <= 0 || rows <= 0) return nullptr;
  if (grid.empty()) grid.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
  return grid.data();
}

// An identifier already present is not refused; IndexOf then finds only the first such block.
MAP_BLOCK& MAP_BLOCK_LIST::Add(std::unique_ptr<MAP_BLOCK> record) {
  items_.push_back(std::move(record));
  return *items_.back();
}

MAP_BLOCK* MAP_BLOCK_LIST::Get(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void MAP_BLOCK_LIST::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void MAP_BLOCK_LIST::Remove(const MAP_BLOCK* record) {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == record) {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

bool MAP_BLOCK_LIST::Contains(uint32_t id24) const { return IndexOf(id24) >= 0; }

int MAP_BLOCK_LIST::IndexOf(uint32_t id24) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->id.Value() == id24) return static_cast<int>(i);
  return -1;
}

void MAP_BLOCK_LIST::SetScale(float scale) {
  for (auto& b : items_) b->SetScale(scale);
}

void MAP_BLOCK_LIST::Save(TFastIniFile& ini, const std::string& section) const {
  SectionIndex keys(ini, section, true);
  keys.WriteInteger("CntBlk", Count());
  for (int i = 0; i < Count(); ++i) {
    const MAP_BLOCK& b = *items_[static_cast<size_t>(i)];
    // An identifier has 24 bits, so the cast to int cannot make it negative.
    keys.WriteInteger(Key("Id", i), static_cast<int>(b.id.Value()));
    keys.WriteFloat(Key("RPosX", i), b.x);
    keys.WriteFloat(Key("RPosY", i), b.y);
    keys.WriteFloat(Key("CPosX", i), b.estimate_x);
    keys.WriteFloat(Key("CPosY", i), b.estimate_y);
    keys.WriteFloat(Key("LastTime", i), b.last_time);
    keys.WriteInteger(Key("Type", i), b.kind);
  }
}

std::vector<std::unique_ptr<MAP_BLOCK>> MAP_BLOCK_LIST::Load(const TFastIniFile& ini, const std::string& section,
                                                            foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  std::vector<std::unique_ptr<MAP_BLOCK>> out;
  const SectionIndex keys(ini, section);
  const int count = static_cast<int>(keys.CheckedInteger(check, "CntBlk", 0, 0, kMaxStoredBlocks));
  auto position = [&](const std::string& key) {
    return static_cast<float>(keys.CheckedDecimal(check, key, 0, -kMaxStoredPosition, kMaxStoredPosition));
  };
  for (int i = 0; i < count && check.ok(); ++i) {
    auto b = std::make_unique<MAP_BLOCK>();
    // The upper bound keeps the stored number within the 24 bits of an identifier, so a larger one
    // is refused and not cut.
    b->id = BLOCK_ID::FromValue(static_cast<uint32_t>(keys.CheckedInteger(check, Key("Id", i), 0, 0, 0xFFFFFF)));
    b->kind = static_cast<uint8_t>(keys.CheckedInteger(check, Key("Type", i), 0, 0, 255));
    b->x = position(Key("RPosX", i));
    b->y = position(Key("RPosY", i));
    b->estimate_x = position(Key("CPosX", i));
    b->estimate_y = position(Key("CPosY", i));
    b->last_time = keys.CheckedDecimal(check, Key("LastTime", i), 0, -kMaxStoredTime, kMaxStoredTime);
    out.push_back(std::move(b));
  }
  // As with the receivers, one refused number empties the whole list.
  if (!check.ok()) out.clear();
  return out;
}

namespace {

// The ring one receiver adds for a point heard at `level`.
void AddRing(uint16_t* grid, size_t cells, const MAP_DISTANCE_TABLE& distances, const radio::LevelDistance& entry,
             int level) {
  // In 64 bits: a calibration read from a damaged file may hold any
  // distance.
  const int64_t t = TruncToInt(entry.Distance * 100.0);
  const int64_t n = TruncToInt(entry.Near * 100.0);
  const int64_t f = TruncToInt(entry.Far * 100.0);
  // A distance of 10 m, near 2 m and far 5 m give a ring from 800 to 1500 cm with its crest at
  // 1000.
  const int64_t inner = t - n;
  const int64_t outer = t + f;
  // The level shifts the crest's height: level 64 gives 200.
  const int64_t weight = level + 136;
  // A table of another size cannot be matched to the grid's cells, so every cell then counts as
  // 65535 cm away, beyond the 65529 that a table can hold.
  const bool has_table = distances.cells.size() == cells;
  for (size_t k = 0; k < cells; ++k) {
    const int64_t d = has_table ? distances.cells[k] : 65535;
    // Both edges are left out, so a ring without width adds nothing and the divisor used below is
    // above 0.
    if (!(inner < d && d < outer)) continue;
    // Grows in a line to the crest and falls to the outer edge. With weight 200 in that ring, 900
    // cm gives 100 * 200 / 200 = 100 and 1250 cm gives 250 * 200 / 500 = 100.
    const int64_t add = d <= t ? (d - inner) * weight / (t - inner) : (outer - d) * weight / (outer - t);
    grid[k] = static_cast<uint16_t>(grid[k] + add);
  }
}

}  // namespace

// Redoes only the blocks with a fresh point at some receiver; the others keep their place, grid
// and maxima. Each block has its own grid and gathers the rings of all its receivers before its
// maxima are searched. A text in the outcome tells why a run could not go on.
EstimationOutcome EstimatePositions(MAP_TDVE_LIST& receivers, MAP_BLOCK_LIST& blocks,
                                    const radio::LevelDistanceTable& calibration, const EstimationSettings& s,
                                    double now) {
  EstimationOutcome out;
  if (receivers.Count() == 0) {
    out.status_set = true;
    out.status = kNoReceiversText;
    return out;
  }
  if (blocks.Count() == 0) {
    // Circles belong to a block, so none may stay on the plan once there are no blocks.
    receivers.HideCircles();
    out.status_set = true;
    out.status = kNoBlocksText;
    return out;
  }
  // Each table is cached, so this costs little unless the plan, the scale, the cell size or a
  // receiver's position changed since the last run.
  if (!receivers.BuildDistanceTables(s.scale, s.cell, s.width, s.height)) {
    receivers.HideCircles();
    out.status_set = true;
    out.status = kCacheErrorText;
    return out;
  }
  out.status_set = true;
  const bool selected_valid = s.selected >= 0 && s.selected < blocks.Count();
  // Circles are shown for the selected block in mode 0 only. The loop below touches them just for
  // that block, so those left from another selection or mode have to go here.
  if (!selected_valid || s.mode != 0) receivers.HideCircles();
  // All tables were just built with the same arguments, so the first receiver's size holds for the
  // rest.
  const int32_t cols = receivers.Get(0)->distances.cols;
  const int32_t rows = receivers.Get(0)->distances.rows;
  for (int bi = 0; bi < blocks.Count(); ++bi) {
    MAP_BLOCK& block = *blocks.Get(bi);
    const uint32_t id = block.id.Value();
    bool fresh = false;
    // One receiver with a fresh point is enough to redo the block, so the search stops at the
    // first.
    for (int ri = 0; ri < receivers.Count() && !fresh; ++ri) {
      const RADIOPOINT* p = receivers.Get(ri)->points.Find(id);
      fresh = p && p->fresh;
    }
    if (!fresh) continue;
    uint16_t* grid = block.Grid(cols, rows);
    if (!grid) {
      out.status = kSizeErrorText;
      return out;
    }
    const size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    // The grid is reused, and without this the rings of the block's last estimation would add to
    // the new ones.
    std::fill(grid, grid + cells, uint16_t{0});
    block.contributors = 0;
    for (int ri = 0; ri < receivers.Count(); ++ri) {
      MAP_TDVE& r = *receivers.Get(ri);
      RADIOPOINT* p = r.points.Find(id);
      // Once a block is redone, receivers whose last packet is at most 60 old also take part. A
      // block heard now by one receiver and 40 ago by another gets both rings, though only the
      // first one started the work.
      if (!p || !(p->fresh || now - p->time <= 60.0)) continue;
      // Clearing the mark keeps the next run from redoing the block until one of its points is
      // fresh again.
      p->fresh = 0;
      block.last_time = now;
      const int level = p->level;
      // Entry 127 is the last per-level one; from 128 on the table holds calibration points, so
      // higher levels share 127.
      const radio::LevelDistance& e = calibration[static_cast<size_t>(std::min(level, 127))];
      if (s.mode == 0 && bi == s.selected) {
        // A distance below one centimetre truncates to 0 and has no circle to draw, so circles of
        // an earlier level are taken away instead of staying at a wrong size.
        if (TruncToInt(e.Distance * 100.0) != 0) {
          r.ShowCircle(Circle::kDistance, e.Distance, s.colours[0], s.pens[0]);
          r.ShowCircle(Circle::kFar, e.Distance + e.Far, s.colours[2], s.pens[2]);
          r.ShowCircle(Circle::kNear, e.Distance - e.Near, s.colours[1], s.pens[1]);
        } else {
          r.HideCircles();
        }
      }
      AddRing(grid, cells, r.distances, e, level);
      ++block.contributors;
    }
    if (block.contributors == 0) continue;
    // One maximum per receiver that took part, up to 32. It is at least 1 here because of the test
    // above, so the means below never divide by 0.
    const int m = static_cast<int>(std::min<uint32_t>(block.contributors, 32));
    std::fill(block.maxima.begin(), block.maxima.begin() + m, 0);
    uint16_t best = grid[0];
    // The search keeps the last m cells that equalled or beat the best so far, newest first: with
    // m = 2, the values 3, 8, 8, 6 leave cells 2 and 1. Cells of value 0 are passed over, and
    // places not filled stay at cell 0.
    for (size_t i = 1; i < cells; ++i) {
      if (grid[i] == 0 || grid[i] < best) continue;
      for (int j = m - 1; j >= 1; --j) block.maxima[static_cast<size_t>(j)] = block.maxima[static_cast<size_t>(j - 1)];
      best = grid[i];
      block.maxima[0] = static_cast<int32_t>(i);
    }
    int64_t row_sum = 0, col_sum = 0;
    for (int i = 0; i < m; ++i) {
      // Cells run row by row, so dividing by the columns gives the row and the remainder gives the
      // column.
      row_sum += block.maxima[static_cast<size_t>(i)] / cols;
      col_sum += block.maxima[static_cast<size_t>(i)] % cols;
    }
    const float row_mean = static_cast<float>(row_sum) / static_cast<float>(m);
    const float col_mean = static_cast<float>(col_sum) / static_cast<float>(m);
    // The mean keeps its fraction, and half a cell moves it from the cell's corner to its centre:
    // columns 4 and 7 give 5.5, which with cells of 0.5 m is 2.75 + 0.25 = 3 m.
    block.estimate_x = col_mean * s.cell + s.cell / 2;
    block.estimate_y = row_mean * s.cell + s.cell / 2;
    // The setters also move the picture. The estimate is stored apart from x and y, which can be
    // set again later without changing it.
    block.SetX(block.estimate_x);
    block.SetY(block.estimate_y);
    out.moved = true;
  }
  return out;
}

bool LoadRadioPosSettings(const TFastIniFile& ini, const std::string& s, RadioPosSettings& settings,
                          foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  const SectionIndex keys(ini, s);
  auto integer = [&](const char* key, int64_t fallback, int64_t min, int64_t max) {
    return static_cast<int>(keys.CheckedInteger(check, key, fallback, min, max));
  };
  // The lower bound is 0 for all decimal settings, so a negative number refuses the section.
  auto decimal = [&](const char* key, double fallback, double max) {
    return static_cast<float>(keys.CheckedDecimal(check, key, fallback, 0, max));
  };
  auto colour = [&](const char* key, uint32_t fallback) {
    return static_cast<uint32_t>(keys.CheckedInteger(check, key, fallback, 0, kMaxStoredColour));
  };
  // Each number within what the settings dialog takes.
  RadioPosSettings o = settings;
  o.scale = decimal("Scale", 1.0, 1000);
  o.grid_spacing = decimal("Setka", 0, 100000);
  o.background = ini.ReadString(s, "Podl", "");
  o.log = false;
  o.mode = integer("Mode", 0, 0, 2);
  o.show_kinds = ini.ReadBool(s, "ShowType", false);
  o.pens = {integer("DistPW", 2, 0, 100), integer("NearPW", 1, 0, 100), integer("FarPW", 1, 0, 100)};
  o.colours = {colour("DistColor", 255), colour("NearColor", 16744703), colour("FarColor", 16744703)};
  const float cell = decimal("LocSetka", 1.0, 1000);
  // Build refuses a step of 0, so a stored 0 keeps the cell size that the caller passed in.
  if (cell != 0) o.cell = cell;
  o.show_point = ini.ReadBool(s, "ShowPoint", true);
  o.show_maxima = ini.ReadBool(s, "ShowMax", true);
  o.velocity = decimal("Velocity", 2.0, 1000);
  o.show_graph = ini.ReadBool(s, "ShowGraph", true);
  o.panel_control = ini.ReadBool(s, "PanelCtrl", true);
  o.show_signal = ini.ReadBool(s, "ShowSignal", true);
  o.signal_db = ini.ReadBool(s, "ShowSignalDb", true);
  o.double_buffered = ini.ReadBool(s, "DoubleBuffered", true);
  // Until this point only the copy has changed, so a refusal leaves the caller's settings whole.
  if (!check.ok()) return false;
  settings = o;
  return true;
}

// The keys have to match those of LoadRadioPosSettings: one renamed on this side alone would be
// read as its default. "Log" is written but not read back, since a load sets it to off.
void SaveRadioPosSettings(TFastIniFile& ini, const std::string& s, const RadioPosSettings& o) {
  ini.WriteFloat(s, "Scale", o.scale);
  ini.WriteFloat(s, "Setka", o.grid_spacing);
  ini.WriteString(s, "Podl", o.background);
  ini.WriteBool(s, "Log", o.log);
  ini.WriteInteger(s, "Mode", o.mode);
  ini.WriteBool(s, "ShowType", o.show_kinds);
  ini.WriteInteger(s, "DistPW", o.pens[0]);
  ini.WriteInteger(s, "NearPW", o.pens[1]);
  ini.WriteInteger(s, "FarPW", o.pens[2]);
  ini.WriteInteger(s, "DistColor", static_cast<int>(o.colours[0]));
  ini.WriteInteger(s, "NearColor", static_cast<int>(o.colours[1]));
  ini.WriteInteger(s, "FarColor", static_cast<int>(o.colours[2]));
  ini.WriteFloat(s, "LocSetka", o.cell);
  ini.WriteBool(s, "ShowPoint", o.show_point);
  ini.WriteBool(s, "ShowMax", o.show_maxima);
  ini.WriteFloat(s, "Velocity", o.velocity);
  ini.WriteBool(s, "ShowGraph", o.show_graph);
  ini.WriteBool(s, "PanelCtrl", o.panel_control);
  ini.WriteBool(s, "ShowSignal", o.show_signal);
  ini.WriteBool(s, "ShowSignalDb", o.signal_db);
  ini.WriteBool(s, "DoubleBuffered", o.double_buffered);
}

bool LoadCalibrationPoints(const TFastIniFile& ini, const std::string& section, radio::LevelDistanceTable& table,
                           foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  // Starts from an empty table, so points of a longer earlier list cannot stay behind a shorter
  // one.
  radio::LevelDistanceTable points{};
  const SectionIndex keys(ini, section);
  auto metres = [&](const std::string& key) {
    return static_cast<float>(keys.CheckedDecimal(check, key, 0, 0, kMaxCalibrationMetres));
  };
  for (int i = 0; i < 100; ++i) {
    const uint8_t level = static_cast<uint8_t>(keys.CheckedInteger(check, Key("RecLev", i), 0, 0, 255));
    // A missing level reads as 0, so the list ends in the same way at a written 0 and at the first
    // absent key.
    if (level == 0) break;
    radio::LevelDistance& p = points[128 + static_cast<size_t>(i)];
    p.Level = level;
    p.Distance = metres(Key("RecDist", i));
    p.Near = metres(Key("RecZN", i));
    p.Far = metres(Key("RecZF", i));
  }
  if (!check.ok()) return false;
  // The per-level entries are derived before the caller's table is replaced, so its points and
  // levels change together.
  radio::BuildLevelDistanceTable(points);
  table = points;
  return true;
}

void SaveCalibrationPoints(TFastIniFile& ini, const std::string& section, const radio::LevelDistanceTable& table) {
  SectionIndex keys(ini, section, true);
  int i = 0;
  // Only the points are written, since loading rebuilds the per-level entries from them. A full
  // list of 100 needs no end mark, because the load stops at that count.
  for (; i < 100; ++i) {
    const radio::LevelDistance& p = table[128 + static_cast<size_t>(i)];
    if (p.Level == 0) break;
    keys.WriteInteger(Key("RecLev", i), p.Level);
    keys.WriteFloat(Key("RecDist", i), p.Distance);
    keys.WriteFloat(Key("RecZN", i), p.Near);
    keys.WriteFloat(Key("RecZF", i), p.Far);
  }
  // The end of the list: the points of an earlier, longer table stay in
  // the file but are not read back.
  if (i < 100) keys.WriteInteger(Key("RecLev", i), 0);
}

}  // namespace radionet_positions
