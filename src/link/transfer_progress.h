#pragma once
// The progress convention of the long controller transfers: with its flag
// set, a transfer shows the shared progress window with its own caption, lets
// pending messages run when more than 300 ms have passed since the last time,
// sets the position after each item and treats Esc as a request to stop; at
// the end the window is hidden again with the idle caption.

#include <cstdint>
#include <string>

class TransferProgress {
 public:
  // Shows the window when `show` is set (maximum and caption as given).
  TransferProgress(bool show, int maximum, const std::string& caption);
  ~TransferProgress();
  TransferProgress(const TransferProgress&) = delete;
  TransferProgress& operator=(const TransferProgress&) = delete;

  // After an item: messages, position, Esc. False when the operator pressed
  // Esc (always true while the window is not shown).
  bool Step(int position);
  bool shown() const { return shown_; }

 private:
  bool shown_;
  uint32_t last_pump_;
};

namespace link_layer {

// printf-style caption with one integer ("... (%d байт)...").
std::string CaptionWithNumber(const char* format, int number);

}  // namespace link_layer
