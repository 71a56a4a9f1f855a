#include "lines/zmi_test.h"

#include "foundation/number_text.h"

namespace lines {

namespace {

// The block's own commands.
constexpr uint8_t kReadButtons = 1;  // a1 buttons, a2 temperature
constexpr uint8_t kReadLamps = 2;    // a1 on byte, a2 blink byte
constexpr uint8_t kWriteOn = 3;      // data: on byte
constexpr uint8_t kWriteBlink = 4;   // data: blink byte

// Display steps a lamp stays on and off in its two blinking modes.
constexpr int kRareOn = 1;
constexpr int kRareOff = 8;
constexpr int kFrequent = 2;

PollClass g_zmi_class;

}  // namespace

ZmiTest::ZmiTest(uint8_t address) : frame_(address, FrameValues{1, false, 0}, &g_zmi_class) {
  lamps_.fill(Colour::kScrollBar);
}

std::string ZmiTest::Open() {
  if (!frame_.ReadIdentity()) return "ЗМИ без ID";
  return foundation::CFormat("ЗМИ ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.identity().id),
                             static_cast<unsigned>(frame_.identity().version), frame_.ModelName().c_str());
}

void ZmiTest::Step(uint8_t m, uint8_t* on, uint8_t* blink) {
  *on = static_cast<uint8_t>(*on ^ (m & *blink));
  *blink = static_cast<uint8_t>(*blink ^ m);
}

const char* ZmiTest::BuzzerText(uint8_t on, uint8_t blink) {
  const bool o = on & kBuzzerBit, b = blink & kBuzzerBit;
  if (o) return b ? "Частый бип" : "Включен";
  return b ? "Редкий бип" : "Выключен";
}

std::string ZmiTest::TemperatureText(uint8_t a2) {
  return foundation::CFormat("T= %d °C", static_cast<int>(static_cast<int8_t>(a2)));
}

void ZmiTest::Click(uint8_t m) {
  // A click steps what the window showed: never before the block's lamps
  // were read in this visit.
  if (!lamps_read_) {
    frame_.SetHint("Состояние светодиодов не прочитано: изменение невозможно.");
    return;
  }
  Step(m, &on_, &blink_);
  changed_ = static_cast<uint8_t>(changed_ | m);
  pending_ = true;
}

void ZmiTest::ClickLamp(int index) {
  if (index < 0 || index >= kLamps) return;
  Click(static_cast<uint8_t>(1u << index));
}

void ZmiTest::ClickBuzzer() { Click(kBuzzerBit); }

void ZmiTest::Tick() {
  if (!frame_.BeginTick()) return;
  uint8_t a1 = 0, a2 = 0;
  if (frame_.Step(0, kReadButtons, &a1, &a2, "Ошибка чтения состояние кнопок (ком.1)")) {
    for (int i = 0; i < kLamps; ++i) buttons_[i] = (a1 >> i) & 1;
    temperature_text_ = TemperatureText(a2);
  }
  if (pending_) {
    // The lamps the operator did not click go back as the block holds them
    // now: both bytes are read again just before the write (another
    // operator or the controller may have changed them since the last
    // cycle); without that read nothing is written.
    // A failed write (or read) is not repeated.
    if (frame_.Step(0, kReadLamps, &a1, &a2, "Ошибка чтения статуса светодиодов (ком.2)")) {
      on_ = static_cast<uint8_t>((a1 & ~changed_) | (on_ & changed_));
      blink_ = static_cast<uint8_t>((a2 & ~changed_) | (blink_ & changed_));
      frame_.Step(on_, kWriteOn, nullptr, nullptr, "Ошибка записи статуса свечения светодиодов (ком.3)");
      frame_.Step(blink_, kWriteBlink, nullptr, nullptr, "Ошибка записи статуса мигания светодиодов (ком.4)");
    }
    pending_ = false;
    changed_ = 0;
  }
  if (frame_.Step(0, kReadLamps, &a1, &a2, "Ошибка чтения статуса светодиодов (ком.2)")) {
    // A write still pending keeps the operator's clicks.
    if (!pending_) {
      on_ = a1;
      blink_ = a2;
    }
    lamps_read_ = true;
    buzzer_text_ = BuzzerText(on_, blink_);
  }
  frame_.EndTick();
}

void ZmiTest::DisplayTick() {
  for (int& c : counters_)
    if (c > 0) --c;
  for (int i = 0; i < kLamps; ++i) {
    const bool on = (on_ >> i) & 1, blink = (blink_ >> i) & 1;
    Colour& lamp = lamps_[i];
    const bool lit = lamp != Colour::kScrollBar;
    if (!on && !blink) {
      lamp = Colour::kScrollBar;
    } else if (!blink) {
      lamp = Colour::kRed;
    } else if (!on) {
      if (counters_[i] == 0) {
        lamp = lit ? Colour::kScrollBar : Colour::kRed;
        counters_[i] = lit ? kRareOff : kRareOn;
      }
    } else if (counters_[i] == 0) {
      lamp = lit ? Colour::kScrollBar : Colour::kRed;
      counters_[i] = kFrequent;
    }
  }
}

}  // namespace lines
