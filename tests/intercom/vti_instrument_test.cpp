// The ВТИ instrument type: its place in the type table and its link test
// on a scripted transceiver (a good answer, a wrong sum, no answer).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instruments/device_transceiver.h"
#include "instruments/device_types.h"
#include "intercom/vti_device.h"

namespace {

// Replaces the serial channel with a prepared reply so that the link test of device_VTI runs
// without hardware. The transact method records the request, the expected length and the time
// limit, then copies out the reply, or returns 0 with an error text when there is none. It ignores
// the answer check passed to it, so the verdict on the sum has to come from test_link.
class ScriptedVtiTransceiver final : public device_transceiver {
 public:
  int32_t transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t expected, answer_check,
                   int32_t time_limit_ms) override {
    sent.assign(request, request + request_length);
    asked = expected;
    limit = time_limit_ms;
    if (reply.empty()) {
      error_text = "Нет ответа";
      return 0;
    }
    std::memcpy(answer, reply.data(), reply.size());
    return static_cast<int32_t>(reply.size());
  }
  std::vector<uint8_t> reply;
  std::vector<uint8_t> sent;
  int32_t asked = 0;
  int32_t limit = 0;
};

TEST(VtiDevice, LinkTestChecksTheSumOfTheInformationAnswer) {
  InitDeviceTypeInfo();
  EXPECT_STREQ(instruments::GetDeviceClassName(device_VTI::kVtiType), "device_VTI");
  device_VTI vti;
  ScriptedVtiTransceiver channel;
  std::vector<uint8_t> good(18, 0);
  // 0xE0 + 0x20 = 0x100, whose low byte is 0, and the 16 zero bytes between add nothing; 0x21
  // below leaves 1.
  good[0] = 0xE0;
  good[17] = 0x20;
  channel.reply = good;
  std::string text;
  EXPECT_EQ(vti.test_link(&channel, &text), 2);
  EXPECT_EQ(channel.sent, (std::vector<uint8_t>{0xE0, 0x20}));
  EXPECT_EQ(channel.asked, 18);
  EXPECT_EQ(channel.limit, 1000);

  channel.reply[17] = 0x21;
  EXPECT_EQ(vti.test_link(&channel, &text), 3);
  EXPECT_EQ(text, "Ошибка в ответе ВТИ");
  channel.reply.clear();
  EXPECT_EQ(vti.test_link(&channel, &text), 3);
  EXPECT_EQ(text, "Нет ответа");
}

}  // namespace
