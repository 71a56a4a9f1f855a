// The controller's settings block as the setup frame shows and stores it,
// and the packed production-date stamp.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "foundation/number_text.h"
#include "intercom/unit_setup_frame.h"

namespace {

using intercom::VtiSetupBlock;

// A block as a controller holds it after ShowVtiSetup/TakeVtiSetup of
// itself: every byte the frame does not own kept.
void Fill(VtiSetupBlock& b, uint8_t value) { std::fill(b, b + 64, value); }

std::string Sep(std::string text) {
  std::replace(text.begin(), text.end(), ',', foundation::SystemDecimalSeparator());
  return text;
}

TEST(VtiSetupFrame, SerialNumberAddressAndUntouchedBytes) {
  VtiSetupBlock b;
  Fill(b, 0x33);  // four broken pairs
  intercom::VtiSetupControls c = intercom::ShowVtiSetup(b);
  EXPECT_EQ(c.slave_address, "255");
  c.year = "21";
  c.number = "3456";
  c.slave_address = "0";
  ASSERT_FALSE(intercom::TakeVtiSetup(c, b).has_value());
  EXPECT_EQ(b[8], 21);
  EXPECT_EQ(b[9], 0x80);
  EXPECT_EQ(b[10], 0x0D);
  EXPECT_EQ(b[11], 0x5E);
  EXPECT_EQ((b[8] + b[9] + b[10] + b[11]) % 256, 0);
  for (int pair = 0; pair < 4; ++pair) {
    EXPECT_EQ(b[2 * pair], 255);
    EXPECT_EQ(b[2 * pair + 1], 0);
  }
  // The stamp, byte 23 and the bytes past 38 are not the frame's.
  for (int i : {12, 13, 14, 15, 23, 39, 63}) EXPECT_EQ(b[i], 0x33) << i;
  // Pair 3 alone fits.
  Fill(b, 0x33);
  b[6] = 7;
  b[7] = static_cast<uint8_t>(~7);
  EXPECT_EQ(intercom::VtiSlaveAddress(b), 7);
}

TEST(VtiSetupFrame, AcknowledgePeriodCallDurationAndTrainNumber) {
  struct Period {
    const char* typed;
    std::optional<uint8_t> byte;
  };
  for (const Period p : {Period{"0,5", 20}, Period{"2,37", 47}, Period{"2.37", 47}, Period{"2,5", 50},
                         Period{"12,75", 255}, Period{"13", std::nullopt}, Period{"x", std::nullopt},
                         Period{"", std::nullopt}}) {
    SCOPED_TRACE(p.typed);
    EXPECT_EQ(intercom::VtiAckPeriodByte(p.typed), p.byte);
  }
  EXPECT_EQ(intercom::VtiAckPeriodText(50), Sep("2,5"));

  VtiSetupBlock b;
  Fill(b, 0);
  struct Call {
    uint8_t stored;
    const char* shown;
  };
  for (const Call k : {Call{5, "10"}, Call{255, "120"}, Call{200, "200"}}) {
    b[18] = k.stored;
    EXPECT_EQ(intercom::ShowVtiSetup(b).call_duration, k.shown);
  }
  // Typed, the same rule stores them.
  struct Typed {
    const char* typed;
    uint8_t stored;
  };
  for (const Typed t : {Typed{"5", 10}, Typed{"255", 120}, Typed{"200", 200}}) {
    VtiSetupBlock typed;
    Fill(typed, 0);
    intercom::VtiSetupControls c = intercom::ShowVtiSetup(typed);
    c.call_duration = t.typed;
    ASSERT_FALSE(intercom::TakeVtiSetup(c, typed).has_value()) << t.typed;
    EXPECT_EQ(typed[18], t.stored) << t.typed;
  }
  // Shown and saved unchanged, a block gives itself back (its own period 50).
  b[18] = 5;
  b[19] = 50;
  b[32] = 0xE8;
  b[33] = 0x03;
  b[34] = 0x14;
  intercom::VtiSetupControls c = intercom::ShowVtiSetup(b);
  EXPECT_EQ(c.train_number, "1000");
  EXPECT_EQ(c.ack_period, Sep("2,5"));
  ASSERT_FALSE(intercom::TakeVtiSetup(c, b).has_value());
  EXPECT_EQ(b[19], 50);
  EXPECT_EQ(b[18], 10);
  EXPECT_EQ(b[32], 0xE8);
  EXPECT_EQ(b[33], 0x03);
  EXPECT_EQ(b[34], 0x14);
  b[34] = 0x15;
  EXPECT_EQ(intercom::ShowVtiSetup(b).train_number, "");
  c.train_number = "";
  ASSERT_FALSE(intercom::TakeVtiSetup(c, b).has_value());
  EXPECT_EQ(b[32], 255);
  EXPECT_EQ(b[33], 255);
  EXPECT_EQ(b[34], 255);
}

TEST(VtiSetupFrame, OutOfRangeEditsAreRefusedAndTheBlockKept) {
  VtiSetupBlock b;
  Fill(b, 0x44);
  const intercom::VtiSetupControls shown = intercom::ShowVtiSetup(b);
  struct Bad {
    std::string intercom::VtiSetupControls::*field;
    const char* typed;
  };
  for (const Bad bad : {Bad{&intercom::VtiSetupControls::year, "300"},
                        Bad{&intercom::VtiSetupControls::number, "65536"},
                        Bad{&intercom::VtiSetupControls::threshold, "-1"},
                        Bad{&intercom::VtiSetupControls::ack_period, "13"},
                        Bad{&intercom::VtiSetupControls::train_number, "1x"},
                        Bad{&intercom::VtiSetupControls::slave_address, "256"}}) {
    SCOPED_TRACE(bad.typed);
    intercom::VtiSetupControls c = shown;
    c.*bad.field = bad.typed;
    const std::optional<std::string> refusal = intercom::TakeVtiSetup(c, b);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find(bad.typed), std::string::npos);
    EXPECT_TRUE(std::all_of(b, b + 64, [](uint8_t v) { return v == 0x44; }));
  }
}

