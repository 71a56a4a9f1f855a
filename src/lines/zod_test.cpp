/*
 * Keeps the screen state of one ЗОД block and exchanges commands with it through the line frame.
 * Opening reads the identity first, because the model and version decide which settings and key
 * reads apply. After that, operator picks only set an item and a mark, and the poll cycle sends
 * marked items before refreshing voltages, lamps and current. Sensitivity and volume are read back
 * from block memory, so the window then shows what the block holds. The microphone test and the
 * phrase talk to the block at once, outside the cycle.
 */
#include "lines/zod_test.h"

#include <algorithm>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

namespace lines {

namespace {

// The block's own commands.
constexpr uint8_t kPlayPhrase = 3;     // data 4: "wait for an answer"
constexpr uint8_t kZodSetVolume = 5;      // data: volume 0..3
constexpr uint8_t kZodMeasure = 8;        // data 1 signal, 0 noise
constexpr uint8_t kZodReadVoltage = 10;   // data 1: the block's line voltage in a2
constexpr uint8_t kReadLevel = 11;     // a1 255: no result yet; a2 the level
constexpr uint8_t kZodReadState = 16;     // a1 state byte, a2 bit 0 a key waits
constexpr uint8_t kSetVideo = 17;      // data: video power mode 0..2
constexpr uint8_t kSetRelay = 18;      // data: relay 0 / 1
constexpr uint8_t kAckKey = 19;
constexpr uint8_t kReadKey = 20;       // data: key part 0..3
constexpr uint8_t kCapability = 240;   // a1 above 10: video power supported
constexpr uint8_t kZodSetThreshold = 245; // data: threshold code
constexpr uint8_t kPhraseWait = 4;

// The controller's line power, asked of line address 0 with command 10.
constexpr uint8_t kController = 0;
constexpr uint8_t kControllerVoltage = 0;
constexpr uint8_t kControllerCurrent = 3;

// The block's memory.
constexpr uint8_t kZodVolumeByte = 9;
constexpr uint8_t kThresholdByte = 10;
constexpr uint8_t kThresholdCheckByte = 11;
constexpr uint8_t kVideoByte = 15;
constexpr uint8_t kModeByte = 16;

// Sensitivity items of the extended model and their threshold codes.
constexpr uint8_t kExtendedCodes[3] = {3, 7, 9};
constexpr int kSensitivityItems = 3;
constexpr int kVolumeLoud = 2;  // "Высокая"
constexpr int kSensitivityMiddle = 1;

constexpr int kAttempts = 1;

// One object serves all ZodTest instances: the constructor hands its address to each frame, which
// is how windows of this kind share their polling state.
PollClass g_zod_class;

// Formats into a local tm through localtime_r, so no static buffer is shared; a four-digit year
// gives 19 characters, well inside the 32-byte array.
std::string LocalNowText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &tm);
  return text;
}

}  // namespace

ZodTest::ZodTest(uint8_t address) : frame_(address, FrameValues{1, true, 0}, &g_zod_class) {
  lamps_.fill(Colour::kLime);
}

bool ZodTest::Ask(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2) {
  return frame_.Quiet(data, command, a1, a2, kAttempts);
}

// For the extended model item 1 gives code 7; an item outside 0..2, such as -1 for no choice,
// falls through to code 3 instead of indexing past the table.
uint8_t ZodTest::ThresholdCode(uint8_t id, int item) {
  if (id == kExtendedId && item >= 0 && item < kSensitivityItems) return kExtendedCodes[item];
  // The other models take one code whatever is chosen.
  return kExtendedCodes[0];
}

