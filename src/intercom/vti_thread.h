#pragma once
// ThreadVti: the worker of the talk-unit tool window. It opens the serial
// line of the current raw connection at 115200 8N1, then runs the jobs the
// window queues (VTI_TASK_LIST), one at a time, over the talk-unit
// protocol: request [code, data..., checksum], answer of a known length,
// retries, an exchange log. Results go to the window by synchronized calls
// (VtiWindow, run on the window's thread while the worker waits) and the
// link lamp by the posted link state.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "intercom/remote_talk.h"
#include "intercom/talk_playback.h"
#include "intercom/train_config.h"
#include "intercom/vti_tasks.h"
#include "intercom/vti_frames.h"

class SERIAL_LOG;
class TZVDConnection;
namespace audio {
class MLAWFILE;
}

namespace intercom {

// Control codes of the ESC frame sent to the ВТИ while a stream runs.
inline constexpr uint8_t kVtiEscToPanel = 0x00;
inline constexpr uint8_t kVtiEscFromPanel = 0x01;
inline constexpr uint8_t kVtiEscBreak = 0xFF;

// Link states of the posted message 1424.
inline constexpr int kVtiLinkFailed = 0;
inline constexpr int kVtiLinkAnswered = 1;
inline constexpr int kVtiLinkStarted = 2;

// Worker states besides the job states of the job table.
inline constexpr uint8_t kVtiStateEnded = 0;
inline constexpr uint8_t kVtiStateOpening = 1;
inline constexpr uint8_t kVtiStateIdle = 2;
inline constexpr uint8_t kVtiStateRecording = 30;

// What the worker calls on its window. Every call but PostLinkState runs
// through Synchronize; none is made once the window has gone.
class VtiWindow {
 public:
  virtual ~VtiWindow() = default;
  // Runs `call` on the window's thread and returns after it ran, or at once
  // without running it when the window has gone.
  virtual void Synchronize(const std::function<void()>& call) = 0;
  // Message 1424 (posted, never waited for).
  virtual void PostLinkState(int state) = 0;

  virtual void ShowPortState(const std::string&) {}
  virtual void ShowOperation(const std::string&) {}
  virtual void ShowDetail(const std::string&) {}
  virtual void SetCaption(const std::string&) {}
  virtual void AddMessage(const std::string&) {}
  // A box telling why a write was not made.
  virtual void ShowRefusal(const std::string&) {}
  virtual void ShowInformation() {}
  virtual void ShowSignals() {}
  virtual void ShowPanelRow(uint8_t /*row*/, const uint8_t* /*state4*/, uint8_t /*extra*/) {}
  virtual void OnPanelChanges(uint16_t /*word*/) {}
  virtual void OnRestarted() {}
  virtual void ShowDebugValues() {}
  virtual void ClearDebugValues() {}
  virtual void ShowPollResult() {}
  virtual void ShowVersion() {}
  virtual void ShowPanelVersion() {}
  virtual void ShowRestartResult(const std::string&) {}
  virtual void ShowTrainNumber(uint8_t /*address*/, uint16_t /*number*/) {}
  virtual void ShowHwid(uint8_t /*address*/, uint8_t, uint8_t) {}
  virtual void AddHwidLine(uint8_t /*address*/, uint8_t, uint8_t) {}
  virtual void EditThreshold(uint8_t /*address*/, uint8_t /*value*/) {}
  virtual void OnThresholdSet(uint8_t /*address*/, uint8_t /*value*/) {}
  virtual void ShowTestResult(bool /*ok*/) {}
  virtual void ShowLevels() {}
  virtual void ShowLevelsSet() {}
  // 1 file playback started, 2 ended, 3 list playback started, 4 ended.
  virtual void OnPlaybackState(int /*code*/) {}
  // The recording level 0..255, or -1 once the recording has ended.
  virtual void ShowRecordLevel(int /*level*/) {}
  // A status line of a talk with the dispatch server, for the dispatch
  // link; whether the dispatch window is open.
  virtual void PostCdpLine(const std::string& /*line*/) {}
  virtual bool CdpWindowOpen() { return false; }
  // Memory, panel list and SD card jobs (unit_memory_job.cpp, sd_job.cpp).
  virtual void ShowSetupBlock(const VtiMemoryBlock& /*block*/) {}
  virtual void OnSetupWritten() {}
  virtual void ShowSlaveSetup(uint8_t /*address*/, const VtiMemoryBlock& /*block*/) {}
  virtual void OnPanelListWritten(uint8_t /*address*/, bool /*ok*/) {}
  virtual void OnPanelListRead(uint8_t /*address*/, bool /*ok*/) {}
  virtual void ShowProgress(int /*maximum*/) {}
  virtual void StepProgress(int /*position*/) {}
  virtual void HideProgress() {}
  virtual void ShowSdCard(uint32_t /*sector_count*/) {}
  virtual void ShowSdWritePointer(uint16_t /*pointer*/) {}
  // The header of record `record_index` is in the sector read buffer.
  virtual void AddSdRecord() {}
  virtual void OnSdRecordRead() {}
  virtual void OnSectorWritten(int /*result*/) {}
  virtual void OnFsWritten(int /*result*/) {}
  virtual void OnFsRead(int /*result*/) {}
};

// A window's side of Synchronize: `post` hands a call to the window's
// thread (a queued call); Run waits until it ran or the gate closed. The
// window closes the gate before it waits for the worker to end, so a worker
// waiting in Run goes on and nothing runs on a window being destroyed.
class VtiSyncGate {
 public:
  using Poster = std::function<void(std::function<void()>)>;
  explicit VtiSyncGate(Poster post);
  void Run(const std::function<void()>& call);
  // Window thread.
  void Close();
  bool closed() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool closed = false;
    uint64_t ran = 0;
  };
  Poster post_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  uint64_t issued_ = 0;  // worker thread only
};

