/*
 * Drives a talk unit over a serial line from one worker thread, taking numbered jobs from a queue.
 * Execute opens the port, queues job 9 and then loops over RunTasks, which hands each task to
 * RunTask. A job builds its frame with SetRequest, and Command wraps Exchange, which sends, waits,
 * retries and checks the answer. All jobs share the request and answer buffers, so a job copies
 * what it needs out of the answer before the next exchange. Results are stored in members and
 * shown through Sync, which blocks the worker while the window reads them; that is why these
 * members carry no lock.
 */
#include "intercom/vti_thread.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "devkit/byte_exchange.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace intercom {

namespace {

constexpr int32_t kVtiBaudIndex115200 = 11;

// Indexed by the job code; entry 0 is only a filler, as codes start at 1. Several codes may share
// a state: 1, 2 and 3 all give 3, and 35 and 36 both give 34. Code 18 gives 30, which is
// kVtiStateRecording, so a change here has to keep the state constants in step.
const uint8_t kVtiJobStates[45] = {0,  3,  3,  3,  4,  5,  6,  7,  9,  8,  10, 11, 12, 13, 14,
                                   15, 16, 17, 30, 18, 19, 20, 21, 23, 22, 24, 25, 26, 27, 27,
                                   28, 29, 31, 32, 33, 34, 34, 35, 36, 37, 38, 39, 40, 41, 42};

// The buffer holds two digits and the terminator, which is enough for every value of a byte: 0x0A
// gives "0A".
std::string VtiHex2(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

}  // namespace

// The range test guards the table index; a code such as 45 gives 0 instead of a read past the end.
uint8_t VtiJobState(uint8_t code) { return code >= 1 && code <= 44 ? kVtiJobStates[code] : 0; }

// ---- VtiSyncGate ----

VtiSyncGate::VtiSyncGate(Poster post) : post_(std::move(post)) {}

// Numbers the call, posts it and sleeps until the window's thread reports that number as run or
// the gate is closed. The mutex is not held while posting or while the call runs, so a poster that
// runs the call at once does not deadlock: the wait then finds its condition already true.
void VtiSyncGate::Run(const std::function<void()>& call) {
  // The posted function keeps its own reference to the shared state, so it can still lock the
  // mutex and see the closed flag if it is run after the gate object is gone.
  const std::shared_ptr<Shared> shared = shared_;
  const uint64_t ticket = ++issued_;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->closed) return;
  }
  // Only a pointer to the caller's function is posted. It is valid just as long as Run is waiting,
  // so the posted code must test the closed flag before it follows the pointer.
  const std::function<void()>* pending = &call;
  post_([shared, pending, ticket] {
    // The window's thread; Close runs on it too, so the worker is still
    // waiting for this call whenever the gate is open here.
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->closed) return;
    }
    (*pending)();
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->ran = ticket;
    shared->done_cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  // The condition is tested under the mutex before sleeping, so a call that finished, or a Close
  // that came, before this line is not missed.
  shared->done_cv.wait(lock, [&] { return shared->closed || shared->ran >= ticket; });
}

// Wakes a worker waiting in Run, which then returns although its call may not have run. Later
// calls to Run return without posting.
void VtiSyncGate::Close() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->closed = true;
  shared_->done_cv.notify_all();
}

bool VtiSyncGate::closed() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->closed;
}

// ---- ThreadVti ----

ThreadVti::ThreadVti(uint32_t timeout, uint8_t port) : timeout_ms(timeout), port_(port) {
  // The system clock is the default source; replacing this function gives JobClock a fixed time.
  now = [] { return std::time(nullptr); };
}

// The order matters: the stop flag comes first or the join would wait for an endless loop, and the
// queue is cleared only after the join, when the worker can no longer take or add tasks.
ThreadVti::~ThreadVti() {
  Terminate();
  WaitFor();
  tasks.Clear();
}

