#pragma once
// The device panel beside the workbench's packet grid: one round tile per
// receiver of packets (the extra TDV-E receivers in list order, then the
// workbench's own), under each receiver a tile per line address it polls,
// and one tile per remote radio packet server client. A tile's colour and
// hint tell its state; the panel is laid out anew when a receiver's set of
// polled addresses changes and the tiles are refreshed on the task timer.

#include <cstdint>
#include <string>
#include <vector>

#include "radio/bench/receiver_host.h"

namespace radio {

// Colours (0x00BBGGRR).
inline constexpr uint32_t kTileRed = 0x0000FF;
inline constexpr uint32_t kTileLime = 0x00FF00;
inline constexpr uint32_t kTileYellow = 0x00FFFF;
inline constexpr uint32_t kTileSilver = 0xC0C0C0;

// Tag bit of a server client's tile.
inline constexpr uint32_t kClientTileBit = 1u << 25;

enum class DeviceTileKind { Receiver, Address, Client };

struct DeviceTile {
  DeviceTileKind kind = DeviceTileKind::Receiver;
  // The 26 x 26 shape; its picture lies 2 pixels right and down of it.
  int left = 0;
  int top = 0;
  // Receiver: its panel position; address tile: position + address x 65536;
  // client tile: its position in the client list with bit 25 set.
  uint32_t tag = 0;
  std::string hint;
  uint32_t color = kTileLime;
};

inline constexpr int kDeviceTileSize = 26;

// The tiles of the panel from the top (y starts at 4; 28 per tile, 4 more
// after each receiver's address tiles). Client tiles come refreshed.
std::vector<DeviceTile> LayoutDevicePanel(const std::vector<ReceiverPanelState>& receivers,
                                          const std::vector<ClientPanelState>& clients);

// The colour and hint of a tile from the receivers' and clients' state now.
// The receiver of an address tile is the one at its position when that is
// an extra receiver, else the workbench's own (the last).
void RefreshDeviceTile(DeviceTile& tile, const std::vector<ReceiverPanelState>& receivers,
                       const std::vector<ClientPanelState>& clients);

}  // namespace radio
