/*
 * Polls one block per tick and turns the bits of its answers into contact states, texts and
 * colours, with Open supplying the window's caption.
 */
#include "lines/lbn8_test.h"

#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

namespace lines {

namespace {
PollClass g_lbn8_class;
}  // namespace

Lbn8Test::Lbn8Test(uint8_t address) : frame_(address, FrameValues{10, false, 0}, &g_lbn8_class) {}

std::string Lbn8Test::Open() {
  if (!frame_.ReadIdentity()) return "ЛБН8";
  char caption[256];
  std::snprintf(caption, sizeof caption, "ЛБН8 ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.identity().id),
                static_cast<unsigned>(frame_.identity().version), frame_.ModelName().c_str());
  return caption;
}

void Lbn8Test::Tick() {
  if (!frame_.BeginTick()) return;
  uint8_t a1 = 0, a2 = 0;
  if (frame_.Step(0, 5, &a1, &a2, "Ошибка (ком.5)")) {
    contacts_read_ = true;
    for (int n = 0; n < 8; ++n) open_[n] = (a1 >> n) & 1;
    const bool lid_closed = a2 & 1;
    tamper_text_ = lid_closed ? "крышка закрыта" : "КРЫШКА ОТКРЫТА !";
    tamper_colour_ = lid_closed ? Colour::kGreen : Colour::kRed;
    // The two bits have opposite senses: bit 0 set is the good state, a closed lid, while bit 1
    // set is the alarming one, an open contact.
    const bool tm_open = a2 & 2;
    tm_text_ = tm_open ? "ТМ разомкнут !" : "ТМ замкнут";
    tm_colour_ = tm_open ? Colour::kRed : Colour::kGreen;
    // Asked only after command 5 has succeeded; a failure here leaves the previous voltage text
    // standing.
    if (frame_.Step(1, 10, &a1, &a2, "Ошибка чтения напряжение в линии (ком.10)")) {
      voltage_text_ =
          "Напряжение в РУФ-47 = " + foundation::FormatFixedPoint(static_cast<double>(LineVoltage(a2)), 1) + " В";
    }
  }
  frame_.EndTick();
}

}  // namespace lines