void ThreadVti::Start() {
  // A second Start while the thread object is still joinable does nothing; assigning over a
  // joinable std::thread would end the program.
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void ThreadVti::Terminate() { terminated_.store(true); }

void ThreadVti::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

// Does nothing without a window. The inner function captures by reference, which holds because
// Synchronize returns only after the call ran or was dropped.
void ThreadVti::Sync(const std::function<void(VtiWindow&)>& call) {
  VtiWindow* target = window;
  if (!target) return;
  target->Synchronize([&] { call(*target); });
}

void ThreadVti::PostLink(int link_state) {
  if (window) window->PostLinkState(link_state);
}

// Sleeps in steps of at most 5 ms so that Terminate is noticed quickly: 12 ms becomes 5, 5 and 2.
// False means the worker is to end and the job should return.
bool ThreadVti::Sleep(uint32_t ms) {
  for (uint32_t waited = 0; waited < ms; waited += 5) {
    if (Terminated()) return false;
    sys::Sleep(std::min<uint32_t>(5, ms - waited));
  }
  return !Terminated();
}

// n is the full frame length including the checksum, which covers the n - 1 bytes before it.
void ThreadVti::SetChecksum(int n) {
  if (n <= 0 || n > static_cast<int>(kVtiBufferSize)) return;
  request[n - 1] = VtiChecksum(std::span<const uint8_t>(request, static_cast<size_t>(n - 1)));
}

// The log gets the text in either case; `show` decides only whether the window sees it too.
void ThreadVti::ReportError(const std::string& text, bool show) {
  if (log) log->write_text(text);
  if (!show) return;
  message = text;
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
}

bool ThreadVti::SendEsc(uint8_t code) {
  if (Terminated()) return false;
  // The frame is a local array, so sending it leaves the request buffer untouched.
  const uint8_t frame[2] = {0x1B, code};
  if (connection && connection->AdapterWrite(frame, 2)) return true;
  ReportError("Не удалось послать ESC команду...", true);
  return false;
}

// True means that `answer` holds a full frame that passed the checks. No answer, a short answer, a
// wrong first byte or a bad checksum costs one attempt and is tried again. A port fault, a failed
// Take of a full or short answer, or cancellation ends the exchange at once, whatever attempts
// remain.
bool ThreadVti::Exchange(int request_length, int answer_length, bool report) {
  // Both lengths are checked against the fixed buffers here, before the spans and copies below
  // rely on them.
  if (request_length <= 0 || request_length > static_cast<int>(kVtiBufferSize) || answer_length <= 0 ||
      answer_length > static_cast<int>(kVtiBufferSize))
    return false;
  const size_t expected = static_cast<size_t>(answer_length);
  // `retries` counts all attempts, the first included: 5 means one send and up to four repeats.
  // Zero or a negative setting still gives one attempt.
  const int attempts = single_attempt_ ? 1 : std::max<int32_t>(1, retries.load());
  devkit::ByteExchange exchange(connection, &kVtiProtocol);
  for (int attempt = 0;;) {
    if (Terminated()) return false;
    received_length = 0;
    if (log) {
      if (attempt > 0) log->write_text(" Повторная попытка номер: " + std::to_string(attempt));
      log->write_text(" Посылаем байт: " + std::to_string(request_length) + ", ждем ответа длиной " +
                      std::to_string(answer_length) + " байт");
      log->write_out_bytes(request, static_cast<size_t>(request_length));
    }
    devkit::ExchangeOptions options;
    options.purge = true;
    options.timeout_ms = static_cast<int>(timeout_ms.load());
    // The wait watches the same flag that Terminate sets, so a long timeout does not delay the end
    // of the worker. It comes back as the Cancelled fault, which is not reported.
    options.cancel = &terminated_;
    const int32_t n = exchange.SendAndWait(std::span<const uint8_t>(request, static_cast<size_t>(request_length)),
                                           expected, options);
    if (n < 0) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::NoAnswer:
          ReportError("ВТИ не отвечает...", report);
          break;
        case devkit::ExchangeFault::OutQueue:
          ReportError(exchange.NamingPort("Не удается определить количество байт в передатчике..."), report);
          return false;
        case devkit::ExchangeFault::Drain:
          ReportError(exchange.NamingPort("Передатчику не удается послать байты ..."), report);
          return false;
        case devkit::ExchangeFault::InQueue:
          ReportError(exchange.NamingPort("Не удается определить количество принятых байт..."), report);
          return false;
        case devkit::ExchangeFault::Cancelled:
          return false;
        default:
          ReportError(exchange.NamingPort("Не удалось послать запрос..."), report);
          return false;
      }
    } else if (static_cast<size_t>(n) == expected) {
      if (!exchange.Take(std::span<uint8_t>(answer, expected))) {
        ReportError("Не удается выбрать байты из буфера...", report);
        return false;
      }
      received_length = static_cast<uint16_t>(n);
      if (log) log->write_in_bytes(answer, expected);
      // An answer must repeat the command byte of its request; otherwise it belongs to something
      // else. Requests starting with 0x1B are accepted without a checksum test.
      if (answer[0] != request[0]) {
        ReportError("Неправильный IB в ответе...", report);
      } else if (request[0] == 0x1B || VtiSumOk(std::span<const uint8_t>(answer, expected))) {
        return true;
      } else {
        ReportError("Ошибка KS в ответе...", report);
      }
    } else if (static_cast<size_t>(n) < expected) {
      // A short answer is taken so that the log shows what arrived. It is not parsed, and the
      // attempt counts as failed.
      if (!exchange.Take(std::span<uint8_t>(answer, static_cast<size_t>(n)))) {
        ReportError("Не удается выбрать байты из буфера...", report);
        return false;
      }
      received_length = static_cast<uint16_t>(n);
      if (log) log->write_in_bytes(answer, static_cast<size_t>(n));
    } else {
      // More than asked for: the answer's own bytes are taken with the same
      // tests as an answer of the right length (first byte and, where the
      // answer carries one, the checksum), so a byte gained inside the frame
      // is not read as data; the surplus stays in the queue for the next
      // purge.
      const bool read = exchange.Take(std::span<uint8_t>(answer, expected));
      const char* fault = "Не удается выбрать байты из буфера...";
      if (read) {
        received_length = static_cast<uint16_t>(expected);
        if (log) log->write_in_bytes(answer, expected);
        if (answer[0] != request[0])
          fault = "Неправильный IB в ответе...";
        else if (request[0] == 0x1B || VtiSumOk(std::span<const uint8_t>(answer, expected)))
          return true;
        else
          fault = "Ошибка KS в ответе...";
      }
      ReportError(fault, report);
      if (attempt + 1 >= attempts) {
        // With 5 bytes expected and 8 received, 3 are left after a successful read; if the read
        // failed, all 8 still count. The cap keeps the read inside `rest`. This is done only on
        // the last attempt, since before a repeat the purge clears the queue.
        const size_t surplus = std::min(static_cast<size_t>(n) - (read ? expected : 0), kVtiBufferSize);
        uint8_t rest[kVtiBufferSize];
        if (exchange.Take(std::span<uint8_t>(rest, surplus)) && log) log->write_in_bytes(rest, surplus);
        ReportError("Получено слишком много байтов...", report);
      }
    }
    if (++attempt >= attempts) return false;
  }
}