TEST(VtiSetupFrame, FlagsComboBoxesAndRecordCount) {
  VtiSetupBlock b;
  Fill(b, 0);
  b[22] = 0xA0;
  intercom::VtiSetupControls c = intercom::ShowVtiSetup(b);
  c.master = 1;
  c.location = 1;
  c.regim = 4;
  c.attenuation = 3;
  c.train_type = 2;
  c.terminator = 0;
  c.volume = 2;
  c.volume_lzi = 3;
  c.interception = true;
  c.voice = false;
  c.one_side = true;
  c.record_index = "0";
  ASSERT_FALSE(intercom::TakeVtiSetup(c, b).has_value());
  EXPECT_EQ(b[16], 90);
  EXPECT_EQ(b[25], 255);
  EXPECT_EQ(b[27], 4);
  EXPECT_EQ(b[29], 8);
  EXPECT_EQ(b[36], 2);
  EXPECT_EQ(b[38], 90);
  EXPECT_EQ(b[22], 0xA0 | 2 | 3 << 2);
  EXPECT_EQ(b[24], 255);
  EXPECT_EQ(b[26], 90);
  EXPECT_EQ(b[30], 90);
  EXPECT_EQ(b[20] | b[21] << 8, 1);
  c.record_index = "1";                         // 0 is stored as 1
  c.ack_period = intercom::VtiAckPeriodText(20);  // 0,0 raised to 1,0
  EXPECT_EQ(intercom::ShowVtiSetup(b), c);
  b[29] = 3;  // an unknown code shows item 0
  b[27] = 9;
  b[20] = b[21] = 255;
  const intercom::VtiSetupControls odd = intercom::ShowVtiSetup(b);
  EXPECT_EQ(odd.attenuation, 0);
  EXPECT_EQ(odd.regim, 0);
  EXPECT_EQ(odd.record_index, "0");
}

