/*
 * Runs the test window's dialogue with one line block: a tick reads inputs, masks, channels and
 * temperature in a fixed order and turns them into pictures, texts and colours. Operator actions
 * do not touch the line themselves; MaskClick, RequestDxx and RequestType only store a value and
 * set a pending flag, which the next tick to get that far acts on. ReadIdentity has to come before
 * the ticks, since the version and sub-variant it stores decide which commands are sent and how
 * answers are read.
 */
#include "lines/lbn_test.h"

#include <optional>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace lines {

namespace {
PollClass g_lbn_thirties_class;

constexpr uint8_t kLbnDxxAddress = 32;
constexpr uint8_t kLbnDxxComplementAddress = 33;
constexpr int32_t kLbnWriteAttempts = 20;

// Computed at each call, so a change of the attempts setting applies from the next command on.
int32_t LbnTimesTen() { return link_layer::TestOprosAttempts() * 10; }

// A two-bit field's picture state, or a one-bit input's (0 set, 3 clear).
int LbnTwoBits(uint8_t byte, int shift) { return (byte >> shift) & 3; }
int LbnOneBit(uint8_t byte, int bit) { return (byte >> bit) & 1 ? 0 : 3; }
}  // namespace

LbnTest::LbnTest(uint8_t address) : frame_(address, FrameValues{10, true, 99}, &g_lbn_thirties_class) {}

// Converts an 8-bit code to the chosen unit; `wide` selects other coefficients for ohms and
// milliamps and has no effect on volts or the raw code.
std::string LbnTest::ChannelText(uint8_t code, bool wide, Unit unit) {
  const unsigned d = code;
  switch (unit) {
    case kOhms: {
      // Code 255 would divide by zero and gets 10000000 instead. In the narrow range code 128
      // gives 128 * 2972 / 127 = 2995, shown less 100 as "2.9 кОм". Code 254 gives only 754888, so
      // the narrow range's break text appears for 255 alone.
      const uint32_t r = d == 255 ? 10000000u : d * (wide ? 1000u : 2972u) / (255u - d);
      if (!wide) {
        if (r < 1000) return foundation::CFormat("%u Ом", r);
        if (r < 1000000) return foundation::FormatFloatPattern("0.0", (static_cast<double>(r) - 100.0) / 1000.0) + " кОм";
        return "разрыв > 1мОм";
      }
      // The wide range's offset of 4 ohms never takes a reading below zero.
      if (r < 1000) return foundation::CFormat("%u Ом", r >= 4 ? r - 4 : 0u);
      // Shown numbers round halves away from zero, as the operator reads
      // them (1.25 kOhm as 1.3).
      if (r < 1000000) return foundation::FormatFloatPattern("0.0", (static_cast<double>(r) - 300.0) / 1000.0) + " кОм";
      // Reached only by code 255, as code 254 gives 254000 in the wide range; the result is 10.0.
      return foundation::FormatFloatPattern("0.0", (static_cast<double>(r) - 300.0) / 1000000.0) + "  мОм";
    }
    case kMilliamps:
      // The current falls as the code rises: in the narrow range code 0 gives 5.33 and code 100
      // gives 3.22.
      return foundation::FormatFloatPattern("0.00", 16.0 / 3.0 - (wide ? 57.0 : 19.0) * d / 900.0) + " мА";
    case kVolts: return foundation::FormatFloatPattern("0.00", 16.0 * d / 255.0) + " В";
    case kAdcCode: break;
  }
  return foundation::CFormat("%u", d);
}

// Adds a margin of 3 (sub-variant 10) or 10 to the code, stopping at 253 or 254 so that the sum
// never overflows a byte. Code 200 gives 203 or 210; a code below 170 gives 170 whatever the
// margin.
uint8_t LbnTest::CalcDxx(uint8_t code, uint8_t sub_variant) {
  unsigned dxx = 0;
  if (sub_variant == 10)
    dxx = code >= 250 ? 253u : code + 3u;
  else
    dxx = code >= 245 ? 254u : code + 10u;
  if (code < 170) dxx = 170;
  return static_cast<uint8_t>(dxx);
}