// Each call posts the started state and then either answered or failed. `report` silences only the
// single faults inside Exchange; the final "не выполнена" message is shown regardless, so callers
// need not add their own.
bool ThreadVti::Command(int request_length, int answer_length, bool report) {
  PostLink(kVtiLinkStarted);
  if (Exchange(request_length, answer_length, report)) {
    PostLink(kVtiLinkAnswered);
    return true;
  }
  ReportError("Команда 0x" + VtiHex2(request[0]) + " не выполнена...", true);
  PostLink(kVtiLinkFailed);
  return false;
}

// The answer is [F1, result1, result2, flags, checksum]. While bit 0 of the flags is clear the
// unit's reply is not ready and the same request is sent again. Each round has the retries of
// Exchange, so the default of 5 allows up to 100 sends. After 20 rounds without the bit the
// results hold the last unready bytes and must not be used.
bool ThreadVti::LineCommand(uint8_t address, uint8_t sub_command, uint8_t data, uint8_t& result1,
                            uint8_t& result2) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    result1 = 0;
    result2 = 0;
    SetRequest({0xF1, address, sub_command, data});
    if (!Command(5, 5, false)) return false;
    result1 = answer[1];
    result2 = answer[2];
    if (answer[3] & 1) return true;
  }
  return false;
}

// Puts the checksum right behind the bytes given: {0xE0} fills request[0] and the checksum goes
// into request[1], a frame of 2. The list must leave room for that extra byte in the buffer.
void ThreadVti::SetRequest(std::initializer_list<uint8_t> bytes) {
  size_t n = 0;
  for (uint8_t b : bytes) request[n++] = b;
  SetChecksum(static_cast<int>(n + 1));
}

// `answer_length` counts the whole frame, with the repeated command byte and the checksum; a bare
// confirmation is therefore 2.
bool ThreadVti::Request(std::initializer_list<uint8_t> bytes, int answer_length, bool report) {
  SetRequest(bytes);
  return Command(static_cast<int>(bytes.size() + 1), answer_length, report);
}

// The task carries only the job code. JobPoll reads the bytes from poll_request when it runs, so
// they are stored before the task is queued.
void ThreadVti::Poll(uint8_t address, uint8_t sub_command, uint8_t data) {
  poll_request[0] = address;
  poll_request[1] = sub_command;
  poll_request[2] = data;
  tasks.AddTask(7);
}

void ThreadVti::ReadSetupBlock(uint16_t memory_address) {
  VtiMemoryBlock block{};
  block.address = memory_address;
  block.length = 64;
  tasks.AddTaskBlock(4, block, 0);
}

// The parameter is a reference to an array of exactly 64 bytes, so a buffer of another size does
// not compile and the length below always matches the data.
void ThreadVti::WriteSetupBlock(uint16_t memory_address, const uint8_t (&data)[64]) {
  VtiMemoryBlock block{};
  std::copy(std::begin(data), std::end(data), block.data);
  block.address = memory_address;
  block.length = 64;
  tasks.AddTaskBlock(5, block, 0);
}

