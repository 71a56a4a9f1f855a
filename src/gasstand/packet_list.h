#pragma once
// The packet list of one run meter at one flow point: one row per impulse
// packet ('g') the meter sent, and for every packet after a reference packet
// how far the meter's volume strays from the stand's reference volume over
// the same time. Without the incremental switch every row is compared with
// the first packet (cumulative from the start of the point); with it each
// row is compared with the last packet whose impulse number differed.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gasstand {

inline constexpr int kPacketListColumns = 15;
// The titles and the header section widths of the list's columns.
extern const std::array<const char*, kPacketListColumns> kPacketListTitles;
extern const std::array<int, kPacketListColumns> kPacketListTitleWidths;

using PacketListRow = std::array<std::string, kPacketListColumns>;

class PacketList {
 public:
  // The flow of the point (m3/h), the temperature factor and the place
  // error (%), set before the packets are added.
  double Q = 0;
  double K = 1;
  double E = 0;
  int incremental = 0;

  // A packet of another type, or shorter than a packet head, leaves no row.
  // True when a row was added.
  bool AddPacket(std::span<const uint8_t> packet);

  const std::vector<PacketListRow>& Rows() const { return rows_; }
  // The first status panel's text: the reference flow, once a packet was
  // compared (empty before).
  const std::string& FlowText() const { return flow_text_; }

 private:
  std::vector<PacketListRow> rows_;
  std::string flow_text_;
  bool has_reference_ = false;
  uint16_t reference_number_ = 0;
  double reference_time_ = 0;
  double reference_volume_ = 0;
  int reference_row_ = 0;
};

// A number with three decimals and the user's decimal separator, as the
// list shows it (not finite values as the float formatting gives them).
std::string PacketListNumber(double value);

}  // namespace gasstand
