// The window's checks of a talk-unit firmware file before an update.

#include <gtest/gtest.h>

#include <vector>

#include "intercom/unit_firmware.h"

namespace {

// A row pairs the version and identifier bytes of a file with those of the controller, then gives
// the expected texts and the identifier left in the image. An empty text means none is expected.
// In the first row a refusal is expected, so adoption is skipped and 0xE2 stays.
struct FirmwareCase {
  uint8_t major, minor, hwid;        // the file
  uint8_t c_major, c_minor, c_hwid;  // the controller
  const char* refusal;
  const char* question;
  uint8_t hwid_after;
};

TEST(VtiFirmwareCheck, IdentifierVersionAndAdoptedIdentifier) {
  const FirmwareCase cases[] = {
      {5, 29, 0xE2, 5, 28, 0xE1,
       "Аппаратный идентификатор в файле прошивке - 226\nДолжно быть E0 или E1 ...\nОбновление невозможно...!", "",
       0xE2},
      {5, 29, 0xE0, 5, 28, 0xE0, "", "", 0xE0},
      {5, 27, 0xE0, 5, 28, 0xE0, "", "Записать версию 5.27 вместо текущей 5.28 ?", 0xE0},
      {4, 30, 0xE0, 5, 28, 0xE0, "", "Записать версию 4.30 вместо текущей 5.28 ?", 0xE0},
      {5, 25, 0xE0, 5, 25, 0xE1, "", "", 0xE1},  // 5.20 or newer takes the controller's identifier
      {5, 19, 0xE0, 5, 19, 0xE1, "", "", 0xE0},
      {5, 25, 0xE1, 5, 25, 0x00, "", "", 0xE1},  // an unknown controller identifier is not taken
  };
  for (const FirmwareCase& c : cases) {
    std::vector<uint8_t> image(intercom::kVtiImageSize, 0xFF);
    // Both buffers hold the minor number before the major one: bytes 516 and 517 of the image,
    // bytes 12 and 13 of the controller's answer. The identifier follows the version in the image
    // but precedes it in the answer.
    image[516] = c.minor;
    image[517] = c.major;
    image[518] = c.hwid;
    uint8_t info[16] = {};
    info[11] = c.c_hwid;
    info[12] = c.c_minor;
    info[13] = c.c_major;
    const intercom::VtiFirmwareVerdict v = intercom::CheckVtiFirmware(image.data(), info);
    // The update adopts the identifier of a file it takes.
    if (v.refusal.empty()) intercom::AdoptVtiHardwareId(image.data(), info);
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    EXPECT_EQ(v.refusal, c.refusal);
    EXPECT_EQ(v.question, c.question);
    EXPECT_EQ(image[518], c.hwid_after);
  }
}

TEST(VtiFirmwareCheck, LengthLimitsAndEndAddress) {
  EXPECT_EQ(intercom::LziFirmwareLengthRefusal(16384), "");
  EXPECT_EQ(intercom::LziFirmwareLengthRefusal(16385), "Ошибочная длина (макс=16384): 16385");
  EXPECT_EQ(intercom::VtiFirmwareLengthRefusal(65535), "");
  EXPECT_EQ(intercom::VtiFirmwareLengthRefusal(65536), "Ошибочная длина (макс=65535): 65536");
  std::vector<uint8_t> image(intercom::kVtiImageSize, 0xFF);
  // The one byte that differs from 0xFF lies at 1280, a multiple of 128. The end is the last
  // address of its block, inclusive: 1280 + 127 = 1407 for 0x7F and 1280 + 63 = 1343 for 0x3F.
  image[1280] = 0;
  EXPECT_EQ(intercom::VtiFirmwareEnd(image.data(), 0x7F), 1407);
  EXPECT_EQ(intercom::VtiFirmwareEnd(image.data(), 0x3F), 1343);
}

}  // namespace
