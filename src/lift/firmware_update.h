#pragma once
// The firmware update of a lift dispatch block's lift controller (kind 1)
// or communication controller (kind 0) from an Intel HEX file, without a
// window: the two-page method (every lift controller, communication
// controllers below version 100) and the byte-stream method (communication
// controllers of version 100 and above). It runs on the thread that calls
// Run, with its own link; the window's side is the Observer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "lift/zfr_link.h"

class HEXFILE;

namespace lift {

// The message of a result code (0 and -1: success).
const char* UpdateResultText(int32_t code);

class FirmwareUpdate {
 public:
  struct Observer {
    std::function<void(int32_t total, int32_t position)> progress;
    std::function<void(int32_t page_flag)> page;
    std::function<void(const std::string& text)> stage;
    std::function<void(const std::string& text)> kind;
    std::function<void()> restart_clock;
  };

  FirmwareUpdate(uint8_t kind, uint8_t line_address);

  std::string file_name;
  bool check_board_ids = false;
  Observer observer;
  ZfrLink link;

  // Runs the update to its end; the result code (-1 success, 1, 4..19).
  int32_t Run();
  // Asks the run to stop at its next check (code 4).
  void Stop() { stop_ = true; }

  int32_t total() const { return total_; }
  int32_t position() const { return position_; }
  int32_t page_flag() const { return page_flag_; }

 private:
  int32_t UpdatePages(HEXFILE& hex);
  int32_t UpdateSnf(HEXFILE& hex);
  bool ReadWord(uint16_t address, uint16_t* value);
  bool WriteWord(uint16_t address, uint16_t value);
  void ShowProgress();

  uint8_t kind_;
  int32_t total_ = 0;
  int32_t position_ = 0;
  int32_t page_flag_ = 0;
  std::atomic<bool> stop_{false};
};

// The byte-stream header: End = ((length + 62) / 64) x 64 - 1 in 16 bits,
// the bytes sent run to End rounded up to a multiple of 8.
uint16_t SnfEnd(uint32_t length);
int32_t SnfTotal(uint16_t end);

}  // namespace lift