bool LbnTest::ReadIdentity() {
  uint8_t a1 = 0, a2 = 0;
  if (!frame_.Step(0, 255, &a1, &a2, "Ошибка чтения ID датчика (ком.255)", LbnTimesTen())) return false;
  SRufDevice& identity = frame_.identity();
  identity.id = a2;
  // The ID is read as two decimal digits: 37 is family 3, sub-variant 7. Command 240, where the
  // block answers it, replaces the sub-variant, which is how it can become 10, a value one digit
  // cannot hold.
  sub_variant_ = a2 % 10;
  family_ = a2 / 10 == 3;
  if (!family_) return false;
  if (frame_.Quiet(0, 240, &a1, &a2, LbnTimesTen())) sub_variant_ = a1;
  if (frame_.Quiet(0, 248, &a1, &a2, LbnTimesTen())) identity.version = static_cast<uint16_t>(a2 * 256 + a1);
  caption_ = foundation::CFormat("ЛБН ADR=%u ID=%u.%u VER=%u [%s]", static_cast<unsigned>(frame_.address()),
                                 static_cast<unsigned>(identity.id / 10), static_cast<unsigned>(sub_variant_),
                                 static_cast<unsigned>(identity.version), frame_.ModelName().c_str());
  const uint8_t id = identity.id;
  extended_ = (id == 36 || id == 37 || id == 38) && identity.version >= 100;
  dxx_group_ = identity.version >= 200 && identity.version <= 399;
  if (dxx_group_) {
    uint8_t dxx = 0, complement = 0;
    if (frame_.ReadBlockMemoryByte(kLbnDxxAddress, &dxx, LbnTimesTen()) &&
        frame_.ReadBlockMemoryByte(kLbnDxxComplementAddress, &complement, LbnTimesTen())) {
      // The value counts only when the second cell holds its bitwise complement, for example 200
      // with 55. The cast matters: ~ works on int and would otherwise never equal a byte.
      if (complement == static_cast<uint8_t>(~dxx)) {
        dxx_text_ = foundation::CFormat("%u", static_cast<unsigned>(dxx));
        current_ = dxx;
      } else {
        dxx_text_ = "-230-";
        current_ = 230;
      }
    }
  }
  return true;
}

// `t0_` is set when the tick starts, and the thresholds in Tick rise from 100 to 600 ms, so a
// quick tick never calls back while a slow one does so between its steps. The callback can run in
// mid-tick.
void LbnTest::MessagesAfter(uint64_t ms) const {
  if (process_messages && sys::GetTickCount64() - t0_ > ms) process_messages();
}

// Used both for the inputs and for the masks, which share one bit layout; MaskClick's shifts must
// match it. Pictures 7 and 8 come from bits 6-7 and 4-5, not in rising order. With byte2 = 0x1B,
// pictures 0 to 3 get 3, 2, 1, 0.
void LbnTest::ShowInputs(uint8_t byte1, uint8_t byte2, std::array<int, 9>* images) const {
  for (int n = 0; n < 4; ++n) (*images)[n] = LbnTwoBits(byte2, 2 * n);
  (*images)[4] = LbnTwoBits(byte1, 0);
  (*images)[5] = LbnOneBit(byte1, 2);
  (*images)[6] = LbnOneBit(byte1, 3);
  (*images)[7] = LbnTwoBits(byte1, 6);
  (*images)[8] = LbnTwoBits(byte1, 4);
}

void LbnTest::MaskClick(int n) {
  if (n < 1 || n > 9) return;
  // A mask is stepped from what the window showed: never before the
  // block's masks were read in this visit.
  if (!masks_read_) {
    status_note_ = "Маски ЛБН не прочитаны: изменение невозможно.";
    return;
  }
  // Steps a two-bit field through 0, 1, 2, 3 and back to 0 without carrying into its neighbour:
  // mask 0x0C at shift 2 becomes 0x00. Both bits are marked in `changed` even if only one differs,
  // so the whole field is later taken from the operator.
  auto step_field = [](uint8_t* mask, uint8_t* changed, int shift) {
    const int field = ((*mask >> shift) + 1) & 3;
    *mask = static_cast<uint8_t>((*mask & ~(3 << shift)) | (field << shift));
    *changed = static_cast<uint8_t>(*changed | (3 << shift));
  };
  auto toggle_bit = [](uint8_t* mask, uint8_t* changed, uint8_t bit) {
    *mask ^= bit;
    *changed = static_cast<uint8_t>(*changed | bit);
  };
  if (n <= 4) step_field(&mask_a_, &changed_a_, 2 * (n - 1));
  else if (n == 5) step_field(&mask_b_, &changed_b_, 0);
  else if (n == 6) toggle_bit(&mask_b_, &changed_b_, 0x04);
  else if (n == 7) toggle_bit(&mask_b_, &changed_b_, 0x08);
  else if (n == 8) step_field(&mask_b_, &changed_b_, 6);
  else step_field(&mask_b_, &changed_b_, 4);
  mask_pending_ = true;
  status_note_ = "Начинаем изменение масок ЛБН...";
}