// Without an identity nothing else is read and the caption stays empty. The sensitivity read must
// follow the ID, since it maps codes by model.
std::string ZodTest::Open() {
  std::string caption;
  if (!frame_.ReadIdentity(kAttempts)) {
    frame_.MarkFailed();
    return caption;
  }
  extended_ = id() == kExtendedId;
  // The frame read the version too; a failed version read leaves 0.
  version_low_ = static_cast<uint8_t>(frame_.identity().version & 0xFF);
  modes_enabled_ = version_low_ >= 3;
  caption = foundation::CFormat("ЗОД ADR=%u ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.address()),
                                static_cast<unsigned>(id()), static_cast<unsigned>(frame_.identity().version),
                                frame_.ModelName().c_str());
  ReadSensitivity();
  ReadVolume();
  video_visible_ = false;
  uint8_t capability = 0;
  if (Ask(0, kCapability, &capability, nullptr) && capability > 10) {
    video_visible_ = true;
    uint8_t mode = 0;
    // -1 leaves no video item selected when the block supports video power but its current mode
    // could not be read.
    video_item_ = frame_.ReadBlockMemoryByte(kVideoByte, &mode, kAttempts) ? mode : -1;
  }
  return caption;
}

// Also ends a pending pick: the mark is cleared before the reads, so neither a failed write nor a
// failed read back is repeated in the next cycle. When a read fails, the item and star stay as
// they were.
void ZodTest::ReadSensitivity() {
  sensitivity_enabled_ = true;
  sensitivity_mark_ = false;
  uint8_t check = 0, code = 0;
  if (!frame_.ReadBlockMemoryByte(kThresholdCheckByte, &check, kAttempts) ||
      !frame_.ReadBlockMemoryByte(kThresholdByte, &code, kAttempts))
    return;
  // The check byte is the bitwise complement of the code: code 7 is accepted only with check 0xF8.
  // The cast is needed because ~ promotes to int, and the comparison would otherwise never match.
  if (code != static_cast<uint8_t>(~check)) {
    // The check copy disagrees: the middle item, starred.
    sensitivity_item_ = kSensitivityMiddle;
    sensitivity_starred_ = true;
    return;
  }
  sensitivity_starred_ = false;
  if (id() == kExtendedId) {
    // A valid code outside the table leaves the earlier item selected.
    for (int item = 0; item < kSensitivityItems; ++item)
      if (code == kExtendedCodes[item]) sensitivity_item_ = item;
  } else {
    // Code 3 has no item of its own: the last one shows it.
    sensitivity_item_ = std::min(code & 3, kSensitivityItems - 1);
  }
}

// Clears the mark before reading, as for sensitivity. A stored 0..3 selects that item directly; a
// larger value such as 255 shows item 2 with the star.
void ZodTest::ReadVolume() {
  volume_mark_ = false;
  uint8_t volume = 0;
  if (!frame_.ReadBlockMemoryByte(kZodVolumeByte, &volume, kAttempts)) return;
  volume_starred_ = volume > 3;
  volume_item_ = volume_starred_ ? kVolumeLoud : volume;
}

// Sends nothing itself; a second pick before the next cycle replaces the first, so only the last
// one reaches the block. The other choices work the same way.
void ZodTest::ChooseSensitivity(int item) {
  sensitivity_item_ = item;
  sensitivity_mark_ = true;
}
void ZodTest::ChooseVolume(int item) {
  volume_item_ = item;
  volume_mark_ = true;
}
void ZodTest::ChooseVideo(int item) {
  video_item_ = item;
  video_mark_ = true;
}
void ZodTest::ChooseRelay(int item) {
  relay_item_ = item;
  relay_mark_ = true;
}
void ZodTest::ChooseMode(int item) {
  mode_item_ = item;
  mode_mark_ = true;
}

// Count 8 is zero volts and every 33 counts add 5 V: count 107 gives 99 * 5 / 33 = 15.0.
std::string ZodTest::BlockVoltageText(uint8_t count) {
  return "U= " + foundation::FormatFixedPoint((static_cast<double>(count) - 8.0) * 5.0 / 33.0, 1) + " В";
}

// Judges the unrounded voltage: count 114 (about 16.06) is lime, 113 (about 15.9) yellow, 74
// (exactly 10) still yellow and 73 red.
Colour ZodTest::BlockVoltageColour(uint8_t count) {
  const double u = (static_cast<double>(count) - 8.0) * 5.0 / 33.0;
  if (u > 16.0) return Colour::kLime;
  if (u >= 10.0) return Colour::kYellow;
  return Colour::kRed;
}

