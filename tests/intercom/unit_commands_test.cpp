// What the commands on a talk unit write and whom they address.

#include <gtest/gtest.h>

#include <vector>

#include "intercom/unit_commands.h"

namespace {

// The texts fit a scale of about 0.0188 a step, rounded to one decimal: 200 gives 3.76, shown as
// 3.8, and 24 gives 0.45, shown as 0.5. Of these values only 24 carries the star; 0 does not.
TEST(VtiUnitCommandsCore, ThresholdTexts) {
  EXPECT_EQ(intercom::VtiThresholdText(200), "3.8");
  EXPECT_EQ(intercom::VtiThresholdText(24), "0.5*");
  EXPECT_EQ(intercom::VtiThresholdText(0), "0.0");
  EXPECT_EQ(intercom::VtiThresholdText(255), "4.8");
}

// The number goes low byte first, 1000 being 0x03E8, and the third byte brings the sum to 255: 232
// + 3 + 20. Three bytes of 255 mean that no number is stored. A refused text yields no bytes, and
// the refusal quotes it.
TEST(VtiUnitCommandsCore, TrainNumberBytesAndTheirCheck) {
  std::string refusal;
  EXPECT_EQ(intercom::VtiTrainNumberBytes("", &refusal), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(intercom::VtiTrainNumberBytes("1000", &refusal), (std::vector<uint8_t>{0xE8, 0x03, 0x14}));
  EXPECT_FALSE(intercom::VtiTrainNumberBytes("65536", &refusal));
  EXPECT_NE(refusal.find("65536"), std::string::npos);
  EXPECT_FALSE(intercom::VtiTrainNumberBytes("12a", &refusal));
  const uint8_t unset[3] = {255, 255, 255};
  EXPECT_FALSE(intercom::VtiStoredTrainNumber(unset));
  const uint8_t set[3] = {0xE8, 0x03, 0x14};
  EXPECT_EQ(intercom::VtiStoredTrainNumber(set), 1000);
}

// Twelve units in a row come first, from 1 or from 15, then the two controllers. Only the
// controllers' addresses change with the minor version.
TEST(VtiUnitCommandsCore, ConsistTargetsByControllerFirmware) {
  struct Case {
    int consist, minor;
    uint8_t first_unit, vti_a, vti_b;
  };
  for (const Case c : {Case{1, 29, 1, 0, 17}, Case{1, 23, 1, 0, 13}, Case{2, 29, 15, 18, 35}, Case{2, 23, 15, 14, 27}}) {
    SCOPED_TRACE(std::to_string(c.consist) + "/" + std::to_string(c.minor));
    const auto targets = intercom::VtiConsistTargets(c.consist, c.minor);
    ASSERT_EQ(targets.size(), 14u);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(targets[i].address, c.first_unit + i);
      EXPECT_FALSE(targets[i].controller);
    }
    EXPECT_EQ(targets[12].address, c.vti_a);
    EXPECT_EQ(targets[13].address, c.vti_b);
    EXPECT_TRUE(targets[12].controller && targets[13].controller);
  }
  EXPECT_EQ(intercom::VtiTrainNumberBlock({255, 255, 255}, true).address, 32);
  EXPECT_EQ(intercom::VtiTrainNumberBlock({255, 255, 255}, false).address, 40);
}

// The row index is the address. Address 0 is listed although its row is empty; other rows need bit
// 0x20, which 0xA0 has and 0x80 lacks. The count bounds the scan, so 1 leaves address 0 alone.
TEST(VtiUnitCommandsCore, AllControllersAndAllVersionsSkipAbsentRows) {
  uint8_t status[64][5] = {};
  status[5][0] = 0xA0;  // a present ВТИ
  status[6][0] = 0x80;  // an absent ВТИ
  status[3][0] = 0x20;  // a present ЛЗИ
  EXPECT_EQ(intercom::VtiPresentAddresses(status, 7, true), (std::vector<uint8_t>{0, 5}));
  EXPECT_EQ(intercom::VtiPresentAddresses(status, 7, false), (std::vector<uint8_t>{0, 3, 5}));
  EXPECT_EQ(intercom::VtiPresentAddresses(status, 1, false), (std::vector<uint8_t>{0}));
}

TEST(VtiUnitCommandsCore, SerialBlockSumsToZeroAndTexts) {
  intercom::VTI_SERIAL serial;
  intercom::VtiSerialFromText(serial, "19-1-123");
  ASSERT_TRUE(intercom::VtiSerialIsSet(serial));
  const intercom::VtiMemoryBlock block = intercom::VtiSerialBlock(serial);
  EXPECT_EQ(block.address, 32);
  EXPECT_EQ(block.length, 4);
  // Here the bytes sum to 0 modulo 256, unlike the train number's, which sum to 255.
  EXPECT_EQ((block.data[0] + block.data[1] + block.data[2] + block.data[3]) % 256, 0);
  // A version packs the major part in the high byte: 5 * 256 + 29 is shown as 5.29.
  EXPECT_EQ(intercom::VtiVersionBoxText(3, 5 * 256 + 29, 0), "\n      Адрес: 3\n      Версия ПО: 5.29         ");
  EXPECT_EQ(intercom::VtiPanelVersionLine(1, 1 * 256 + 5, 3), "Адрес: 1\n      Версия ПО: 1.5.3");
  EXPECT_EQ(intercom::VtiHwidBoxText(0, 0), "Не удалось прочитать аппаратную версию ВТИ...");
}

}  // namespace
