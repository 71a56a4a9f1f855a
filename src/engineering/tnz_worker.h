#pragma once
// ThreadTnz: the worker of the TNZ heating-cable controller window. Every
// exchange with the controller runs here, over Modbus RTU (COM_MODBUS) on
// the program's current connection: the window queues tasks (TNZ_TASK) into
// the worker's FIFO queue, the worker runs them one after the other and
// reports texts, progress and results through TnzEvents, each report handed
// to the window's thread by the poster the window gives (a queued call), so
// the window's controls are only touched there. Result data travel by value
// with the report.
//
// Tasks: reads of holding and input registers in requests of at most 64,
// writes in pieces of at most 64 (one register with function 6), the
// controller search by address, the search of a line's 1-Wire sensors and
// the firmware update from the image the window loaded.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class COM_MODBUS;
class SERIAL_LOG;

namespace engineering {

// Registers of the controller.
inline constexpr uint16_t kTnzIdentity = 8192;     // 8192..8197
inline constexpr uint16_t kTnzSearchRegister = 16384;
inline constexpr uint16_t kTnzUpdateCommand = 32768;
inline constexpr uint16_t kTnzUpdateCommand2 = 32769;
inline constexpr uint16_t kTnzRestartCommand = 32770;
inline constexpr uint16_t kTnzBlockA = 32771;
inline constexpr uint16_t kTnzBlockB = 32803;
inline constexpr uint16_t kTnzSearchResult = 2048;
inline constexpr uint16_t kTnzFoundTemperatures = 2560;
inline constexpr int kTnzLines = 16;
inline constexpr int kTnzSensors = 128;
// Temperature codes (1/16 degree).
inline constexpr int16_t kTnzEndOfList = -2048;
inline constexpr int16_t kTnzFaultySensor = -2032;

// The update command words; the controller's firmware guards its update
// commands with the same values.
inline constexpr uint16_t kTnzStartWord = 0x5AF0;
inline constexpr uint16_t kTnzStartWord2 = 0xA50F;
inline constexpr uint16_t kTnzFinishWord = 0x5A0F;
inline constexpr uint16_t kTnzRestartWord = 0xA5F0;

inline constexpr int kTnzImageSize = 65536;
inline constexpr uint16_t kTnzMaxCount = 8191;

struct TNZ_TASK {
  enum : uint8_t {
    kUpdateFirmware = 1,
    kReadHolding = 2,
    kReadInput = 3,
    kWriteHolding = 4,
    kFindControllers = 5,
    kFindSensors = 6,
  };
  uint8_t kind = 0;
  uint16_t start = 0;
  uint16_t count = 0;
  std::vector<uint16_t> values;  // kind 4: the task's own copy
  // Kind 4: the registers as read when the values were made from them
  // (empty: values typed whole). The registers are read again just before
  // the write, and it goes only while they still hold these.
  std::vector<uint16_t> as_read;
  uint8_t line = 0;
};

// First in, first out, guarded by its lock; the window's thread adds, the
// worker takes.
class TNZ_TASK_LIST {
 public:
  void AddTask(uint8_t kind);
  void AddReadHolding(uint16_t start, uint16_t count);
  void AddReadInput(uint16_t start, uint16_t count, uint8_t line = 0);
  // Nothing is queued for a count of 0 or fewer values than the count.
  void AddWriteHolding(uint16_t start, uint16_t count, const uint16_t* values);
  // A write made over the registers as read (`as_read`, `count` of them):
  // nothing is written when they read otherwise just before, or fail to.
  void AddWriteHoldingOver(uint16_t start, uint16_t count, const uint16_t* values, const uint16_t* as_read);
  void AddFindControllers(uint16_t first_address);
  void AddFindSensors(uint8_t line);

  void Push(const TNZ_TASK& task);
  bool Pop(TNZ_TASK* task);
  void Clear();
  size_t Size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<TNZ_TASK> tasks_;
};

// What the worker reports; every call runs on the window's thread.
class TnzEvents {
 public:
  virtual ~TnzEvents() = default;
  virtual void ShowPortState(const std::string&) {}  // panel 0
  virtual void ShowStep(const std::string&) {}       // panel 1 and the message list
  virtual void ShowPanel2(const std::string&) {}
  virtual void ShowNote(const std::string&) {}       // the message list
  virtual void ShowResult(const std::string&) {}     // the message list and panel 2
  virtual void ShowFailure() {}                      // the state lamp turns red
  virtual void ShowCaption(const std::string&) {}
  virtual void ShowProgress(int) {}
  // > 0: "Остановить" and the progress bar shown, the bar's maximum; 0:
  // both hidden.
  virtual void ShowProgressRange(int) {}
  virtual void OnHoldingRead(uint16_t /*start*/, uint16_t /*count*/, const std::vector<uint16_t>& /*data*/) {}
  // `data` null: the read failed.
  virtual void OnInputRead(uint16_t /*start*/, uint16_t /*count*/, const std::vector<uint16_t>* /*data*/,
                           uint8_t /*line*/) {}
  virtual void OnWritten(uint16_t /*start*/, uint16_t /*count*/, const std::vector<uint16_t>& /*data*/) {}
  virtual void OnControllerFound(uint8_t /*address*/) {}
  virtual void OnSearchFinished() {}
  virtual void OnUpdateFinished(bool /*success*/) {}
};

// The serial speed codes of the "Скорость MODBUS" items (speed indices of
// the serial port): 19200, 38400, 57600, 115200.
inline constexpr std::array<uint32_t, 4> kTnzSpeedCodes{7, 8, 10, 11};

class ThreadTnz {
 public:
  // Hands a report to the window's thread; the report must not run once
  // the window has gone.
  using Poster = std::function<void(std::function<void()>)>;

