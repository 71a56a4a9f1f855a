/*
 * Converts between transceiver register bytes, slider positions and label texts, and builds the
 * table of channels that the search and the channel label read. Several positions run against
 * their codes, hence the subtractions such as 7 - x and 11 - d. Positions outside a range are
 * clamped here, not refused. The table is computed on first use and shared from then on.
 */
#include "radio/bench/trc_registers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

#include "foundation/float_pattern.h"

namespace radio {

namespace {

// Entry 0 is a filler, since the lookup clamps positions to 1..6.
constexpr int kTrc101BandwidthKhz[7] = {0, 67, 134, 200, 270, 340, 400};
constexpr int kTrc101LnaDb[4] = {-20, -14, -6, 0};
constexpr int kTrc105RcKhz[16] = {65, 82, 109, 137, 157, 184, 211, 234, 262, 321, 378, 414, 458, 514, 676, 987};
// The deviation of positions 0..10 in tenths of a kHz: 400 kHz / (d + 1)
// for d = 11 - position.
constexpr int kTrc105DeviationTenths[11] = {333, 364, 400, 444, 500, 571, 667, 800, 1000, 1333, 2000};
constexpr const char* kTrc105GainTexts[4] = {"-13.5", "-9", "-4.5", "0"};

std::string Trc105Decimal(std::string text, char separator) {
  std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

struct Trc105Candidate {
  int khz;
  double mhz;
  int r, p, s;
};

// The table: the five rows that the standard and the ends name where they
// stand, and between them registers of the bounds spread evenly over the
// frequencies they give, each within 0.5 kHz of its row's frequency.
std::array<Trc105Channel, kTrc105Channels> BuildTrc105Table() {
  struct Fixed {
    int index, r, p, s;
  };
  // Anchor rows in rising index order; the loop below fills the gaps between neighbours. Row 0
  // gives 14.4 / 123 x 3675 = 430.244 MHz.
  const Fixed fixed[] = {{0, 122, 48, 0}, {1, 155, 61, 11}, {1641, 74, 29, 10}, {1773, 161, 64, 10}, {2027, 159, 63, 31}};
  std::vector<Trc105Candidate> all;
  for (int r = 64; r <= 169; ++r)
    for (int p = 25; p <= 67; ++p)
      for (int s = 0; s <= 66; ++s) {
        const double mhz = Trc105RegisterMhz(r, p, s);
        const int khz = static_cast<int>(std::lround(mhz * 1000.0));
        // The limits are the rounded frequencies of the first and last anchor rows.
        if (khz >= 430244 && khz <= 434790) all.push_back({khz, mhz, r, p, s});
      }
  // Different triples can give the same kHz; the exact frequency and then the registers settle the
  // order, so the table comes out the same on each run.
  std::sort(all.begin(), all.end(), [](const Trc105Candidate& a, const Trc105Candidate& b) {
    return std::tie(a.khz, a.mhz, a.r, a.p, a.s) < std::tie(b.khz, b.mhz, b.r, b.p, b.s);
  });
  std::array<Trc105Channel, kTrc105Channels> table{};
  const auto row = [](int r, int p, int s) {
    // A row keeps its frequency rounded to whole kHz, not the exact quotient.
    const int khz = static_cast<int>(std::lround(Trc105RegisterMhz(r, p, s) * 1000.0));
    return Trc105Channel{static_cast<float>(khz / 1000.0), static_cast<uint8_t>(r), static_cast<uint8_t>(p),
                         static_cast<uint8_t>(s), 0};
  };
  for (size_t f = 0; f < std::size(fixed); ++f) {
    table[static_cast<size_t>(fixed[f].index)] = row(fixed[f].r, fixed[f].p, fixed[f].s);
    // The last anchor has no right neighbour to fill towards.
    if (f + 1 == std::size(fixed)) break;
    const int low = static_cast<int>(std::lround(table[static_cast<size_t>(fixed[f].index)].mhz * 1000.0));
    const int high = static_cast<int>(std::lround(Trc105RegisterMhz(fixed[f + 1].r, fixed[f + 1].p, fixed[f + 1].s) * 1000.0));
    std::vector<const Trc105Candidate*> between;
    for (const Trc105Candidate& c : all)
      if (c.khz > low && c.khz < high) between.push_back(&c);
    const int need = fixed[f + 1].index - fixed[f].index - 1;
    for (int k = 0; k < need && !between.empty(); ++k) {
      // Even picks: 10 candidates for 4 rows give indexes 0, 2, 5 and 7. As k stays below need,
      // the index stays below the size.
      const Trc105Candidate& c = *between[static_cast<size_t>(k) * between.size() / static_cast<size_t>(need)];
      table[static_cast<size_t>(fixed[f].index + 1 + k)] = row(c.r, c.p, c.s);
    }
  }
  return table;
}

}  // namespace

// Deviation 5 with power 7 gives 0x50: power counts down, so the highest position is code 0.
uint8_t Trc101TxByte(int deviation_position, int power_position) {
  return static_cast<uint8_t>(std::clamp(deviation_position, 0, 15) * 16 + (7 - std::clamp(power_position, 0, 7)));
}

// 0xA0 holds code 5, so position 2, which is 134 kHz.
int Trc101BandwidthPosition(uint8_t rx) { return 7 - std::clamp(rx >> 5, 1, 6); }

// Bandwidth 3 and LNA 3 with no kept bits give 4 x 32 + 0 = 0x80.
uint8_t Trc101RxByte(int bandwidth_position, int lna_position, uint8_t kept_low_bits) {
  return static_cast<uint8_t>((7 - std::clamp(bandwidth_position, 1, 6)) * 32 + (3 - std::clamp(lna_position, 0, 3)) * 8 +
                              (kept_low_bits & 7));
}

int Trc101BandwidthKhz(int position) { return kTrc101BandwidthKhz[std::clamp(position, 1, 6)]; }
int Trc101LnaDb(int position) { return kTrc101LnaDb[std::clamp(position, 0, 3)]; }

double Trc105RegisterMhz(int r, int p, int s) { return 14.4 / (r + 1) * (75.0 * (p + 1) + s); }

std::span<const Trc105Channel, kTrc105Channels> Trc105ChannelTable() {
  // A local static: the first call pays for the search over the triples, later calls return the
  // same array, so the returned span stays valid.
  static const std::array<Trc105Channel, kTrc105Channels> table = BuildTrc105Table();
  return table;
}

int FindTrc105Channel(int r, int p, int s) {
  const auto table = Trc105ChannelTable();
  for (int i = 0; i < kTrc105Channels; ++i) {
    const Trc105Channel& c = table[static_cast<size_t>(i)];
    if (c.r == r && c.p == p && c.s == s) return i;
  }
  return -1;
}

// Only the low four bits count. Code 11 is position 0 (33.3 kHz), code 1 position 10 (200.0 kHz).
int Trc105DeviationPosition(uint8_t byte) {
  int d = byte & 15;
  if (d == 0 || d > 11) d = 3;
  return 11 - d;
}

std::string Trc105DeviationText(int position, char separator) {
  const int tenths = kTrc105DeviationTenths[std::clamp(position, 0, 10)];
  char text[24];
  // Integer parts keep the point independent of the C locale, so the replacement below finds it:
  // 667 becomes "66.7".
  std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
  return Trc105Decimal(text, separator) + " кГц";
}

std::string Trc105GainText(int position, char separator) {
  return Trc105Decimal(kTrc105GainTexts[std::clamp(position, 0, 3)], separator) + " дБ";
}

int Trc105RcKhz(int position) { return kTrc105RcKhz[std::clamp(position, 0, 15)]; }

std::string Trc105ChannelText(int index, char separator) {
  const Trc105Channel& c = Trc105ChannelTable()[static_cast<size_t>(std::clamp(index, 0, kTrc105Channels - 1))];
  return Trc105Decimal(foundation::FormatFixedPoint(static_cast<double>(c.mhz), 3), separator) + " МГц";
}

}  // namespace radio
