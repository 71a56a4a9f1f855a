// The registry's TNZ instrument without a line: the address rule (decimal
// digits alone, 0..247), its range and the step of the address search.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engineering/tnz_device.h"
#include "instruments/device_factory.h"

namespace {

// The type has to be registered before CreateDevice is asked for it; each test registers it
// itself, so the tests run in any order or alone.
std::unique_ptr<rs_device> MadeTnz() {
  engineering::RegisterTnzDevice();
  return std::unique_ptr<rs_device>(CreateDevice(device_TNZ::kTnzType));
}

TEST(TnzInstrument, TheRegistryMakesItForItsType) {
  std::unique_ptr<rs_device> made = MadeTnz();
  ASSERT_NE(dynamic_cast<device_TNZ*>(made.get()), nullptr);
  // The number is written out, not taken from kTnzType, so that a change of the constant shows
  // here.
  EXPECT_EQ(made->type, 35u);
  EXPECT_EQ(made->addr_caption(), "Адрес в сети MODBUS");
  std::string first, last;
  made->addr_range(&first, &last);
  EXPECT_EQ(first, "0");
  EXPECT_EQ(last, "247");
}

TEST(TnzInstrument, AddressIsDecimalDigitsUpTo247) {
  const std::string refused = "Адрес должен быть числом от 0 до 247\r\n";
  // For refused texts number is only a filler: it is compared for valid addresses alone. "0017"
  // has to give 17, where reading it as octal would give 15. An empty text has a message of its
  // own.
  const struct {
    const char* text;
    bool valid;
    int64_t number;
    std::string error;
  } cases[] = {
      {"0", true, 0, ""},
      {"17", true, 17, ""},
      {"247", true, 247, ""},
      {"0017", true, 17, ""},
      {"248", false, -1, refused},
      {"65553", false, -1, refused},  // 17 after a cut to 16 bits
      {"99999999999999999999", false, -1, refused},
      {"-1", false, -1, refused},
      {"+5", false, -1, refused},
      {" 5", false, -1, refused},
      {"5 ", false, -1, refused},
      {"0x10", false, -1, refused},
      {"12a", false, -1, refused},
      {"", false, -1, "Не установлен адрес\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<rs_device> made = MadeTnz();
    made->set_addr(c.text);
    EXPECT_EQ(made->get_addr().valid, c.valid);
    EXPECT_EQ(made->get_addr().error, c.error);
    // The text is kept as typed, even when refused, and is not rewritten: "0017" stays "0017"
    // though its number is 17.
    EXPECT_EQ(made->get_addr().value, c.text);
    if (c.valid) EXPECT_EQ(made->addr_number(), c.number);
  }
}

TEST(TnzInstrument, TheAddressSearchStepsToTheNextAddress) {
  std::unique_ptr<rs_device> made = MadeTnz();
  made->set_addr("246");
  made->step_addr(1);
  EXPECT_EQ(made->get_addr().value, "247");
  EXPECT_TRUE(made->get_addr().valid);
  // The step past the top still changes the value to 248; it is the lost validity that marks the
  // end of the range.
  made->step_addr(1);
  EXPECT_EQ(made->get_addr().value, "248");
  EXPECT_FALSE(made->get_addr().valid);
}

}  // namespace
