/*
 * Builds the column of status tiles and later updates their colour and hint without moving them.
 * LayoutDevicePanel encodes in the tag what a tile stands for, and RefreshDeviceTile decodes that
 * tag to find the state to show, so the two must agree on its layout. Tags hold list positions,
 * not identities: after the receiver or client list changes order or length, the panel has to be
 * laid out again.
 */
#include "radio/bench/device_panel.h"

#include "radio/levels.h"

namespace radio {

namespace {

void RefreshClientTile(DeviceTile& tile, const ClientPanelState& client) {
  const std::string base =
      "Сервер радиопакетов " + client.name + " (" + client.host + ":" + std::to_string(client.port) + ")";
  tile.hint = base;
  switch (client.state) {
    case 0:
      tile.color = kTileSilver;
      break;
    case 1:
      tile.color = kTileRed;
      tile.hint += "\nОшибка открытия сокета...";
      break;
    case 2:
      tile.color = kTileYellow;
      tile.hint += "\nПодсоединение к серверу...";
      break;
    case 3:
      tile.color = kTileLime;
      tile.hint += "\nПринято пакетов: " + std::to_string(client.packets);
      break;
    case 4:
      tile.color = kTileRed;
      tile.hint += "\nАвторизация не удалась...";
      break;
    case 5:
      tile.color = kTileRed;
      tile.hint += "\nОшибка чтения сокета TCP...";
      break;
    default:
      break;  // the colour stays
  }
}

void RefreshAddressTile(DeviceTile& tile, uint8_t address, const ReceiverPanelState& receiver) {
  tile.hint = "ТДВ-Э A=" + std::to_string(address);
  // A receiver fault hides the state of its single addresses, so the per-address colour and counts
  // are skipped.
  if (receiver.fault) {
    tile.color = kTileRed;
    tile.hint += "\nОшибка: ФНВ недоступен...";
    return;
  }
  tile.color = receiver.address_fault[address] ? kTileRed : kTileLime;
  tile.hint += "\nПринято пакетов: " + std::to_string(receiver.address_packets[address]);
  if (receiver.noise != 0) tile.hint += "\nУровень фона: " + RssiToText(receiver.noise, false) + " дБ";
}

void RefreshReceiverTile(DeviceTile& tile, const ReceiverPanelState& receiver) {
  tile.hint = receiver.name;
  if (receiver.fault) {
    tile.color = kTileRed;
    tile.hint += "\nОшибка: " + receiver.error_text;
  } else {
    tile.color = kTileLime;
    tile.hint += "\nПринято пакетов: " + std::to_string(receiver.packets);
  }
}

}  // namespace

std::vector<DeviceTile> LayoutDevicePanel(const std::vector<ReceiverPanelState>& receivers,
                                          const std::vector<ClientPanelState>& clients) {
  std::vector<DeviceTile> tiles;
  int y = 4;
  for (size_t position = 0; position < receivers.size(); ++position) {
    const ReceiverPanelState& r = receivers[position];
    DeviceTile receiver;
    receiver.kind = DeviceTileKind::Receiver;
    receiver.left = 4;
    receiver.top = y;
    receiver.tag = static_cast<uint32_t>(position);
    receiver.hint = r.name;
    receiver.color = r.fault ? kTileRed : kTileLime;
    tiles.push_back(receiver);
    y += 28;
    // Address 0 is left out because a zero upper half in the tag marks the receiver's own tile.
    for (int a = 1; a < 256; ++a) {
      if (!r.polled[a]) continue;
      DeviceTile address;
      address.kind = DeviceTileKind::Address;
      address.left = 8;
      address.top = y;
      // Position 1 and address 3 give 196609, which splits back by % and / 65536. Addresses up to
      // 255 end at bit 23 and so do not reach kClientTileBit, as long as the position stays below
      // 65536.
      address.tag = static_cast<uint32_t>(position) + static_cast<uint32_t>(a) * 65536u;
      address.hint = "ТДВ-Э " + std::to_string(a);
      address.color = r.address_fault[a] ? kTileRed : kTileLime;
      tiles.push_back(address);
      y += 28;
    }
    y += 4;
  }
  for (size_t position = 0; position < clients.size(); ++position) {
    DeviceTile client;
    client.kind = DeviceTileKind::Client;
    client.left = 4;
    client.top = y;
    client.tag = static_cast<uint32_t>(position) | kClientTileBit;
    RefreshClientTile(client, clients[position]);
    tiles.push_back(client);
    y += 28;
  }
  return tiles;
}

void RefreshDeviceTile(DeviceTile& tile, const std::vector<ReceiverPanelState>& receivers,
                       const std::vector<ClientPanelState>& clients) {
  if (tile.tag & kClientTileBit) {
    // A position past the end of the list leaves the tile as it was.
    const size_t position = tile.tag & 0xFFFF;
    if (position < clients.size()) RefreshClientTile(tile, clients[position]);
    return;
  }
  // Without this return, size() - 1 below would wrap around to a huge index.
  if (receivers.empty()) return;
  const size_t position = tile.tag % 65536;
  const auto address = static_cast<uint8_t>(tile.tag / 65536);
  if (address != 0) {
    const size_t extras = receivers.size() - 1;
    // With three receivers, extras is 2: positions 0 and 1 pick their own receiver, and 2 or more
    // picks the last.
    RefreshAddressTile(tile, address, receivers[position < extras ? position : extras]);
    return;
  }
  if (position < receivers.size()) RefreshReceiverTile(tile, receivers[position]);
}

}  // namespace radio
