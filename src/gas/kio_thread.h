#pragma once
// ThreadKio: the poll thread of the ГДУ-31 alarms window. It owns the Modbus
// master of the KIO line, opens the serial pass-through channel of the
// connection at 38400 baud and then runs a one-second cycle: the window's
// queued commands, the poll of every listed address (84 registers each),
// the queued register writes, the firmware update, the information text
// transfer, and in the rest of the second the address scan steps. The
// conflict resolution by serial mask runs inside one cycle.
//
// Results reach the window through KioWindowLink calls made by the hand-over
// (`Synchronize`): the call runs on the window thread while this thread
// waits; when the thread is told to stop, a hand-over not yet run is given
// up and never runs afterwards. The window reads the register block, the
// poll results, the link quality and the information buffer only inside
// those calls; it sets the requests (single fields, atomics) directly and
// posts commands and write tasks through the locked queues. No lock is held
// during an exchange: one exchange at a time, from this thread only.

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

#include "gas/kio_registers.h"

class COM_MODBUS;
class SERIAL_LOG;
class TZVDConnection;

namespace gas {

// What the thread tells the window (all on the window thread).
class KioWindowLink {
 public:
  virtual ~KioWindowLink() = default;
  virtual void PortStatus(const std::string& text) = 0;
  virtual void OperationStatus(const std::string& text) = 0;
  virtual void Message(const std::string& text) = 0;
  virtual void ProgressPosition(int value) = 0;
  // 0 hides the progress bar.
  virtual void ProgressRange(int value) = 0;
  virtual void PollResult(int address) = 0;
  virtual void ClearModules() = 0;
  virtual void SearchFinished() = 0;
  virtual void InfoRead(bool show) = 0;
};

// Thread states.
enum KioState : int {
  kKioIdle = 0,
  kKioPolling = 1,
  kKioScanning = 3,
  kKioSerialSearch = 4,
  kKioFirmware = 5,
  kKioInfoReading = 6,
  kKioInfoWriting = 7,
};

inline constexpr int kKioNoScan = 255;
inline constexpr int kKioNoTarget = 255;
inline constexpr size_t kKioFirmwareRoom = 65536;
inline constexpr size_t kKioInfoBuffer = 1024;
// The least image the window accepts for an update.
inline constexpr size_t kKioLeastFirmware = 2048;

class ThreadKio {
 public:
  // Runs `call` on the window thread and returns once it ran; gives up
  // (and the call never runs) when `stopping` turns true first.
  using Synchronize = std::function<void(std::function<void()> call)>;

  // `connection`: null for the program's current connection at each call.
  ThreadKio(int timeout_ms, int channel, KioWindowLink* window, Synchronize synchronize,
            TZVDConnection* connection = nullptr);
  ~ThreadKio();
  ThreadKio(const ThreadKio&) = delete;
  ThreadKio& operator=(const ThreadKio&) = delete;

  // Starts the loop (the thread is created suspended).
  void Resume();
  // Asks the loop to end and waits for it (also from the destructor).
  void Terminate();
  bool Terminated() const { return terminated_.load(); }

  // Window commands, run in order at the start of the next cycle.
  enum class Command { kClearPollList, kClearModules, kAdd, kRemove };
  void PostCommand(Command command, int address = 0);
  // Direct marks (0..252).
  void SetPolled(int address);
  void ForgetAddress(int address);

  void SetLog(SERIAL_LOG* log);

  // ---- requests and settings set by the window ----
  std::atomic<int> timeout_ms{100};
  std::atomic<int> attempts{5};
  std::atomic<int> scan_address{kKioNoScan};
  std::atomic<bool> stop{false};
  std::atomic<bool> resolve_request{false};
  std::atomic<int> firmware_target{kKioNoTarget};
  // The device type (low byte of register 83) the firmware file was chosen
  // for: the update refuses a module that reports another one just before
  // the first block; -1 checks only that the module answers.
  std::atomic<int> firmware_board{-1};
  std::atomic<bool> abort_firmware{false};
  std::atomic<bool> poll_during_scan{true};
  std::atomic<int> info_address{-1};  // the information tile's address, -1 none
  std::atomic<bool> info_read_auto{false};
  std::atomic<bool> info_read_show{false};
  std::atomic<bool> info_write{false};
  std::atomic<bool> probe_request{false};
  // The last address of a scan (247; tests shorten it).
  std::atomic<int> scan_last{kKioHighestAddress};

