/*
 * Holds an editable copy of the radio chip's registers and moves it to and from the block's EPROM,
 * settings sections and display text. One slot per table row keeps the value last exchanged with
 * the block, the edited value and a mask of touched bits; index_ finds the slot from the register
 * address. The setters go through SetField, which records the touched bits, and Write merges just
 * those into what the block holds at that moment. Restore and SetDefaults change the edited copy
 * alone, so a Write has to follow before the block sees them.
 */
#include "radio/bench/fnvpk_registers.h"

#include <algorithm>
#include <cstdio>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace radio {

namespace {



}  // namespace

const std::vector<FnvPkRegisterRow>& FnvPkRegisterTable() {
  // A row gives the address, the title, the bit names from bit 0 upwards and the starting value.
  // Slots are matched to rows by index, and an address may appear once. A nullptr keeps the place
  // of an unnamed bit, which puts fd[8] of 0x80 at bit 2, where SetTxDeviation writes it.
  static const std::vector<FnvPkRegisterRow> table{
      {0x00, "Device Type Code", {"dt[0]", "dt[1]", "dt[2]", "dt[3]", "dt[4]"}, 0},
      {0x01, "Version Code", {"vc[0]", "vc[1]", "vc[2]", "vc[3]", "vc[4]"}, 0},
      {0x12, "Temperature Sensor Calibration", {"tstrim[0]", "tstrim[1]", "tstrim[2]", "tstrim[3]", "entstrim",
                                                "entsoffs", "tsrange[0]", "tsrange[1]"}, 1},
      {0x13, "Temperature Value Offset", {"tvoffs[0]", "tvoffs[1]", "tvoffs[2]", "tvoffs[3]", "tvoffs[4]",
                                          "tvoffs[5]", "tvoffs[6]", "tvoffs[7]"}, 1},
      {0x1C, "IF Filter Bandwidth", {"filset[0]", "filset[1]", "filset[2]", "filset[3]", "ndec[0]", "ndec[1]",
                                     "ndec[2]", "dwn3_bypass"}, 1},
      {0x1D, "AFC Loop Gearshift Override", {"ph0size", "matap", "p5bypass", "afcgearh[0]", "afcgearh[1]",
                                             "afcgearh[2]", "enafc", "afcbd"}, 64},
      {0x1E, "AFC Timing Control", {"anwait[0]", "anwait[1]", "anwait[2]", "shwait[0]", "shwait[1]", "shwait[2]",
                                    "swait_timer[0]", "swait_timer[1]"}, 10},
      {0x1F, "C. R. Gearshift Override", {"crslow[0]", "crslow[1]", "crslow[2]", "crfast[0]", "crfast[1]",
                                          "crfast[2]"}, 3},
      {0x20, "C. R. Oversampling Ratio", {"rxosr[0]", "rxosr[1]", "rxosr[2]", "rxosr[3]", "rxosr[4]", "rxosr[5]",
                                          "rxosr[6]", "rxosr[7]"}, 100},
      {0x21, "C. R. Offset 2", {"ncoff[16]", "ncoff[17]", "ncoff[18]", "ncoff[19]", "stallctrl", "rxosr[8]",
                                "rxosr[9]", "rxosr[10]"}, 1},
      {0x22, "C. R. Offset 1", {"ncoff[8]", "ncoff[9]", "ncoff[10]", "ncoff[11]", "ncoff[12]", "ncoff[13]",
                                "ncoff[14]", "ncoff[15]"}, 71},
      {0x23, "C. R. Offset 0", {"ncoff[0]", "ncoff[1]", "ncoff[2]", "ncoff[3]", "ncoff[4]", "ncoff[5]", "ncoff[6]",
                                "ncoff[7]"}, 174},
      {0x24, "C. R. Timing Loop Gain 1", {"crgain[8]", "crgain[9]", "crgain[10]", "cgainx2", "rxncocomp"}, 2},
      {0x25, "C. R. Timing Loop Gain 0", {"crgain[0]", "crgain[1]", "crgain[2]", "crgain[3]", "crgain[4]",
                                          "crgain[5]", "crgain[6]", "crgain[7]"}, 143},
      {0x33, "Header Control 2", {"prealen[8]", "synclen[0]", "synclen[1]", "fixpklen", "hdlen[0]", "hdlen[1]",
                                  "hdlen[2]", "skipsyn"}, 2},
      {0x34, "Preamble Length", {"prealen[0]", "prealen[1]", "prealen[2]", "prealen[3]", "prealen[4]", "prealen[5]",
                                 "prealen[6]", "prealen[7]"}, 8},
      {0x52, "TX Ramp Control", {"txmod[0]", "txmod[1]", "txmod[2]", "txldo[0]", "txldo[1]", "txpaamp[0]",
                                 "txpaamp[1]", "txpaamp[2]"}, 223},
      {0x53, "PLL Tune Time", {"pllt0[0]", "pllt0[1]", "pllt0[2]", "plltsl[0]", "plltsl[1]", "plltsl[2]",
                               "plltsl[3]", "plltsl[4]"}, 82},
      {0x62, "Crystal Oscillator / Control Test", {"enbuf", "bufovr", "enamp2x", "enbias2x", "clkhyst", "pwst[0]",
                                                   "pwst[1]", "pwst[2]"}, 36},
      {0x69, "AGC Override 1", {"pga[0]", "pga[1]", "pga[2]", "pga[3]", "lnagain", "agcen", "sgin"}, 51},
      {0x6D, "TX Power", {"txpow[0]", "txpow[1]", "txpow[2]", "lna_sw"}, 7},
      {0x6E, "TX Data Rate 1", {"txdr[8]", "txdr[9]", "txdr[10]", "txdr[11]", "txdr[12]", "txdr[13]", "txdr[14]",
                                "txdr[15]"}, 10},
      {0x6F, "TX Data Rate 0", {"txdr[0]", "txdr[1]", "txdr[2]", "txdr[3]", "txdr[4]", "txdr[5]", "txdr[6]",
                                "txdr[7]"}, 61},
      {0x70, "Modulation Mode Control 1", {"enwhite", "enmanch", "enmaninv", "manppol", "enphpwdn", "txdtrtscale"},
       12},
      {0x71, "Modulation Mode Control 2", {"modtyp[0]", "modtyp[1]", "fd[8]", "eninv", "dtmod[0]", "dtmod[1]",
                                           "trclk[0]", "trclk[1]"}, 0},
      {0x72, "Frequency Deviation", {"fd[0]", "fd[1]", "fd[2]", "fd[3]", "fd[4]", "fd[5]", "fd[6]", "fd[7]"}, 32},
      {0x73, "Frequency Offset 1", {"fo[0]", "fo[1]", "fo[2]", "fo[3]", "fo[4]", "fo[5]", "fo[6]", "fo[7]"}, 0},
      {0x74, "Frequency Offset 2", {"fo[8]", "fo[9]"}, 0},
      {0x75, "Frequency Band Select", {"fb[0]", "fb[1]", "fb[2]", "fb[3]", "fb[4]", "hbsel", "sbsel"}, 117},
      {0x76, "Nominal Carrier Frequency 1", {"fc[8]", "fc[9]", "fc[10]", "fc[11]", "fc[12]", "fc[13]", "fc[14]",
                                             "fc[15]"}, 187},
      {0x77, "Nominal Carrier Frequency 0", {"fc[0]", "fc[1]", "fc[2]", "fc[3]", "fc[4]", "fc[5]", "fc[6]",
                                             "fc[7]"}, 128},
      {0x79, "Frequency Hopping Channel Select", {"fhch[0]", "fhch[1]", "fhch[2]", "fhch[3]", "fhch[4]", "fhch[5]",
                                                  "fhch[6]", "fhch[7]"}, 0},
      {0x7A, "Frequency Hopping Step Size", {"fhs[0]", "fhs[1]", "fhs[2]", "fhs[3]", "fhs[4]", "fhs[5]", "fhs[6]",
                                             "fhs[7]"}, 0},
      {0x80, "Virtual Transmit Frequency Deviation", {nullptr, nullptr, "fd[8]"}, 32},
      {0x81, "Virtual Transmit Frequency Deviation 2", {"fd[0]", "fd[1]", "fd[2]", "fd[3]", "fd[4]", "fd[5]",
                                                        "fd[6]", "fd[7]"}, 32},
  };
  return table;
}