// The thread body: open the port, name it in the caption, queue the first information read, then
// loop until Terminate. The state is idle between passes and becomes ended only as the last step.
void ThreadVti::Execute() {
  state = kVtiStateOpening;
  // Tries until the port opens or the worker is told to end. After a failure it waits 100 steps of
  // 5 ms, about half a second, testing the stop flag at each step. Without a connection it keeps
  // reporting the failure.
  const auto open_port = [this] {
    while (!Terminated()) {
      if (connection && connection->AdapterOpen(port_, kVtiBaudIndex115200, 0, 0, 0)) {
        message = "Порт подключения: открыт...";
        Sync([this](VtiWindow& w) { w.ShowPortState(message); });
        if (log) log->write_text(message);
        break;
      }
      message = link_layer::PortOpenFailureText(connection);
      Sync([this](VtiWindow& w) { w.ShowPortState(message); });
      if (log) log->write_text(message);
      for (int i = 0; i < 100 && !Terminated(); ++i) sys::Sleep(5);
    }
  };
  open_port();
  // If the worker is not ending, the port did open, so `connection` is not null here.
  if (!Terminated()) {
    message = "ВТИ   [" + connection->AdapterDescribe(100) + "]";
    Sync([this](VtiWindow& w) { w.SetCaption(message); });
  }
  state = kVtiStateIdle;
  tasks.AddTask(9);
  while (!Terminated()) {
    // A port lost on the way (a pulled adapter) is opened again by its
    // name before the next task, as at the start.
    if (connection != nullptr && connection->AdapterPortLost()) {
      open_port();
      state = kVtiStateIdle;
    }
    // Counts passes of this loop, not milliseconds: a long job makes one pass long. Set to 3 it
    // goes 3, 2, 1, and the pass that finds 1 queues job 9 and leaves 0, which means no reread is
    // pending.
    const uint32_t countdown = reread_countdown.load();
    if (countdown != 0) {
      reread_countdown.store(countdown - 1);
      if (countdown == 1) tasks.AddTask(9);
    }
    RunTasks();
    state = kVtiStateIdle;
    sys::Sleep(1);
  }
  state = kVtiStateEnded;
}

// Keeps taking tasks until the queue gives none, so a task that a job adds, such as the clock job
// queued by JobInformation, need not wait for the next pass. Terminate is tested before each one.
void ThreadVti::RunTasks() {
  VTI_TASK task;
  while (!Terminated() && tasks.Get(task)) {
    state = VtiJobState(task.code);
    // The firmware updates start and end without a stop asked for; the
    // panel list transfers start without one.
    const bool firmware = task.code >= 1 && task.code <= 3;
    if (firmware || task.code == 41 || task.code == 42) stop_request = false;
    RunTask(task);
    if (firmware) stop_request = false;
  }
}

void ThreadVti::RunTask(const VTI_TASK& task) {
  // Jobs with a one-byte argument use only the low byte of the value; 0x0105 arrives as 5.
  const uint8_t byte = static_cast<uint8_t>(task.value & 0xFF);
  switch (task.code) {
    case 1: JobUpdateVti(); break;
    case 2: JobUpdateLine(task.address, true); break;
    case 3: JobUpdateLine(task.address, false); break;
    case 4: JobReadSetup(task); break;
    case 5: JobWriteSetup(task); break;
    case 6: JobDebug(); break;
    case 7: JobPoll(); break;
    case 8: JobRestart(); break;
    case 9: JobInformation(); break;
    case 10: JobSignals(false, 0); break;
    case 11: JobSignals(true, task.word); break;
    case 12: JobPanelStates(byte); break;
    case 13: JobPanelChanges(); break;
    case 14: JobReadSlaveMemory(task); break;
    case 15: JobWriteLziMemory(task); break;
    case 16: JobMode(byte != 0); break;
    case 17: JobAmplifier(byte != 0); break;
    case 18: JobRecordTalk(); break;
    case 19: JobTalk(task.address); break;
    case 20: JobScanRecords(); break;
    case 21: JobReadRecord(task.long_value); break;
    case 22: JobSdPlayback(task.word, byte); break;
    case 23:
      // Preset so that the result of an earlier write is not passed on should WriteSector return
      // without storing one.
      sector_result = 255;
      WriteSector(task.long_value);
      Sync([this](VtiWindow& w) { w.OnSectorWritten(sector_result); });
      break;
    case 24: JobClock(); break;
    case 25: JobWriteFs(); break;
    case 26: JobReadFs(); break;
    case 27: JobVersion(task.address, false); break;
    case 28: JobThreshold(task.address); break;
    case 29: JobSetThreshold(task.address, byte); break;
    case 30: JobTestControl(byte); break;
    case 31: JobLineRestart(task.address); break;
    case 32: JobJumper(task.address); break;
    case 33: JobTrainNumbers(task.address); break;
    case 34: JobVersion(task.address, true); break;
    case 35: JobHwid(task.address, false); break;
    case 36: JobHwid(task.address, true); break;
    case 37: JobPlayFile(); break;
    case 38: JobPlayList(); break;
    case 39: JobRemoteTalk(task.address); break;
    case 40: JobServerTalk(task.address); break;
    case 41: JobWritePanelList(task.address); break;
    case 42: JobReadPanelList(task.address); break;
    case 43:
      // Stored before the read so that the window can tell, inside ShowLevels, which write this
      // read was made for.
      levels_write = task.extra;
      JobLevels(false, task.address, 0, 0);
      break;
    case 44: JobLevels(true, 0, task.value, task.extra); break;
    default:
      // Codes outside 1..44 are dropped.
      break;
  }
}