// Every period byte shown and saved unchanged stays as it was (a byte
// below 1,0 s is raised to 20); 47 shows as 2,4, its half rounded up.
TEST(VtiSetupFrame, EveryAcknowledgePeriodSavedUnchangedStays) {
  EXPECT_EQ(intercom::VtiAckPeriodText(47), Sep("2,4"));
  EXPECT_EQ(intercom::VtiAckPeriodText(49), Sep("2,5"));
  EXPECT_EQ(intercom::VtiAckPeriodText(1), Sep("0,1"));
  for (int byte = 0; byte <= 255; ++byte) {
    intercom::VtiSetupBlock b;
    Fill(b, 0);
    b[19] = static_cast<uint8_t>(byte);
    const intercom::VtiSetupControls c = intercom::ShowVtiSetup(b);
    ASSERT_FALSE(intercom::TakeVtiSetup(c, b).has_value()) << byte;
    EXPECT_EQ(b[19], byte < 20 ? 20 : byte) << c.ack_period;
    // The text shown, typed anew into another block, gives a byte that
    // shows the same text.
    if (byte >= 20 && byte <= 250) {
      const std::optional<uint8_t> typed = intercom::VtiAckPeriodByte(c.ack_period);
      ASSERT_TRUE(typed.has_value()) << c.ack_period;
      EXPECT_EQ(intercom::VtiAckPeriodText(*typed), c.ack_period);
    }
  }
}

// A controller's blank settings (every byte 255) show the period 12,8 s and
// go back unchanged; a typed 12,8 for another byte is still refused.
TEST(VtiSetupFrame, BlankBlockIsTakenBackUnchanged) {
  intercom::VtiSetupBlock b;
  std::fill(std::begin(b), std::end(b), 255);
  const intercom::VtiSetupControls c = intercom::ShowVtiSetup(b);
  intercom::VtiSetupBlock taken;
  std::copy(std::begin(b), std::end(b), taken);
  ASSERT_FALSE(intercom::TakeVtiSetup(c, taken).has_value());
  EXPECT_EQ(taken[19], 255);
  intercom::VtiSetupBlock other;
  std::copy(std::begin(b), std::end(b), other);
  other[19] = 50;
  EXPECT_TRUE(intercom::TakeVtiSetup(c, other).has_value());
  EXPECT_EQ(other[19], 50);
}

TEST(VtiSetupFrame, DateStampAndMicrophoneHint) {
  const std::optional<uint32_t> stamp = intercom::VtiStampOfDate(15, 3, 2024);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(*stamp & 0x1FFFF, 0u);          // 00:00:00
  EXPECT_EQ((*stamp >> 17) & 31, 15u);
  EXPECT_EQ((*stamp >> 22) & 15, 3u);
  EXPECT_EQ(*stamp >> 26, 9u);
  EXPECT_EQ(intercom::VtiStampText(*stamp), "00:00:00  15/03/2024");
  EXPECT_EQ(intercom::VtiStampText(intercom::kVtiStampNotSet), "Не задана...");
  EXPECT_FALSE(intercom::VtiStampOfDate(32, 3, 2024));
  EXPECT_FALSE(intercom::VtiStampOfDate(1, 13, 2024));
  EXPECT_FALSE(intercom::VtiStampOfDate(1, 1, 2014));
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  EXPECT_EQ(intercom::VtiStampText(intercom::PackVtiDateTime(t)), "23:59:58  31/12/2024");
  EXPECT_EQ(intercom::VtiMicHint(128), Sep("Пложение: 128\r\n-3,0 дБ"));
  EXPECT_EQ(intercom::VtiMicHint(255), Sep("Пложение: 255\r\n0,0 дБ"));
  EXPECT_EQ(intercom::VtiMicHint(0), "Пложение: 0\r\nЗвук не проходит...!");
}

}  // namespace

namespace {

// A write takes the operator's edits over the block the unit holds now:
// each field whole from one side, so a stamp or a serial number is never
// made of the bytes of two.
TEST(VtiSetupFrame, MergeTakesEditedFieldsOverThePresentBlock) {
  intercom::VtiSetupBlock base, edited, present, out;
  std::fill(std::begin(base), std::end(base), 0x11);
  std::copy(std::begin(base), std::end(base), edited);
  std::fill(std::begin(present), std::end(present), 0x33);
  edited[13] = 0x44;  // one byte of the stamp
  edited[17] = 20;    // the threshold
  edited[33] = 0x55;  // one byte of the train number
  intercom::MergeVtiSetup(base, edited, present, out);
  for (int i = 0; i < 64; ++i) {
    const bool stamp = i >= 12 && i < 16, train = i >= 32 && i < 35;
    const uint8_t want = stamp || train || i == 17 ? edited[i] : present[i];
    EXPECT_EQ(out[i], want) << "byte " << i;
  }
}

}  // namespace
