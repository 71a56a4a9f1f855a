/*
 * Polls one relay unit through frame_ and turns its answer bytes into the texts, colours and
 * pictures that the accessors hand to a window. Open reads the identity, the version and the
 * sensor's serial number, and Tick refreshes the relays, inputs, lid, temperature and voltage.
 * These and RelayClick go through Exchange, which leaves the answer in answer1_ and answer2_, so
 * both bytes must be used before the next exchange.
 */
#include "multiline/tuor_test.h"

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

namespace multiline {

namespace {
lines::PollClass g_tuor_class;
constexpr uint8_t kTuorSerialAddress = 24;
}  // namespace

TuorTest::TuorTest(uint8_t address) : frame_(address, lines::FrameValues{1, false, 0}, &g_tuor_class) {}

bool TuorTest::Exchange(uint8_t data, uint8_t command) {
  const bool ok = frame_.Quiet(data, command, &answer1_, &answer2_);
  // The conditional picks the counter itself, not its value, so one of the two grows with every
  // exchange.
  ++(ok ? successes_ : errors_);
  return ok;
}

void TuorTest::Failed(const char* panel_text) {
  panel1_ = panel_text;
  bar_yellow_ = true;
}

std::string TuorTest::TemperatureText(uint8_t byte, lines::Colour* colour) {
  const int t = static_cast<int8_t>(byte);
  // The byte is signed: 0xC9 is -55 and still a temperature, 0xC8 is -56 and reads as a sensor
  // fault.
  if (t < -55) {
    *colour = lines::Colour::kYellow;
    return "Датчик неисправен";
  }
  *colour = lines::Colour::kLime;
  return std::to_string(t) + " °C";
}

std::string TuorTest::VoltageText(uint8_t code) {
  // Code 100 gives about 12.04, shown with one decimal.
  const float volts = static_cast<float>(code) / 8.3077f;
  return foundation::FormatFixedPoint(static_cast<double>(volts), 1) + " В";
}

int TuorTest::Quality(uint32_t successes, uint32_t errors) {
  // 64 bits keep both the sum and the product with 100 from wrapping.
  const uint64_t total = static_cast<uint64_t>(successes) + errors;
  if (total == 0) return 0;
  // Integer division drops the fraction: 989 of 1000 gives 98, while 199 of 200 gives 99 and is
  // shown as 100.
  const auto q = static_cast<float>(successes * uint64_t{100} / total);
  return q >= 99.0f ? 100 : static_cast<int>(q);
}

std::string TuorTest::Open() {
  std::string caption = "Тест ТУО-Р";
  if (Exchange(0, 255)) {
    caption += "  ID=" + std::to_string(answer2_);
  } else {
    caption += "  ID=?";
    Failed("Не было ответа на команду 255!");
  }
  if (Exchange(0, 248)) {
    caption += "  ver=" + std::to_string(answer2_ * 256 + answer1_);
  } else {
    Failed("Не было ответа на команду 248!");
    caption += "  ver=?";
  }
  serial_.text.clear();
  int read = 0;
  // A failed byte is asked for again at the same address, as read has not moved; the cap on
  // exchanges ends the loop when the unit stays silent.
  for (int exchanges = 0; read < 8 && exchanges < kSerialExchanges; ++exchanges) {
    if (Exchange(static_cast<uint8_t>(kTuorSerialAddress + read), 100)) {
      serial_.text += foundation::CFormat("%02X-", static_cast<unsigned>(answer2_));
      serial_.colour = lines::Colour::kLime;
      ++read;
    } else {
      bar_yellow_ = true;
    }
  }
  // Yellow overrides the lime set by bytes that did arrive, and the partial number keeps its last
  // dash.
  if (read == 8)
    serial_.text.pop_back();
  else
    serial_.colour = lines::Colour::kYellow;
  return caption;
}

void TuorTest::ShowRelays(uint8_t state) {
  for (int k = 0; k < 4; ++k) {
    // A set bit means the relay is off: state 0x05 shows relays 1 and 3 off.
    const bool off = (state >> k) & 1;
    relays_[k].caption = off ? "Включить" : "Выключить";
    relays_[k].down = !off;
    relays_[k].picture = off ? TuorRelayView::kOff : TuorRelayView::kOn;
  }
  shown_ = state;
  refresh_ = false;
  shown_once_ = true;
}

void TuorTest::Tick() {
  panel1_.clear();
  bar_yellow_ = false;
  if (Exchange(0, 2)) {
    const uint8_t r = answer2_, s = answer1_;
    // shown_ starts at 0, itself a valid state, so shown_once_ forces the first drawing.
    if (r != shown_ || refresh_ || !shown_once_) ShowRelays(r);
    for (int k = 0; k < 4; ++k) {
      const bool open = (s >> k) & 1;
      inputs_[k] = {open ? "разомкнут" : "замкнут", open ? lines::Colour::kRed : lines::Colour::kLime};
    }
    const bool lid_open = s & 0x10;
    lid_ = {lid_open ? "Открыта" : "Закрыта", lid_open ? lines::Colour::kRed : lines::Colour::kLime};
  } else {
    for (TuorRelayView& relay : relays_) {
      relay.caption.clear();
      relay.picture = TuorRelayView::kNone;
    }
    for (TuorField& input : inputs_) input = {"", lines::Colour::kYellow};
    lid_ = {"", lines::Colour::kYellow};
    // The captions are now empty, so the next answer must redraw them even if the state byte is
    // the same.
    refresh_ = true;
    Failed("Не было ответа на команду 2");
  }
  if (Exchange(0, 1)) {
    temperature_.text = TemperatureText(answer2_, &temperature_.colour);
  } else {
    temperature_ = {"", lines::Colour::kYellow};
    Failed("Не было ответа на команду 1!");
  }
  if (Exchange(0, 10)) {
    voltage_ = {VoltageText(answer2_), lines::Colour::kLime};
  } else {
    voltage_ = {"  ", lines::Colour::kYellow};
    Failed("Не было ответа на команду 10!");
  }
  panel0_ = "Обменов: " + std::to_string(successes_ + errors_) + "   Ошибок: " + std::to_string(errors_);
}

bool TuorTest::RelayClick(int k, bool down) {
  if (k < 1 || k > 4) return false;
  const auto mask = static_cast<uint8_t>(1u << (k - 1));
  // Command 3 carries the bits of all four relays, so the current state is read first and one bit
  // changed: switching on relay 2 turns 0x0F into 0x0D.
  if (!Exchange(0, 2)) {
    Failed("Не было ответа на команду 2!");
    refresh_ = true;
    return false;
  }
  const auto state = static_cast<uint8_t>(down ? answer2_ & ~mask : answer2_ | mask);
  if (!Exchange(state, 3)) {
    Failed("Не было ответа на команду 3!");
    refresh_ = true;
    return false;
  }
  TuorRelayView& relay = relays_[k - 1];
  relay.caption = down ? "Выключить" : "Включить";
  relay.down = down;
  relay.picture = down ? TuorRelayView::kOn : TuorRelayView::kOff;
  return true;
}

}  // namespace multiline
