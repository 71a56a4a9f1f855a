#pragma once
// The queue of radio commands of the workbench. Battery devices listen only
// for a moment after their own packets, so a command waits as a task until
// its addressee reports (or goes out at once through an always-listening
// retransmitter), counts its attempts, is resent on time-out where the
// addressee always listens, and ends done or failed. Each task carries the
// state of its tile; the window draws the tiles from it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/access_password.h"
#include "radio/packet_format.h"
#include "radio/radio_requests.h"
#include "radio/received_packet.h"

namespace radio {

enum class TaskPicture { Queued, Working, Ok, Error, Programming, Restart };

// What a task's tile shows.
struct TaskTile {
  std::string name;
  int top = 0;
  std::string caption;  // empty: the tile's own caption
  std::string block_label;
  std::string hint;
  TaskPicture picture = TaskPicture::Queued;
  bool result_visible = false;
  // A programming task's progress in percent (-1: the bar hidden) and its
  // text beside the bar.
  int progress = -1;
  std::string info;
};

struct RF_TASK {
  enum : uint8_t { kQueued = 0, kSent = 1, kFailed = 2, kDone = 3 };

  RF_TASK(const TTDVE& route_in, const RETRANS_ADDR& retrans_in, uint32_t now);

  uint8_t state = kQueued;
  std::optional<TaskTile> tile;
  RequestArea packet{};
  uint32_t firstSendTick = 0;
  uint32_t endTick = 0;
  uint32_t lastSendTick = 0;
  uint32_t tries = 0;
  uint32_t programStep = 0;
  uint32_t answerTimeout = 1500;
  bool newIdWrite = false;
  bool fobNumberWrite = false;
  bool doneWhenSent = false;
  bool restoresFrequency = false;
  std::string text;
  TTDVE route;
  TTDVE lastRoute;
  RETRANS_ADDR retrans;
  BUFFER_PACKET answer;
  int64_t answerTime = 0;  // ms since the epoch
  uint8_t replyKind = 0;
  std::string paramName;
  uint16_t programBase = 0x4100;
  bool retryOnTimeout = false;
  // Sent at once to a device that listens all the time: no answer within
  // `answerTimeout` fails it. It is not sent again later, and a later
  // answer of the device (to another write) is not taken as its own.
  bool failOnTimeout = false;
  // An EPROM read made just before a write is built on it: only an answer
  // of the addressee itself (through its own envelope when it is a
  // retransmitter) for the same bytes completes it.
  bool readBeforeWrite = false;
  // Called just before each try leaves, to make the packet again from what
  // is true at that moment (the PC's clock for a clock set), not when the
  // task was queued.
  std::function<void(RF_TASK&)> beforeSend;
  // A write that was to go at once (through a retransmitter, at once by
  // its caller) while another exchange with its addressee held it: it goes
  // as soon as nothing holds it.
  bool sendWhenFree = false;
  // The receiver did not take the last send (its periodic packet ran):
  // no try was counted. A task sent at once is tried again, or fails, when
  // its answer time has passed as if it had gone.
  bool refused = false;
  // Called once when the task is done or has failed (not when deleted).
  std::function<void(const RF_TASK&)> finished;
  // Called once when the task is deleted before it ended, whoever deletes
  // it (its tile, a clear of the queue, a deletion of a block's tasks),
  // after it left the queue. Not called when the queue itself goes away
  // with its owner, nor for a task that has ended.
  std::function<void(const RF_TASK&)> dropped;

  bool Pending() const { return state == kQueued || state == kSent; }
  bool Finished() const { return state == kFailed || state == kDone; }
  uint8_t Type() const { return packet[1]; }
  uint32_t Addressee() const { return packet[2] | packet[3] << 8 | static_cast<uint32_t>(packet[4]) << 16; }
};

bool IsLoraWanRoute(const TTDVE& route);
inline std::string TaskParamName(const RF_TASK& task) { return task.paramName; }

// The service access check (shared with the other service windows).
inline constexpr std::string_view kAccessCode = foundation::kServiceAccessCode;
using foundation::CheckAccessPassword;

// A switch of the queue that other windows may set and the window shows as
// a check mark: it tells the window of each change, whoever makes it.
class TaskQueueSwitch {
 public:
  explicit TaskQueueSwitch(bool on) : on_(on) {}
  TaskQueueSwitch& operator=(bool on) {
    if (on == on_) return *this;
    on_ = on;
    if (Changed) Changed(on);
    return *this;
  }
  operator bool() const { return on_; }
  std::function<void(bool)> Changed;