FnvPkRegisters::FnvPkRegisters() {
  // -1 marks an address with no table row; Slot turns it into nullptr, which makes Edited give 0
  // and edits do nothing.
  index_.fill(-1);
  const auto& table = FnvPkRegisterTable();
  for (size_t i = 0; i < table.size(); ++i) {
    FnvPkSlot slot;
    slot.device = slot.edited = table[i].initial;
    slots_.push_back(slot);
    index_[table[i].address] = static_cast<int>(i);
  }
}

FnvPkSlot* FnvPkRegisters::Slot(uint8_t reg) { return index_[reg] < 0 ? nullptr : &slots_[index_[reg]]; }
const FnvPkSlot* FnvPkRegisters::Slot(uint8_t reg) const {
  return index_[reg] < 0 ? nullptr : &slots_[index_[reg]];
}

uint8_t FnvPkRegisters::Edited(uint8_t reg) const {
  const FnvPkSlot* s = Slot(reg);
  return s ? s->edited : 0;
}

// Marks the whole byte as touched, including bits that already had the wanted value, so when Write
// sends this register it keeps none of the block's bits.
void FnvPkRegisters::SetEdited(uint8_t reg, uint8_t value) { SetField(reg, 0xFF, value); }

void FnvPkRegisters::SetEditedBits(uint8_t reg, uint8_t value) {
  // XOR finds the bits that differ, and those alone are added to the touched mask: 0x33 changed to
  // 0x23 adds 0x10.
  if (const FnvPkSlot* s = Slot(reg)) SetField(reg, static_cast<uint8_t>(s->edited ^ value), value);
}