// Returns the message to show, empty when the text was accepted; a rejected text leaves any
// earlier request as it was.
std::string LbnTest::RequestDxx(const std::string& text) {
  const std::optional<int64_t> dxx = foundation::ReadFieldInteger(text, 0, 255);
  if (!dxx) return foundation::FieldRangeMessage(text, 0, 255);
  dxx_ = static_cast<uint8_t>(*dxx);
  dxx_pending_ = true;
  return std::string();
}

// The requested type is kept in the identity itself, so the rest of the window sees it as the ID
// even before the tick writes it.
void LbnTest::RequestType(uint8_t type) {
  frame_.identity().id = type;
  type_pending_ = true;
}

// Refreshes the channel texts pair by pair; a pair whose read fails keeps its last text. The texts
// are formatted here, so a change of `unit` shows only after the next read.
void LbnTest::ReadChannels() {
  uint8_t a1 = 0, a2 = 0;
  if (!frame_.Quiet(0, 89, &a1, &a2)) return;
  const uint8_t type = frame_.identity().id;
  if (frame_.Quiet(47, 90, &a1, &a2)) {
    channels_[kContact1] = ChannelText(a1, false, unit);
    channels_[kContact1 + 1] = ChannelText(a2, false, unit);
  }
  if (frame_.Quiet(49, 90, &a1, &a2)) {
    // Type 37 has neither of this pair's channels, type 38 only the first; the missing ones show
    // dashes whatever the block answers.
    channels_[kContact1 + 2] = type == 37 ? "---" : ChannelText(a1, false, unit);
    channels_[kContact1 + 3] = type == 37 || type == 38 ? "---" : ChannelText(a2, false, unit);
  }
  if (frame_.Quiet(51, 90, &a1, &a2)) {
    channels_[kContact1 + 4] = ChannelText(a1, false, unit);
    channels_[kKk] = ChannelText(a2, false, unit);
  }
  if (sub_variant_ == 10 && frame_.Quiet(53, 90, &a1, &a2)) channels_[kK6] = ChannelText(a1, false, unit);
  if (frame_.Quiet(45, 90, &a1, &a2)) {
    channels_[kDim] = ChannelText(a2, sub_variant_ == 10, unit);
    current_ = a2;
    // The extremes only ever widen here, so the text shows lowest, current and highest code
    // together.
    if (a2 < minimum_) minimum_ = a2;
    if (a2 > maximum_) maximum_ = a2;
    adc_dxx_ = foundation::CFormat("%d--%d--%d", minimum_, current_, maximum_);
  }
}

