/*
 * Talks to one АОЗ-Р unit by numbered commands, each returning two answer bytes, and keeps the
 * last good readings for the window. Open reads the identity and starting state, Tick refreshes
 * status and voltage, and the remaining calls act on the operator's request. Microphone
 * measurements are two-step: command 8 starts one, and after a wait command 11 fetches the result.
 */
#include "lines/aozr_test.h"

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

namespace lines {

namespace {
// One object at file scope, passed by pointer to the frame of each AozrTest, so all of them share
// it.
PollClass g_aozr_class;
constexpr int32_t kAozrResultAttempts = 100;
constexpr int32_t kAozrThresholdAttempts = 5;
// As the first answer byte of command 11 this means there is no result; the earlier reading then
// stays as it was.
constexpr uint8_t kAozrNoResult = 255;
}  // namespace

AozrTest::AozrTest(uint8_t address) : frame_(address, FrameValues{1, true, 0}, &g_aozr_class) {}

// A failure text selects Step, which is given that text; a null one selects Quiet, so the call
// fails without a message from here.
bool AozrTest::Ask(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2, const char* failure, int32_t attempts) {
  if (failure) return frame_.Step(data, command, a1, a2, failure, attempts);
  return frame_.Quiet(data, command, a1, a2, attempts);
}

std::string AozrTest::SignalText(uint8_t value, Colour* colour) {
  // The limit itself is normal: 15 gives the plain colour, 14 gives yellow.
  const bool normal = value >= 15;
  *colour = normal ? Colour::kButtonFace : Colour::kYellow;
  return std::to_string(value) + (normal ? " - Норма" : " - Слабый синал");
}

std::string AozrTest::NoiseText(uint8_t value, Colour* colour) {
  // Here low values are good: 5 is still normal, 6 turns yellow.
  const bool normal = value <= 5;
  *colour = normal ? Colour::kButtonFace : Colour::kYellow;
  return std::to_string(value) + (normal ? " - Норма" : " - Повышенный шум");
}

std::string AozrTest::Open() {
  // Without an identity nothing more is asked, so the status stays unread and the threshold item
  // stays -1.
  if (!frame_.ReadIdentity()) return "АОЗ-Р без ID";
  const std::string caption =
      foundation::CFormat("АОЗ-Р ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.identity().id),
                          static_cast<unsigned>(frame_.identity().version), frame_.ModelName().c_str());
  uint8_t a1 = 0, a2 = 0;
  if (Ask(0, 2, &a1, &a2, nullptr)) {
    status_ = AozrStatus{a1, a2};
    status_read_ = true;
    call_led = status_.call_led();
    sounder = status_.sounder();
    left_led = status_.left_led();
    right_led = status_.right_led();
  }
  // Only items 0 to 2 exist: an answer of 2 is kept, while 7 selects item 0.
  if (Ask(0, 244, &a1, &a2, nullptr)) threshold_item_ = a2 < 3 ? a2 : 0;
  Ask(0, 4, &a1, &a2, nullptr);
  return caption;
}

void AozrTest::Tick() {
  // When BeginTick refuses, EndTick isn't called either. Past this point there must be no early
  // return, or the tick would stay open.
  if (!frame_.BeginTick()) return;
  frame_.ClearFailed();
  uint8_t a1 = 0, a2 = 0;
  Wait(kStepWaitMs);
  if (Ask(0, 2, &a1, &a2, "Ошибка выполнения команды 2")) {
    status_ = AozrStatus{a1, a2};
    status_read_ = true;
    if (status_.noise_detector()) {
      Ask(4, 1, &a1, &a2, nullptr);
      Ask(0, 8, &a1, &a2, nullptr);
      Wait(kMeasureWaitMs);
      if (!Ask(0, 11, &a1, &a2, nullptr, kAozrResultAttempts)) {
        detector_.text = "Ошибка связи";
      } else if (a1 != kAozrNoResult) {
        detector_.shown = true;
        detector_.value = a2;
        detector_.text = std::to_string(a2);
      }
      // The answer is deliberately not stored: status_ must still hold the LED state from before
      // the measurement for the next line.
      Ask(0, 2, &a1, &a2, nullptr);
      // The measurement lit the call LED: it goes back as the unit had it.
      Ask(status_.call_led() ? 4 : 0, 1, &a1, &a2, nullptr);
    }
  }
  Wait(kStepWaitMs);
  if (Ask(1, 10, &a1, &a2, "Ошибка чтения напряжение в линии (ком.10)"))
    voltage_text_ = "U= " + foundation::FormatFixedPoint(static_cast<double>(LineVoltage(a2)), 1) + " В";
  frame_.EndTick();
}

bool AozrTest::SetOutput(Output output, bool on, std::string* refusal) {
  refusal->clear();
  uint8_t a1 = 0, a2 = 0;
  if (!Ask(0, 2, &a1, &a2, nullptr)) {
    *refusal = "Нет ответа АОЗ-Р на чтение состояния (ком.2): выход не переключён";
    return false;
  }
  status_ = AozrStatus{a1, a2};
  status_read_ = true;
  if (output == Output::kCallLed) return Ask(on ? 4 : 0, 1, &a1, &a2, "Ошибка выполнения команды 1");
  // Command 3 sets these three outputs together, so the two not clicked are carried over from the
  // fresh status.
  bool sound = status_.sounder(), left = status_.left_led(), right = status_.right_led();
  (output == Output::kSounder ? sound : output == Output::kLeftLed ? left : right) = on;
  // The bit order is the command's own, not that of the status bytes: with the left LED lit,
  // switching the sounder on sends 4 + 2 = 6.
  const auto outputs = static_cast<uint8_t>((sound ? 4 : 0) | (left ? 2 : 0) | (right ? 1 : 0));
  if (!Ask(outputs, 3, &a1, &a2, "Ошибка выполнения команды 3")) return false;
  if (output == Output::kSounder && on) Wait(kSounderWaitMs);
  return true;
}

// False means only that the measurement couldn't be started. A lost result shows "Error" but still
// returns true, so RunTestControl goes on to the noise part.
bool AozrTest::Measure(uint8_t kind, AozrReading* reading, bool signal) {
  uint8_t a1 = 0, a2 = 0;
  if (!Ask(kind, 8, &a1, &a2, "Ошибка выполнения команды 8")) return false;
  Wait(kMeasureWaitMs);
  if (!Ask(0, 11, &a1, &a2, nullptr, kAozrResultAttempts)) {
    reading->text = "Error";
    reading->colour = Colour::kButtonFace;
  } else if (a1 != kAozrNoResult) {
    reading->shown = true;
    reading->value = a2;
    reading->text = signal ? SignalText(a2, &reading->colour) : NoiseText(a2, &reading->colour);
  }
  return true;
}

void AozrTest::RunTestControl() {
  if (!Measure(1, &signal_, true)) return;
  Measure(0, &noise_, false);
}

void AozrTest::SetGain(bool on) {
  uint8_t a1 = 0, a2 = 0;
  Ask(on ? 1 : 0, 4, &a1, &a2, nullptr);
}

void AozrTest::SetThreshold(int item) {
  uint8_t a1 = 0, a2 = 0;
  // The outcome of the write is ignored; the item shown follows the read-back, and stays unchanged
  // if that fails.
  Ask(static_cast<uint8_t>(item), 245, &a1, &a2, nullptr);
  // An answer past the last item selects the first, as at opening.
  if (Ask(0, 244, &a1, &a2, nullptr, kAozrThresholdAttempts)) threshold_item_ = a2 < 3 ? a2 : 0;
}

}  // namespace lines
