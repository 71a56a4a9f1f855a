// The telephone driver's "P9.BCF": station names in the OEM code page as
// the file holds them and converted; short files, wrong headers and the
// driver's data file names.

#include "site/telephone_config.h"

#include <gtest/gtest.h>

#include <string>

#include "outside_tools.h"
#include "platform/codepage.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string DataFolder() { return testsupport::SourceFile("tests/site/data/"); }

TEST(TelephoneConfig, ReadsStationNames) {
  SP9Station oem[kP9Stations];
  ASSERT_TRUE(ReadP9Config(DataFolder(), false, oem));
  EXPECT_EQ(cp::Cp866ToUtf8(oem[5].Name()), "Диспетчерская 5");
  EXPECT_TRUE(oem[1].Name().empty());
  EXPECT_EQ(oem[31].bytes[99], 0xEE);  // not converted: the record as read
  // The names as the file holds them, seen by iconv.
  EXPECT_NE(sitetest::IconvToUtf8(DataFolder() + "P9.BCF", "CP866").find("Диспетчерская 31"), std::string::npos);
  EXPECT_EQ(sitetest::XxdHex(DataFolder() + "P9.BCF").substr(0, 48), "50392042494e41525920434f4e46494755524154494f4e00");

  SP9Station win[kP9Stations];
  ASSERT_TRUE(ReadP9Config(DataFolder(), true, win));
  EXPECT_EQ(cp::Cp1251ToUtf8(win[0].Name()), "Диспетчерская 0");
  EXPECT_EQ(win[0].bytes[99], 0);
  EXPECT_EQ(cp::Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(win[0].bytes + 92))), "аб12345");
  EXPECT_EQ(win[0].bytes[100], 0xEE);
}

TEST(TelephoneConfig, BadFilesKeepWhatWasRead) {
  const std::string good = ReadFileBytes(DataFolder() + "P9.BCF");
  ASSERT_EQ(good.size(), 24u + 32u * 112u);
  SP9Station stations[kP9Stations];
  stations[31].bytes[0] = 'Z';
  // Short: the stations read stay, the later ones as they were.
  EXPECT_FALSE(site::ReadP9ConfigBytes(good.substr(0, 24 + 6 * 112 + 10), false, stations));
  EXPECT_EQ(cp::Cp866ToUtf8(stations[5].Name()), "Диспетчерская 5");
  EXPECT_EQ(stations[31].bytes[0], 'Z');
  std::string wrong = good;
  wrong[3] = 'b';
  EXPECT_FALSE(site::ReadP9ConfigBytes(wrong, false, stations));
  EXPECT_FALSE(site::ReadP9ConfigBytes("", false, stations));
  EXPECT_FALSE(site::ReadP9ConfigBytes(std::string(5000, '\xFF'), true, stations));
  TempDir dir;
  EXPECT_FALSE(ReadP9Config(dir.path(), false, stations));
  // The global array is the default target.
  ASSERT_TRUE(ReadP9Config(DataFolder(), false));
  EXPECT_EQ(cp::Cp866ToUtf8(P9Stations[0].Name()), "Диспетчерская 0");
}

TEST(TelephoneConfig, DataFileNames) {
  EXPECT_EQ(MakeP9DataFileName("/data/", 3, 7, "DR0"), "/data/P90307.DR0");
  EXPECT_EQ(MakeP9DataFileName("", 31, 99, "X"), "P93199.X");
}

}  // namespace