void FnvPkRegisters::SetField(uint8_t reg, uint8_t mask, uint8_t bits) {
  FnvPkSlot* s = Slot(reg);
  if (!s) return;
  // Bits outside the mask survive: 0x33 with mask 0x0F and bits 0x05 becomes 0x35. The touched
  // mask accumulates over several edits until Read or Write clears it.
  s->edited = static_cast<uint8_t>((s->edited & ~mask) | (bits & mask));
  s->touched |= mask;
}

// Edits and touched masks stay, but Read and Write no longer skip unchanged registers: the next
// Read fetches the full set, and the next Write goes through it as well.
void FnvPkRegisters::Invalidate() {
  for (auto& s : slots_) s.valid = false;
}

int FnvPkRegisters::Read(const std::function<bool(uint8_t, uint8_t&)>& read_eprom) {
  int count = 0;
  const auto& table = FnvPkRegisterTable();
  for (size_t i = 0; i < slots_.size(); ++i) {
    FnvPkSlot& s = slots_[i];
    // A valid register whose edited value still matches is skipped; an edited one is fetched
    // again, which discards the edit.
    if (s.valid && s.edited == s.device) continue;
    uint8_t value = 255;
    // The callback may have changed value before it failed, so 255 is set again. Such a register
    // still counts in the result, and Write does not build on the 255 because it reads the block
    // afresh.
    if (!read_eprom(FnvPkEpromAddress(table[i].address), value)) value = 255;
    s.device = s.edited = value;
    s.touched = 0;
    s.valid = true;
    ++count;
  }
  return count;
}

// Stops at the first failure and returns how many registers were written until then. Those are now
// valid and unedited, so a repeated call skips them and goes on with the failed one, whose edit
// and mask are still in place.
int FnvPkRegisters::Write(const std::function<bool(uint8_t, uint8_t&)>& read_eprom,
                          const std::function<bool(uint8_t, uint8_t)>& write_eprom, FnvPkWriteFailure* failure) {
  if (failure) *failure = FnvPkWriteFailure::kNone;
  int count = 0;
  const auto& table = FnvPkRegisterTable();
  for (size_t i = 0; i < slots_.size(); ++i) {
    FnvPkSlot& s = slots_[i];
    if (s.valid && s.edited == s.device) continue;
    const uint8_t address = FnvPkEpromAddress(table[i].address);
    // The register as the block holds it now: what was shown may be old or
    // may never have been read (255), and another tool may have changed it.
    uint8_t present = 0;
    if (!read_eprom(address, present)) {
      if (failure) *failure = FnvPkWriteFailure::kRead;
      break;
    }
    // Present 0xA7, touched 0x0F and edited 0x35 give 0xA5: the upper half comes from the block,
    // the lower from the edit.
    const auto value = static_cast<uint8_t>((present & ~s.touched) | (s.edited & s.touched));
    if (!write_eprom(address, value)) {
      if (failure) *failure = FnvPkWriteFailure::kWrite;
      break;
    }
    // The edited value takes the merged byte too, so untouched bits now show what the block holds.
    s.device = s.edited = value;
    s.touched = 0;
    s.valid = true;
    ++count;
  }
  return count;
}