std::string ZodTest::ControllerVoltageText(uint8_t count) {
  return foundation::FormatFixedPoint(static_cast<double>(count) / 8.3077, 1) + " В";
}

// The scale is inverted: count 65535 means 0 mA and count 0 means 5000 mA, so a falling count is a
// rising current.
double ZodTest::CurrentMilliamperes(uint16_t count) { return (65535.0 - count) * 5000.0 / 65535.0; }

std::string ZodTest::CurrentText(uint16_t count) {
  return foundation::FormatFixedPoint(CurrentMilliamperes(count), 0) + " mA";
}

Colour ZodTest::CurrentColour(uint16_t count) {
  const double i = CurrentMilliamperes(count);
  if (i > 130.0) return Colour::kRed;
  if (i < 15.0) return Colour::kYellow;
  return Colour::kLime;
}

Colour ZodTest::SignalColour(uint8_t level) { return level < 50 ? Colour::kRed : Colour::kButtonFace; }

// Levels 10 to 25 inclusive are normal; a reading that is too quiet is flagged as well as one that
// is too loud.
Colour ZodTest::NoiseColour(uint8_t level) {
  return level > 25 || level < 10 ? Colour::kRed : Colour::kButtonFace;
}

std::string ZodTest::KeyText(const std::array<uint8_t, 8>& key) {
  // The first letter is a Latin C, as the block's makers wrote it.
  std::string text = "Cчитан ключ " + foundation::CFormat("%02X-", key[7]);
  for (int i = 6; i >= 1; --i) text += foundation::CFormat("%02X", key[i]);
  return text + foundation::CFormat("-%02X", key[0]);
}

// Each part brings two bytes, so part 2 fills key[4] and key[5]. The acknowledgement goes out only
// after all four parts arrived; a failed part returns early and leaves the previous key and time
// on display.
void ZodTest::ReadWaitingKey() {
  std::array<uint8_t, 8> key{};
  for (uint8_t part = 0; part < 4; ++part)
    if (!Ask(part, kReadKey, &key[2 * part], &key[2 * part + 1])) return;
  Ask(0, kAckKey, nullptr, nullptr);
  key_text_ = KeyText(key);
  key_time_text_ = "время :" + LocalNowText(now());
}