void LbnTest::Tick() {
  if (!frame_.BeginTick()) return;
  t0_ = sys::GetTickCount64();
  status_note_.clear();
  uint8_t a1 = 0, a2 = 0;
  // Everything else in the tick depends on this answer. When it fails, pending requests are not
  // touched and wait for a later tick.
  if (frame_.Step(ControlData(), 2, &a1, &a2, "Ошибка чтения показания датчиков без маски (ком.2)")) {
    ShowInputs(a1, a2, &raw_);
    // These tests follow the picture layout: 0x30 is the field of picture 2, and a value from 0x40
    // up means picture 3's field is not zero. The buzzer test takes only the low bit of pictures 7
    // and 8.
    lp_red_ = (a2 & 0x30) != 0;
    ll_red_ = a2 >= 0x40;
    buzz_red_ = (a1 & 0x50) != 0;
    MessagesAfter(100);

    if (mask_pending_) {
      // The fields the operator did not step go back as the block holds
      // them now: the masks are read again just before the write (another
      // operator or the controller may have changed them since the last
      // tick's read); without that read nothing is written.
      if (!frame_.Quiet(0, 5, &a1, &a2, LbnTimesTen())) {
        frame_.Fail("Ошибка чтения маски (ком.5)");
      } else {
        // Stepped fields come from the operator, the rest from the block: with 0x05 read, 0x0C
        // changed and 0x08 chosen, the result is 0x09.
        mask_a_ = static_cast<uint8_t>((a2 & ~changed_a_) | (mask_a_ & changed_a_));
        mask_b_ = static_cast<uint8_t>((a1 & ~changed_b_) | (mask_b_ & changed_b_));
        // Command 3 counts as done only if the block answers with its own address and the same
        // mask.
        const bool echoed =
            frame_.Quiet(mask_a_, 3, &a1, &a2) && a1 == frame_.address() && a2 == mask_a_;
        if (!echoed) {
          frame_.Fail("Ошибка записи маски (ком.3)");
        } else if (frame_.Step(mask_b_, 4, &a1, &a2, "Ошибка записи маски (ком.4)", LbnTimesTen())) {
          // Cleared only after both masks are written. If either command fails, the flag and the
          // changed bits stay, and the next tick reads, merges and writes both again.
          mask_pending_ = false;
          changed_a_ = changed_b_ = 0;
          frame_.SetHint("Маски ЛБН устпешно записаны.");
        }
      }
    }
    MessagesAfter(200);

    if (frame_.Step(0, 5, &a1, &a2, "Ошибка чтения маски (ком.5)", LbnTimesTen())) {
      // A write still pending keeps the operator's masks.
      if (!mask_pending_) {
        mask_a_ = a2;
        mask_b_ = a1;
      }
      // From here on MaskClick accepts clicks, as there is now a real mask to step from.
      masks_read_ = true;
      ShowInputs(a1, a2, &masks_);
    }
    MessagesAfter(300);

    const uint8_t leds = static_cast<uint8_t>((left_led ? 2 : 0) + (right_led ? 1 : 0));
    frame_.Step(leds, 7, &a1, &a2, "Ошибка управления указателем направления выхода (ком.7)");
    MessagesAfter(400);

    if (extended_) {
      if (frame_.Step(1, 10, &a1, &a2, "Ошибка чтения напряжение в линии (ком.10)"))
        voltage_text_ =
            "Напряжение в РУФ-47 = " + foundation::FormatFixedPoint(static_cast<double>(LineVoltage(a2)), 1) + " В";
      else
        voltage_text_ = "-ошибка-";
      ReadChannels();
    }
    MessagesAfter(500);

    if (dxx_pending_) {
      // Each byte goes to its own cell only: a selection that failed leaves
      // the block's pointer elsewhere, so the write stops there.
      if (frame_.Quiet(kLbnDxxAddress, 100, &a1, &a2, kLbnWriteAttempts) && frame_.Quiet(dxx_, 101, &a1, &a2, 1) &&
          frame_.Quiet(kLbnDxxComplementAddress, 100, &a1, &a2, kLbnWriteAttempts))
        frame_.Quiet(static_cast<uint8_t>(~dxx_), 101, &a1, &a2, 1);
      dxx_pending_ = false;
    }
    if (type_pending_) {
      const uint8_t type = frame_.identity().id;
      frame_.Quiet(type, 103, &a1, &a2, kLbnWriteAttempts);
      frame_.Quiet(type, 246, &a1, &a2, kLbnWriteAttempts);
      type_pending_ = false;
      // Replaces the requested type with what the block now reports, and refreshes the caption and
      // flags that depend on it.
      ReadIdentity();
    }

    if (sub_variant_ == 10 && frame_.Step(ControlData(), 11, &a1, &a2, "Ошибка чтения показаний с маской (ком.11)")) {
      triggers_[7] = (a2 & 0x20) != 0;
      triggers_[8] = (a2 & 0x40) != 0;
    }

    TZVDConnection* connection = CurrentConnection;
    if (connection && connection->LineExchange(frame_.address(), ControlData(), 1, 0, &a1, &a2, 10, 10)) {
      // The signed cast gives both negative temperatures and the three special codes: byte 0x19 is
      // 25 °C, byte 0x82 is -126, the restart notice.
      const auto t = static_cast<int8_t>(a1);
      temperature_hint_.clear();
      if (t == -126) temperature_hint_ = "Произошел перезапуск процессора ЛБН";
      else if (t == -127) temperature_hint_ = "Закоротка температурного датчика";
      else if (t == -128) temperature_hint_ = "Обрыв температурного датчика";
      temperature_text_ = temperature_hint_.empty() ? foundation::CFormat("Температура = %d °C", t) : temperature_hint_;
      temperature_colour_ = temperature_hint_.empty() ? Colour::kLime : Colour::kRed;
      // Bits 5 and 6 serve twice, as triggers 5 and 6 and as the smoke state's index: 0x40 sets
      // trigger 6 and selects "ПОЖАР".
      for (int n = 0; n < 7; ++n) triggers_[n] = (a2 >> n) & 1;
      static const char* const kSmoke[4] = {"НОРМА", "НСП Обрыв шлейфа", "ПОЖАР", "НСП Короткое замыкание"};
      smoke_caption_ = kSmoke[(a2 >> 5) & 3];
      const bool lid = a2 & 0x80;
      // The same top bit means the lid from version 101 on and the sound before that.
      if (frame_.identity().version >= 101)
        lid_text_ = lid ? "КРЫШКА ОТКРЫТА !" : "КРЫШКА ЗАКРЫТА !";
      else
        lid_text_ = lid ? "Звук включен" : "Звук отключен";
      lid_colour_ = lid ? Colour::kRed : Colour::kLime;
    } else {
      frame_.Fail("Ошибка чтения показаний с маской (ком.1)");
    }
    MessagesAfter(600);
  }
  frame_.EndTick();
}

}  // namespace lines