void FnvPkRegisters::SetHighBand(bool on) {
  SetField(0x75, 0x20, on ? 0x20 : 0);
}
void FnvPkRegisters::SetBand(int fb) {
  SetField(0x75, 0x1F, static_cast<uint8_t>(std::clamp(fb, 0, 31)));
}
int FnvPkRegisters::Offset() const {
  // Ten bits in two's complement, the upper two in 0x74: raw 1023 is -1 and raw 512 is -512.
  const int raw = (Edited(0x74) & 3) << 8 | Edited(0x73);
  return raw >= 512 ? raw - 1024 : raw;
}
void FnvPkRegisters::SetOffset(int fo) {
  // Masking a negative value yields its ten-bit form: -1 becomes 0x3FF, stored as 0xFF in 0x73 and
  // 3 in 0x74.
  const int raw = std::clamp(fo, -512, 511) & 0x3FF;
  SetEdited(0x73, static_cast<uint8_t>(raw & 0xFF));
  SetEdited(0x74, static_cast<uint8_t>(raw >> 8));
}
void FnvPkRegisters::SetNominal(int fc) {
  // 48000 is 0xBB80 and splits into 187 and 128, the starting values in the table.
  fc = std::clamp(fc, 0, 65535);
  SetEdited(0x76, static_cast<uint8_t>(fc >> 8));
  SetEdited(0x77, static_cast<uint8_t>(fc & 0xFF));
}
void FnvPkRegisters::SetDeviation(int fd) {
  fd = std::clamp(fd, 0, 511);
  // Shifting by 6 brings bit 8 of the deviation to bit 2 of 0x71, and the modulation bits around
  // it stay: 300 sets that bit and leaves 44 for 0x72.
  SetField(0x71, 0x04, static_cast<uint8_t>((fd >> 6) & 0x04));
  SetEdited(0x72, static_cast<uint8_t>(fd & 0xFF));
}
void FnvPkRegisters::SetTxDeviation(int fd) {
  fd = std::clamp(fd, 0, 511);
  SetField(0x80, 0x04, static_cast<uint8_t>((fd >> 6) & 0x04));
  SetEdited(0x81, static_cast<uint8_t>(fd & 0xFF));
}
void FnvPkRegisters::SetLowRate(bool on) {
  SetField(0x70, 0x20, on ? 0x20 : 0);
}
void FnvPkRegisters::SetDataRate(int txdr) {
  txdr = std::clamp(txdr, 0, 65535);
  SetEdited(0x6E, static_cast<uint8_t>(txdr >> 8));
  SetEdited(0x6F, static_cast<uint8_t>(txdr & 0xFF));
}
void FnvPkRegisters::SetPower(int p) {
  SetField(0x6D, 0x07, static_cast<uint8_t>(std::clamp(p, 0, 7)));
}
void FnvPkRegisters::SetPgaEnabled(bool on) {
  // The bit works the other way round: it is agcen in the table, so switching the PGA setting on
  // clears it.
  SetField(0x69, 0x20, on ? 0 : 0x20);
}
void FnvPkRegisters::SetLna25(bool on) {
  SetField(0x69, 0x10, on ? 0x10 : 0);
}
// The position runs against the register: the starting 0x33 has a low half of 3, which is position
// 5 and reads -9 dB in PgaText. Values 8 to 15 all count as 8, position 0.
int FnvPkRegisters::PgaPosition() const { return 8 - std::min(Edited(0x69) & 0x0F, 8); }
void FnvPkRegisters::SetPgaPosition(int position) {
  SetField(0x69, 0x0F, static_cast<uint8_t>(8 - std::clamp(position, 0, 8)));
}

long long FnvPkRegisters::CarrierHz() const {
  const long long d = HighBand() ? 2 : 1;
  const long long fhch = Edited(0x79), fhs = Edited(0x7A);
  // With band 21, nominal 48000, offset 0 and the high band, inner is 210000 + 7500 + 240000 =
  // 457500, and times 2000 that is 915 MHz. The division by 64 truncates before the
  // multiplication, so the result without hopping moves in steps of 1000 or 2000 Hz.
  const long long inner = static_cast<long long>(Band()) * 10000 + (Nominal() + Offset()) * 10LL / 64 + 240000;
  return fhch * fhs * 10000 + d * 1000 * inner;
}

double FnvPkRegisters::DataRateBps() const {
  const long long txdr = DataRate();
  return static_cast<double>(RateBps(txdr));
}

// Power levels lie 3 dB apart: 0 reads -1 dBm and 7 reads 20 dBm.
std::string FnvPkRegisters::PowerText() const { return std::to_string(3 * Power() - 1) + " dBm"; }

std::string FnvPkRegisters::PgaText() const {
  return std::to_string(-3 * std::min(Edited(0x69) & 0x0F, 8)) + " dB";
}

std::string FnvPkRegisters::InfoText() const {
  const int type = Edited(0x00) & 0x1F;
  const int rev = Edited(0x01) & 0x1F;
  std::string out = type == 8 ? "EZRadioPRO" : "Unknown device (" + std::to_string(type) + ")";
  out += " ";
  const char* name = rev == 2 ? "Rev X4" : rev == 3 ? "Rev V2" : rev == 4 ? "Rev A0" : rev == 6 ? "Rev B1" : nullptr;
  out += name ? std::string(name) + "(" + std::to_string(rev) + ")" : "unknown revision (" + std::to_string(rev) + ")";
  return out;
}

