#pragma once
// The ОМВР telephone-line unit's test window without its widgets. The
// unit's processor is reached one byte at a time through line command 4:
// answer 1 is the unit's reply, answer 2 its error flag (0 good); in the
// multi-byte transactions the unit answers each byte with the byte it took
// the exchange before, which is checked. The poll shows the line state,
// the device state and the line signals; the debug panel reads and writes
// the ringing signal's parameters and reads a RAM byte.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "lines/line_block_frame.h"

namespace multiline {

// A label of the state groups: red, else grey.
struct OmvrLamp {
  bool red = false;
};

class OmvrTest {
 public:
  static constexpr int kTimerMs = 300;
  static constexpr uint16_t kBellTimerLow = 0x1FED;
  static constexpr uint16_t kBellTimerHigh = 0x1FEE;
  static constexpr uint16_t kBellLevel = 0x1FEF;

  enum class Result { kOk, kExchange, kEcho, kChecksum };
  // The bell frequencies whose timer value fits 16 bits (Hz).
  static constexpr double kMinBellHz = 1, kMaxBellHz = 41666;

  explicit OmvrTest(uint8_t address);
  // The identity; the caption ("ОМВР (МЗР без ID)" when the ID did not come).
  std::string Open();
  void Tick();
  bool UnitExchange(uint8_t byte);
  // "Сброс ОМВР": the errors reset, the next tick at least 100 ms away.
  void ClearErrors();

  // The debug transactions. A failure's message box text is
  // ResultText(result).
  Result ReadBellParameters();
  Result WriteUnitByte(uint16_t address, uint8_t byte);
  // "Зап L" / "Зап H" from the text of "Частота (Гц)": kOk without a write
  // when the frequency is 0.
  // The frequency typed in "Частота (Гц)": one decimal number of
  // kOmvrMinBellHz..kOmvrMaxBellHz (0 does nothing); other text is refused
  // before anything is sent, with its message in `refusal`.
  Result WriteBellTimer(const std::string& frequency_text, bool high, std::string* refusal = nullptr);
  // "Прочитать": the address text written back as read; false when a step
  // failed (silently).
  // False with the message in `refusal` when the address is not one number
  // of 0..255 (nothing is sent then).
  bool ReadRam(const std::string& address_text, std::string* refusal = nullptr);
  static const char* ResultText(Result result);

  // 16 000 000 / (12 x 32 x (65536 - N)) as "##.0", "-" for N = 65535.
  static std::string FrequencyText(uint16_t n);
  static const char* StateText(uint8_t state);
  static const char* SignalText(uint8_t line_byte);

  bool auto_bell = false;  // CheckBoxAuto
  // Lets the window process its messages during a long tick.
  std::function<void()> process_messages;

  lines::LineBlockFrame& frame() { return frame_; }
  const lines::LineBlockFrame& frame() const { return frame_; }
  bool last_tick_good() const { return last_tick_good_; }
  uint8_t reply() const { return reply_; }
  uint8_t error_flag() const { return error_; }

  // "СОСТОЯНИЕ ЛИНИИ" (COMP, 60 V, BELL, SOUND, LINE, NABOR, COMP 1).
  const std::array<OmvrLamp, 7>& line_lamps() const { return line_lamps_; }
  // "СТАТУС": the state text and the flags of bits 7, 6, 5.
  const std::string& state_text() const { return state_text_; }
  const std::array<OmvrLamp, 3>& state_lamps() const { return state_lamps_; }
  // "ОШИБКИ": the signal text and the flags of bits 2, 1, 0.
  const std::string& signal_text() const { return signal_text_; }
  const std::array<OmvrLamp, 3>& error_lamps() const { return error_lamps_; }
  // The ringing level: "?" (red) while measured, then the value (black).
  const std::string& bell_text() const { return bell_text_; }
  bool bell_red() const { return bell_red_; }
  int bell_value() const { return bell_value_; }

  // Debug panel fields.
  std::string EditBellLevel;
  std::string EditFr;
  std::string EditDel;
  std::string EditRamAdr = "96";
  std::string EditRamVal;

 private:
  // One byte of a transaction: it must come through, with a clear error
  // flag when `check_flag`, and with `echo` as the reply when >= 0.
  Result Send(uint8_t byte, bool check_flag, int echo = -1);

  lines::LineBlockFrame frame_;
  uint8_t reply_ = 0;
  uint8_t error_ = 0;
  bool last_tick_good_ = false;
  std::array<OmvrLamp, 7> line_lamps_{};
  std::string state_text_;
  std::array<OmvrLamp, 3> state_lamps_{};
  std::string signal_text_;
  std::array<OmvrLamp, 3> error_lamps_{};
  std::string bell_text_;
  bool bell_red_ = false;
  int bell_value_ = 0;
};

}  // namespace multiline
