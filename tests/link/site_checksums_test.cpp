// The site's side of the checksum comparison over the current site's
// sources: the table, legends, links, zone members and the site record's
// poll parameters.

#include "link/site_checksums.h"

#include <gtest/gtest.h>

#include "site/site_list.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/trace_list.h"

namespace {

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
  SSiteChecksums s = ComputeCurrentSiteChecksums(record);
  ASSERT_FALSE(s.choice.refused);
  EXPECT_EQ(s.values[0], CurrentZvdList->SumAddrType());
  EXPECT_EQ(s.values[2], CurrentLegendList->Sum());
  EXPECT_EQ(s.values[5], PollParamsSum(record));
  EXPECT_FALSE(s.values[3].has_value());  // the compiled program comes from its caller
  EXPECT_EQ(s.values[4], 25);              // 15 + 1 + 2 + 3 + 4
  EXPECT_EQ(s.zones, 10);                  // 1 + 2 + 7

  record.Version = MakeFnvVersion(245);  // additive, no zones yet
  s = ComputeCurrentSiteChecksums(record);
  EXPECT_EQ(s.values[4], 25);
  EXPECT_FALSE(s.zones.has_value());

  record.Version = MakeFnvVersion(300);  // CRC; a line-bus controller up to 338: CRC of the poll bytes
  s = ComputeCurrentSiteChecksums(record);
  EXPECT_EQ(s.values[1], CurrentZvdList->CrcStateLinks());
  EXPECT_EQ(s.values[2], CurrentLegendList->Crc(true));
  EXPECT_EQ(s.values[5], PollParamsChecksum(record));
  EXPECT_NE(PollParamsChecksum(record), PollParamsSum(record));
  EXPECT_EQ(s.values[4], CurrentTraceList->Crc());
  EXPECT_EQ(s.zones, CurrentOhrZoneItemList->Crc());
  EXPECT_NE(s.zones, CurrentOhrZoneItemList->Sum());

  record.Version = MakeFnvVersion(200);
  s = ComputeCurrentSiteChecksums(record);
  EXPECT_TRUE(s.choice.refused);
  EXPECT_FALSE(s.values[0].has_value());

  CurrentZvdList->Clear();
  CurrentLegendList->Clear();
  CurrentTraceList->Clear();
  CurrentOhrZoneItemList->Clear();
}

}  // namespace
