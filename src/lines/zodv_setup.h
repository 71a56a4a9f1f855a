#pragma once
// The ЗОД-В (video) emergency-call block's setup window without its
// widgets: the call button, case-opening sensor, +12 V output and optical
// contact lamps, the temperature and the uptime, polled at most once a
// second; the output switches, the loudspeaker volume (0..63), the sound
// phrase and the speaker-microphone self test. The block's state,
// temperature, volume, phrase and self test are always asked of line
// address 1, whatever address the window was opened with. Exchanges use
// TestOpros attempts; failures of the operator's actions go to the second
// status panel (message()).

#include <cstdint>
#include <functional>
#include <string>

#include "lines/block_colours.h"
#include "lines/line_block_frame.h"

namespace lines {

class ZodvSetup {
 public:
  static constexpr int kTimerMs = 350;
  static constexpr uint32_t kSpacingMs = 1000;
  static constexpr int kResultWaitMs = 500;
  // Result polls of one self-test phase before the window gives up (the
  // block answers 255 while it measures).
  static constexpr int kResultPolls = 40;
  static constexpr int kMaxVolume = 63;
  static constexpr uint8_t kBlockAddress = 1;

  enum Lamp { kCall, kCase, kPower12, kOptical, kLamps };
  // The output buttons.
  enum class Output { kPowerOn, kPowerOff, kContactClose, kContactOpen };

  explicit ZodvSetup(uint8_t address);

  // The opening's reads; the caption (empty when the ID did not come).
  std::string Open();
  // One poll tick (the exchanges at most once in kSpacingMs).
  void Tick();
  // Command 7 with the output byte read just before (command 2) and the
  // one output changed; nothing when that read fails (the message says so).
  void SwitchOutput(Output output);
  void PlayPhrase();
  void RunSelfTest();
  // The up-down's position after an edit: sent when it differs from the
  // kept volume; true when it was sent.
  bool SetVolume(int position);
  // The window has gone: a running self test stops at its next wait.
  void Abandon() { abandoned_ = true; }

  // Lime when the bit is set, silver when clear.
  static Colour BitLedColor(bool bit);
  // "-5" or "+23" of the temperature byte.
  static std::string TemperatureText(uint8_t a2);
  static std::string UptimeText(unsigned days, unsigned hours, unsigned minutes, unsigned seconds);
  // "50 %" of the volume.
  static std::string PercentText(int volume);
  // The data byte of an output button over the kept output byte.
  static uint8_t OutputByte(uint8_t outputs, Output output);

  std::function<void(int ms)> wait;
  // Spacing of the cycles (a test sets 0).
  uint32_t spacing_ms = kSpacingMs;

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  uint8_t id() const { return frame_.identity().id; }
  const Colour* lamps() const { return lamps_; }
  uint8_t outputs() const { return outputs_; }
  int volume() const { return volume_; }
  bool volume_read() const { return volume_read_; }
  const std::string& temperature_text() const { return temperature_text_; }
  Colour temperature_colour() const { return temperature_colour_; }
  const std::string& uptime_text() const { return uptime_text_; }
  const std::string& status_text() const { return frame_.status_text(); }
  // The text of the second status panel (empty: its design text).
  const std::string& message() const { return message_; }

 private:
  bool Block(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2);
  bool Own(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2);
  // Command 8 with `mode`, then command 13 until a result; false with the
  // message set when it failed.
  bool Measure(uint8_t mode, const char* start_failure, const char* read_failure, const char* timeout,
               uint8_t* level);
  void Wait(int ms) {
    if (wait) wait(ms);
  }

  LineBlockFrame frame_;
  Colour lamps_[kLamps] = {Colour::kSilver, Colour::kSilver, Colour::kSilver, Colour::kSilver};
  uint8_t outputs_ = 0;
  int volume_ = 0;
  bool volume_read_ = false;
  unsigned days_ = 0, hours_ = 0, minutes_ = 0, seconds_ = 0;
  std::string temperature_text_;
  Colour temperature_colour_ = Colour::kInfoBackground;
  std::string uptime_text_;
  std::string message_;
  bool abandoned_ = false;
};

}  // namespace lines
