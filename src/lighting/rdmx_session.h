#pragma once
// The exchange of the R-DMX controller window, without the window: the
// serial port set up at the chosen speed, the parameter block (registers
// 1024..1033) and its ten rows, the register operations with their
// attempts that the editors use, frames read from and written to the
// output or the frame buffer, the FADER, the address change, the address
// search one address per tick, and the DMX timing writes. Texts for the
// status panels and the message list go out through callbacks.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lighting/dmx_frame.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

class COM_MODBUS;
class SERIAL_LOG;
class TZVDConnection;

namespace lighting {

inline constexpr int kRdmxRows = 10;
inline constexpr uint16_t kRdmxParameterBase = 1024;
inline constexpr uint16_t kRdmxChannelCount = 1029;
inline constexpr uint16_t kRdmxFrameBuffer = 256;

// The row names of the parameter grid and a row's value text (rows 1..10).
const char* RdmxRowName(int row);
std::string RdmxRowValue(int row, const std::array<uint16_t, kRdmxRows>& block);
// The serial speed index of a "Скорость MODBUS" code (-1: none chosen).
int RdmxSpeedIndex(int baud_code);

// The DMX window's remembered choices (its section of "params.ini"): the
// address its search prompts offer, "FindAdr" (0..247 as the prompt takes
// it, 1 when none is stored), and the "Скорость MODBUS" code "Baud" (0..4,
// 0). A damaged one ("abc", empty, "7x", out of its range) keeps its
// default, never offered as 0 (the broadcast) or as its leading digits; it
// is refused in `check` (when given) naming its line.
struct RdmxChoices {
  int find_address = 1;
  int baud_code = 0;
};
RdmxChoices LoadRdmxChoices(const TFastIniFile& ini, const std::string& section,
                            foundation::SavedFileCheck* check = nullptr);

class RdmxSession {
 public:
  RdmxSession();
  ~RdmxSession();

  TZVDConnection* connection = nullptr;  // null: the current connection
  uint8_t port = 1;
  uint8_t address = 0;
  int32_t timeout = 150;
  int32_t attempts = 5;
  int baud_code = -1;
  SERIAL_LOG* journal = nullptr;  // written while it is on

  bool port_ready = false;
  bool data_valid = false;
  int reads = 0;
  std::array<uint16_t, kRdmxRows> block{};

  // Status panels 0..2, the message list (ShowMessageLine) and the caption.
  std::function<void(int panel, const std::string& text)> on_status;
  std::function<void(const std::string& text)> on_message;
  std::function<void(const std::string& text)> on_caption;

  COM_MODBUS& master() { return *master_; }
  TZVDConnection* link() const;

  bool ReadParameters();
  // The attempts setting as used (5 outside 1..50).
  int32_t Attempts() const;
  bool ReadRegisters(uint16_t start, uint16_t count, uint16_t* values, int32_t tries);
  bool ReadRegister(uint16_t reg, uint16_t* value);
  bool WriteRegister(uint16_t reg, uint16_t value);
  bool WriteRegisters(uint16_t start, uint16_t count, const uint16_t* values);
  bool ReadFrameAt(DMX512FRAME& frame, uint16_t base);
  bool ReadFrame(DMX512FRAME& frame) { return ReadFrameAt(frame, 0); }
  bool WriteFrameAt(const DMX512FRAME& frame, uint16_t base);
  bool WriteFrame(const DMX512FRAME& frame) { return WriteFrameAt(frame, 0); }
  bool WriteFrameBuffer(const DMX512FRAME& frame) { return WriteFrameAt(frame, kRdmxFrameBuffer); }
  bool StartFader(const DMX512FRAME& frame, uint16_t ms);

  enum class AddressChange { kSame, kBadAddress, kFailed, kOk };
  AddressChange ChangeAddress(long new_address);

  // The search.
  bool searching = false;
  uint8_t search_address = 0;
  int found = 0;
  std::string found_list;
  // Starts at the address (0 counts as 1); false while a search runs.
  bool StartSearch(uint8_t start);
  // One probe; true when the search ended with this tick (then `found`
  // tells how many answered: with more than one the caller shows
  // "Найдены адреса: " + found_list in a box).
  bool SearchTick();
  void StopSearch() { search_address = 248; }

  // The DMX timing in the dialog's four boxes: BREAK, MaB, pause between
  // channels and between packets (µs).
  std::array<long, 4> ShownTiming() const;
  // Writes each box that passes its check and differs; true when anything
  // was written.
  bool WriteTiming(const std::array<std::string, 4>& typed);

 private:
  void Status(int panel, const std::string& text);
  void Message(const std::string& text);
  void Log(const std::string& text);
  void Aim(uint8_t slave);

  std::unique_ptr<COM_MODBUS> master_;
  uint8_t kept_address_ = 0;
};

}  // namespace lighting
