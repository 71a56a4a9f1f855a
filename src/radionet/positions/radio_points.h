#pragma once
// The radio devices one floor radio block hears, as the positions window
// keeps them: the device kind its packet types tell, its last level, time
// and acceleration, and how many of its packets came. Points live in
// memory only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "radio/block_id.h"
#include "radio/received_packet.h"

namespace radionet_positions {

// Device kinds: 0 unknown, 1 Ирбас-УВ, 2 ТДВ-К+ОТЛД, 3 ТДВ-К, 4 key fob,
// 5 key fob with an accelerometer (its packets are 10 bytes long).
inline constexpr int kKindUnknown = 0;
inline constexpr int kKindKeyFobAccel = 5;

// The kind a packet of `type` and `length` gives a device of `current`
// kind; -1 for a type that tells nothing (the point is then left alone).
int RadioKindOfPacket(uint8_t type, uint8_t length, int current);
bool IsKeyFobType(uint8_t type);
// "Неизвестно" ... for hints; "Неизв." ... for lists. Kinds outside 0..5
// read as unknown.
std::string RadioPointKindName(int kind);
std::string RadioKindShortName(int kind);

// Local date-time as a day number since 30.12.1899 (fractions the time of
// day), and its text in the system's short date and long time formats.
double LocalNowDays();
std::string DateTimeDaysText(double days);

struct RADIOPOINT {
  BLOCK_ID id;
  uint8_t level = 0;
  uint8_t kind = 0;
  double time = 0;
  std::array<uint8_t, 3> acceleration{};
  int32_t packets = 0;
  uint8_t fresh = 0;

  uint32_t Id24() const { return id.Value(); }
};

// Applies one packet: a type outside the kinds table changes nothing
// (false). Otherwise the kind, the id (bytes 2..4), the level of its
// reception, the time, fresh and the count; a key fob's acceleration
// (bytes 6..8 of a 10-byte packet, zeros otherwise).
bool UpdateRadioPoint(RADIOPOINT& point, const BUFFER_PACKET& packet, double now);
// "<kind name>: <year>-<number> Ур=<dB> дб   <date time>".
std::string RadioPointText(const RADIOPOINT& point);

// The points of one receiver in order of first hearing.
class RADIOPOINT_LIST {
 public:
  int Count() const { return static_cast<int>(points_.size()); }
  RADIOPOINT* Find(uint32_t id24);
  const RADIOPOINT* Find(uint32_t id24) const;
  // The point of the id, appended zeroed when absent; its time set to now.
  RADIOPOINT& FindOrAdd(uint32_t id24, double now);
  int IndexOf(uint32_t id24) const;
  RADIOPOINT* Get(int index);
  const RADIOPOINT* Get(int index) const;
  void Delete(int index);
  void Clear();

 private:
  std::vector<std::unique_ptr<RADIOPOINT>> points_;
};

}  // namespace radionet_positions