// Saves the edited values, whether written to the block or not, under the decimal address: 0x1C
// goes to key 28.
void FnvPkRegisters::Store(TFastIniFile& ini, const std::string& section) const {
  const auto& table = FnvPkRegisterTable();
  for (size_t i = 0; i < slots_.size(); ++i)
    ini.WriteInteger(section, std::to_string(table[i].address), slots_[i].edited);
}

bool FnvPkRegisters::Restore(const TFastIniFile& ini, const std::string& section, std::string* refusal) {
  // The refusal names the file's own line; the stored form when the file
  // cannot be read back (a profile set not saved yet).
  std::string bytes;
  if (!foundation::ReadSavedFile(ini.FileName(), sys::kSettingsFileLimit, bytes, nullptr)) bytes = ini.ToFileBytes();
  foundation::SavedFileCheck check(ini.FileName(), bytes);
  if (Restore(ini, section, check)) return true;
  if (refusal) *refusal = check.error();
  return false;
}

bool FnvPkRegisters::Restore(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck& check) {
  const auto& table = FnvPkRegisterTable();
  // Every stored register is checked before any is taken: a damaged one
  // ("abc", empty, "7x", beyond a byte) is never 0, its leading digits or
  // its low bits.
  std::vector<std::pair<uint8_t, uint8_t>> taken;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const std::string key = std::to_string(table[i].address);
    // A key that is not there leaves its register alone, so a partial section changes just what it
    // lists.
    if (!ini.ValueExists(section, key)) continue;
    const std::optional<int64_t> value = check.IniInteger(section, key, ini.ReadString(section, key, ""), 0, 255);
    if (!value) return false;
    taken.emplace_back(table[i].address, static_cast<uint8_t>(*value));
  }
  for (const auto& [reg, value] : taken) SetEdited(reg, value);
  return true;
}

bool FnvPkRegisters::RestoreFile(const std::string& path, const std::string& section, std::string* refusal) {
  // A file that cannot be read is refused too, never an import of nothing.
  std::string bytes;
  std::string error;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, &error)) {
    if (refusal) *refusal = error;
    return false;
  }
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  // The check gets the same bytes that were parsed, so a refusal refers to the text as it was
  // read.
  foundation::SavedFileCheck check(path, bytes);
  const bool restored = Restore(ini, section, check);
  if (!restored && refusal) *refusal = check.error();
  return restored;
}

void FnvPkRegisters::SetDefaults() {
  // These differ in part from the starting values in the table and give 433.92 MHz by the formula
  // in CarrierHz (band 19, nominal 25088). Registers 0x00, 0x01, 0x12, 0x13, 0x33 and 0x34 have no
  // entry and keep their current edits.
  static constexpr std::pair<uint8_t, uint8_t> kDefaults[] = {
      {0x1C, 154}, {0x1D, 64}, {0x1E, 10}, {0x1F, 3},  {0x20, 114}, {0x21, 64}, {0x22, 52}, {0x23, 80},
      {0x24, 0},   {0x25, 8},  {0x52, 223}, {0x53, 82}, {0x62, 228}, {0x69, 51}, {0x6D, 7},  {0x6E, 78},
      {0x6F, 120}, {0x70, 32}, {0x71, 34}, {0x72, 144}, {0x73, 0},  {0x74, 0},  {0x75, 83}, {0x76, 98},
      {0x77, 0},   {0x79, 0},  {0x7A, 0},  {0x80, 32},  {0x81, 144}};
  for (const auto& [reg, value] : kDefaults) SetEdited(reg, value);
}

std::string FnvPkProfileSection(const std::string& name) { return "GpnE->profile(" + name + ")"; }

std::vector<std::string> LoadFnvPkProfileNames(const TFastIniFile& ini, const std::string& section) {
  std::vector<std::string> names;
  for (int i = 0;; ++i) {
    const std::string name = ini.ReadString(section, "profile" + std::to_string(i), "");
    // The first missing or empty name ends the list, so names after a gap are not found.
    if (name.empty()) break;
    names.push_back(name);
  }
  return names;
}

void SaveFnvPkProfileNames(TFastIniFile& ini, const std::string& section, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) ini.WriteString(section, "profile" + std::to_string(i), names[i]);
  // The empty entry ends the list for the loader: saving two names over three blanks profile2,
  // which would otherwise come back. An empty string inside names would cut the list short in the
  // same way.
  ini.WriteString(section, "profile" + std::to_string(names.size()), "");
}

}  // namespace radio
