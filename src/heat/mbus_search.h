#pragma once
// The M-Bus bus search on its own thread: every primary address of a range
// tried with SND_NKE, or the secondary-address search that selects slaves by
// identification numbers with wildcard digits and fixes one more digit
// wherever several slaves answer at once; both over every chosen speed and
// parity. Its reports (the search window's texts, the finds, the window's
// address list) are handed to callbacks that the window turns into calls on
// the main thread; its exchange errors only go into the journal.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "heat/mbus_exchange.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

class SERIAL_LOG;
class TZVDConnection;

namespace heat {

inline constexpr int kMbusBauds[6] = {300, 600, 1200, 2400, 4800, 9600};
// "NONE", "EVEN", "ODD", "MARK" by the parity index.
const char* MbusParityName(int parity_index);
// The pass-through's parity code of a parity index (none 0, even 2, odd 1,
// mark 3).
int MbusParityCode(int parity_index);
// The baud rate of a speed index (an index outside 0..5 counts as 5).
int MbusBaud(int speed_index);

struct MbusSearchReports {
  std::function<void(const std::string&)> show_params;
  std::function<void(int)> show_position;
  std::function<void(const std::string&)> add_found;
  std::function<void(const std::string&)> show_address;
  std::function<void(int)> show_steps;
  std::function<void(const std::string&)> add_to_address_list;
};

class TMBusSearchThread {
 public:
  TMBusSearchThread(TZVDConnection* connection, SERIAL_LOG* log, MbusSearchReports reports);
  ~TMBusSearchThread();
  TMBusSearchThread(const TMBusSearchThread&) = delete;
  TMBusSearchThread& operator=(const TMBusSearchThread&) = delete;

  // Set before Resume.
  int Kind = 0;  // 0 primary, 1 secondary
  uint8_t Port = 0;
  int SpeedMask = 8;
  int ParityMask = 2;
  int TimeOut = 2000;
  int RangeStart = 1;
  int RangeEnd = 250;
  bool EchoPresent = false;

  // Starts the thread; Execute runs the search on the caller's thread.
  void Resume();
  void Execute();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits for the thread.
  void WaitFor();
  bool Done() const { return done_; }

  // The results, read once Done() is true.
  int FoundAddress = -1;
  int FoundSpeed = 0;
  int FoundParity = 0;
  std::array<uint8_t, 4> FoundIdentification{};
  int Steps = 0;

 private:
  enum class Outcome { kComplete, kStop };
  bool OpenPort(int speed, int parity);
  void Log(const std::string& line);
  Outcome SecondarySearch(int speed, int parity, int* position);
  void Found(int speed, int parity, const std::string& wildcard, int* position);

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  MbusSearchReports reports_;
  MbusLink link_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The M-Bus window's remembered choices (its section of "params.ini"): the
// parity "Parity" (0..3, even), the search's parity and speed masks
// "ParityMask" (0..15) and "BaudMask" (0..63), the application reset's
// parameter byte "ApplicationResetParam" (0..255, 0x10) and the reset kind
// "Reset" (0..2), and the search dialog's kind "Mode" (0..1), count of
// secondary addresses "QSecondary" and first primary address "StartAdr"
// (1..250). A damaged one ("abc", empty, "7x", out of its range) keeps its
// default: the reset never carries a byte nobody chose (cut to 8 bits or
// taken as its leading digits); it is refused in `check` (when given)
// naming its line.
struct MbusChoices {
  int parity = 1;
  int parity_mask = 2;
  int baud_mask = 8;
  int reset_param = 16;
  int reset = 0;
  int search_mode = 0;
  int secondary_count = 10;
  int start_address = 1;
};
MbusChoices LoadMbusChoices(const TFastIniFile& ini, const std::string& section,
                            foundation::SavedFileCheck* check = nullptr);

}  // namespace heat