// The 18-byte answer is the command byte, 16 bytes of information and the checksum. info[0] later
// serves JobTrainNumbers as the number of addresses, so that job depends on this one.
void ThreadVti::JobInformation() {
  message = "Чтение информации...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xE0";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (!Request({0xE0}, 18)) return;
  std::copy(answer + 1, answer + 17, info);
  Sync([](VtiWindow& w) { w.ShowInformation(); });
  // The flag is set when the clock job is queued, not when it succeeds, so repeated information
  // reads queue it only once.
  if (!clock_set) {
    tasks.AddTask(24);
    clock_set = true;
  }
  if (info[12] >= 20) {
    // Job 32 goes to address 0 alone, while address 254 makes job 33 walk through all addresses
    // counted by info[0].
    tasks.AddTaskAt(32, 0);
    tasks.AddTaskAt(33, 254);
  }
}

void ThreadVti::JobClock() {
  message = "Время...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xE1";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  // The 32-bit value is sent low byte first: 0x12345678 goes out as 78 56 34 12.
  const uint32_t seconds = VtiClockValue(now());
  if (!Request({0xE1, static_cast<uint8_t>(seconds), static_cast<uint8_t>(seconds >> 8),
                static_cast<uint8_t>(seconds >> 16), static_cast<uint8_t>(seconds >> 24)},
               2))
    return;
  message = "Установлено...";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  message = "Установлено текущее время...";
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  clock_set = true;
}

// Both commands answer with the signal byte, so switching the relays also refreshes the signals
// shown, without a separate read.
void ThreadVti::JobSignals(bool relays, uint16_t word) {
  message = relays ? "Управление реле и подсветкой..." : "Чтение сигналов...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = relays ? "Команда 0xE8" : "Команда 0xE9";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  const bool ok = relays ? Request({0xE8, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}, 3)
                         : Request({0xE9}, 3);
  if (!ok) return;
  signal = answer[1];
  Sync([](VtiWindow& w) { w.ShowSignals(); });
}

void ThreadVti::JobPanelStates(uint8_t rows) {
  message = "Чтение списка ПУ...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команды 0xE4";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  // Each row is shown as soon as it is read. A failed row ends the job, and the rows before it
  // stay on the screen.
  for (int row = 0; row < rows; ++row) {
    if (!Request({0xE4, static_cast<uint8_t>(row)}, 8)) return;
    // The row number is taken from the answer, so the state is shown under the row the controller
    // names.
    panel_row = answer[1];
    std::copy(answer + 2, answer + 7, panel_state);
    Sync([this](VtiWindow& w) { w.ShowPanelRow(panel_row, panel_state, panel_state[4]); });
  }
}

void ThreadVti::JobPanelChanges() {
  message = "Проверка изменений ПУ...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xE3";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (!Request({0xE3}, 11)) return;
  // 0xFF in place of a row number means that there is no row to show; the event bytes behind it
  // are examined either way.
  if (answer[1] != 0xFF) {
    panel_row = answer[1];
    std::copy(answer + 2, answer + 7, panel_state);
    Sync([this](VtiWindow& w) { w.ShowPanelRow(panel_row, panel_state, panel_state[4]); });
  }
  // The low byte alone decides whether there is an event. With answer[7] = 3 and answer[8] = 5 the
  // word is 0x0503.
  if (answer[7] != 0) {
    panel_changes = static_cast<uint16_t>(answer[7] | answer[8] << 8);
    Sync([this](VtiWindow& w) { w.OnPanelChanges(panel_changes); });
  }
}

