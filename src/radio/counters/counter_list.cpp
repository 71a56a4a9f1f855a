/*
 * Routes received packets to meter tiles and keeps those tiles in display order. ProcessPacket
 * looks the tile up by block identifier, narrows the choice for Mercury packets, and makes a new
 * tile when none fits and the packet type admits one. Several tiles may share one identifier, so
 * the lookup by identifier takes the first match in list order, while pending marks change on
 * every tile of the block. The list owns the tiles, so a pointer it hands out ends when its tile
 * is deleted.
 */
#include "radio/counters/counter_list.h"

#include <algorithm>

#include "radio/packet_bytes.h"

namespace radio_counters {

bool IsCounterPacket(uint8_t type) {
  switch (type) {
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case 'G':
    case 'S':
    case 'T':
    case 'g': return true;
    default: return false;
  }
}

uint32_t PacketBlockValue(const BUFFER_PACKET& packet) { return radio::U24At(packet.Area(), 2); }

int CompareCounterIds(const MeterTile& a, const MeterTile& b) {
  const uint32_t x = a.IdValue(), y = b.IdValue();
  return x == y ? 0 : x < y ? -1 : 1;
}

std::array<std::string, 6> CounterStatusTexts(std::span<const MeterTile* const> tiles) {
  int tdvk = 0, irbas = 0, otld = 0, mercury = 0, kermo = 0;
  for (const MeterTile* t : tiles) {
    switch (t->Kind) {
      case kKindTdvk: ++tdvk; break;
      case kKindIrbas: ++irbas; break;
      case kKindOtld: ++otld; break;
      // Both Mercury kinds share one count, and a tile of an unlisted kind appears only in the
      // total.
      case kKindMerc230:
      case kKindMerc203: ++mercury; break;
      case kKindKermo: ++kermo; break;
      default: break;
    }
  }
  return {"Счетчиков: " + std::to_string(tiles.size()), "ТДВ-К: " + std::to_string(tdvk),
          "Ирбас-УВ: " + std::to_string(irbas),          "ОТЛД: " + std::to_string(otld),
          "Меркурий: " + std::to_string(mercury),        "Кермо: " + std::to_string(kermo)};
}

TilePlace TilePlaceAt(int index, int width, int height, int client_width, int scroll) {
  // Each tile takes 8 pixels more than its size. At 100 x 50 in a width of 330 there are 330 / 108
  // = 3 columns, so index 4 lands in column 1, row 1: left 112, top 66 before scrolling.
  const int columns = std::max(1, client_width / (width + 8));
  return {(index % columns) * (width + 8) + 4, (index / columns) * (height + 8) + 8 - scroll};
}

MeterTile* CounterList::FindCounter(uint32_t id) const {
  for (const auto& t : tiles_) {
    if (t->IdValue() == id) return t.get();
  }
  return nullptr;
}

MeterTile* CounterList::FindCounterByMercuryAddress(uint32_t id, uint32_t number) const {
  for (const auto& t : tiles_) {
    if (t->IdValue() == id && t->GetMercuryAddress() == number) return t.get();
  }
  return nullptr;
}

MeterTile* CounterList::FindCounterBySerial(uint32_t id, uint32_t number) const {
  for (const auto& t : tiles_) {
    uint32_t serial = 0;
    if (t->IdValue() == id && t->GetMercurySerial(serial) && serial == number) return t.get();
  }
  return nullptr;
}

CounterList::Taken CounterList::ProcessPacket(const BUFFER_PACKET& packet, double now, CounterWorkbench* bench,
                                              bool large) {
  Taken taken;
  const uint32_t id = PacketBlockValue(packet);
  MeterTile* tile = FindCounter(id);
  // Several Mercury meters can sit behind one block, so the number at byte 11 decides among them.
  // A search without a match sets tile to null, which leads to a new tile below.
  if (tile && packet.Type() == '5') {
    const uint32_t number = radio::U32At(packet.Area(), 11);
    if (tile->Kind == kKindMerc203 && packet.Packet[10] == 0xDC) {
      tile = FindCounterByMercuryAddress(id, number);
    } else if (tile->Kind == kKindMerc230 && packet.Packet[10] == 0xDD) {
      tile = FindCounterBySerial(id, number);
    }
  }
  if (tile) {
    tile->ProcessPacket(packet, now, bench);
    taken.tile = tile;
    // These two types go to every tile of the block, not just the first one found.
    if (packet.Type() == '+' || packet.Type() == 'O') {
      for (const auto& other : tiles_) {
        if (other.get() != tile && other->IdValue() == tile->IdValue()) {
          other->ProcessPacket(packet, now, bench);
          taken.also.push_back(other.get());
        }
      }
    }
    return taken;
  }
  if (!IsCounterPacket(packet.Type())) return taken;
  auto fresh = std::make_unique<MeterTile>();
  fresh->SetLarge(large);
  fresh->ProcessPacket(packet, now, bench);
  // Taken before the move below; the tile itself stays at the same address when the vector grows.
  taken.tile = fresh.get();
  taken.added = true;
  tiles_.push_back(std::move(fresh));
  return taken;
}

void CounterList::MarkCounterHeard(uint32_t id) {
  for (const auto& t : tiles_) {
    if (t->IdValue() != id) continue;
    t->PendingCount = std::max(0, t->PendingCount - 1);
    // The mark stays up while something is still pending; the count stops at zero even when more
    // packets are heard than were counted.
    t->ImageOK = t->PendingCount > 0;
  }
}

void CounterList::MarkCommandsEnded(uint32_t id) {
  for (const auto& t : tiles_) {
    if (t->IdValue() != id) continue;
    t->PendingCount = 0;
    t->ImageOK = false;
  }
}

MeterTile* CounterList::Renumber(uint32_t old_id, uint32_t new_id) {
  MeterTile* tile = FindCounter(old_id);
  if (!tile) return nullptr;
  tile->SetBlockId(new_id);
  tile->NumberBlink = 0;
  tile->LabelIdVisible = true;
  tile->PendingCount = 0;
  tile->ImageOK = false;
  tile->LedOn();
  return tile;
}

bool CounterList::Delete(uint32_t id) {
  auto it = std::find_if(tiles_.begin(), tiles_.end(), [id](const auto& t) { return t->IdValue() == id; });
  if (it == tiles_.end()) return false;
  tiles_.erase(it);
  return true;
}

void CounterList::SortById() {
  // Stability matters for tiles with equal identifiers: their order is kept, and with it the one
  // that FindCounter returns.
  std::stable_sort(tiles_.begin(), tiles_.end(),
                   [](const auto& a, const auto& b) { return CompareCounterIds(*a, *b) < 0; });
}

MeterTile* CounterList::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return tiles_[static_cast<size_t>(index)].get();
}

bool CounterList::Has(const MeterTile* tile) const { return IndexOf(tile) >= 0; }

int CounterList::IndexOf(const MeterTile* tile) const {
  if (!tile) return -1;
  for (size_t i = 0; i < tiles_.size(); ++i) {
    if (tiles_[i].get() == tile) return static_cast<int>(i);
  }
  return -1;
}

std::vector<MeterTile*> CounterList::Tiles() const {
  std::vector<MeterTile*> out;
  out.reserve(tiles_.size());
  for (const auto& t : tiles_) out.push_back(t.get());
  return out;
}

}  // namespace radio_counters