void ZodTest::Tick() {
  if (!frame_.BeginTick()) return;
  frame_.ClearFailed();
  uint8_t a1 = 0, a2 = 0;
  // Settings go out before the readings. These two marks are cleared inside the read-back methods,
  // not here.
  if (sensitivity_mark_) {
    Ask(ThresholdCode(id(), sensitivity_item_), kZodSetThreshold, nullptr, nullptr);
    ReadSensitivity();
  }
  if (volume_mark_) {
    Ask(static_cast<uint8_t>(volume_item_ < 0 ? 0 : volume_item_), kZodSetVolume, nullptr, nullptr);
    ReadVolume();
  }
  if (Ask(1, kZodReadVoltage, nullptr, &a2)) {
    voltage_text_ = BlockVoltageText(a2);
    voltage_colour_ = BlockVoltageColour(a2);
  } else {
    voltage_text_ = "---";
    voltage_colour_ = Colour::kGrey;
    frame_.MarkFailed();
  }
  if (Ask(0, kZodReadState, &a1, &a2)) {
    auto lamp = [](bool on) { return on ? Colour::kRed : Colour::kLime; };
    lamps_[kGuard1] = lamp(a1 & 0x01);
    lamps_[kGuard2] = lamp(a1 & 0x02);
    lamps_[kNoise] = lamp(a1 & 0x20);
    lamps_[kSpeech] = lamp(a1 & 0x08);
    // The mask covers two bits, 0x10 and 0x40; either one turns the call lamp red.
    lamps_[kCall] = lamp(a1 & 0x50);
    lamps_[kGuardTm] = lamp(a1 & 0x04);
    lamps_[kGuardLed] = lamp(a1 & 0x80);
    keys_visible_ = extended_ && version_low_ > 2;
    if (keys_visible_ && (a2 & 0x01)) ReadWaitingKey();
  } else {
    lamps_.fill(Colour::kGrey);
    frame_.MarkFailed();
  }
  if (video_mark_) {
    // Dropped before the send, so a failed exchange is not retried; the relay and mode marks
    // follow the same rule.
    video_mark_ = false;
    Ask(static_cast<uint8_t>(video_item_ < 0 ? 0 : video_item_), kSetVideo, nullptr, nullptr);
  }
  if (relay_mark_) {
    relay_mark_ = false;
    Ask(static_cast<uint8_t>(relay_item_ < 0 ? 0 : relay_item_), kSetRelay, nullptr, nullptr);
  }
  // The controller's own readings count no failure.
  if (frame_.QuietAt(kController, kControllerVoltage, kZodReadVoltage, nullptr, &a2, kAttempts))
    controller_voltage_text_ = ControllerVoltageText(a2);
  else
    controller_voltage_text_ = "XX";
  if (frame_.QuietAt(kController, kControllerCurrent, kZodReadVoltage, &a1, &a2, kAttempts)) {
    // The low byte comes in a1 and the high byte in a2: 0x34 and 0x12 make 0x1234.
    const auto count = static_cast<uint16_t>(a1 + 256 * a2);
    current_text_ = CurrentText(count);
    current_colour_ = CurrentColour(count);
  } else {
    current_text_ = "I = XX";
    current_colour_ = Colour::kGrey;
  }
  if (mode_mark_) {
    mode_mark_ = false;
    // Item 0 (guard loop) is 0xFF, then key reading 0, door control 1.
    frame_.WriteBlockMemoryByte(kModeByte, static_cast<uint8_t>(mode_item_ - 1), kAttempts);
  }
  frame_.EndTick();
}

void ZodTest::RunMicrophoneTest() {
  uint8_t a1 = 0, a2 = 0;
  // If the signal measurement cannot be started, the noise one is not tried and both results show
  // the error.
  if (!Ask(1, kZodMeasure, nullptr, nullptr)) {
    signal_text_ = noise_text_ = "Error";
    signal_colour_ = noise_colour_ = Colour::kYellow;
    signal_bar_ = noise_bar_ = 0;
    frame_.MarkFailed();
    return;
  }
  // The level is asked for only after this pause; with no wait callback set, the read follows
  // immediately.
  Wait(kMeasureWaitMs);
  if (!Ask(0, kReadLevel, &a1, &a2)) {
    signal_text_ = "Error";
    signal_colour_ = Colour::kYellow;
  } else if (a1 != 255) {
    // Reached only with a finished result; on a1 of 255 the bar, text and colour keep their
    // earlier values.
    signal_bar_ = a2;
    signal_text_ = std::to_string(a2);
    signal_colour_ = SignalColour(a2);
  }
  // The second half repeats the sequence with data 0 for noise; a failed start here leaves the
  // signal result already shown untouched.
  if (!Ask(0, kZodMeasure, nullptr, nullptr)) {
    noise_text_ = "Error";
    noise_colour_ = Colour::kYellow;
    noise_bar_ = 0;
    frame_.MarkFailed();
    return;
  }
  Wait(kMeasureWaitMs);
  if (!Ask(0, kReadLevel, &a1, &a2)) {
    noise_text_ = "Error";
    noise_colour_ = Colour::kYellow;
    frame_.MarkFailed();
  } else if (a1 != 255) {
    noise_bar_ = a2;
    noise_text_ = std::to_string(a2);
    noise_colour_ = NoiseColour(a2);
  }
}

void ZodTest::PlayWaitPhrase() { Ask(kPhraseWait, kPlayPhrase, nullptr, nullptr); }

}  // namespace lines