 private:
  bool on_;
};

class RadioTaskQueue {
 public:
  // Hooks the workbench fills in.
  std::function<uint32_t()> Tick;
  std::function<bool(const TTDVE&, std::span<uint8_t>, uint8_t, const RETRANS_ADDR&)> SendPacket;
  std::function<TTDVE()> DefaultSendInfo;
  std::function<void(RF_TASK&, const TTDVE&)> ProgramBlockStep;
  std::function<void()> ShowPacketsPage;  // message 1432
  // A pending task goes away while the radio counters window is open.
  std::function<void(uint32_t addressee)> CounterCommandGone;
  // No task for `addressee` is pending any more: the last one ended (done
  // or failed) or left the queue. Told after the handlers of that task ran,
  // so a task they queued on it (a write on its read) still counts.
  std::function<void(uint32_t addressee)> CounterCommandsEnded;
  std::function<void()> TilesChanged;
  // The operator's choice of retransmitter; nothing on cancel.
  std::function<std::optional<RETRANS_ADDR>(const RETRANS_ADDR&)> ChooseRetransmitter;
  // A corrected password of 8 characters; nothing on cancel.
  std::function<std::optional<std::string>(const std::string&)> AskPassword;

  std::string password = "58302947";
  // Done tasks deleted on the 3000 ms timer: all of them, or those done
  // more than 3 minutes ago; failed tasks stay.
  TaskQueueSwitch auto_delete_done{true};
  TaskQueueSwitch auto_delete_after_3min{false};

  static constexpr int kTileStep = 56;
  static constexpr uint32_t kMaxTries = 20;
  static constexpr uint32_t kMaxProgramTries = 100;

  const std::vector<std::unique_ptr<RF_TASK>>& Tasks() const { return tasks_; }
  int Count() const { return static_cast<int>(tasks_.size()); }

  // A write that the device confirms with an OK '+' ('E', 'P', 'C', 'c',
  // 'S', 200). The OK names the device and not the request, so a late OK
  // of an earlier try looks the same as the OK of the next one.
  static bool IsAcknowledgedWrite(const RF_TASK& task);
  // One write exchange with a device at a time: a write is held (not sent)
  // while another write to its addressee has been tried and waits for its
  // OK, or while the device is unsettled (below).
  bool WriteHeld(const RF_TASK& task) const;
  // False for a write that is held; true for anything else.
  bool MaySend(const RF_TASK& task) const { return !IsAcknowledgedWrite(task) || !WriteHeld(task); }
  // A device is unsettled after a write try to it ended unconfirmed (its
  // task failed or was deleted after it went out): the device may still
  // confirm that try. An OK it sends then confirms no write, and no write
  // goes to it, until its next packet of its own shows that the listening
  // window of that try has closed (a battery device answers a request at
  // once, before anything else it sends; a LoRaWAN server delivers a
  // request at the device's next contact, so there it takes the second).
  // A device that always listens (its tasks are resent or fail on time-out)
  // answers within the task's answer time: it settles also once that time
  // has passed again after the try ended (CheckTaskTimeouts).
  bool Unsettled(uint32_t addressee) const { return unsettled_.contains(addressee); }
  // A packet of the device's own other than an OK was heard.
  void DeviceHeard(uint32_t addressee);
  // After a packet of `addressee` (heard through `heard_through`) whose
  // handling sent it nothing: its first pending write goes now when it was
  // held from going at once and nothing holds it any more (a write before
  // it was confirmed, or the device settled).
  void SendHeldWrite(uint32_t addressee, const TTDVE& heard_through);
  // Attempts made so far (each send of a task counts).
  uint64_t Attempts() const { return attempts_; }

  RF_TASK& AddTask(std::unique_ptr<RF_TASK> task);
  bool SendTaskPacket(RF_TASK& task, const TTDVE& route, const std::string& hint);
  void MarkTaskAttempt(RF_TASK& task, const std::string& hint);
  void RetryTask(RF_TASK& task, uint32_t max_tries);
  void CompleteTask(RF_TASK& task, const BUFFER_PACKET& answer, const std::string& message, int64_t now_ms);
  void CheckTaskTimeouts();
  RF_TASK* FindTaskOfTile(const std::string& tile_name);
  void LayoutTaskTiles();
  void DeleteTask(RF_TASK* task);
  void DeleteBlockTasks(uint32_t addressee, uint8_t type);
  void DeleteRamReadTasks(uint32_t id) { DeleteBlockTasks(id, 'a'); }
  void DeleteFlashReadTasks(uint32_t id) { DeleteBlockTasks(id, 'm'); }
  void SendNextBlockTask(uint32_t addressee, uint8_t type);
  void SendNextRamRead(uint32_t id) { SendNextBlockTask(id, 'a'); }
  void SendNextFlashRead(uint32_t id) { SendNextBlockTask(id, 'm'); }
  bool FindEpromWriteTask(uint32_t addressee, uint32_t retrans_id, uint8_t zone, uint8_t enabled) const;
  bool DeleteEpromWriteTask(uint32_t addressee);
  void DeleteEpromWriteTasks(uint32_t addressee);
  void ClearTasks();
  void DeleteFinishedTasks();
  // The 3000 ms timer: automatic deletion of done tasks.
  void Timer2Tick();
  bool HasPendingFrequencyRestore() const;