  // The firmware image (the window fills it while no update runs).
  std::vector<uint8_t> firmware;
  // The information buffer the reads fill (992 bytes of text, the last byte
  // forced to 0).
  std::array<char, kKioInfoBuffer> info{};
  // A write of the information: the module the names were read from and the
  // text, kept apart from the reads so that a read of another module between
  // the editing and the write cannot change where or what is written. The
  // window sets both before `info_write`; the thread copies them in a
  // hand-over.
  int info_write_address = -1;
  std::array<char, kKioInfoBuffer> info_write_text{};

  // ---- results, read by the window inside the hand-over calls ----
  std::atomic<int> state{kKioIdle};
  int current_address = -1;
  // Poll marks: the window sets and clears single marks directly.
  std::array<std::atomic<uint8_t>, 256> poll_list{};
  void ClearPollList();
  std::array<uint8_t, 256> poll_results{};
  KioBlock block{};
  // The sequence number of the last write task done (or dropped) before the
  // read of `block` began: the block shows every write up to it.
  uint64_t block_writes_done = 0;
  double link_quality = 0.0;
  std::atomic<int> conflicts{0};
  int progress = 0;
  std::string message;
  bool port_open = false;
  // The polls made (for the benchmark and tests).
  std::atomic<long> polls{0};
  // The sequence number of the last write task done or dropped.
  std::atomic<uint64_t> writes_done{0};

  // Exchanges (poll thread).
  bool ReadRegisters(uint16_t start, uint16_t count, uint16_t* out, int tries);
  bool WriteRegisters(uint16_t start, uint16_t count, const uint16_t* values);
  bool PollAddress(int address);
  // One cycle without its waiting part (benchmark, tests): commands, polls,
  // writes.
  void PollPart();
  // Opens the channel once; true when it opened.
  bool OpenChannel();

 private:
  void Execute();
  void Sync(const std::function<void()>& call);
  void SayPort(const std::string& text);
  void SayOperation(const std::string& text);
  void Say(const std::string& text);
  void SayProgress(int value);
  void SayRange(int value);
  void RunCommands();
  void RunWrites();
  bool ProbeAddress(int address);
  void SearchStep();
  void ResolveConflicts();
  void SerialMaskSearch(int digit);
  void UpdateFirmware();
  bool ReadInfo();
  void WriteInfo();
  void ProbeLimberton();
  void SleepMs(int ms);
  int Tries() const;

  KioWindowLink* window_;
  Synchronize synchronize_;
  TZVDConnection* connection_;
  int channel_;
  std::unique_ptr<COM_MODBUS> master_;
  std::array<uint8_t, 12> mask_{};

  std::mutex command_mutex_;
  std::deque<std::pair<Command, int>> commands_;

  std::atomic<bool> terminated_{false};
  std::mutex sleep_mutex_;
  std::condition_variable sleep_wake_;
  std::thread thread_;
  bool started_ = false;

 public:
  KIO_WRITE_TASK_LIST tasks;
};

// A hand-over for ThreadKio: `post` queues a job on the window thread;
// the returned Synchronize waits for the job to run and gives it up (it
// then never runs) once `stopping` says so.
ThreadKio::Synchronize MakeStopAwareHandOver(std::function<void(std::function<void()>)> post,
                                             std::function<bool()> stopping);

// The image the firmware selection delivers becomes the thread's image;
// false (the image stays as it was) when it is shorter than 2048 bytes or
// larger than the room.
bool KioAcceptFirmware(ThreadKio& thread, const uint8_t* image, size_t length);

}  // namespace gas
