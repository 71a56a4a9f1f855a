#pragma once
// The КЗА remote control panel tested over its serial link, through a ДРБФ
// line adapter on the controller's line or straight on the raw serial
// connection, with the current connection's pass-through: status (27h, or
// the older 14h after a failure), signals (12h), control channels (50h),
// physical buttons (4Bh), counters and run times (25h, 24h), switching a
// control channel (51h); the protocol list, the two change logs and the
// name files, without the window.
//
// Every command is one transaction: the adapter's buffers reset, the
// request written, the answer's fixed length read, and the answer's last
// byte checked as the 8-bit sum of the bytes before it. One transaction
// at a time: an operation asked while another one waits (the resource loop
// and the automatic reads let the window's events run) is refused.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "lines/block_colours.h"
#include "lines/kza_panel.h"
#include "link/controller_connection.h"

class TZVDConnection;

namespace lines {

// Whether the last byte of a КЗА answer is the 8-bit sum of those before.
bool KzaChecksumOk(std::span<const uint8_t> answer);
// "%4u час  %2u мин" of a run time in minutes.
std::string KzaRunTimeText(uint16_t minutes);

class KzaDirectTest {
 public:
  static constexpr int kControls = 64;
  static constexpr size_t kProtocolLimit = 10000;

  struct Params {
    int mode = 65;                 // 65: set up the link; 4..7: only the speed item
    std::string names_folder;      // with its separator
    int signal_count = 256;
    uint32_t point = 0;
    uint32_t dispatcher = 0;
    uint8_t address = 0;           // adapter line address, or the COM number
    std::string object_name;
  };
  struct Lamp {
    Colour colour = Colour::kWhite;
    std::string hint;
  };

  KzaDirectTest(TZVDConnection* connection, const Params& params);
  ~KzaDirectTest();
  KzaDirectTest(const KzaDirectTest&) = delete;
  KzaDirectTest& operator=(const KzaDirectTest&) = delete;

  // Lets the window's events run inside long operations.
  std::function<void()> process_events;
  // The resource read's progress: the index of the signal about to be read.
  std::function<void(int)> progress;
  // The time of a change row.
  std::function<std::string()> clock;

  bool ReadStatus();
  bool ReadSignals();
  bool ReadControlChannels();
  bool ReadButtons();
  bool ReadResources();
  bool ReadResource(int signal);
  // Switches the control channel of a row of the control grid (1..64):
  // on unless its state reads "ВКЛ". Channels never read are read first;
  // when that fails nothing is sent. The error text, empty on success.
  std::string SwitchControl(int row);
  // Everything but the resources; the link lamp's colour follows.
  bool ReadAll();
  // A speed item: 2400, 4800, 9600 or 19200; false: the port was not set.
  bool SetSpeed(int baud);
  // The names of the grids written back into their files; the failed
  // paths.
  std::vector<std::string> SaveNames(const std::vector<std::string>& signal_names,
                                     const std::vector<std::string>& control_names);

  // The name the operator gave a row of the signal grid (signal 0-based)
  // or of the control grid: the change rows name it so from then on.
  void SetSignalName(int signal, const std::string& name);
  void SetControlName(int channel, const std::string& name);

  bool busy() const { return busy_; }
  void Interrupt() { interrupted_ = true; }
  void Log(const std::string& text);
  void ClearProtocol() { protocol_.clear(); }

  const Params& params() const { return params_; }
  const std::string& caption() const { return caption_; }
  const std::string& link_text() const { return link_text_; }
  const std::string& signal_names_file() const { return signal_file_; }
  const std::string& control_names_file() const { return control_file_; }
  const std::vector<std::string>& signal_names() const { return signal_names_; }
  const std::vector<std::string>& control_names() const { return control_names_; }
  int checked_speed() const { return checked_speed_; }
  bool use_old_status() const { return use_old_status_; }
  bool read_all_ok() const { return read_all_ok_; }
  Colour shape() const { return shape_; }
  void SetShape(Colour colour) { shape_ = colour; }
  // Lamps S1 "Авария по газу", S2 "Блокировка включена", S4 "Изменения в
  // управлении", S6 "Изменения в сигналах".
  const Lamp& s1() const { return s1_; }
  const Lamp& s2() const { return s2_; }
  const Lamp& s4() const { return s4_; }
  const Lamp& s6() const { return s6_; }
  const std::string& reading_text() const { return reading_text_; }
  const std::string& count_time_text() const { return count_time_text_; }
  // Grid texts ("?" before a read).
  const std::vector<std::string>& signal_states() const { return signal_states_; }
  const std::vector<std::string>& counter_texts() const { return counter_texts_; }
  const std::vector<std::string>& run_texts() const { return run_texts_; }
  const std::vector<std::string>& control_states() const { return control_states_; }
  const std::vector<std::string>& button_states() const { return button_states_; }
  const std::vector<PanelChange>& signal_changes() const { return signal_changes_; }
  const std::vector<PanelChange>& control_changes() const { return control_changes_; }
  const std::deque<std::string>& protocol() const { return protocol_; }
  // Set by a read that changed (or first filled) its grid's states.
  bool signals_redrawn() const { return signals_redrawn_; }
  bool controls_redrawn() const { return controls_redrawn_; }
  bool buttons_redrawn() const { return buttons_redrawn_; }
  const std::array<uint16_t, 256>& counters() const { return counters_; }
  const std::array<uint16_t, 256>& run_minutes() const { return run_minutes_; }

 private:
  // One transaction; false with the step's text logged.
  bool Transact(std::span<const uint8_t> request, std::span<uint8_t> answer);
  bool Guard();
  std::string NameRow(const std::vector<std::string>& names, int i) const;
  bool ReadBits(const char* start, uint8_t command, std::span<uint8_t> bits, int count, bool* valid,
                std::vector<std::string>* states, std::vector<PanelChange>* changes,
                const std::vector<std::string>& names, bool* redrawn);

  TZVDConnection* connection_;
  Params params_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  std::string caption_;
  std::string link_text_;
  std::string signal_file_;
  std::string control_file_;
  std::vector<std::string> signal_names_;
  std::vector<std::string> control_names_;
  // The names as the grids show them (the files' lines, then the
  // operator's edits), one per signal and channel.
  std::vector<std::string> signal_shown_;
  std::vector<std::string> control_shown_;
  int checked_speed_ = 0;
  std::array<uint8_t, 32> signal_bits_{};
  bool signals_valid_ = false;
  std::array<uint8_t, 8> control_bits_{};
  bool controls_valid_ = false;
  std::array<uint8_t, 8> button_bits_{};
  bool buttons_valid_ = false;
  std::array<uint16_t, 256> counters_{};
  std::array<uint16_t, 256> run_minutes_{};
  bool use_old_status_ = false;
  bool busy_ = false;
  bool interrupted_ = false;
  bool read_all_ok_ = true;
  Colour shape_ = Colour::kWhite;
  Lamp s1_, s2_, s4_, s6_;
  std::string reading_text_ = "Номер считывания: ?";
  std::string count_time_text_ = "Время подсчета (мин): ?";
  std::vector<std::string> signal_states_;
  std::vector<std::string> counter_texts_;
  std::vector<std::string> run_texts_;
  std::vector<std::string> control_states_;
  std::vector<std::string> button_states_;
  std::vector<PanelChange> signal_changes_;
  std::vector<PanelChange> control_changes_;
  std::deque<std::string> protocol_;
  bool signals_redrawn_ = false;
  bool controls_redrawn_ = false;
  bool buttons_redrawn_ = false;
};

}  // namespace lines
