#pragma once
// The ЛБН blocks of the thirties (ID 30..39) without their widgets: the
// raw and masked inputs, the masks the operator steps, the channel
// readings in four units, the smoke threshold DXX, the block type, the
// LEDs, the buzzer and the smoke-loop reset, polled from the window timer.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "lines/line_block_frame.h"

namespace lines {

class LbnTest {
 public:
  static constexpr int kTimerMs = 100;
  enum Unit { kOhms = 0, kMilliamps = 1, kVolts = 2, kAdcCode = 3 };
  // Channel label indexes: contacts 1..5, the loop "KK", the input "K6",
  // the smoke loop "DIM".
  enum Channel { kContact1 = 0, kKk = 5, kK6 = 6, kDim = 7, kChannels = 8 };

  explicit LbnTest(uint8_t address);

  // The identity read; true when the caption changed (caption()).
  bool ReadIdentity();
  void Tick();

  // A channel code as text in `unit`, in the normal or the wide range.
  static std::string ChannelText(uint8_t code, bool wide, Unit unit);
  // "Расчет DXX" from the smoke-loop code `code`.
  static uint8_t CalcDxx(uint8_t code, uint8_t sub_variant);

  // Operator commands.
  // n = 1..9: steps that field of the masks shown, written at the next
  // tick over the masks read again just before; refused (the status note
  // says so) while the masks were never read.
  void MaskClick(int n);
  uint8_t CalcDxx() const { return CalcDxx(current_, sub_variant_); }
  // The DXX an operator typed, written at the next tick; a text that is not
  // one number of 0..255 is refused: the message, and nothing is written.
  std::string RequestDxx(const std::string& text);
  void RequestType(uint8_t type);
  void SetResetHeld(bool held) { control_ = held ? 129 : 0; }

  // Operator settings the poll reads.
  bool buzzer = false;     // C1
  bool right_led = false;  // C2
  bool left_led = false;   // C3
  Unit unit = kAdcCode;
  // Lets the window process its messages during a long tick.
  std::function<void()> process_messages;

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  const std::string& caption() const { return caption_; }
  uint8_t id() const { return frame_.identity().id; }
  uint8_t sub_variant() const { return sub_variant_; }
  uint16_t version() const { return frame_.identity().version; }
  bool family() const { return family_; }
  bool extended() const { return extended_; }
  bool dxx_group() const { return dxx_group_; }
  bool k6_shown() const { return family_ && sub_variant_ == 10; }

  // Picture states 0..3 of the nine raw and nine mask images (a one-bit
  // input: 0 when set, 3 when clear); -1 before the first read.
  const std::array<int, 9>& raw_states() const { return raw_; }
  const std::array<int, 9>& mask_states() const { return masks_; }
  uint8_t mask_a() const { return mask_a_; }
  uint8_t mask_b() const { return mask_b_; }
  bool mask_write_pending() const { return mask_pending_; }
  bool lp_red() const { return lp_red_; }
  bool ll_red() const { return ll_red_; }
  bool buzz_red() const { return buzz_red_; }
  const std::string& voltage_text() const { return voltage_text_; }
  const std::array<std::string, kChannels>& channel_texts() const { return channels_; }
  const std::string& adc_dxx_text() const { return adc_dxx_; }
  const std::string& dxx_text() const { return dxx_text_; }
  uint8_t current_code() const { return current_; }
  // Trigger labels L1..L9 (contacts 1..5, smoke-loop break, smoke, "K6",
  // "KONT") red.
  const std::array<bool, 9>& triggers() const { return triggers_; }
  const std::string& temperature_text() const { return temperature_text_; }
  Colour temperature_colour() const { return temperature_colour_; }
  // The hint of the temperature label (the fault's text, else empty).
  const std::string& temperature_hint() const { return temperature_hint_; }
  const std::string& smoke_caption() const { return smoke_caption_; }
  const std::string& lid_text() const { return lid_text_; }
  Colour lid_colour() const { return lid_colour_; }
  // The status line right after a mask click.
  const std::string& status_note() const { return status_note_; }

 private:
  uint8_t ControlData() const { return static_cast<uint8_t>(control_ | (buzzer ? 4 : 0)); }
  void MessagesAfter(uint64_t ms) const;
  void ShowInputs(uint8_t byte1, uint8_t byte2, std::array<int, 9>* images) const;
  void ReadChannels();

  LineBlockFrame frame_;
  std::string caption_ = "ЛБН без ID";
  uint8_t sub_variant_ = 0;
  bool family_ = false;
  bool extended_ = false;
  bool dxx_group_ = true;
  uint8_t mask_a_ = 0;
  uint8_t mask_b_ = 0;
  bool mask_pending_ = false;
  // The masks were read in this visit; the bits of the fields the operator
  // stepped since the last write.
  bool masks_read_ = false;
  uint8_t changed_a_ = 0;
  uint8_t changed_b_ = 0;
  uint8_t control_ = 0;
  uint8_t dxx_ = 0;
  bool dxx_pending_ = false;
  bool type_pending_ = false;
  uint8_t current_ = 0;
  uint8_t minimum_ = 255;
  uint8_t maximum_ = 0;
  uint64_t t0_ = 0;

  std::array<int, 9> raw_{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int, 9> masks_{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool lp_red_ = false;
  bool ll_red_ = false;
  bool buzz_red_ = false;
  std::string voltage_text_;
  std::array<std::string, kChannels> channels_;
  std::string adc_dxx_;
  std::string dxx_text_;
  std::array<bool, 9> triggers_{};
  std::string temperature_text_;
  Colour temperature_colour_ = Colour::kButtonFace;
  std::string temperature_hint_;
  std::string smoke_caption_;
  std::string lid_text_;
  Colour lid_colour_ = Colour::kButtonFace;
  std::string status_note_;
};

}  // namespace lines
