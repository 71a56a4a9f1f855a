/*
 * The LoRa set-up is carried between the EPROM image, single set-up bytes, the window's fields and
 * ini profiles. DecodeSetup believes a value only when its complement follows; ShowSetupByte
 * spreads a byte into fields, and ComposeSetupByte folds them back over the byte last read.
 * PlanSetupWrites then compares the wanted bytes with the image and lists what to write. The
 * hopping list goes through DecodeHopTable and EncodeHopTable in the same way. No state is kept
 * here, so the image and base bytes must be passed in at each step.
 */
#include "radionet/lora/lora_settings.h"

#include <cmath>

#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/saved_file_check.h"
#include "foundation/number_text.h"

namespace radionet_lora {

namespace {

// One register step in Hz; 1 MHz is exactly 16384 steps, the factor FrfFromMhz multiplies by.
constexpr double kLoraFrfStepHz = 61.03515625;
// Indexed by the bandwidth item, so the order must follow the ModemConfig1 codes: item 7 is 125000
// Hz.
constexpr double kLoraBandwidthHz[10] = {7810, 10410, 15620, 20830, 31250, 41660, 62500, 125000, 250000, 500000};
// In SetupByte order. These are also the profile keys, so a renamed entry would no longer be found
// in profiles already saved.
constexpr const char* kLoraSetupKeys[kSetupBytes] = {"PaConfig",     "PaRamp",       "Ocp",        "Lna",      "ModemConfig1",
                                                     "ModemConfig2", "ModemConfig3", "EnableFhss", "HopPeriod"};

std::string LoraLocalDecimal(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

bool LoraPairMatches(const EpromImage& image, int at) {
  // The cast is needed because ~ works on int: ~0x5A is -91 there and would equal no byte, while
  // the cast makes it 0xA5. Two bytes of 255 do not match.
  return image[at + 1] == static_cast<uint8_t>(~image[at]);
}

// A field's bits of `value` (mask at bit 0), and `value` with them set.
int LoraBits(uint8_t value, int shift, int mask) { return (value >> shift) & mask; }
// Clears the field, then sets it: 0x72 with shift 1, mask 7 and bits 2 becomes 0x70, then 0x74.
// Masking `bits` keeps an oversized item from spilling into neighbouring fields.
uint8_t LoraWithBits(uint8_t value, int shift, int mask, int bits) {
  return static_cast<uint8_t>((value & ~(mask << shift)) | ((bits & mask) << shift));
}
// Turns a register code into a radio item counted from 0. With first 1 and count 4, code 1 is item
// 0, code 4 is item 3, and codes 0 and 5 select nothing.
std::optional<int> LoraItem(int code, int first, int count) {
  if (code < first || code >= first + count) return std::nullopt;
  return code - first;
}
// Adding `first` undoes LoraItem. Without an item the base bits stay, so a code the window cannot
// show survives being read and composed again.
uint8_t LoraGroup(uint8_t base, const std::optional<int>& item, int shift, int mask, int first) {
  return item ? LoraWithBits(base, shift, mask, *item + first) : base;
}

}  // namespace

uint32_t ClampFrf(int64_t frf) {
  if (frf < kLoraMinFrf) return kLoraMinFrf;
  if (frf > kLoraMaxFrf) return kLoraMaxFrf;
  return static_cast<uint32_t>(frf);
}

uint32_t FrfFromMhz(double mhz) {
  // Written as a negation so that NaN lands here too; converting NaN to an integer below would be
  // undefined.
  if (!(mhz > 0)) return kLoraMinFrf;
  // MHz x 1 000 000 x 0.016384, computed as MHz x 16384 so that a whole
  // number of steps (434 MHz) is not cut one step short.
  // The window refuses a typed frequency above the register's range; a
  // larger value here saturates rather than wraps.
  if (mhz * 16384.0 >= kLoraMaxFrf) return kLoraMaxFrf;
  return ClampFrf(static_cast<int64_t>(std::trunc(mhz * 16384.0)));
}

// The result is frf / 16384, which a double holds exactly, so FrfFromMhz returns the same register
// value for anything from kLoraMinFrf up. 0x6C8000 is 7110656 steps, or 434 MHz.
double MhzFromFrf(uint32_t frf) { return frf * kLoraFrfStepHz / 1000000.0; }

std::string FrequencyLabelText(uint32_t frf) {
  return LoraLocalDecimal(foundation::FormatFixedPoint(MhzFromFrf(frf), 6)) + " МГц";
}

std::string HopFrequencyText(double mhz) {
  // Six decimals, zeros ahead to ten characters ("0433.175000").
  std::string text = foundation::FormatFixedPoint(mhz, 6);
  // 33.5 arrives as "33.500000", nine characters, and becomes "033.500000". A minus sign stays in
  // front of the added zeros.
  if (text.size() < 10) text.insert(text[0] == '-' ? 1 : 0, 10 - text.size(), '0');
  return LoraLocalDecimal(text);
}

const char* SetupByteKey(int byte) { return byte >= 0 && byte < kSetupBytes ? kLoraSetupKeys[byte] : ""; }

EpromSetup DecodeSetup(const EpromImage& image) {
  EpromSetup setup;
  // The three bytes, high one first, count only together: a single bad pair leaves frf empty
  // instead of giving a frequency mixed from good and damaged bytes.
  if (LoraPairMatches(image, 37) && LoraPairMatches(image, 39) && LoraPairMatches(image, 41))
    setup.frf = static_cast<uint32_t>(image[37] << 16 | image[39] << 8 | image[41]);
  for (int b = 0; b < kSetupBytes; ++b) {
    const int at = SetupByteAddress(b);
    if (LoraPairMatches(image, at)) setup.bytes[b] = image[at];
  }
  return setup;
}

std::vector<double> DecodeHopTable(const EpromImage& image) {
  std::vector<double> list;
  if (!LoraPairMatches(image, kEpromHopTable) || image[kEpromHopTable] > kHopReadLimit) return list;
  const int count = image[kEpromHopTable];
  for (int i = 0; i < count; ++i) {
    const int at = kEpromHopTable + 2 + 3 * i;
    // 255 in the high byte marks unused room, as EncodeHopTable fills it. Entries that function
    // writes lie between 430 and 439 MHz, with a high byte of 0x6B to 0x6D, so they cannot be
    // mistaken for the end.
    if (at + 2 > 255 || image[at + 2] == 255) break;
    const uint32_t frf = static_cast<uint32_t>(image[at] | image[at + 1] << 8 | image[at + 2] << 16);
    list.push_back(MhzFromFrf(frf));
  }
  return list;
}

bool EncodeHopTable(const std::vector<double>& mhz, std::array<uint8_t, kHopTableSize>& table) {
  // Two count bytes and 42 entries of three bytes fill the 128 exactly; a 43rd would write past
  // the array. `table` is untouched on refusal.
  if (mhz.size() > static_cast<size_t>(kHopTableRoom)) return false;
  table.fill(255);
  table[0] = static_cast<uint8_t>(mhz.size());
  table[1] = static_cast<uint8_t>(~table[0]);
  for (size_t i = 0; i < mhz.size(); ++i) {
    // NaN fails both comparisons and so also becomes 435.0.
    const double f = mhz[i] > 430.0 && mhz[i] < 439.0 ? mhz[i] : 435.0;
    const uint32_t frf = FrfFromMhz(f);
    table[2 + 3 * i] = static_cast<uint8_t>(frf);
    table[3 + 3 * i] = static_cast<uint8_t>(frf >> 8);
    table[4 + 3 * i] = static_cast<uint8_t>(frf >> 16);
  }
  return true;
}

// The reverse of ComposeSetupByte: shifts, masks and first codes must agree in both. ModemConfig1
// 0x72 shows bandwidth item 7, coding rate item 0 (code 1) and an explicit header, because bit 0
// is clear.
void ShowSetupByte(int byte, uint8_t v, LoraFields& f) {
  switch (byte) {
    case kPaConfig:
      f.out_pin = LoraBits(v, 7, 1);
      f.max_power = LoraBits(v, 4, 7);
      f.out_power = LoraBits(v, 0, 15);
      break;
    case kPaRamp: f.ramp = LoraBits(v, 0, 15); break;
    case kOcp:
      // Codes 28 to 31 have no item and leave the group unselected.
      f.ocp_trim = LoraItem(LoraBits(v, 0, 31), 0, 28);
      f.ocp_on = LoraBits(v, 5, 1) != 0;
      break;
    case kLna:
      f.lna_gain = LoraItem(LoraBits(v, 5, 7), 1, 6);
      f.lna_boost_lf = LoraBits(v, 3, 3);
      f.lna_boost_hf = LoraBits(v, 0, 3) != 0;
      break;
    case kModemConfig1:
      f.bandwidth = LoraItem(LoraBits(v, 4, 15), 0, 10);
      f.coding_rate = LoraItem(LoraBits(v, 1, 7), 1, 4);
      f.explicit_header = LoraBits(v, 0, 1) == 0;
      break;
    case kModemConfig2: f.spreading = LoraItem(LoraBits(v, 4, 15), 6, 7); break;
    case kModemConfig3:
      f.agc = LoraBits(v, 2, 1) != 0;
      f.low_rate = LoraBits(v, 3, 1) != 0;
      break;
    case kHopSwitch: f.fhss = v == kFhssOn; break;
    case kHopPeriod: f.hop_period = v; break;
    default: break;
  }
}

// Standard fields give ModemConfig1 7 << 4 | 2 << 1 = 0x74 whatever the base, since its fields
// cover the byte. In ModemConfig2 the low four bits come from `base`, so passing a stale base
// would bring back old settings.
uint8_t ComposeSetupByte(int byte, const LoraFields& f, uint8_t base) {
  uint8_t v = base;
  switch (byte) {
    case kPaConfig:
      v = LoraGroup(v, f.out_pin, 7, 1, 0);
      v = LoraGroup(v, f.max_power, 4, 7, 0);
      return LoraGroup(v, f.out_power, 0, 15, 0);
    case kPaRamp: return LoraGroup(v, f.ramp, 0, 15, 0);
    case kOcp:
      v = LoraGroup(v, f.ocp_trim, 0, 31, 0);
      return LoraWithBits(v, 5, 1, f.ocp_on ? 1 : 0);
    case kLna:
      v = LoraGroup(v, f.lna_gain, 5, 7, 1);
      v = LoraGroup(v, f.lna_boost_lf, 3, 3, 0);
      return LoraWithBits(v, 0, 3, f.lna_boost_hf ? 1 : 0);
    case kModemConfig1:
      v = LoraGroup(v, f.bandwidth, 4, 15, 0);
      v = LoraGroup(v, f.coding_rate, 1, 7, 1);
      return LoraWithBits(v, 0, 1, f.explicit_header ? 0 : 1);
    case kModemConfig2: return LoraGroup(v, f.spreading, 4, 15, 6);
    case kModemConfig3:
      v = LoraWithBits(v, 2, 1, f.agc ? 1 : 0);
      return LoraWithBits(v, 3, 1, f.low_rate ? 1 : 0);
    case kHopSwitch: return f.fhss ? kFhssOn : kFhssOff;
    case kHopPeriod: return f.hop_period;
    default: return base;
  }
}

// These are item numbers, not register codes: coding rate 1 is code 2, spreading 1 is code 7 and
// LNA gain 0 is code 1.
LoraFields StandardFields() {
  LoraFields f;
  f.out_pin = 0;
  f.max_power = 4;
  f.out_power = 15;
  f.ramp = 9;
  f.ocp_trim = 11;
  f.ocp_on = true;
  f.lna_gain = 0;
  f.lna_boost_lf = 0;
  f.lna_boost_hf = false;
  f.bandwidth = 7;
  f.coding_rate = 1;
  f.spreading = 1;
  f.explicit_header = true;
  f.agc = true;
  f.low_rate = false;
  f.fhss = false;
  f.hop_period = 4;
  return f;
}

std::vector<std::string> OutputPowerItems(int max_power_code) {
  const double pmax = 10.8 + 0.6 * max_power_code;
  std::vector<std::string> items;
  for (int i = 0; i < 16; ++i) {
    double p = pmax - (15 - i);
    // With code 7 the maximum is 15.0 and item 0 should be zero; rounding could leave a tiny
    // negative number that prints as "-0.0".
    if (std::fabs(p) < 1e-9) p = 0;
    items.push_back(LoraLocalDecimal(foundation::FormatFixedPoint(p, 1)));
  }
  return items;
}

std::string BitRateText(const std::optional<int>& bandwidth, const std::optional<int>& spreading) {
  // The range checks guard the table index below.
  if (!bandwidth || !spreading || *bandwidth < 0 || *bandwidth > 9 || *spreading < 0 || *spreading > 6) return "";
  // Bandwidth over two to the power of the spreading code: items 7 and 1 give 125000 / 128 =
  // 976.56, shown as 976.
  const double rate = kLoraBandwidthHz[*bandwidth] / std::ldexp(1.0, *spreading + 6);
  return "Скорость передачи: " + std::to_string(static_cast<long>(std::trunc(rate))) + " бит/c";
}

std::vector<EpromWrite> PlanSetupWrites(const EpromImage& image, uint32_t frf,
                                        const std::array<uint8_t, kSetupBytes>& bytes,
                                        const std::array<uint8_t, kHopTableSize>& hop_table) {
  std::vector<EpromWrite> writes;
  // Value first, its complement right after. Between the two writes a formerly matching pair no
  // longer matches, so DecodeSetup ignores a half-finished change.
  auto setting = [&](uint8_t at, uint8_t v) {
    if (image[at] == v) return;
    writes.push_back({at, v});
    writes.push_back({static_cast<uint8_t>(at + 1), static_cast<uint8_t>(~v)});
  };
  const uint32_t held = static_cast<uint32_t>(image[37] << 16 | image[39] << 8 | image[41]);
  if (held != frf) {
    setting(37, static_cast<uint8_t>(frf >> 16));
    setting(39, static_cast<uint8_t>(frf >> 8));
    setting(41, static_cast<uint8_t>(frf));
  }
  for (int b = 0; b < kSetupBytes; ++b) setting(SetupByteAddress(b), bytes[b]);
  // The table has no complement per byte, only one for the count, which is already part of
  // `hop_table`; so each byte is compared and written by itself.
  for (int i = 0; i < kHopTableSize; ++i) {
    const auto at = static_cast<uint8_t>(kEpromHopTable + i);
    if (image[at] != hop_table[i]) writes.push_back({at, hop_table[i]});
  }
  return writes;
}

void WriteProfile(TFastIniFile& ini, const std::string& section, const LoraProfile& p) {
  // Erasing first keeps HopFr keys of a longer old list from staying behind a shorter new one.
  ini.EraseSection(section);
  ini.WriteInteger(section, "Fr", static_cast<int>(p.frf));
  for (int b = 0; b < kSetupBytes; ++b) ini.WriteInteger(section, kLoraSetupKeys[b], p.bytes[b]);
  ini.WriteInteger(section, "HopFrCount", static_cast<int>(p.hops.size()));
  for (size_t i = 0; i < p.hops.size(); ++i) ini.WriteFloat(section, "HopFr" + std::to_string(i), p.hops[i]);
}

bool LoadProfile(const TFastIniFile& ini, const std::string& section, LoraProfile& profile, ProfilePresence* present,
                 foundation::SavedFileCheck* given) {
  if (!ini.SectionExists(section)) return false;
  foundation::SavedFileCheck own("", "");
  // A local check stands in when the caller gives none, so damaged numbers are refused either way.
  foundation::SavedFileCheck& check = given ? *given : own;
  auto number = [&](const std::string& key, int64_t fallback, int64_t min, int64_t max) {
    // The fallback only lets reading go on to the remaining keys; check.ok() decides at the end
    // whether any of it is used.
    return check.IniInteger(section, key, ini.ReadString(section, key, ""), min, max).value_or(fallback);
  };
  // All reading goes into a copy, which starts with the caller's values so that absent keys keep
  // them.
  LoraProfile p = profile;
  ProfilePresence seen;
  if (ini.ValueExists(section, "Fr")) {
    seen.frf = true;
    p.frf = static_cast<uint32_t>(number("Fr", p.frf, kLoraMinFrf, kLoraMaxFrf));
  }
  for (int b = 0; b < kSetupBytes; ++b) {
    if (!ini.ValueExists(section, kLoraSetupKeys[b])) continue;
    seen.bytes[b] = true;
    p.bytes[b] = static_cast<uint8_t>(number(kLoraSetupKeys[b], p.bytes[b], 0, 255));
  }
  const int64_t count = ini.ValueExists(section, "HopFrCount") ? number("HopFrCount", 0, 0, kHopTableRoom) : 0;
  p.hops.clear();
  for (int64_t i = 0; i < count; ++i) {
    const std::string key = "HopFr" + std::to_string(i);
    // A missing entry is filled in and accepted, unlike a damaged one, which makes the whole load
    // fail.
    if (!ini.ValueExists(section, key)) {
      p.hops.push_back(435.0);
      continue;
    }
    p.hops.push_back(check.IniDecimal(section, key, ini.ReadString(section, key, ""), MhzFromFrf(kLoraMinFrf),
                                      MhzFromFrf(kLoraMaxFrf))
                         .value_or(435.0));
  }
  if (!check.ok()) return false;
  profile = p;
  if (present) *present = seen;
  return true;
}

// Sixteen entries, each strictly between 430 and 439 MHz, so EncodeHopTable replaces none of them
// with its default.
std::vector<double> StandardHopList() {
  return {435.0, 435.5, 434.3, 436.8, 434.5, 436.1, 434.2, 435.7, 435.8, 433.8, 437.2, 436.6, 433.5, 436.0, 437.4, 434.5};
}

}  // namespace radionet_lora
