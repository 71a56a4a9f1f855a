// The LoRa block's radio set-up in its EPROM: the frequency register, the
// fields of the modem bytes, the hopping table, the writes that bring the
// block to a set-up, and the profiles.

#include "radionet/lora/lora_settings.h"

#include <gtest/gtest.h>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "support/temp_dir.h"

namespace {

using namespace radionet_lora;

// Expected texts are written with a dot, and this turns every dot into the separator of the
// machine the test runs on, so "434.000000" is compared as "434,000000" where the system uses a
// comma.
std::string LoraLocal(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// Builds an image from address and value pairs, each value followed by its complement. The FF fill
// matters: FF next to FF is not a valid pair, so a field left out counts as unwritten instead of
// as zero. at + 1 must still lie inside the image.
EpromImage LoraPairs(std::initializer_list<std::pair<int, uint8_t>> values) {
  EpromImage e;
  e.fill(0xFF);
  for (const auto& [at, v] : values) {
    e[at] = v;
    // ~v is computed as an int, so the cast cuts it back to one byte: 6C gives 93.
    e[at + 1] = static_cast<uint8_t>(~v);
  }
  return e;
}

TEST(LoraSettings, FrequencyRegister) {
  // One MHz is 16384 register steps: 434 * 16384 = 7110656 = 0x6C8000.
  EXPECT_EQ(FrfFromMhz(434.0), 0x6C8000u);
  EXPECT_EQ(FrfFromMhz(137.0), 0x224000u);
  EXPECT_EQ(FrfFromMhz(100.0), 0x224000u) << "below 137 MHz the register holds 137 MHz";
  EXPECT_EQ(ClampFrf(0x224000 - 1), 0x224000u) << "a step down from 137 MHz stays";
  EXPECT_EQ(ClampFrf(0x1000000), 0xFFFFFFu) << "never wrapped past 24 bits";
  // The block's bytes 6C 93 80 7F 00 FF at 37..42 read as 434 MHz.
  const EpromImage e = LoraPairs({{37, 0x6C}, {39, 0x80}, {41, 0x00}});
  EXPECT_EQ(e[37], 0x6C);
  EXPECT_EQ(e[38], 0x93);
  EXPECT_EQ(e[39], 0x80);
  EXPECT_EQ(e[40], 0x7F);
  EXPECT_EQ(e[41], 0x00);
  EXPECT_EQ(e[42], 0xFF);
  const EpromSetup setup = DecodeSetup(e);
  ASSERT_TRUE(setup.frf);
  EXPECT_EQ(*setup.frf, 0x6C8000u);
  EXPECT_EQ(FrequencyLabelText(*setup.frf), LoraLocal("434.000000 МГц"));
  // One broken pair: no frequency.
  EpromImage broken = e;
  // Byte 39 holds 80, so its partner must be 7F. With 0 there the middle byte is unproven, and the
  // whole frequency is dropped although the other two pairs still match.
  broken[40] = 0;
  EXPECT_FALSE(DecodeSetup(broken).frf);
}

TEST(LoraSettings, HoppingTableReadsAtMostFortyOne) {
  // A count above 41 gives an empty list, not the first 41 entries. So does a count whose
  // complement is wrong, while a count of 0 is a valid table without entries.
  for (const auto& [count, complement_ok, expected] :
       std::vector<std::tuple<int, bool, size_t>>{{41, true, 41}, {42, true, 0}, {3, false, 0}, {0, true, 0}}) {
    SCOPED_TRACE(count);
    EpromImage e;
    e.fill(0xFF);
    e[128] = static_cast<uint8_t>(count);
    e[129] = static_cast<uint8_t>(complement_ok ? ~count : count);
    // The bound keeps the last byte of an entry within the 128-byte table: i = 41 ends at offset
    // 127. Entries are stored low byte first, unlike the frequency at 37, which starts with the
    // high byte.
    for (int i = 0; i < count && 2 + 3 * i + 2 < 128; ++i) {
      const uint32_t frf = FrfFromMhz(435.0);
      e[130 + 3 * i] = static_cast<uint8_t>(frf);
      e[131 + 3 * i] = static_cast<uint8_t>(frf >> 8);
      e[132 + 3 * i] = static_cast<uint8_t>(frf >> 16);
    }
    const std::vector<double> list = DecodeHopTable(e);
    EXPECT_EQ(list.size(), expected);
    if (!list.empty()) EXPECT_EQ(HopFrequencyText(list[0]), LoraLocal("435.000000"));
  }
}

TEST(LoraSettings, HoppingTableWritesOutOfBandAs435) {
  std::array<uint8_t, kHopTableSize> table{};
  ASSERT_TRUE(EncodeHopTable({439.0, 433.5, 430.0}, table));
  EXPECT_EQ(table[0], 3);
  EXPECT_EQ(table[1], 0xFC);
  // Puts an entry together low byte first, after the two count bytes. The table is captured by
  // reference, so the lambda reads whatever was encoded last.
  auto entry = [&table](int i) {
    return static_cast<uint32_t>(table[2 + 3 * i] | table[3 + 3 * i] << 8 | table[4 + 3 * i] << 16);
  };
  EXPECT_EQ(entry(0), FrfFromMhz(435.0)) << "439.0 is written as 435.0";
  EXPECT_EQ(entry(1), FrfFromMhz(433.5));
  EXPECT_EQ(entry(2), FrfFromMhz(435.0));
  // Three entries take 2 + 3 * 3 = 11 bytes, so offset 11 is the first one behind them.
  EXPECT_EQ(table[11], 0xFF) << "255 after the table";
  // 2 + 3 * 42 = 128 is an exact fit; a 43rd entry would need 131 bytes.
  EXPECT_TRUE(EncodeHopTable(std::vector<double>(42, 435.0), table)) << "42 entries fill the 128 bytes";
  EXPECT_FALSE(EncodeHopTable(std::vector<double>(43, 435.0), table)) << "the block is never exceeded";
}

// Every byte value shown in the fields and composed again over itself
// comes back whole, whatever bits the fields cover.
TEST(LoraSettings, EveryByteSurvivesShowAndCompose) {
  for (int b = 0; b < kSetupBytes; ++b) {
    for (int v = 0; v < 256; ++v) {
      // The hop switch is shown as on or off, so only its two defined values can come back
      // unchanged.
      if (b == kHopSwitch && v != kFhssOn && v != kFhssOff) continue;
      LoraFields f;
      ShowSetupByte(b, static_cast<uint8_t>(v), f);
      // The HF boost check box writes 01 for 10 and 11.
      int expected = v;
      // 0x22 and 0x23 both come back as 0x21; the upper six bits stay.
      if (b == kLna && (v & 3) != 0) expected = (v & ~3) | 1;
      ASSERT_EQ(ComposeSetupByte(b, f, static_cast<uint8_t>(v)), expected) << SetupByteKey(b) << " " << v;
    }
  }
}

TEST(LoraSettings, FieldsOfTheBytes) {
  LoraFields f;
  ShowSetupByte(kModemConfig1, 0x70, f);  // 125 kHz, coding rate code 0
  EXPECT_EQ(f.bandwidth, 7);
  EXPECT_FALSE(f.coding_rate) << "code 0 selects no coding rate";
  EXPECT_TRUE(f.explicit_header);
  // With no coding rate selected, the composer takes those bits from the old byte passed as its
  // third argument.
  EXPECT_EQ(ComposeSetupByte(kModemConfig1, f, 0x70), 0x70) << "the code is kept as read";
  // Showing a byte changes only its own fields, so the bandwidth from the byte before is still set
  // for the bit rate below. Spreading is an index from SF6: the high nibble 7 gives 1.
  ShowSetupByte(kModemConfig2, 0x70, f);
  EXPECT_EQ(f.spreading, 1);
  // 125000 / 2^7 = 976.56, cut to whole bits. Without a bandwidth the text is empty.
  EXPECT_EQ(BitRateText(f.bandwidth, f.spreading), "Скорость передачи: 976 бит/c");
  EXPECT_EQ(BitRateText(0, 6), "Скорость передачи: 1 бит/c");
  EXPECT_EQ(BitRateText(std::nullopt, 6), "");
  // The list spans 15 dB, and its top follows the argument: 10.8 + 0.6 * 4 = 13.2, and 10.8 + 0.6
  // * 7 = 15.0.
  const std::vector<std::string> p4 = OutputPowerItems(4);
  EXPECT_EQ(p4.front(), LoraLocal("-1.8"));
  EXPECT_EQ(p4.back(), LoraLocal("13.2"));
  const std::vector<std::string> p7 = OutputPowerItems(7);
  EXPECT_EQ(p7.front(), LoraLocal("0.0"));
  EXPECT_EQ(p7.back(), LoraLocal("15.0"));
  const LoraFields s = StandardFields();
  // "Стандарт" composes the simulator's standard bytes.
  EXPECT_EQ(ComposeSetupByte(kPaConfig, s, 0), 0x4F);
  EXPECT_EQ(ComposeSetupByte(kPaRamp, s, 0), 0x09);
  EXPECT_EQ(ComposeSetupByte(kOcp, s, 0), 0x2B);
  EXPECT_EQ(ComposeSetupByte(kLna, s, 0), 0x20);
  EXPECT_EQ(ComposeSetupByte(kModemConfig1, s, 0), 0x74);
  EXPECT_EQ(ComposeSetupByte(kModemConfig2, s, 0), 0x70);
  EXPECT_EQ(ComposeSetupByte(kModemConfig3, s, 0), 0x04);
  EXPECT_EQ(ComposeSetupByte(kHopSwitch, s, 0), 0xFF);
  EXPECT_EQ(ComposeSetupByte(kHopPeriod, s, 0), 4);
}

TEST(LoraSettings, WritesOnlyWhatDiffers) {
  EpromImage image = LoraPairs({{37, 0x6C}, {39, 0x80}, {41, 0x00}, {43, 0x4F}, {45, 0x09}, {47, 0x2B}, {49, 0x20},
                                {51, 0x74}, {53, 0x70}, {55, 0x04}, {57, 0xFF}, {59, 0x04}, {128, 0}});
  // Byte b lives at address 43 + 2 * b with its complement behind it. Index 5 is 0x90 here against
  // 0x70 in the image, hence the writes at 53 and 54.
  std::array<uint8_t, kSetupBytes> bytes = {0x4F, 0x09, 0x2B, 0x20, 0x74, 0x90, 0x04, 0xFF, 0x04};
  std::array<uint8_t, kHopTableSize> table{};
  // An empty table is 00 FF followed by FF, which the image already holds, so it adds no writes.
  ASSERT_TRUE(EncodeHopTable({}, table));
  const std::vector<EpromWrite> writes = PlanSetupWrites(image, 0x6C8000, bytes, table);
  ASSERT_EQ(writes.size(), 2u) << "only SF changed";
  EXPECT_EQ(writes[0].address, 53);
  EXPECT_EQ(writes[0].value, 0x90);
  EXPECT_EQ(writes[1].address, 54);
  EXPECT_EQ(writes[1].value, 0x6F);
  for (const EpromWrite& w : writes) image[w.address] = w.value;
  EXPECT_TRUE(PlanSetupWrites(image, 0x6C8000, bytes, table).empty()) << "a second write writes nothing";
  // A new frequency: its three pairs where they differ; a hopping entry:
  // its table bytes only, without complements.
  ASSERT_TRUE(EncodeHopTable({435.0}, table));
  const std::vector<EpromWrite> more = PlanSetupWrites(image, FrfFromMhz(435.0), bytes, table);
  std::vector<int> addresses;
  for (const EpromWrite& w : more) addresses.push_back(w.address);
  // 435 MHz is 6C C0 00 against 6C 80 00, so only the middle pair is written. The table changes
  // its count, the count's complement and one entry; the FF bytes behind them already match.
  EXPECT_EQ(addresses, (std::vector<int>{39, 40, 128, 129, 130, 131, 132}));
}

TEST(LoraSettings, ProfileRoundTrip) {
  testsupport::TempDir dir;
  LoraProfile p;
  p.frf = FrfFromMhz(433.175);
  p.bytes = {0x8F, 0x03, 0x31, 0x43, 0x95, 0xC4, 0x0C, 0x5A, 0x11};
  p.hops = {433.5, 436.25, 437.4};
  {
    // The profile must be saved before the second object is made, since that one has to read it
    // from disk.
    TFastIniFile ini(dir.File("LoraProfiles.ini"));
    WriteProfile(ini, "Склад", p);
    ASSERT_TRUE(ini.Save());
  }
  TFastIniFile ini(dir.File("LoraProfiles.ini"));
  LoraProfile read;
  ProfilePresence present;
  ASSERT_TRUE(LoadProfile(ini, "Склад", read, &present));
  EXPECT_EQ(read.frf, p.frf);
  EXPECT_EQ(read.bytes, p.bytes);
  ASSERT_EQ(read.hops.size(), 3u);
  // The register value is a whole number and compares exactly, but hop frequencies are fractions
  // in MHz, so they get a tolerance.
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(read.hops[i], p.hops[i], 1e-9);
  EXPECT_TRUE(present.frf);
  EXPECT_FALSE(LoadProfile(ini, "Нет такого", read));
}

}  // namespace