void ThreadVti::JobMode(bool master) {
  const uint8_t m = master ? 0x5A : 0xFF;
  // A failure returns silently because Command has already told the window; the same holds for the
  // other short jobs that just return.
  if (!Request({0xE2, 0xE2, m, m}, 2)) return;
  message = master ? "Успешно установлен MASTER" : "Успешно установлен SLAVE";
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
}

void ThreadVti::JobAmplifier(bool on) {
  if (!Request({0xE6, 0xE6, static_cast<uint8_t>(on ? 0x5A : 0xFF)}, 2)) return;
  message = on ? "УМ включён..." : "УМ выключен...";
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
}

void ThreadVti::JobTalk(uint8_t address) {
  message = "Начать разговор с ПУ...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xEА";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  // Address 0 sends nothing; only the operation texts change.
  if (address == 0) return;
  if (!Request({0xEA, address}, 3)) return;
  message = "Начался разговор с адресом: " + std::to_string(address);
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
}

void ThreadVti::JobDebug() {
  message = "Чтение отладочной информации...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xF0";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  // Four 16-bit values, low byte first, make 8 bytes; with the command byte and checksum the frame
  // is 10 long, the length given to Command below.
  SetRequest({0xF0, static_cast<uint8_t>(debug_values[0]), static_cast<uint8_t>(debug_values[0] >> 8),
              static_cast<uint8_t>(debug_values[1]), static_cast<uint8_t>(debug_values[1] >> 8),
              static_cast<uint8_t>(debug_values[2]), static_cast<uint8_t>(debug_values[2] >> 8),
              static_cast<uint8_t>(debug_values[3]), static_cast<uint8_t>(debug_values[3] >> 8)});
  if (!Command(10, 6, true)) {
    // Clears the fields so that values of an earlier read do not pass for the answer to this one.
    Sync([](VtiWindow& w) { w.ClearDebugValues(); });
    return;
  }
  std::copy(answer + 1, answer + 5, debug_answer);
  Sync([](VtiWindow& w) { w.ShowDebugValues(); });
}

// The window gets a result in either case: poll_copy holds the three request bytes followed by the
// three answer bytes, which stay zero when the command failed.
void ThreadVti::JobPoll() {
  message = "Выполнение опроса...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xF1";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  std::fill(poll_answer, poll_answer + 3, 0);
  if (Request({0xF1, poll_request[0], poll_request[1], poll_request[2]}, 5)) {
    std::copy(answer + 1, answer + 4, poll_answer);
  } else {
    message = "Команда 0xF1 не выполнена...";
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
  }
  std::copy(poll_request, poll_request + 3, poll_copy);
  std::copy(poll_answer, poll_answer + 3, poll_copy + 3);
  Sync([](VtiWindow& w) { w.ShowPollResult(); });
}

void ThreadVti::JobRestart() {
  message = "Перезапуск...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xF5";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (Request({0xF5, 0xF5, 0x55, 0xAA}, 2)) {
    Sync([](VtiWindow& w) { w.OnRestarted(); });
    return;
  }
  message = "Команда 0xF5 (перезапуск) не выполнена...";
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
}

// Reads or writes the levels of one channel, repeating while the unit answers 0xFF. The window is
// told at the end even on failure, with ok_flag false and the four levels zero, so it must test
// ok_flag. Only termination leaves without that call.
void ThreadVti::JobLevels(bool set, uint8_t channel, uint32_t value, uint8_t extra) {
  message = "Уровни";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = set ? "Команда 0xD9" : "Команда 0xDA";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  // A write carries the channel in the low byte of `value` and the levels above it: 0x04030205 is
  // channel 5, and the answer must name 5 as well.
  const uint8_t expect = set ? static_cast<uint8_t>(value & 0xFF) : channel;
  std::fill(levels, levels + 5, 0);
  levels[0] = expect;
  ok_flag = false;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const bool done = set ? Request({0xD9, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                     static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24), extra},
                                    7)
                          : Request({0xDA, channel}, 7);
    if (Terminated()) return;
    // An unanswered request is reported like a refused one: a write waits
    // for the read before it.
    if (!done) break;
    if (answer[1] == expect) {
      std::copy(answer + 2, answer + 6, levels + 1);
      ok_flag = true;
      break;
    }
    // 0xFF asks for another try after 3 ms; a different channel in the answer is final and ends
    // the job as failed.
    if (answer[1] != 0xFF) break;
    if (!Sleep(3)) return;
  }
  if (set)
    Sync([](VtiWindow& w) { w.ShowLevelsSet(); });
  else
    Sync([](VtiWindow& w) { w.ShowLevels(); });
}