class ThreadVti {
 public:
  // Created stopped: the window sets the log, attempts and connection, then
  // calls Start.
  ThreadVti(uint32_t timeout_ms, uint8_t port);
  ~ThreadVti();
  ThreadVti(const ThreadVti&) = delete;
  ThreadVti& operator=(const ThreadVti&) = delete;

  void Start();
  // Asks the worker to end; every exchange and wait tests it.
  void Terminate();
  // Waits for the worker to end.
  void WaitFor();
  bool Terminated() const { return terminated_.load(); }

  // The exchange of one request (its first request_length bytes) and an
  // answer of answer_length bytes, with the retries; errors go to the log
  // and, with `report`, to the window's message list.
  bool Exchange(int request_length, int answer_length, bool report);
  // The exchange with the link state around it and "Команда 0x.. не
  // выполнена..." on failure.
  bool Command(int request_length, int answer_length, bool report);
  // [F1, address, sub, data]: tried until the flags' bit 0 is set, at most
  // 20 times; false at once when the command fails.
  bool LineCommand(uint8_t address, uint8_t sub_command, uint8_t data, uint8_t& result1, uint8_t& result2);
  // The checksum into byte n-1 of the request (nothing for n = 0 or above
  // the buffer).
  void SetChecksum(int n);
  void ReportError(const std::string& text, bool show);
  // The two-byte control frame [0x1B, code] of a running audio stream,
  // written at once outside the exchange (no checksum, no answer); false,
  // with "Не удалось послать ESC команду..." in the log and the window,
  // when the write fails. Nothing is sent once the worker is told to end.
  bool SendEsc(uint8_t code);

  // One pass of the job loop (tests drive it without the thread).
  void RunTasks();

  VTI_TASK_LIST tasks;

  // Set by the window before Start (the connection is the current one).
  TZVDConnection* connection = nullptr;
  VtiWindow* window = nullptr;
  SERIAL_LOG* log = nullptr;
  std::atomic<uint32_t> timeout_ms;
  std::atomic<int32_t> retries{5};
  std::atomic<uint8_t> state{0};
  std::atomic<bool> stop_request{false};
  std::atomic<uint32_t> reread_countdown{0};
  bool clock_set = false;
  // The clock source of job 24 (tests).
  std::function<std::time_t()> now;

  // Exchange buffers.
  uint8_t request[kVtiBufferSize] = {};
  uint8_t answer[kVtiBufferSize] = {};
  uint16_t received_length = 0;

  // Results the window reads inside the synchronized calls.
  std::string message;
  uint8_t info[16] = {};
  uint8_t signal = 0;
  uint16_t debug_values[4] = {};
  uint8_t debug_answer[4] = {};
  uint8_t poll_request[3] = {};
  uint8_t poll_answer[3] = {};
  uint8_t poll_copy[6] = {};
  uint8_t panel_row = 0;
  uint8_t panel_state[5] = {};
  uint16_t panel_changes = 0;
  uint8_t version_address = 0;
  uint16_t version = 0;
  uint8_t version_build = 0;
  uint8_t test_result[57] = {};
  bool ok_flag = false;
  uint8_t levels[5] = {};
  // The write a level read (job 43) was made for, 0 for none.
  uint8_t levels_write = 0;
  // The train number of the last job 33 result came from a unit that
  // answered every read (its identity and the three memory bytes); false
  // when the number shown is the 0 of a unit that did not answer.
  bool train_number_read = false;
  // The state flags of panel row 0, kept by the window.
  std::atomic<uint8_t> row0_state{0};

  // Sound streams: the shared sound file the playback jobs send, the stop
  // request and control code the window sets while they run, the panel
  // list of job 38 (count and up to 64 addresses), the chart of the unit's
  // buffer fill, and the talk recording of job 18 (in `work_dir`).
  audio::MLAWFILE* sound_file = nullptr;
  std::atomic<bool> playback_stop{false};
  std::atomic<uint8_t> playback_control{0};
  uint8_t playback_list[65] = {};
  VtiChartSamples chart;
  std::string work_dir = ".";
  VtiTalkRecording recording;
  // The remote talk (remote_talk.cpp).
  VtiTalk talk;

