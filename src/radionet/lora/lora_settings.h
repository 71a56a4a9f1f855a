#pragma once
// The LoRa block's radio set-up in its EPROM: the carrier frequency register
// (Frf, 24 bits, f = Frf x 61.03515625 Hz) at 37..42, seven bytes the
// firmware loads into the SX1276 (PaConfig, PaRamp, Ocp, Lna, ModemConfig1,
// ModemConfig2, ModemConfig3) at 43..56, the hopping switch (90 on, 255
// off) at 57 and the hop period at 59, each byte followed by its bitwise
// complement; the table of hopping frequencies at 128..255 (count and its
// complement, then 3 bytes per entry, low byte first, 255 after it). Here:
// the fields the window shows and how they compose the bytes, the writes
// that bring the block's image to a set-up, and the profiles.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TFastIniFile;

namespace foundation {
class SavedFileCheck;
}

namespace radionet_lora {

using EpromImage = std::array<uint8_t, 256>;

inline constexpr uint32_t kLoraMinFrf = 0x224000;       // 137 MHz
inline constexpr uint32_t kLoraStandardFrf = 0x6C8000;  // 434 MHz
inline constexpr uint32_t kLoraMaxFrf = 0xFFFFFF;
// The largest frequency the 24-bit register holds.
inline constexpr double kLoraMaxMhz = kLoraMaxFrf * 61.03515625 / 1e6;

// EPROM addresses.
inline constexpr uint8_t kEpromFrequency = 37;
inline constexpr uint8_t kEpromPaConfig = 43;
inline constexpr uint8_t kEpromHopping = 57;
inline constexpr uint8_t kEpromHopPeriod = 59;
inline constexpr uint8_t kEpromHopTable = 128;
// First and last+1 of the set-up read by "Прочитать" in one block.
inline constexpr uint8_t kEpromSetupStart = 37;
inline constexpr int kEpromBlock = 32;
inline constexpr int kHopTableSize = 128;
// Entries the table has room for, and the most a reading accepts.
inline constexpr int kHopTableRoom = 42;
inline constexpr int kHopReadLimit = 41;
inline constexpr uint8_t kFhssOn = 90;
inline constexpr uint8_t kFhssOff = 255;

// Frf of a frequency in MHz, truncated toward zero, raised to 137 MHz.
uint32_t FrfFromMhz(double mhz);
double MhzFromFrf(uint32_t frf);
// Values below 137 MHz become 137 MHz, values past the 24-bit register its
// largest (never wrapped).
uint32_t ClampFrf(int64_t frf);
// "434.000000 МГц" with the user's decimal separator.
std::string FrequencyLabelText(uint32_t frf);
// "000.000000": a hopping frequency in the list.
std::string HopFrequencyText(double mhz);

// The seven modem bytes, the hopping switch and the hop period, in EPROM
// order (index 0 at 43, then every second address).
enum SetupByte { kPaConfig, kPaRamp, kOcp, kLna, kModemConfig1, kModemConfig2, kModemConfig3, kHopSwitch, kHopPeriod };
inline constexpr int kSetupBytes = 9;
inline constexpr uint8_t SetupByteAddress(int byte) { return static_cast<uint8_t>(kEpromPaConfig + 2 * byte); }
const char* SetupByteKey(int byte);

// The set-up as the block keeps it: a value only where its pair matched.
struct EpromSetup {
  std::optional<uint32_t> frf;
  std::array<std::optional<uint8_t>, kSetupBytes> bytes{};
};
EpromSetup DecodeSetup(const EpromImage& image);
// The hopping list of the image: only when the count pair matches and the
// count is at most 41; an entry whose last byte is 255 ends it.
std::vector<double> DecodeHopTable(const EpromImage& image);
// The 128 bytes of a hopping list (an entry not strictly between 430 and
// 439 MHz counts as 435.0); false for more entries than the table holds.
bool EncodeHopTable(const std::vector<double>& mhz, std::array<uint8_t, kHopTableSize>& table);

// The fields of the set-up pages: a radio group's item (none: unselected)
// or a check box. Each byte is composed from the byte last read, so bits
// outside the fields stay; a group without a selection keeps its bits.
struct LoraFields {
  std::optional<int> out_pin;        // PaConfig 7
  std::optional<int> max_power;      // PaConfig 6..4
  std::optional<int> out_power;      // PaConfig 3..0
  std::optional<int> ramp;           // PaRamp 3..0
  std::optional<int> ocp_trim;       // Ocp 4..0, items 0..27
  bool ocp_on = false;               // Ocp 5
  std::optional<int> lna_gain;       // Lna 7..5, item = code - 1
  std::optional<int> lna_boost_lf;   // Lna 4..3
  bool lna_boost_hf = false;         // Lna 1..0
  std::optional<int> bandwidth;      // ModemConfig1 7..4, items 0..9
  std::optional<int> coding_rate;    // ModemConfig1 3..1, item = code - 1
  bool explicit_header = false;      // ModemConfig1 0 clear
  std::optional<int> spreading;      // ModemConfig2 7..4, item = code - 6
  bool agc = false;                  // ModemConfig3 2
  bool low_rate = false;             // ModemConfig3 3
  bool fhss = false;
  uint8_t hop_period = 0;
};
// The fields a byte shows (only that byte's fields change).
void ShowSetupByte(int byte, uint8_t value, LoraFields& fields);
// The byte the fields give, over `base` (the byte as last read).
uint8_t ComposeSetupByte(int byte, const LoraFields& fields, uint8_t base);
// "Стандарт".
LoraFields StandardFields();

// Output power item texts: Pmax - (15 - i) with Pmax = 10.8 + 0.6 x code.
std::vector<std::string> OutputPowerItems(int max_power_code);
// "Скорость передачи: N бит/c" (empty without both selections).
std::string BitRateText(const std::optional<int>& bandwidth, const std::optional<int>& spreading);

// One EPROM byte to write.
struct EpromWrite {
  uint8_t address;
  uint8_t value;
};
// The writes that bring `image` to the set-up, in order: the frequency
// pairs when Frf differs, the nine bytes each with its complement where
// the image differs, then each differing byte of the hopping table.
std::vector<EpromWrite> PlanSetupWrites(const EpromImage& image, uint32_t frf,
                                        const std::array<uint8_t, kSetupBytes>& bytes,
                                        const std::array<uint8_t, kHopTableSize>& hop_table);

// A profile: Frf, the composed bytes and the hopping list.
struct LoraProfile {
  uint32_t frf = kLoraStandardFrf;
  std::array<uint8_t, kSetupBytes> bytes{};
  std::vector<double> hops;
};
void WriteProfile(TFastIniFile& ini, const std::string& section, const LoraProfile& profile);
// False when the section is absent. Keys that are present replace the
// values of `profile` (read with them as defaults); the hopping list is
// refilled ("HopFrCount" missing: none; a missing entry gives 435.0).
// `present` tells which of Fr and the nine bytes were there.
struct ProfilePresence {
  bool frf = false;
  std::array<bool, kSetupBytes> bytes{};
};
// Every present number must be one whole number of its field (Fr
// kLoraMinFrf..kLoraMaxFrf, the bytes 0..255, HopFrCount 0..kHopTableRoom,
// each hopping frequency one of the register's in MHz): a damaged one is
// never clamped, cut to 8 bits or read as 0; `check` (when given) receives
// the refusal, false is returned and `profile` is as it was.
bool LoadProfile(const TFastIniFile& ini, const std::string& section, LoraProfile& profile,
                 ProfilePresence* present = nullptr, foundation::SavedFileCheck* check = nullptr);

// The standard hopping list of "Стандарт" on the FHSS page.
std::vector<double> StandardHopList();

}  // namespace radionet_lora