// Asks for the unit type first, because the type decides how the build number is read. In the
// version answer result2 is the major and result1 the minor number.
void ThreadVti::JobVersion(uint8_t address, bool panel) {
  const std::string failure = (panel ? "Ошибка чтения версии ПУ ...(адрес " : "Ошибка чтения версии ВТИ/ЛЗИ ...(адрес ") +
                              std::to_string(address) + ")";
  uint8_t r1 = 0, r2 = 0;
  if (!LineCommand(address, kVtiLineIdentify, 0, r1, r2)) {
    message = "Ошибка чтения версии ВТИ/ЛЗИ ...(адрес " + std::to_string(address) + ")";
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
    return;
  }
  // Kept aside at once, as the next LineCommand overwrites r2.
  const uint8_t type = r2;
  if (!LineCommand(address, kVtiLineVersion, 0, r1, r2)) {
    message = failure;
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
    return;
  }
  const uint8_t major = r2;
  const uint8_t minor = r1;
  bool has_build = false;
  uint8_t build = 0;
  // One type has a separate build command; others are asked with data 1 of the version command,
  // and only when the minor number is above 10. A failed build read is no error: the text leaves
  // the build out and version_build becomes 0.
  if (type == kVtiTypeVti) {
    has_build = LineCommand(address, kVtiLineBuild, 0, r1, r2);
    build = r1;
  } else if (minor > 10) {
    has_build = LineCommand(address, kVtiLineVersion, 1, r1, r2);
    build = r1;
  }
  version_address = address;
  // Major in the high byte, minor in the low: 2.21 is stored as 2 * 256 + 21 = 533.
  version = static_cast<uint16_t>(major * 256 + minor);
  version_build = has_build ? build : 0;
  message = "Прочитана версия ПО: " + std::to_string(major) + "." + std::to_string(minor) +
            (has_build ? "." + std::to_string(build) : std::string()) + " по адресу " + std::to_string(address);
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  if (panel)
    Sync([](VtiWindow& w) { w.ShowPanelVersion(); });
  else
    Sync([](VtiWindow& w) { w.ShowVersion(); });
}

void ThreadVti::JobThreshold(uint8_t address) {
  uint8_t r1 = 0, r2 = 0;
  if (!LineCommand(address, kVtiLineThreshold, 0, r1, r2)) {
    message = "Ошибка чтения порога ...(адрес " + std::to_string(address) + ")";
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
    return;
  }
  message = "Прочитан порог: " + std::to_string(r2) + " по адресу " + std::to_string(address);
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  // The address and value are captured by copy, so the window gets them as arguments and needs no
  // member for them.
  Sync([address, r2](VtiWindow& w) { w.EditThreshold(address, r2); });
}

// Reads, writes and reads again. The value reported is the one from the last read, so the operator
// sees what the unit holds, not what was asked for. If the first read fails, nothing is written.
void ThreadVti::JobSetThreshold(uint8_t address, uint8_t value) {
  uint8_t r1 = 0, r2 = 0;
  const std::string where = " ...(адрес " + std::to_string(address) + ")";
  const auto fail = [this](const std::string& text) {
    message = text;
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
  };
  if (!LineCommand(address, kVtiLineThreshold, 0, r1, r2)) return fail("Ошибка чтения порога" + where);
  if (!LineCommand(address, kVtiLineSetThreshold, value, r1, r2)) return fail("Ошибка записи порога" + where);
  if (!LineCommand(address, kVtiLineThreshold, 0, r1, r2)) return fail("Ошибка чтения порога" + where);
  message = "Установлен порог: " + std::to_string(r2) + " по адресу " + std::to_string(address);
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  Sync([address, r2](VtiWindow& w) { w.OnThresholdSet(address, r2); });
}

void ThreadVti::JobLineRestart(uint8_t address) {
  uint8_t r1 = 0, r2 = 0;
  std::string text;
  if (!LineCommand(address, kVtiLineVersion, 0, r1, r2)) {
    text = "Ошибка чтения версии ВТИ ...(адрес " + std::to_string(address) + ")";
  } else if (r1 < 20) {
    text = "Версия ВТИ " + std::to_string(r2) + "." + std::to_string(r1) + " не поддерживает перезапуск через УЛЗ...";
  } else if (LineCommand(address, kVtiLineRestart, 0x5A, r1, r2)) {
    text = "ВТИ (адрес " + std::to_string(address) + ") успешно перезапущен...";
  } else {
    text = "Не удалось перезапустить ВТИ ...(адрес " + std::to_string(address) + ")";
  }
  message = text;
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  Sync([this](VtiWindow& w) { w.ShowRestartResult(message); });
}