  // Requests (each returns the task it queued, or null).
  RF_TASK* QueueEpromWrite(const TTDVE& route, uint32_t id, uint8_t address, std::span<const uint8_t> data,
                           const RETRANS_ADDR& retrans, const std::string& text, uint8_t option);
  RF_TASK* QueueEpromRead(const TTDVE& route, uint32_t id, uint8_t address, uint8_t count, const RETRANS_ADDR& retrans);
  RF_TASK* QueueRamRead(const TTDVE& route, uint32_t id, uint16_t address, uint8_t count, const RETRANS_ADDR& retrans);
  RF_TASK* QueueFlashRead(const TTDVE& route, uint32_t id, uint16_t address, uint8_t count,
                          const RETRANS_ADDR& retrans);
  RF_TASK* QueueArchiveRead(const TTDVE& route, uint32_t id, uint8_t days_back, const RETRANS_ADDR& retrans);
  RF_TASK* QueueModbusOperation(const TTDVE& route, uint32_t id, uint32_t operation, std::span<const uint16_t> words,
                                const RETRANS_ADDR& retrans);
  RF_TASK* QueueParamWrite(const TTDVE& route, uint32_t id, uint8_t param, uint32_t value,
                           const RETRANS_ADDR& retrans);
  RF_TASK* QueueRetransParamWrite(const TTDVE& route, uint32_t retrans_id, uint8_t param, uint32_t value,
                                  const RETRANS_ADDR& retrans);
  RF_TASK* QueueControlWrite(const TTDVE& route, uint32_t id, uint8_t value, uint8_t second,
                             const RETRANS_ADDR& retrans, const std::string& text, uint8_t option);
  RF_TASK* QueueIrbasValueWrite(const TTDVE& route, uint32_t id, double reading, bool at_once,
                                const RETRANS_ADDR& retrans);
  RF_TASK* QueueCounterCorrection(const TTDVE& route, uint32_t id, uint8_t a, uint8_t b, uint8_t c,
                                  const RETRANS_ADDR& retrans);
  RF_TASK* QueueGasValve(const TTDVE& route, uint32_t id, bool close, uint32_t timeout_ms, uint8_t option,
                         const RETRANS_ADDR& retrans);
  RF_TASK* QueueCalibrationExtend(const TTDVE& route, uint32_t id, const RETRANS_ADDR& retrans, int64_t now_ms);
  RF_TASK* QueueIrbasParamsWrite(const TTDVE& route, uint32_t id, uint8_t answer_wait, uint8_t attempts, int period,
                                 uint8_t inputs, uint8_t service_period, const RETRANS_ADDR& retrans);
  RF_TASK* QueuePasswordWrite(const TTDVE& route, uint32_t id, bool irbas, const std::string& password_text,
                              const RETRANS_ADDR& retrans);
  RF_TASK* QueueIrbasSerialChange(const TTDVE& route, uint32_t id, uint32_t new_id, const RETRANS_ADDR& retrans);
  RF_TASK* QueueTdvkIdWrite(const TTDVE& route, uint32_t id, uint32_t new_id, const RETRANS_ADDR& retrans);
  RF_TASK* QueueCarrierFrequencyWrite(const TTDVE& route, uint32_t id, uint16_t word, uint8_t option,
                                      const RETRANS_ADDR& retrans);
  RF_TASK* QueueRetransEpromRequest(const TTDVE& route, const RETRANS_ADDR& retrans, uint8_t address, uint8_t count);
  // Retransmitter set-up reads (retrans_setup_reads.cpp): an EPROM request
  // to the retransmitter, resent after 20 s until answered, its answer kind
  // in `replyKind`.
  RF_TASK* QueueRetransParamsRequest(const TTDVE& route, const RETRANS_ADDR& retrans);
  RF_TASK* QueueRetransRequestKind1(const TTDVE& route, const RETRANS_ADDR& retrans);
  RF_TASK* QueueRetransRequestKind2(const TTDVE& route, const RETRANS_ADDR& retrans);
  RF_TASK* QueueRetransRequestKind3(const TTDVE& route, const RETRANS_ADDR& retrans);
  RF_TASK* QueueRetransRestartsRequest(const TTDVE& route, const RETRANS_ADDR& retrans);
  RF_TASK* QueueRetransMercuryRequest(const TTDVE& route, const RETRANS_ADDR& retrans);
  // Relays (retrans_relays.cpp), both through a retransmitter: without an
  // enabled address the operator chooses one (cancel: null, nothing
  // queued). The retransmitter's relay output: EPROM byte 1 = 0x00 closed
  // or 0xAA open; a zone of 0 takes the zone of the retransmitter's tile
  // (`tile_zone_of`), 0xFF when that is 0 too.
  RF_TASK* QueueRetransRelay(const TTDVE& route, const RETRANS_ADDR& retrans, bool close,
                             const std::function<uint8_t(const BLOCK_ID&)>& tile_zone_of);
  // An electricity meter's relay through the retransmitter: parameter 8
  // with the meter's network address (most significant byte first) and the
  // state byte (0x00 on, 0xAA off).
  RF_TASK* QueueMeterRelay(const TTDVE& route, const RETRANS_ADDR& retrans, uint32_t meter, uint8_t state);
  // A parameter command with its data bytes ('P', parameter at byte 10, the
  // data from byte 11), and a request to the ДГБ Kenit unit behind a
  // retransmitter ('P' with the code as parameter: 250 its state, 249 its
  // firmware update).
  RF_TASK* QueueParamCommand(const TTDVE& route, uint32_t id, uint8_t param, std::span<const uint8_t> data,
                             const RETRANS_ADDR& retrans);
  RF_TASK* QueueDgbParamsRequest(const TTDVE& route, uint32_t id, uint8_t code, uint32_t value,
                                 const RETRANS_ADDR& retrans);
  // The settings of a TDV-K or Irbas-UV service packet (bytes 10..15 edited,
  // model code at 17) written to its EPROM.
  RF_TASK* QueueParamsWrite(const TTDVE& route, uint32_t id, std::span<const uint8_t> service_packet,
                            const RETRANS_ADDR& retrans);
  RF_TASK* QueueKeyFobNumber(const TTDVE& route, uint32_t fob, uint32_t number);
  RF_TASK* QueueKeyFobPeriod(const TTDVE& route, uint32_t fob, uint8_t period);
  RF_TASK* QueueKeyFobCalibration(const TTDVE& route, uint32_t fob, uint8_t value);
  // A key fob's EPROM: at most 31 bytes written, 1..48 read.
  RF_TASK* QueueKeyFobEpromWrite(const TTDVE& route, uint32_t fob, uint8_t address, std::span<const uint8_t> data);
  RF_TASK* QueueKeyFobEpromRead(const TTDVE& route, uint32_t fob, uint8_t address, uint8_t count);

