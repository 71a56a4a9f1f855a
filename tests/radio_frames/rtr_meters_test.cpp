// merc203.ini: a retransmitter's meter settings kept as 38 upper-case
// hexadecimal digits under its identifier; only such a value reads back.

#include "radio/frames/rtr_meters.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/fast_ini_file.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

// Saves a record of meter settings to an ini file, checks the stored text, and loads it back
// through the matching function. Each ini object lives in its own block, so the file is reopened
// for every check. Damaged values and a failed write are tried against the same load.
TEST(RtrMeters, SavedAsUpperCaseHexAndReadBackOnlyWhole) {
  testsupport::TempDir dir;
  const std::string folder = dir.path() + "/";
  MercRadioRecord record;
  record.bytes[0] = 0;
  record.SetPeriod(60);
  const uint8_t meter[4] = {0x01, 0x02, 0xAB, 0xCD};
  std::copy(meter, meter + 4, record.Serial(0));
  const BLOCK_ID id{5, 20};
  ASSERT_TRUE(radio_frames::SaveMercuryRadioSettings(folder, id, record));
  {
    const TFastIniFile ini(folder + "merc203.ini");
    const std::string text = ini.ReadString("Data", "20-5", "");
    // Nineteen bytes make 38 digits: the period 60 shows as 3C, the serial as 0102ABCD, and the
    // twelve bytes not set here as FF.
    EXPECT_EQ(text, "003C000102ABCDFFFFFFFFFFFFFFFFFFFFFFFF");
    EXPECT_EQ(text.size(), 38u);
  }
  const auto back = radio_frames::LoadMercuryRadioSettings(folder, id);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == record);
  EXPECT_FALSE(radio_frames::LoadMercuryRadioSettings(folder, BLOCK_ID{6, 20}).has_value()) << "no key";

  // One digit short, a G in the last place, and one digit too many.
  const std::string bad[] = {"003C000102ABCDFFFFFFFFFFFFFFFFFFFFFFF", "003C000102ABCDFFFFFFFFFFFFFFFFFFFFFFFG",
                             "003C000102ABCDFFFFFFFFFFFFFFFFFFFFFFFFF"};
  for (const std::string& value : bad) {
    {
      TFastIniFile ini(folder + "merc203.ini");
      ini.WriteString("Data", "20-5", value);
      ASSERT_TRUE(ini.Save());
    }
    EXPECT_FALSE(radio_frames::LoadMercuryRadioSettings(folder, id).has_value()) << value;
  }
}

TEST(RtrMeters, AFailedSaveLeavesTheFileAsItWas) {
  testsupport::TempDir dir;
  const std::string folder = dir.path() + "/";
  MercRadioRecord first;
  first.bytes[0] = 1;
  ASSERT_TRUE(radio_frames::SaveMercuryRadioSettings(folder, BLOCK_ID{5, 20}, first));
  MercRadioRecord second;
  // Only byte 0 differs between the records, so it tells which one the file holds.
  second.bytes[0] = 0;
  {
    testsupport::ScopedWriteFault full(folder + "merc203.ini", 10);
    EXPECT_FALSE(radio_frames::SaveMercuryRadioSettings(folder, BLOCK_ID{5, 20}, second));
  }
  // Loaded after the fault's block has ended.
  const auto kept = radio_frames::LoadMercuryRadioSettings(folder, BLOCK_ID{5, 20});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->bytes[0], 1);
}