  // Memory, panel list and SD card (unit_memory_job.cpp, sd_job.cpp): the
  // block of the last memory job with the unit's line address, the window's
  // panel list, the sector buffers with the last status and write result,
  // the card's size and write pointer, the record found or read, the full
  // scan flag and the file of the file-system jobs.
  VtiMemoryBlock memory_block;
  uint8_t memory_line_address = 0;
  // The settings block as last read from the ВТИ (or written to it): the
  // bytes of a block to write that differ from it are the operator's edits.
  uint8_t setup_base[64] = {};
  bool setup_base_read = false;
  VTI_TRAIN_PU_LIST* panel_list = nullptr;
  uint8_t sector_read[512] = {};
  uint8_t sector_write[512] = {};
  uint8_t sector_status = 0;
  int sector_result = 0;
  uint32_t sd_sector_count = 0;
  uint16_t sd_write_pointer = 0;
  uint16_t record_index = 0;
  std::atomic<bool> full_scan{false};
  std::string fs_file;
  // One read of card sector n into sector_read, with the retries; one write
  // of sector_write to sector n, read back and compared (sector_result).
  bool ReadSector(uint32_t n);
  bool WriteSector(uint32_t n);
  // The firmware image of the update jobs (unit_firmware.cpp): 65536 bytes,
  // 0xFF where the file has no data, and the length the loader returned.
  std::vector<uint8_t> firmware_image = std::vector<uint8_t>(65536, 0xFF);
  uint32_t firmware_size = 0;

  // Stores the three poll bytes and queues job 7.
  void Poll(uint8_t address, uint8_t sub_command, uint8_t data);
  // Job 4 for the 64 bytes at `memory_address`; job 5 writing `data` there.
  void ReadSetupBlock(uint16_t memory_address);
  void WriteSetupBlock(uint16_t memory_address, const uint8_t (&data)[64]);

 private:
  void Execute();
  void RunTask(const VTI_TASK& task);
  void Sync(const std::function<void(VtiWindow&)>& call);
  void PostLink(int state);
  bool Sleep(uint32_t ms);
  void SetRequest(std::initializer_list<uint8_t> bytes);
  bool Request(std::initializer_list<uint8_t> bytes, int answer_length, bool report = true);

  void JobInformation();
  void JobClock();
  void JobSignals(bool relays, uint16_t word);
  void JobPanelStates(uint8_t rows);
  void JobPanelChanges();
  void JobMode(bool master);
  void JobAmplifier(bool on);
  void JobTalk(uint8_t address);
  void JobDebug();
  void JobPoll();
  void JobRestart();
  void JobLevels(bool set, uint8_t channel, uint32_t value, uint8_t extra);
  void JobVersion(uint8_t address, bool panel);
  void JobThreshold(uint8_t address);
  void JobSetThreshold(uint8_t address, uint8_t value);
  void JobLineRestart(uint8_t address);
  void JobJumper(uint8_t address);
  void JobTrainNumbers(uint8_t address);
  uint16_t ReadTrainNumber(uint8_t address);
  void JobHwid(uint8_t address, bool list);
  void JobTestControl(uint8_t test);
  // Sound streams (talk_playback.cpp).
  void JobPlayFile();
  void JobPlayList();
  void JobSdPlayback(uint16_t number, uint8_t flags);
  void JobRecordTalk();
  void FinishPlayback(bool pressed, bool end_of_file, int state_code);
  void JobServerTalk(uint8_t address);
  void JobRemoteTalk(uint8_t address);
  friend class VtiServerTalkRun;
  friend class VtiRemoteTalkRun;
  // Memory and panel list (unit_memory_job.cpp).
  void JobReadSetup(const VTI_TASK& task);
  void JobWriteSetup(const VTI_TASK& task);
  void JobReadSlaveMemory(const VTI_TASK& task);
  void JobWriteLziMemory(const VTI_TASK& task);
  void JobWritePanelList(uint8_t address);
  void JobReadPanelList(uint8_t address);
  bool SetupStep(bool write, uint16_t address, uint8_t* data);
  bool WritePanelEntry(uint8_t address, int index);
  bool ReadPanelEntry(uint8_t address, int index, uint8_t (&entry)[8]);
  bool LineVtiPage(uint8_t address, int index);
  // Firmware (unit_firmware.cpp).
  void JobUpdateVti();
  void JobUpdateLine(uint8_t address, bool lzi);
  // SD card (sd_job.cpp).
  void JobScanRecords();
  void JobReadRecord(uint32_t long_value);
  void JobWriteFs();
  void JobReadFs();
  bool SectorSleep(int sleeps);
  // Bytes waiting on the line, taken at most `max`; -1 after a failed port
  // query (reported).
  int StreamRead(uint8_t* buffer, int max);
  bool StreamWrite(const uint8_t* data, size_t n);

  uint8_t port_;
  // The SD card jobs count their own tries: each exchange is one attempt.
  bool single_attempt_ = false;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// The job state shown while a job of `code` runs (0 for a code outside
// 1..44).
uint8_t VtiJobState(uint8_t code);

}  // namespace intercom
