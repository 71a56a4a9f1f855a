#pragma once
// The register bytes of the radio blocks' transceivers as the settings
// dialogs show them. TRC101: the transmitter byte (deviation code in bits
// 7..4, power code in 2..0) and the receiver byte (bandwidth code in 7..5,
// LNA gain code in 4..3, other bits kept). TRC105: the transmitter byte
// (interpolation filter in 7..4, power code in 3..1), the filter byte (RC
// filter in 7..4, Butterworth filter in 3..0), the gain and deviation byte
// (IF gain in 5..4, deviation code in 3..0) and the channels, PLL register
// triples R, P, S of a fixed table of 2028 channels from 430.244 to
// 434.790 MHz.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace radio {

// TRC101: slider positions of a byte and the byte of slider positions.
inline int Trc101PowerPosition(uint8_t tx) { return 7 - (tx & 7); }
inline int Trc101DeviationPosition(uint8_t tx) { return tx >> 4; }
uint8_t Trc101TxByte(int deviation_position, int power_position);
// A bandwidth code 0 counts as 1, 7 as 6.
int Trc101BandwidthPosition(uint8_t rx);
inline int Trc101LnaPosition(uint8_t rx) { return 3 - ((rx >> 3) & 3); }
uint8_t Trc101RxByte(int bandwidth_position, int lna_position, uint8_t kept_low_bits);
// Label values: kHz of a bandwidth position 1..6, dB of an LNA position
// 0..3, kHz of a deviation position, dB of a power position.
int Trc101BandwidthKhz(int position);
int Trc101LnaDb(int position);
inline int Trc101DeviationKhz(int position) { return position * 15 + 15; }
inline int Trc101PowerDb(int position) { return position * 3 - 21; }

// The profiles: deviation, bandwidth, power and LNA positions.
struct Trc101Profile {
  int deviation, bandwidth, power, lna;
};
inline constexpr Trc101Profile kTrc101Wide = {5, 3, 7, 3};
inline constexpr Trc101Profile kTrc101Narrow = {1, 1, 7, 3};

// TRC105.
struct Trc105Channel {
  float mhz = 0;
  uint8_t r = 0, p = 0, s = 0, spare = 0;
};
inline constexpr int kTrc105Channels = 2028;
inline constexpr int kTrc105StandardChannel = 1641;
inline constexpr int kTrc105StandardWakeChannel = 1773;
// The channel table, sorted by frequency.
std::span<const Trc105Channel, kTrc105Channels> Trc105ChannelTable();
// The frequency the registers give: 14.4 MHz / (R + 1) x (75 x (P + 1) + S).
double Trc105RegisterMhz(int r, int p, int s);
// The first channel with these registers, or -1.
int FindTrc105Channel(int r, int p, int s);

inline int Trc105TxFilterPosition(uint8_t tx) { return tx >> 4; }
inline int Trc105PowerPosition(uint8_t tx) { return 7 - ((tx >> 1) & 7); }
inline uint8_t Trc105TxControl(int filter_position, int power_position) {
  return static_cast<uint8_t>(filter_position * 16 + (7 - power_position) * 2);
}
inline int Trc105GainPosition(uint8_t byte) { return 3 - ((byte >> 4) & 3); }
// Deviation code 0 or above 11 counts as 3 (100 kHz).
int Trc105DeviationPosition(uint8_t byte);
inline uint8_t Trc105GainDeviation(int gain_position, int deviation_position) {
  return static_cast<uint8_t>((3 - gain_position) * 16 + (11 - deviation_position));
}
// Label texts (decimal separator given).
std::string Trc105DeviationText(int position, char separator);  // "100,0 кГц"
std::string Trc105GainText(int position, char separator);       // "-4,5 дБ"
int Trc105RcKhz(int position);
inline int Trc105FilterKhz(int position) { return position * 25 + 25; }
inline int Trc105PowerDb(int position) { return position * 3 - 8; }
std::string Trc105ChannelText(int index, char separator);  // "433,920 МГц"

}  // namespace radio