  // Created stopped: the window sets the attempts, journal, address and
  // speed code, then calls Start.
  ThreadTnz(int32_t timeout_ms, uint8_t port, TnzEvents* events, Poster post);
  ~ThreadTnz();
  ThreadTnz(const ThreadTnz&) = delete;
  ThreadTnz& operator=(const ThreadTnz&) = delete;

  void Start();
  // Asks the worker to end (every exchange and wait tests it) and waits
  // for it.
  void Terminate();
  bool Finished() const { return finished_.load(); }

  void SetAddress(uint8_t address);
  uint8_t Address() const { return address_.load(); }
  void SetTimeout(int32_t ms);
  int32_t Timeout() const { return timeout_.load(); }
  void SetSpeedCode(uint32_t code) { speed_code_ = code; }
  uint32_t SpeedCode() const { return speed_code_.load(); }

  TNZ_TASK_LIST tasks;
  std::atomic<int32_t> attempts{5};
  std::atomic<SERIAL_LOG*> journal{nullptr};
  std::atomic<bool> stop{false};

  // The firmware image, filled by the window before it queues the update.
  std::vector<uint8_t> image = std::vector<uint8_t>(kTnzImageSize, 0xFF);
  int32_t image_length = 0;
  std::array<uint8_t, 32> config{};

  // The sensor search: no read of the search register before the quiet
  // time, and the search given up after the limit (milliseconds counted in
  // 100 ms steps).
  int32_t search_quiet_ms = 5000;
  int32_t search_limit_ms = 60000;

  // The caption text ("ТНЗ   [port] Адрес N").
  std::string CaptionText() const;

 private:
  void Execute();
  void RunTasks();
  void RunTask(TNZ_TASK& task);

  // Requests with the retries (attempts outside 1..50 become 5).
  int32_t Tries();
  bool TryReadHolding(uint16_t start, uint16_t count, uint16_t* out);
  bool TryReadInput(uint16_t start, uint16_t count, uint16_t* out);
  bool TryWriteRegister(uint16_t reg, uint16_t value);
  bool TryWriteRegisters(uint16_t start, uint16_t count, const uint16_t* values);

  void ReadHolding(const TNZ_TASK& task);
  void ReadInput(const TNZ_TASK& task);
  void WriteHolding(TNZ_TASK& task);
  void FindControllers(const TNZ_TASK& task);
  void FindSensors(const TNZ_TASK& task);
  void UpdateFirmware();
  // The update's steps; 0 or a failure code; -1 ended silently (stop or
  // termination handled).
  int UpdateSteps();

  // Sleeps `ms` in 5 ms steps; false when termination was asked.
  bool Pause(int ms);
  bool Terminated() const { return terminated_.load(); }

  void Post(std::function<void(TnzEvents&)> report);
  void ShowPortState(const std::string& text);
  void ShowStep(const std::string& text);
  void ShowPanel2(const std::string& text);
  void ShowNote(const std::string& text);
  void ShowResult(const std::string& text);
  void ShowFailure();
  void ShowProgress(int value);
  void ShowProgressRange(int value);

  TnzEvents* events_;
  Poster post_;
  std::atomic<uint8_t> address_{0};
  std::atomic<int32_t> timeout_{500};
  std::atomic<uint32_t> speed_code_{8};
  uint8_t port_;
  std::unique_ptr<COM_MODBUS> master_;
  // " (<the master's last error>)", for a failure's text.
  std::string FailureReason() const;
  mutable std::mutex caption_mutex_;
  std::string port_text_;
  bool port_open_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// The temperature texts: "ERR" for a faulty sensor, else v / 16 with one
// decimal ("+" before a positive value when `signed_plus`).
std::string TnzTemperatureText(int16_t raw, bool signed_plus);

}  // namespace engineering