void ThreadVti::JobJumper(uint8_t address) {
  uint8_t r1 = 0, r2 = 0;
  if (LineCommand(address, kVtiLineJumper, 0x1D, r1, r2)) return;
  message = "Не удалось обновить JUMPER ВТИ ...(адрес " + std::to_string(address) + ")";
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
}

// Finds the unit type, then reads three consecutive bytes from the place that type uses: 0x28,
// 0x29 and 0x2A for one, 0x20 to 0x22 for the other. Any failed read or another type returns 0
// with train_number_read false, which sets it apart from a number that really is 0.
uint16_t ThreadVti::ReadTrainNumber(uint8_t address) {
  message = "Чтение номера поезда A=" + std::to_string(address);
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  train_number_read = false;
  uint8_t r1 = 0, r2 = 0;
  if (!LineCommand(address, kVtiLineIdentify, 0, r1, r2)) return 0;
  uint8_t base = 0;
  if (r2 == kVtiTypeLzi)
    base = 0x28;
  else if (r2 == kVtiTypeVti)
    base = 0x20;
  else
    return 0;
  uint8_t bytes[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (!LineCommand(address, kVtiLineMemoryRead, static_cast<uint8_t>(base + i), r1, r2)) return 0;
    bytes[i] = r2;
  }
  train_number_read = true;
  return VtiTrainNumber(bytes[0], bytes[1], bytes[2]);
}

void ThreadVti::JobTrainNumbers(uint8_t address) {
  if (address == 254) {
    // Before a successful job 9 info[0] is still 0 and the loop does nothing. Units that fail are
    // shown too, with number 0; train_number_read belongs to the unit just read, so the window
    // must look at it inside this call.
    const int count = info[0];
    for (int a = 0; a < count && !Terminated(); ++a) {
      const uint16_t number = ReadTrainNumber(static_cast<uint8_t>(a));
      Sync([a, number](VtiWindow& w) { w.ShowTrainNumber(static_cast<uint8_t>(a), number); });
    }
    return;
  }
  const uint16_t number = ReadTrainNumber(address);
  Sync([address, number](VtiWindow& w) { w.ShowTrainNumber(address, number); });
}

void ThreadVti::JobHwid(uint8_t address, bool list) {
  message = "Чтение HWID";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  uint8_t r1 = 0, r2 = 0;
  uint8_t id1 = 0, id2 = 0;
  // The order of the conditions matters: r2 is tested for the type before the second command
  // overwrites it. When a step fails, or the unit is of another type, both bytes stay 0 and are
  // still shown.
  if (LineCommand(address, kVtiLineIdentify, 0, r1, r2) && r2 == kVtiTypeVti &&
      LineCommand(address, kVtiLineHwid, 0, r1, r2)) {
    id1 = r1;
    id2 = r2;
  }
  if (list)
    Sync([address, id1, id2](VtiWindow& w) { w.AddHwidLine(address, id1, id2); });
  else
    Sync([address, id1, id2](VtiWindow& w) { w.ShowHwid(address, id1, id2); });
}

// Starts a test, waits a second and then asks for the result up to ten times. The 59-byte answer
// is the command byte, 57 result bytes and the checksum. Apart from test 0 and termination, each
// way out reports a result to the window.
void ThreadVti::JobTestControl(uint8_t test) {
  if (test == 0) return;
  message = "Тест-контроль...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xF2";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  const auto fail = [this, test] {
    // Restores the test number, since the answer may have put another one there and the window
    // reads it from test_result.
    test_result[0] = test;
    Sync([](VtiWindow& w) { w.ShowTestResult(false); });
  };
  if (!Request({0xF2, test}, 59)) {
    if (!Terminated()) fail();
    return;
  }
  std::copy(answer + 1, answer + 58, test_result);
  if (test_result[0] != test) {
    message = "Ошибка в команде тест-контроля...";
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
    return fail();
  }
  // 20 waits of 50 ms give the test one second before the first question.
  for (int i = 0; i < 20; ++i)
    if (!Sleep(50)) return;
  for (int poll = 1; poll <= 10; ++poll) {
    message = "Тест-контроль..." + std::to_string(poll);
    Sync([this](VtiWindow& w) { w.ShowOperation(message); });
    // Test number 0 asks for the state of the running test instead of starting one.
    if (!Request({0xF2, 0}, 59)) {
      if (!Terminated()) fail();
      return;
    }
    std::copy(answer + 1, answer + 58, test_result);
    // The value 3 marks a finished test; with another value the loop waits 50 ms and asks again.
    if (test_result[1] == 3) {
      Sync([](VtiWindow& w) { w.ShowTestResult(true); });
      return;
    }
    if (!Sleep(50)) return;
  }
  message = "Не удалось получить результаты тест-контроля...";
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  fail();
}

}  // namespace intercom
