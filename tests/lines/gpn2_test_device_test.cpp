// The ГПН-2 block's protocol against a simulated block over a
// pseudo-terminal: the loop code conversions and the NAMUR thresholds of two
// resistors (a table), the verified memory writes, the thresholds stored
// with their complements, counters read and written, and the decimal
// serial number.

#include "lines/gpn2_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "block_window_fixture.h"

namespace {

constexpr uint8_t kGpn2 = 45;

TEST(Gpn2Codes, ResistancesCodesAndThresholds) {
  const struct {
    float kohm;
    int code;
  } kCodes[] = {{0.0f, 6}, {5.1f, 133}, {1e9f, 255}, {1e6f, 254}, {2.2f, 82}};
  for (const auto& c : kCodes) EXPECT_EQ(lines::Gpn2ResistanceToCode(c.kohm), c.code) << c.kohm;
  EXPECT_EQ(lines::Gpn2CodeToResistance(6), 0.0);
  EXPECT_NEAR(lines::Gpn2CodeToResistance(255), 211.65, 0.01);
  EXPECT_NEAR(lines::Gpn2CodeToResistance(3), 3 * 5.1 / 252, 1e-9);
  EXPECT_EQ(lines::Gpn2ResistanceText(255), "R > 1.3 мОм");
  EXPECT_EQ(lines::Gpn2ResistanceText(133), "5.1 кОм");
  const lines::Gpn2Thresholds t = lines::Gpn2CalculateThresholds("2.2", "5.6");
  ASSERT_TRUE(t.calculated);
  EXPECT_EQ(t.low, 33);
  EXPECT_EQ(t.mid, 111);
  EXPECT_EQ(t.high, 197);
  EXPECT_EQ(t.low_text, "0.6");
  EXPECT_EQ(t.mid_text, "3.6");
  EXPECT_EQ(t.high_text, "15.2");
  EXPECT_FALSE(lines::Gpn2CalculateThresholds("abc", "5.6").calculated);
  // Either separator; a text with anything left over calculates nothing.
  const lines::Gpn2Thresholds comma = lines::Gpn2CalculateThresholds("2,2", "5,6");
  ASSERT_TRUE(comma.calculated);
  EXPECT_EQ(comma.low, 33);
  EXPECT_EQ(comma.mid, 111);
  EXPECT_EQ(comma.high, 197);
  EXPECT_FALSE(lines::Gpn2CalculateThresholds("2.2", "5.6 кОм").calculated);
  EXPECT_FALSE(lines::Gpn2CalculateThresholds("2,2x", "5.6").calculated);
  EXPECT_EQ(lines::Gpn2LowAddress(0), 208);
  EXPECT_EQ(lines::Gpn2HighAddress(7), 247);
}

class Gpn2OnLine : public blocktest::BlockCore {
 protected:
  void SetUp() override { Place(kGpn2, sim::Gpn2Block(kGpn2, model_), 10); }
  std::shared_ptr<sim::Gpn2Model> model_ = std::make_shared<sim::Gpn2Model>();
};

// The shown volts round exact halves away from zero (5 V / 256 steps make
// halves at the third decimal; the C conversion would round them to even).
TEST(Gpn2Codes, ShownVoltsRoundExactHalvesAwayFromZero) {
  const struct {
    uint8_t code;
    const char* battery;
  } kCases[] = {{0, "0.00"}, {32, "0.63"}, {96, "1.88"}, {160, "3.13"}, {224, "4.38"}, {255, "4.98"}};
  for (const auto& c : kCases)
    EXPECT_EQ(lines::Gpn2BatteryText(c.code), std::string("Напряжение на аккуммлятое U= ") + c.battery + " [B]")
        << int(c.code);
  EXPECT_EQ(lines::Gpn2LineVoltageText(250), "Напряжение в УЛЗ = 30.7 [В]");
}

TEST_F(Gpn2OnLine, ThresholdsAreStoredFromTheEditsWithTheirComplements) {
  lines::Gpn2Test gpn(kGpn2);
  const lines::Gpn2Thresholds t = lines::Gpn2CalculateThresholds("2.2", "5.6");
  ASSERT_TRUE(gpn.ValidateThresholds(t.low_text, t.mid_text, t.high_text));
  EXPECT_EQ(gpn.CodeL, 32);
  EXPECT_EQ(gpn.CodeM, 111);
  EXPECT_EQ(gpn.CodeH, 196);
  bool namur = true;
  ASSERT_TRUE(gpn.ReadNamur(0, &namur));
  EXPECT_FALSE(namur);  // erased memory: an ordinary loop
  ASSERT_TRUE(gpn.WriteNamur(0));
  const struct {
    uint8_t at, value;
  } kBytes[] = {{208, 32}, {216, 32 ^ 0xFF}, {224, 111}, {232, 111 ^ 0xFF}, {240, 196}, {248, 196 ^ 0xFF}};
  for (const auto& b : kBytes) EXPECT_EQ(block->Memory(b.at), b.value) << int(b.at);
  std::array<uint8_t, 3> codes{};
  ASSERT_TRUE(gpn.ReadNamur(0, &namur, &codes));
  EXPECT_TRUE(namur);
  EXPECT_EQ(codes[1], 111);
  // A byte that holds the value already: one exchange, the read.
  block->ClearTaken();
  EXPECT_TRUE(gpn.WriteMemoryByte(224, 111));
  EXPECT_EQ(block->Taken().size(), 1u);
  ASSERT_TRUE(gpn.ClearNamur(0));
  ASSERT_TRUE(gpn.ReadNamur(0, &namur));
  EXPECT_FALSE(namur);
  // Out of order: refused before anything is written.
  EXPECT_FALSE(gpn.ValidateThresholds("3.6", "0.6", "15.2"));
  EXPECT_EQ(gpn.last_error, "Недопустимые значения порогов...");
  // The edits as an operator under a Russian locale types them: the same
  // codes (0,6 once read as 0 and 3,6 as 3, giving 6/100/196).
  ASSERT_TRUE(gpn.ValidateThresholds("0,6", "3,6", "15,2"));
  EXPECT_EQ(gpn.CodeL, 32);
  EXPECT_EQ(gpn.CodeM, 111);
  EXPECT_EQ(gpn.CodeH, 196);
  // Text left over, or no number: refused with the text and the range.
  for (const char* slip : {"0,6x", "", "-1"}) {
    EXPECT_FALSE(gpn.ValidateThresholds(slip, "3,6", "15,2")) << slip;
    EXPECT_NE(gpn.last_error.find(std::string("«") + slip + "» не принято: введите число от 0"), std::string::npos)
        << gpn.last_error;
  }
}

TEST_F(Gpn2OnLine, CountersAndTheDecimalSerialNumber) {
  lines::Gpn2Test gpn(kGpn2);
  model_->counters[3] = 0x01020304;
  uint32_t value = 0;
  ASSERT_TRUE(gpn.ReadCounter(3, &value));
  EXPECT_EQ(value, 0x01020304u);
  model_->bad_check = true;
  EXPECT_FALSE(gpn.ReadCounter(3, &value));
  model_->bad_check = false;
  block->ClearTaken();
  ASSERT_TRUE(gpn.WriteCounter(5, 0));
  const std::vector<std::pair<uint8_t, uint8_t>> zero = {{30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 5}};
  EXPECT_EQ(block->Taken(), zero);
  ASSERT_TRUE(gpn.WriteCounter(6, 123456789));
  EXPECT_EQ(model_->counters[6], 123456789u);
  ASSERT_TRUE(gpn.WriteSerialNumber(7, 123));
  const uint8_t serial[4] = {7, 123, 0, 126};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(block->Memory(static_cast<uint8_t>(32 + i)), serial[i]);
  int first = 0, second = 0;
  bool valid = false;
  ASSERT_TRUE(gpn.ReadSerialNumber(&first, &second, &valid));
  EXPECT_TRUE(valid);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 123);
  gpn.WriteNewESerNum();
  EXPECT_TRUE(gpn.ESerNumValid());
  // A silent block: the write reports its failure.
  block->SetFault(sim::BlockState::Fault::kSilent);
  EXPECT_FALSE(gpn.WriteCounter(1, 5));
  EXPECT_EQ(gpn.last_error, "Не удалось записать в счетчик....");
}

}  // namespace
