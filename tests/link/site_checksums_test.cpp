// The site's side of the checksum comparison over the sources the program
// has today: the current table and legends and the site record's poll
// parameters.

#include "link/site_checksums.h"

#include <gtest/gtest.h>

#include "site/site_list.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"

namespace {

TEST(CurrentSiteChecksums, TableLegendsAndPollParamsInTheRecordsForm) {
  ASSERT_NE(CurrentZvdList, nullptr);
  ASSERT_NE(CurrentLegendList, nullptr);
  CurrentZvdList->Clear();
  CurrentLegendList->Clear();
  ASSERT_TRUE(CurrentZvdList->AddDevice(1, 10, 2, 3));
  ASSERT_TRUE(CurrentLegendList->Add(0, 0, "Щит $196$196"));
  SObjectRecord record;
  record.PollParam = 0x0A49;
  record.Threshold = 140;

  record.Version = MakeFnvVersion(250);  // additive, zones
  SSiteChecksums s = link_layer::ComputeCurrentSiteChecksums(record);
  ASSERT_FALSE(s.choice.refused);
  EXPECT_EQ(s.values[0], CurrentZvdList->SumAddrType());
  EXPECT_EQ(s.values[2], CurrentLegendList->Sum());
  EXPECT_EQ(s.values[5], PollParamsSum(record));
  EXPECT_FALSE(s.values[3].has_value());  // no compiled program, links or zones yet
  EXPECT_FALSE(s.values[4].has_value());
  EXPECT_FALSE(s.zones.has_value());

  record.Version = MakeFnvVersion(300);  // CRC; a line-bus controller up to 338: CRC of the poll bytes
  s = link_layer::ComputeCurrentSiteChecksums(record);
  EXPECT_EQ(s.values[1], CurrentZvdList->CrcStateLinks());
  EXPECT_EQ(s.values[2], CurrentLegendList->Crc(true));
  EXPECT_EQ(s.values[5], PollParamsChecksum(record));
  EXPECT_NE(PollParamsChecksum(record), PollParamsSum(record));

  record.Version = MakeFnvVersion(200);
  s = link_layer::ComputeCurrentSiteChecksums(record);
  EXPECT_TRUE(s.choice.refused);
  EXPECT_FALSE(s.values[0].has_value());

  CurrentZvdList->Clear();
  CurrentLegendList->Clear();
}

}  // namespace