 private:
  uint32_t Now() const { return Tick ? Tick() : 0; }
  TTDVE RouteFilled(const TTDVE& route) const;
  std::unique_ptr<RF_TASK> NewTask(const TTDVE& route, const RETRANS_ADDR& retrans, const std::string& text) const;
  void SendAtOnceOverLoraWan(RF_TASK& task);
  void FailTask(RF_TASK& task);
  // Every deletion takes its tasks out of the queue with TakeTasks, lays
  // the tiles out again and then tells those that had not ended.
  std::vector<std::unique_ptr<RF_TASK>> TakeTasks(const std::function<bool(const RF_TASK&)>& which);
  static void TellDropped(const std::vector<std::unique_ptr<RF_TASK>>& gone);
  // TellDropped, and then CounterCommandsEnded for each addressee of a
  // pending task gone that has none left.
  void TellGone(const std::vector<std::unique_ptr<RF_TASK>>& gone);
  // CounterCommandsEnded when no task for `addressee` is pending.
  void TellWhenNoneLeft(uint32_t addressee);
  void Changed() {
    if (TilesChanged) TilesChanged();
  }
  // A tried write of `task` ended or left unconfirmed.
  void Unsettle(const RF_TASK& task);

  std::vector<std::unique_ptr<RF_TASK>> tasks_;
  // Unsettled devices: the packets of their own still to be heard, and
  // for one that always listens the tick from which it is settled anyway.
  struct Unsettling {
    int packets_left = 0;
    bool timed = false;
    uint32_t quiet_from = 0;
  };
  std::map<uint32_t, Unsettling> unsettled_;
  uint64_t attempts_ = 0;
};

}  // namespace radio
