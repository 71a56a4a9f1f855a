#pragma once
// The КЗА remote control panel's signals and control channels as the main
// controller holds them for one row of its equipment table, without the
// window: the line adapter's identity, the refresh (signal and control
// snapshots with their change logs, the status texts, the link lamp), the
// switching of a control channel and the two name files ("za%u.txt" and
// "cntrl%u.txt" in the site's folder, one name a line).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lines/block_colours.h"
#include "lines/line_test_conventions.h"

namespace lines {

// The names of a name file, line n naming signal (or channel) n + 1; empty
// when the file cannot be read. A file in valid UTF-8 with letters beyond
// ASCII is read as UTF-8, any other as the Windows Cyrillic code page.
std::vector<std::string> ReadPanelNames(const std::string& path);
// The same of a name file's bytes.
std::vector<std::string> PanelNamesFromBytes(const std::string& bytes);
// `names` written as the file's lines (Windows Cyrillic, CR LF) through the
// safe save; false with the reason when it was not written.
bool WritePanelNames(const std::string& path, const std::vector<std::string>& names, std::string* reason);

// A snapshot bit's text: a set bit "выкл", a clear one "ВКЛ".
const char* PanelBitText(bool set);

struct PanelChange {
  std::string time;
  std::string name;   // "№" + number + two blanks + the name
  std::string state;  // "ВКЛ" or "выкл"
};

class KzaPanel {
 public:
  static constexpr int kControls = 64;
  static constexpr int kTimerMs = 2000;

  struct Params {
    std::string title;
    uint8_t address = 0;     // the line adapter's line address
    uint8_t row = 0;         // the panel's row in the equipment table
    uint32_t dispatcher = 0; // the controller's line address
    uint8_t point = 0;       // the row's RIGHT byte
    int signal_count = 256;  // 1..256
    std::string signal_file;
    std::string control_file;
  };

  // Borrows the current connection and clears the retry question for the
  // window's life; the names files are read.
  explicit KzaPanel(const Params& params);

  // The number of signals of a row's LEFT byte (256 for 0).
  static int SignalCountOf(uint8_t left) { return left == 0 ? 256 : left; }

  // The adapter's identity text: "ДРБФ ID=%u VER=%u [%s]" or the failure.
  std::string ReadIdentity();
  // One refresh; false (nothing done) while one runs.
  bool Refresh();
  // "Переключить канал управления" on channel `channel` (0..63); false
  // with the connection's last error text.
  bool ToggleControl(int channel, std::string* error);
  // The names of the grids written back to their files ("О&К"); the names
  // of rows past a file's end are appended. The failed paths' texts.
  std::vector<std::string> SaveNames(const std::vector<std::string>& signal_names,
                                     const std::vector<std::string>& control_names);

  // The time of day of a log line (a test sets its own clock).
  std::function<std::string()> clock;

  const Params& params() const { return params_; }
  const std::vector<std::string>& signal_names() const { return signal_names_; }
  const std::vector<std::string>& control_names() const { return control_names_; }
  // The state texts of signal i (0-based) and channel i: "?" before a read.
  std::string SignalState(int i) const;
  std::string ControlState(int i) const;
  const std::vector<PanelChange>& signal_log() const { return signal_log_; }
  const std::vector<PanelChange>& control_log() const { return control_log_; }
  // The last refresh changed (or first filled) the grid's states.
  bool signals_redrawn() const { return signals_redrawn_; }
  bool controls_redrawn() const { return controls_redrawn_; }
  const std::string& status_text() const { return status_text_; }
  const std::string& control_status_text() const { return control_status_text_; }
  const std::string& time_text() const { return time_text_; }
  Colour lamp() const { return lamp_; }

 private:
  std::string NameOf(const std::vector<std::string>& names, int i) const;

  Params params_;
  LineTestSession session_;
  std::vector<std::string> signal_file_lines_;
  std::vector<std::string> control_file_lines_;
  std::vector<std::string> signal_names_;
  std::vector<std::string> control_names_;
  std::array<uint8_t, 32> signals_{};
  std::array<uint8_t, 8> controls_{};
  bool signals_read_ = false;
  bool controls_read_ = false;
  bool busy_ = false;
  bool signals_redrawn_ = false;
  bool controls_redrawn_ = false;
  std::vector<PanelChange> signal_log_;
  std::vector<PanelChange> control_log_;
  std::string status_text_;
  std::string control_status_text_;
  std::string time_text_;
  Colour lamp_ = Colour::kWhite;
};

}  // namespace lines
