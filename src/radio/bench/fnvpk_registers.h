#pragma once
// The radio registers of the FNV-PK-RF receiver (an EZRadioPRO transceiver),
// mirrored in the block's EPROM: register r at EPROM address (r + 128)
// modulo 256. 35 registers are kept, each with its device value, its edited
// value and whether the device value is known; reads and writes skip the
// registers that are known and unchanged. Field views (frequency, offset,
// deviation, data rate, power, gain) set only their bits. Each register
// remembers the bits the operator set since it was read or written; a
// write reads the register again just before and puts only those bits over
// what the block holds then. Register sets go to and from ini files and
// named profiles.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radio {

struct FnvPkRegisterRow {
  uint8_t address;
  const char* title;
  std::array<const char*, 8> bits;  // bit 0 first; null: unnamed
  uint8_t initial;
};

// The 35 rows in their fixed order.
const std::vector<FnvPkRegisterRow>& FnvPkRegisterTable();
inline constexpr uint8_t FnvPkEpromAddress(uint8_t reg) { return static_cast<uint8_t>(reg + 128); }

struct FnvPkSlot {
  uint8_t device = 0;
  uint8_t edited = 0;
  bool valid = false;
  // The bits the operator set since the register was read or written.
  uint8_t touched = 0;
};

// Why a write stopped.
enum class FnvPkWriteFailure { kNone, kRead, kWrite };

class FnvPkRegisters {
 public:
  FnvPkRegisters();

  // The slot of a register address, null when the table has none.
  FnvPkSlot* Slot(uint8_t reg);
  const FnvPkSlot* Slot(uint8_t reg) const;
  uint8_t Edited(uint8_t reg) const;
  // The whole register set (a profile, an import, the defaults).
  void SetEdited(uint8_t reg, uint8_t value);
  // The register's bit editor: the bits that differ were set one by one.
  void SetEditedBits(uint8_t reg, uint8_t value);
  void Invalidate();

  // Reads every register that is not known or was edited; a failed read
  // leaves 255. The count of registers touched.
  int Read(const std::function<bool(uint8_t address, uint8_t& value)>& read_eprom);
  // Writes every register that is not known or was edited: read again just
  // before, the operator's bits over the value read. Stops at the first
  // read or write that fails (`failure`). The count of registers written.
  int Write(const std::function<bool(uint8_t address, uint8_t& value)>& read_eprom,
            const std::function<bool(uint8_t address, uint8_t value)>& write_eprom,
            FnvPkWriteFailure* failure = nullptr);

  // Field views.
  bool HighBand() const { return Edited(0x75) & 0x20; }
  void SetHighBand(bool on);
  int Band() const { return Edited(0x75) & 0x1F; }
  void SetBand(int fb);
  int Offset() const;  // -512..511
  void SetOffset(int fo);
  int Nominal() const { return Edited(0x76) << 8 | Edited(0x77); }
  void SetNominal(int fc);
  int Deviation() const { return (Edited(0x71) & 0x04) << 6 | Edited(0x72); }
  void SetDeviation(int fd);
  int TxDeviation() const { return (Edited(0x80) & 0x04) << 6 | Edited(0x81); }
  void SetTxDeviation(int fd);
  bool LowRate() const { return Edited(0x70) & 0x20; }
  void SetLowRate(bool on);
  int DataRate() const { return Edited(0x6E) << 8 | Edited(0x6F); }
  void SetDataRate(int txdr);
  int Power() const { return Edited(0x6D) & 7; }
  void SetPower(int p);
  int Channel() const { return Edited(0x79); }
  void SetChannel(int fhch) { SetEdited(0x79, static_cast<uint8_t>(std::clamp(fhch, 0, 255))); }
  int Step() const { return Edited(0x7A); }
  void SetStep(int fhs) { SetEdited(0x7A, static_cast<uint8_t>(std::clamp(fhs, 0, 255))); }
  // The PGA override is on while bit 5 of 0x69 is clear; bit 4 chooses the
  // LNA gain (0: 5 dB, 1: 25 dB).
  bool PgaEnabled() const { return !(Edited(0x69) & 0x20); }
  void SetPgaEnabled(bool on);
  bool Lna25() const { return Edited(0x69) & 0x10; }
  void SetLna25(bool on);
  // The band's ends in Hz (fb 0 and 31) and the step of the offset and
  // nominal fields (156.25 Hz, doubled in the high band), for the labels.
  long long BandHz(int fb) const { return (HighBand() ? 2LL : 1LL) * (fb * 10000000LL + 240000000LL); }
  long long FieldStepHz(int value) const { return (HighBand() ? 2LL : 1LL) * value * 15625LL / 100; }
  // A data-rate word in bits per second (truncated), for the labels.
  long long RateBps(long long txdr) const { return LowRate() ? txdr * 1000000LL / (1LL << 21) : txdr * 1000000LL / (1LL << 16); }
  // PGA track position 0..8 (bits 0..3 = 8 - position).
  int PgaPosition() const;
  void SetPgaPosition(int position);

  // Shown values.
  long long CarrierHz() const;
  double DataRateBps() const;
  std::string PowerText() const;  // "%d dBm"
  std::string PgaText() const;    // "%d dB"
  std::string InfoText() const;   // device and revision

  // Register sets in ini sections (key = decimal address): export writes
  // every register, import and profiles keep what a section lacks. A
  // register stored as no whole number of 0...255 takes none of the set:
  // false with the text naming the file and the line in `refusal`.
  void Store(TFastIniFile& ini, const std::string& section) const;
  bool Restore(const TFastIniFile& ini, const std::string& section, std::string* refusal = nullptr);
  // The same with the check of the file the section was read from.
  bool Restore(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck& check);
  // An export file read whole and restored from `section`; a file that is
  // missing or cannot be read is refused with its text in `refusal` too.
  bool RestoreFile(const std::string& path, const std::string& section, std::string* refusal = nullptr);
  void SetDefaults();

 private:
  // `bits` into the bits `mask` of the register, marked as set.
  void SetField(uint8_t reg, uint8_t mask, uint8_t bits);

  std::vector<FnvPkSlot> slots_;
  std::array<int, 256> index_{};
};

// "GpnE->profile(<name>)".
std::string FnvPkProfileSection(const std::string& name);
// The profile names of the settings section ("profile0", "profile1", ...
// up to the first empty one), and their writing with an empty key after.
std::vector<std::string> LoadFnvPkProfileNames(const TFastIniFile& ini, const std::string& section);
void SaveFnvPkProfileNames(TFastIniFile& ini, const std::string& section, const std::vector<std::string>& names);

}  // namespace radio
