// Which checksums the program compares, in which form, by the stored
// controller version; and the site's side computed from the sources it has,
// those of the current site among them.

#include "site/config_checksums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/site_list.h"
#include "site/trace_list.h"

namespace {

// Runs one table of controller versions through two tests: first against the choice of checksum
// form alone, then against the site values computed in that form from a set of sources. The
// sources are partly real lists and partly callbacks with fixed answers, so a wrong form or a
// swapped source shows in the number. The last two tests narrow the view: one gives a single
// source, the other goes through the global lists of the current site, which it has to fill itself
// and empties again.
struct VersionCase {
  uint16_t version_number;  // the 16-bit number the controller reports
  bool refused;
  ChecksumForm form;
  bool zones;
};

// Number within the class: 4 up to 100, 1 from 101, 6 from 1000, 7 from
// 2000, 3 from 10000, 2 from 65000 (65100 for the RC models).
const VersionCase kVersions[] = {
    {90, true, ChecksumForm::kAdditive, false},
    {239, true, ChecksumForm::kAdditive, false},
    {1239, true, ChecksumForm::kAdditive, false},
    {65339, true, ChecksumForm::kAdditive, false},   // class 2, RC: 239
    {240, false, ChecksumForm::kAdditive, false},
    {248, false, ChecksumForm::kAdditive, false},
    {249, false, ChecksumForm::kAdditive, true},
    {10283, false, ChecksumForm::kAdditive, true},   // class 3: 283
    {284, false, ChecksumForm::kCrc, true},
    {1240, false, ChecksumForm::kAdditive, false},   // class 6: 240
    {2300, false, ChecksumForm::kCrc, true},         // class 7: 300
    {65384, false, ChecksumForm::kCrc, true},        // class 2, RC: 284
    {999, false, ChecksumForm::kCrc, true},
};

// The rows sit on both sides of the limits: number 239 is refused and 240 is not, 248 has no zone
// checksum and 249 has one, 283 is additive and 284 is CRC. The limits apply to the number within
// the class, so 10283 counts as 283 and 65384 as 65384 - 65100 = 284.
TEST(ChecksumChoice, ByVersionWithinTheClass) {
  for (const VersionCase& c : kVersions) {
    SCOPED_TRACE(c.version_number);
    const SChecksumChoice choice = site::ChooseChecksumForm(MakeFnvVersion(c.version_number));
    EXPECT_EQ(choice.refused, c.refused);
    // The form and zones of a refused row are mere fillers in the table, so they are not compared.
    if (c.refused) continue;
    EXPECT_EQ(choice.form, c.form);
    EXPECT_EQ(choice.zones, c.zones);
  }
  EXPECT_STREQ(kChecksumsRefusedText, "Данная функция доступна для ФНВ начиная с версии 240 !");
}

// Real lists supply values 0 to 3; links, poll parameters and zones come from callbacks whose
// constants differ by source and by form, so 0x4C00 can only be the links asked for as CRC.
TEST(ChecksumChoice, SiteSideInTheChosenFormFromTheSourcesThereAre) {
  TZVDList table(256);
  ASSERT_TRUE(table.AddDevice(1, 10, 2, 3));
  ASSERT_TRUE(table.AddDevice(4, 11, 0, 7));
  TLegendList legends(300);
  ASSERT_TRUE(legends.Add(0, 0, "Насосная"));
  SProgCommand program[2];
  for (int i = 0; i < 5; ++i) program[0].bytes[i] = static_cast<uint8_t>(i + 1);
  // The opcode 0xFF ends the program; the command adds nothing to either checksum, so the additive
  // one is 1 + 2 + 3 + 4 + 5 = 15.
  program[1].bytes[0] = 0xFF;
  std::vector<ChecksumForm> asked;
  SChecksumSources sources;
  sources.table = &table;
  sources.legends = &legends;
  sources.program = program;
  sources.program_count = 2;
  // The callback also notes the form it was asked for. It holds a reference to the vector, which
  // therefore has to outlive the calls made through the sources.
  sources.links = [&](ChecksumForm f) {
    asked.push_back(f);
    return static_cast<uint16_t>(f == ChecksumForm::kCrc ? 0x4C00 : 0x4A00);
  };
  sources.poll_params = [](ChecksumForm f) { return static_cast<uint16_t>(f == ChecksumForm::kCrc ? 0x5C00 : 0x5A00); };
  sources.zones = [](ChecksumForm f) { return static_cast<uint16_t>(f == ChecksumForm::kCrc ? 0x2C00 : 0x2A00); };

  for (const VersionCase& c : kVersions) {
    SCOPED_TRACE(c.version_number);
    // Without this the forms of earlier rows would pile up and the comparison with a
    // single-element vector below would fail.
    asked.clear();
    const SSiteChecksums s = site::ComputeSiteChecksums(MakeFnvVersion(c.version_number), sources);
    EXPECT_EQ(s.choice.refused, c.refused);
    if (c.refused) {
      // A refusal has to leave the values empty rather than zero, since zero could pass for a real
      // checksum.
      for (const auto& v : s.values) EXPECT_FALSE(v.has_value());
      EXPECT_FALSE(s.zones.has_value());
      EXPECT_TRUE(asked.empty()) << "a refused comparison computes nothing";
      continue;
    }
    const bool crc = c.form == ChecksumForm::kCrc;
    // The index fixes the meaning: 0 address and type, 1 state links, 2 legends, 3 program, 4
    // links, 5 poll parameters.
    EXPECT_EQ(s.values[0], crc ? table.CrcAddrType() : table.SumAddrType());
    EXPECT_EQ(s.values[1], crc ? table.CrcStateLinks() : table.SumStateLinks());
    EXPECT_EQ(s.values[2], crc ? legends.Crc(true) : legends.Sum());
    EXPECT_EQ(s.values[3], crc ? CrcProgramCommands(program, 2) : SumProgramCommands(program, 2));
    EXPECT_EQ(s.values[4], crc ? 0x4C00 : 0x4A00);
    EXPECT_EQ(s.values[5], crc ? 0x5C00 : 0x5A00);
    // The links source is asked exactly once and in the chosen form; computing both forms and
    // dropping one would fail here.
    EXPECT_EQ(asked, std::vector<ChecksumForm>{c.form});
    // The zones callback is set for every row, so a missing value here comes from the version and
    // not from a missing source.
    if (c.zones)
      EXPECT_EQ(s.zones, crc ? 0x2C00 : 0x2A00);
    else
      EXPECT_FALSE(s.zones.has_value());
  }
  // The two forms differ for this site, so the table above tells them apart.
  EXPECT_NE(table.CrcAddrType(), table.SumAddrType());
  EXPECT_NE(legends.Crc(true), legends.Sum());
  EXPECT_NE(CrcProgramCommands(program, 2), SumProgramCommands(program, 2));
}

// Version 300 allows the zone checksum, so its absence here is due to the unset callback. The
// table alone feeds values 0 and 1.
TEST(ChecksumChoice, ChecksumsWithoutASourceAreLeftOut) {
  TZVDList table(256);
  SChecksumSources sources;
  sources.table = &table;
  const SSiteChecksums s = site::ComputeSiteChecksums(MakeFnvVersion(300), sources);
  EXPECT_FALSE(s.choice.refused);
  EXPECT_TRUE(s.values[0].has_value());
  EXPECT_TRUE(s.values[1].has_value());
  for (int i = 2; i < 6; ++i) EXPECT_FALSE(s.values[i].has_value()) << i;
  EXPECT_FALSE(s.zones.has_value());
}

// The lists are globals shared with whatever else runs in the program, so they are emptied before
// filling; the expected 25 and 10 hold only if the link and the member below are the sole entries.
TEST(CurrentSiteChecksums, TableLegendsAndPollParamsInTheRecordsForm) {
  ASSERT_NE(CurrentZvdList, nullptr);
  ASSERT_NE(CurrentLegendList, nullptr);
  CurrentZvdList->Clear();
  CurrentLegendList->Clear();
  ASSERT_TRUE(CurrentZvdList->AddDevice(1, 10, 2, 3));
  ASSERT_TRUE(CurrentLegendList->Add(0, 0, "Щит $196$196"));
  CurrentTraceList->Clear();
  CurrentOhrZoneItemList->Clear();
  STrace link;
  link.length = 15;
  link.device1 = 1;
  link.channel1 = 2;
  link.device2 = 3;
  link.channel2 = 4;
  ASSERT_EQ(CurrentTraceList->Add(link), 1);
  SOhrZoneItem member;
  member.device = 1;
  member.channel = 2;
  member.zone = 7;
  ASSERT_EQ(CurrentOhrZoneItemList->Add(member, false), 1);
  SObjectRecord record;
  record.PollParam = 0x0A49;
  record.Threshold = 140;

  record.Version = MakeFnvVersion(250);  // additive, zones
  SSiteChecksums s = site::ComputeCurrentSiteChecksums(record);
  ASSERT_FALSE(s.choice.refused);
  EXPECT_EQ(s.values[0], CurrentZvdList->SumAddrType());
  EXPECT_EQ(s.values[2], CurrentLegendList->Sum());
  EXPECT_EQ(s.values[5], PollParamsSum(record));
  EXPECT_FALSE(s.values[3].has_value());  // the compiled program comes from its caller
  EXPECT_EQ(s.values[4], 25);              // 15 + 1 + 2 + 3 + 4
  EXPECT_EQ(s.zones, 10);                  // 1 + 2 + 7

  record.Version = MakeFnvVersion(245);  // additive, no zones yet
  // The version is all that changed in the record: the zone member is still in its list, yet the
  // zone value has to disappear.
  s = site::ComputeCurrentSiteChecksums(record);
  EXPECT_EQ(s.values[4], 25);
  EXPECT_FALSE(s.zones.has_value());

  record.Version = MakeFnvVersion(300);  // CRC; a line-bus controller up to 338: CRC of the poll bytes
  s = site::ComputeCurrentSiteChecksums(record);
  EXPECT_EQ(s.values[1], CurrentZvdList->CrcStateLinks());
  EXPECT_EQ(s.values[2], CurrentLegendList->Crc(true));
  EXPECT_EQ(s.values[5], PollParamsChecksum(record));
  // Guards the line above: if both forms gave the same number for this record, the comparison
  // could not tell which one was used.
  EXPECT_NE(PollParamsChecksum(record), PollParamsSum(record));
  EXPECT_EQ(s.values[4], CurrentTraceList->Crc());
  EXPECT_EQ(s.zones, CurrentOhrZoneItemList->Crc());
  // The sum would be 10 again, so this shows that the zones too have moved to the CRC form.
  EXPECT_NE(s.zones, CurrentOhrZoneItemList->Sum());

  // 200 lies below the limit of 240. The lists are still filled, so the empty value comes from the
  // refusal.
  record.Version = MakeFnvVersion(200);
  s = site::ComputeCurrentSiteChecksums(record);
  EXPECT_TRUE(s.choice.refused);
  EXPECT_FALSE(s.values[0].has_value());

  CurrentZvdList->Clear();
  CurrentLegendList->Clear();
  CurrentTraceList->Clear();
  CurrentOhrZoneItemList->Clear();
}

}  // namespace
