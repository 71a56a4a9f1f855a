/*
 * Polls a level-electrode block and turns its answers into colours and text for a window to paint.
 * Open reads the identity for the caption; each Tick asks command 2 first, and command 1 only when
 * that succeeded. The results stay in fields between ticks, so whatever a failed step did not
 * reach keeps its last value.
 */
#include "lines/uo_test.h"

#include <cstdio>

namespace lines {

namespace {
PollClass g_uo_class;
}  // namespace

UoTest::UoTest(uint8_t address) : frame_(address, FrameValues{10, false, 0}, &g_uo_class) {
  electrodes_.fill(Colour::kActiveBorder);
  rods_.fill(Colour::kWhite);
  levels_.fill(Colour::kActiveBorder);
}

std::string UoTest::Open() {
  if (!frame_.ReadIdentity()) return "УО";
  char caption[256];
  std::snprintf(caption, sizeof caption, "УО ADR=%u ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.address()),
                static_cast<unsigned>(frame_.identity().id), static_cast<unsigned>(frame_.identity().version),
                frame_.ModelName().c_str());
  return caption;
}

void UoTest::Tick() {
  if (!frame_.BeginTick()) return;
  const bool blink = frame_.blink();
  uint8_t a1 = 0, a2 = 0;
  if (!frame_.Step(0, 2, &a1, &a2, "Ошибка (ком.2)")) {
    // Only the electrodes flag the failure; rods, levels and temperature stay as last read.
    electrodes_.fill(blink ? Colour::kYellow : Colour::kRed);
  } else {
    const Colour wet = blink ? Colour::kAqua : Colour::kBlue;
    for (int i = 0; i < 4; ++i) {
      const bool set = (a2 >> i) & 1;
      electrodes_[i] = set ? wet : Colour::kActiveBorder;
      rods_[i] = set ? wet : Colour::kWhite;
    }
    // The remaining electrodes and rods have no bit of their own: they turn wet when at least one
    // of the four does.
    const bool any = (a2 & 0x0F) != 0;
    electrodes_[4] = electrodes_[5] = any ? wet : Colour::kActiveBorder;
    rods_[4] = rods_[5] = rods_[6] = any ? wet : Colour::kWhite;
    // The byte is signed: 0xF6 reads as -10, and 0x80 as -128, the mark of a missing sensor.
    const int temperature = static_cast<int8_t>(a1);
    if (temperature == -128) {
      temperature_text_ = "нет датчика Т";
      temperature_colour_ = Colour::kGrey;
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "Т=%d", temperature);
      temperature_text_ = text;
      temperature_colour_ = Colour::kLime;
    }
    if (frame_.Step(0, 1, &a1, &a2, "Ошибка (ком.1)")) {
      for (int i = 0; i < 4; ++i) levels_[i] = ((a2 >> i) & 1) ? Colour::kAqua : Colour::kActiveBorder;
      frame_.SerialNumberStep();
    }
  }
  frame_.EndTick();
}

}  // namespace lines
