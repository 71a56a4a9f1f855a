/*
 * Builds requests to retransmitters and keeps a map of them as tiles, fed by received packets.
 * OnRetransPacket creates tiles and stores neighbour tables; with `do_diagram` set, each table
 * leads Explore to add unknown neighbours and ask for theirs, and Tick repeats the request while a
 * table is still absent. OnForwarded records signal levels and the blocks heard through each
 * retransmitter. The tiles lie in one vector, so a pointer from Find or a reference from Add must
 * not be used after a later Add or Delete. Marks and reports are derived from the stored tables
 * and heard lists.
 */
#include "radio/retrans_network.h"

#include <algorithm>
#include <cstdio>

#include "foundation/number_text.h"
#include "radio/levels.h"
#include "radio/retrans_dgb.h"

namespace radio {

namespace {

// Reads a little-endian number and a year byte: 0x34, 0x12, 0x15 give number 0x1234 and year 21.
// When fewer than three bytes are left at `at`, the id stays default-made.
BLOCK_ID RetransNetId(std::span<const uint8_t> p, size_t at) {
  BLOCK_ID id;
  if (p.size() > at + 2) {
    id.Number = static_cast<uint16_t>(p[at] | p[at + 1] << 8);
    id.Year = p[at + 2];
  }
  return id;
}

bool RetransNetSameId(const BLOCK_ID& a, const BLOCK_ID& b) { return a.Number == b.Number && a.Year == b.Year; }

std::string RetransNetLevel(uint8_t level) { return RssiToText(level, false) + " дБ"; }

}  // namespace

std::vector<RetransTableEntry> RetransTableEntries(std::span<const uint8_t> table) {
  std::vector<RetransTableEntry> entries;
  if (table.empty() || table[0] < 9) return entries;
  const size_t length = std::min<size_t>(table[0], table.size());
  // Entries of 5 bytes start at byte 8 and one byte follows them, hence the 9: a length of 19
  // gives 2 entries, at 8 and 13. The length check in the loop covers a span shorter than its own
  // length byte claims.
  const int count = std::min((table[0] - 9) / 5, kRetransTableEntries);
  for (int k = 0; k < count; ++k) {
    const size_t at = 8 + 5 * static_cast<size_t>(k);
    if (at + 4 >= length) break;
    RetransTableEntry e;
    e.id = RetransNetId(table, at);
    e.zone = table[at + 3];
    e.level = table[at + 4];
    entries.push_back(e);
  }
  return entries;
}

int BuildRetransTableRequest(RequestArea& p, uint32_t retrans, uint8_t zone, std::string_view password) {
  p.fill(0);
  p[0] = 14;
  p[1] = 'q';
  p[2] = static_cast<uint8_t>(retrans & 0xFF);
  p[3] = static_cast<uint8_t>((retrans >> 8) & 0xFF);
  p[4] = static_cast<uint8_t>((retrans >> 16) & 0xFF);
  p[11] = zone;
  // Length and fields must be in place before signing, and the CRC comes last because the
  // signature changes the bytes it covers.
  SignPacket(std::span<uint8_t>(p), password);
  SetPacketCrc(std::span<uint8_t>(p));
  return p[0];
}

int WrapRetransRequest(RequestArea& p, uint32_t retrans, uint8_t zone, std::span<const uint8_t> inner) {
  p.fill(0);
  // The 12 bytes are 11 ahead of the inner packet and one after it. A 20-byte inner packet gives
  // length 32; a longer one than fits is cut.
  const size_t n = std::min(inner.size(), p.size() - 12);
  p[0] = static_cast<uint8_t>(n + 12);
  p[1] = 'r';
  p[2] = static_cast<uint8_t>(retrans & 0xFF);
  p[3] = static_cast<uint8_t>((retrans >> 8) & 0xFF);
  p[4] = static_cast<uint8_t>((retrans >> 16) & 0xFF);
  p[9] = zone;
  std::copy(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(n), p.begin() + 11);
  SetPacketCrc(std::span<uint8_t>(p));
  return p[0];
}

std::array<uint8_t, 4> RetransIdRecord(const BLOCK_ID& id) {
  const auto lo = static_cast<uint8_t>(id.Number & 0xFF);
  const auto hi = static_cast<uint8_t>(id.Number >> 8);
  // The last byte makes all four add up to 0xFF modulo 256: 0x34, 0x12 and 0x15 sum to 0x5B, so it
  // is 0xA4.
  return {lo, hi, id.Year, static_cast<uint8_t>(~static_cast<uint8_t>(lo + hi + id.Year))};
}

void RetransTile::SetPowerFail(bool fail) {
  // Repeating the current state must not touch the outputs; only a real change resets them to 0,
  // until a later 'p' report sets 1 or 2.
  if (fail == mains_failure) return;
  mains_failure = fail;
  if (!fail) noise_cleared = true;
  output1 = 0;
  output2 = 0;
}

std::string RetransTile::HeardHint() const {
  std::string text = "Доступные радиоблоки:";
  int k = 0;
  for (const auto& [id, level] : heard)
    text += "\n" + std::to_string(++k) + ". " + BlockIdToText(id) + "  Уровень=" + RssiToText(level, false);
  return text;
}

RetransTile* RetransNetwork::Find(const BLOCK_ID& id) {
  for (auto& t : tiles_)
    if (RetransNetSameId(t.id, id)) return &t;
  return nullptr;
}

uint8_t RetransNetwork::ZoneOf(const BLOCK_ID& id) {
  const RetransTile* t = Find(id);
  return t ? t->zone : 0;
}

// Makes no check for an existing tile of this id, so callers use Find first.
RetransTile& RetransNetwork::Add(const BLOCK_ID& id, uint8_t zone, uint8_t firmware) {
  RetransTile tile;
  tile.name = "FrameRtr" + std::to_string(++counter_);
  tile.id = id;
  tile.zone = zone;
  tile.firmware = firmware;
  int same_zone = 0;
  for (const auto& t : tiles_)
    if (t.zone == zone) ++same_zone;
  tile.left = (tile_width + 32) * (zone - 1) + 250;
  tile.top = 16 + (tile_height + 16) * same_zone;
  tiles_.push_back(tile);
  const BLOCK_ID kept = id;
  Layout();
  return *Find(kept);
}

void RetransNetwork::Delete(const BLOCK_ID& id) {
  const auto it = std::find_if(tiles_.begin(), tiles_.end(), [&](const RetransTile& t) { return RetransNetSameId(t.id, id); });
  if (it == tiles_.end()) return;
  tiles_.erase(it);
  ClearMarks();
  Layout();
}

bool RetransNetwork::Renumber(const BLOCK_ID& old_id, const BLOCK_ID& new_id) {
  if (RetransNetSameId(old_id, new_id)) return false;
  RetransTile* tile = Find(old_id);
  if (!tile) return false;
  // When the new id already has a tile, that tile stays with its data and the old one is removed,
  // which keeps ids unique.
  if (Find(new_id)) {
    Delete(old_id);
    return true;
  }
  tile->id = new_id;
  return true;
}

int RetransNetwork::Layout() {
  std::vector<bool> placed(tiles_.size(), false);
  size_t left_over = tiles_.size();
  int count = 0;
  for (int i = 1; i < 255 && left_over > 0; ++i) {
    int top = 16;
    // Column i takes the unplaced tiles of zone i or lower; the first column to reach the client
    // width takes all that are left. With tile width 100 and client width 800, column 3 gives 766
    // and column 4 gives 898, so zones 4 and up share column 4.
    const bool overflow = i * (tile_width + 32) + 370 >= client_width;
    for (size_t k = 0; k < tiles_.size(); ++k) {
      if (placed[k] || (!overflow && tiles_[k].zone > i)) continue;
      tiles_[k].left = (tile_width + 32) * (i - 1) + 250;
      tiles_[k].top = top;
      top += tile_height + 16;
      placed[k] = true;
      --left_over;
      ++count;
    }
  }
  return count;
}

// 'Z' and 'Q' packets count only when `live` and can create a tile; a 'p' report is applied either
// way but only to a tile already known.
bool RetransNetwork::OnRetransPacket(std::span<const uint8_t> p, bool live) {
  if (p.size() < 5) return false;
  if (p[1] == 'Z') {
    if (!live) return false;
    if (p.size() < 12 || p[11] != 1) return false;
    const BLOCK_ID id = RetransNetId(p, 2);
    RetransTile* tile = Find(id);
    if (!tile) tile = &Add(id, p[11], p[5]);
    if (do_diagram) tile->table_countdown = 30;
    return true;
  }
  if (p[1] != 'R' || p.size() < 13) return false;
  const std::span<const uint8_t> inner = p.subspan(11);
  // Six bytes cover the type, the id and byte 5 read below; the branches check for more before
  // going further. Bytes beyond the inner length are cut off.
  if (inner[0] < 6 || inner[0] > inner.size()) return false;
  const std::span<const uint8_t> msg = inner.first(inner[0]);
  const BLOCK_ID id = RetransNetId(msg, 2);
  if (msg[1] == 'p') {
    RetransTile* tile = Find(id);
    if (!tile || msg.size() < 15) return false;
    const uint32_t value = msg[11] | msg[12] << 8 | static_cast<uint32_t>(msg[13]) << 16 |
                           static_cast<uint32_t>(msg[14]) << 24;
    switch (msg[10]) {
      case 0:
        // A nonzero value does not clear the failure here; that happens on a 'Q' table or in
        // OnForwarded.
        if (value == 0) tile->SetPowerFail(true);
        break;
      case 1: tile->output2 = value ? 2 : 1; break;
      case 2: tile->output1 = value ? 2 : 1; break;
      case 250:
        if (msg[5] >= 60 && msg.size() >= 11 + kDgbRecordSize) {
          const std::span<const uint8_t> record = msg.subspan(11, kDgbRecordSize);
          tile->dgb_title = DgbTitle(record);
          tile->dgb_info = DgbStateLines(record, foundation::SystemDecimalSeparator());
          tile->dgb_seen = false;
        }
        break;
      default: break;
    }
    return true;
  }
  if (msg[1] != 'Q' || msg.size() < 8 || !live) return false;
  RetransTile* tile = Find(id);
  if (!tile) tile = &Add(id, msg[6], msg[5]);
  const BLOCK_ID kept = id;
  // Must precede the `noise_cleared` reset below, since ending a power failure sets that flag.
  tile->SetPowerFail(false);
  // The table is the retransmitter's own word on its firmware and zone (a
  // tile made from a neighbour's table knows neither).
  tile->firmware = msg[5];
  tile->zone = msg[6];
  tile->noise_cleared = false;
  tile->table.fill(0);
  std::copy(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(std::min(msg.size(), kRetransTableKept)),
            tile->table.begin());
  if (msg.size() > kRetransTableKept) tile->table[0] = static_cast<uint8_t>(kRetransTableKept);
  // May add tiles and so move the vector; `tile` is not to be used after this call.
  Explore(*tile);
  (void)Find(kept);
  Layout();
  return true;
}

void RetransNetwork::OnForwarded(std::span<const uint8_t> p, uint8_t level, bool live) {
  if (p.size() < 12 || p[1] != 'R') return;
  const BLOCK_ID via = RetransNetId(p, 6);
  // The inner packet starts at byte 11, so its sender id lies at 13 to 15 and needs 16 bytes.
  const std::optional<BLOCK_ID> sender =
      p.size() >= 16 ? std::optional<BLOCK_ID>(RetransNetId(p, 13)) : std::nullopt;
  if (live && sender) {
    // A retransmitter's own packet, relayed by whichever one: its mark flashes.
    if (RetransTile* own = Find(*sender)) {
      own->activity = RetransTile::kActivityTicks;
      own->SetPowerFail(false);
    }
  }
  RetransTile* tile = Find(via);
  if (!tile) return;
  tile->level = level;
  if (!live) return;
  tile->activity = RetransTile::kActivityTicks;
  tile->SetPowerFail(false);
  if (!sender || RetransNetSameId(*sender, via)) return;
  // `heard` stays sorted by id value with one entry per block, so the search finds either the
  // entry to update or the place to insert.
  auto at = std::lower_bound(tile->heard.begin(), tile->heard.end(), sender->Value(),
                             [](const std::pair<BLOCK_ID, uint8_t>& h, uint32_t v) { return h.first.Value() < v; });
  if (at != tile->heard.end() && RetransNetSameId(at->first, *sender)) {
    at->second = level;
    return;
  }
  tile->heard.insert(at, {*sender, level});
}

void RetransNetwork::Explore(RetransTile& tile) {
  if (!do_diagram) return;
  // New tiles may move the vector: work from a copy of the table.
  const std::vector<RetransTableEntry> entries = tile.Entries();
  for (const auto& e : entries) {
    // Looking up each id just before adding also stops a table that lists the same neighbour twice
    // from making two tiles.
    if (e.id.Value() == 0 || Find(e.id)) continue;
    if (AskTable) AskTable(e.id, e.zone);
    Add(e.id, e.zone, 0).table_countdown = 30;
  }
}

bool RetransNetwork::Tick() {
  bool mark_ended = false;
  for (auto& t : tiles_) {
    if (t.activity > 0 && --t.activity == 0) mark_ended = true;
    if (t.table_countdown == 0) continue;
    // A countdown of 0 is idle. One set to 30 leads to a request on the 30th tick if no table has
    // come, then one per 100 ticks until a table is there.
    if (--t.table_countdown == 0 && !t.HasTable()) {
      if (AskTable) AskTable(t.id, static_cast<uint8_t>(t.zone + 1));
      t.table_countdown = 100;
    }
  }
  return mark_ended;
}

void RetransNetwork::ClearMarks() {
  for (auto& t : tiles_) {
    t.marked = false;
    t.neighbour_text.clear();
    ++t.mark_serial;
  }
}

std::optional<std::string> RetransNetwork::ShowNeighbours(const BLOCK_ID& id) {
  ClearMarks();
  RetransTile* tile = Find(id);
  if (!tile) return std::nullopt;
  std::optional<std::string> master;
  for (const auto& e : tile->Entries()) {
    if (e.IsMaster()) {
      master = RetransNetLevel(e.level);
      continue;
    }
    if (RetransTile* n = Find(e.id)) {
      n->marked = true;
      n->neighbour_text = RetransNetLevel(e.level);
    }
  }
  return master;
}

void RetransNetwork::MarkMasterHearers() {
  ClearMarks();
  for (auto& t : tiles_) {
    const auto entries = t.Entries();
    if (std::any_of(entries.begin(), entries.end(), [](const RetransTableEntry& e) { return e.IsMaster(); })) {
      t.marked = true;
      t.neighbour_text = RetransNetLevel(t.level);
    }
  }
}

std::string RetransNetwork::RetransReport() const {
  std::string out;
  for (const auto& t : tiles_) {
    out += "Ретранслятор: " + BlockIdToText(t.id) + " зона " + std::to_string(t.zone) + "\r\n";
    const auto entries = t.Entries();
    out += " Видно ретрансляторов: " + std::to_string(entries.size()) + "\r\n";
    int k = 0;
    for (const auto& e : entries) {
      char line[96];
      std::snprintf(line, sizeof line, " %d. Ретр. %8s - зона %d - уровень ", ++k, BlockIdToText(e.id).c_str(), e.zone);
      out += line + RetransNetLevel(e.level) + "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

std::string RetransNetwork::BlockReport() const {
  std::string out;
  for (const auto& t : tiles_) {
    out += "Ретранслятор: " + BlockIdToText(t.id) + " зона " + std::to_string(t.zone) + "\r\n";
    if (!t.heard.empty()) {
      out += " Видно радиоблоков: " + std::to_string(t.heard.size()) + "\r\n";
      int k = 0;
      // Blocks come out in id value order, as OnForwarded keeps `heard` sorted.
      for (const auto& [id, level] : t.heard) {
        char text[16];
        out += " " + std::to_string(++k) + ". " + FormatBlockId(id, text) + "   Уровень=" + RetransNetLevel(level) +
               "\r\n";
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace radio
