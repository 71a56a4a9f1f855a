#pragma once
// ThreadTorvinD: every exchange with the ТОРВИН-Д sensors of one line while
// the sensors window is open. It owns the Modbus master, opens the serial
// port of the connection at 19200 baud and runs a one-second cycle: the
// window's control commands, the search by serial number when asked, the
// status-block poll of every listed address, the probe of unaddressed
// sensors at 248, the queued register tasks, and a firmware update or
// read-back when one is asked for.
//
// Results reach the window through TorvinWindowLink calls made by the
// hand-over (`Synchronize`, as ThreadKio's): the call runs on the window
// thread while this thread waits, and a hand-over not yet run when the
// thread is told to stop never runs. One exchange at a time, from this
// thread only; no lock is held during an exchange.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/pointer_transfer.h"
#include "gas/torvin_registers.h"

class COM_MODBUS;
class SERIAL_LOG;
class TZVDConnection;

namespace gas {

// What the thread tells the window (all on the window thread).
class TorvinWindowLink {
 public:
  virtual ~TorvinWindowLink() = default;
  virtual void PortStatus(const std::string& text) = 0;   // status panel 0
  virtual void Status(const std::string& text) = 0;       // status panel 1
  virtual void Message(const std::string& text) = 0;      // the message list
  virtual void SensorResult(int address) = 0;             // a poll ended
  virtual void ClearTiles() = 0;
  virtual void HideProgress() = 0;
  virtual void ProgressPosition(int value) = 0;
  // value > 0: the stop button and the progress panel with that maximum;
  // 0 hides both.
  virtual void ProgressRange(int value) = 0;
  virtual void RegisterValue(int slave, int reg, int value) = 0;
};

enum TorvinState : int {
  kTorvinIdle = 0,
  kTorvinPolling = 1,
  kTorvinWriting = 2,
  kTorvinSerialSearch = 4,
  kTorvinFirmwareUpdate = 5,
  kTorvinFirmwareRead = 6,
  kTorvinRegisterRead = 7,
};

inline constexpr int kTorvinNoUpdate = 255;
inline constexpr int kTorvinNoRead = 0;
inline constexpr size_t kTorvinImageRoom = 65536;
inline constexpr int kTorvinLargestImage = 16384;
// Control commands of the window.
inline constexpr int kTorvinClearPollList = 256;
inline constexpr int kTorvinClearTiles = 257;

class ThreadTorvinD {
 public:
  using Synchronize = std::function<void(std::function<void()> call)>;

  // `connection`: null for the program's current connection at each call.
  ThreadTorvinD(int timeout_ms, int port, TorvinWindowLink* window, Synchronize synchronize,
                TZVDConnection* connection = nullptr);
  ~ThreadTorvinD();
  ThreadTorvinD(const ThreadTorvinD&) = delete;
  ThreadTorvinD& operator=(const ThreadTorvinD&) = delete;

  void Resume();
  // Asks the loop to end and waits for it (also from the destructor).
  void Terminate();
  bool Terminated() const { return terminated_.load(); }

  // 256 clears the poll list, 257 deletes the tiles, 0..255 lists an
  // address, -1..-255 takes one off; other values do nothing.
  void PostControl(int value);
  // Poll-list flags set directly by the window (0..252; others ignored).
  void MarkActive(int address);
  void MarkInactive(int address);
  void SetLog(SERIAL_LOG* log);

  // ---- requests and settings set by the window ----
  std::atomic<int> timeout_ms{100};
  std::atomic<int> attempts{5};
  std::atomic<bool> search_request{false};
  std::atomic<bool> stop_request{false};
  std::atomic<int> firmware_update_address{kTorvinNoUpdate};
  std::atomic<int> firmware_read_address{kTorvinNoRead};
  // The image of an update (0xFF where the file has none) and its length.
  std::vector<uint8_t> image;
  int image_length = 0;
  // Where the read-back goes ("torvind.bin" in the working folder).
  std::string firmware_file = "torvind.bin";

  // ---- results, read by the window inside the hand-over calls ----
  std::atomic<int> state{kTorvinIdle};
  int current_address = -1;
  std::array<uint8_t, 256> poll_list{};
  std::array<uint8_t, 256> results{};
  TorvinStatusBlock block{};
  double link_quality = 0.0;
  uint8_t cycle_counter = 0;
  bool port_open = false;
  std::string message;
  // The search mask: 8 cells (15 any digit) and their 4 packed bytes.
  std::array<uint8_t, 12> mask{};
  uint16_t last_mask_high = 0;
  uint16_t last_mask_low = 0;
  std::atomic<long> polls{0};

  TORVIND_TASK_LIST tasks;

  // ---- the steps of the cycle (worker thread; tests call them alone) ----
  bool OpenPort();
  void DrainControlQueue();
  bool ReadRegisters(uint16_t first, uint16_t count, uint16_t* out, int tries);
  bool ReadRegister(uint16_t reg, uint16_t* value);
  bool WriteRegister(uint16_t reg, uint16_t value);
  bool WriteRegisters(uint16_t first, int count, const uint16_t* values);
  bool PollSensor(int address);
  bool ProbeUnassigned();
  void RunTasks();
  void SearchBySerial();
  // Commands, search, poll, probe and tasks of one cycle, without the
  // firmware and the wait.
  void PollPart();
  void UpdateFirmware();
  void ReadFirmware();
  // The Modbus master's last error code.
  int LastError() const;

 private:
  void Execute();
  void Sync(const std::function<void()>& call);
  void Say(const std::string& text);
  void SayStatus(const std::string& text);
  void SayPort(const std::string& text);
  void SayRange(int value);
  void SayPosition(int value);
  void SayHide();
  void Log(const std::string& text);
  void SleepMs(int ms);
  int Tries() const;
  void Target(int address, int timeout);
  void SearchDigit(int n);
  bool ProbeMaskedSensor(bool* found);
  bool AssignAddress(int address);
  void LetTheLineCarry();
  // The sensor's memory through its moving pointer (unlock word and 4087,
  // then 4088/4089), one try an exchange, the writes' echoes checked.
  devkit::PointerPort MemoryPort();
  // The data stages of an update: `blocks` of 64 bytes from image offset
  // `offset` to sensor memory from `pointer` on (where the caller set the
  // pointer); 0 done, -1 stopped or ended, else the failure code.
  int SendStage(int offset, uint32_t pointer, int blocks, int code_first, const char* status);
  bool WaitForAnswer(int tries, int pause_100ms, int code_write, int* code);

  TorvinWindowLink* window_;
  Synchronize synchronize_;
  TZVDConnection* connection_;
  int port_;
  std::unique_ptr<COM_MODBUS> master_;

  std::mutex control_mutex_;
  std::deque<int> controls_;

  std::atomic<bool> terminated_{false};
  std::mutex sleep_mutex_;
  std::condition_variable sleep_wake_;
  std::thread thread_;
  bool started_ = false;
};

}  // namespace gas
