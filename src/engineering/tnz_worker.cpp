/*
 * Keeps the controller's exchanges on one worker thread: the window's thread fills a locked queue,
 * Execute opens the port and drains it, and RunTask sends each task to its handler. Handlers talk
 * through the Try helpers, which repeat a failed request, and hand texts and results back as
 * posted closures that own their data. Settings the window may change meanwhile are atomics,
 * copied into the Modbus master before each task. A handler that sees termination leaves without
 * reporting a failure. Start must be called for anything to run, and Terminate joins the thread.
 */
#include "engineering/tnz_worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "devkit/pointer_transfer.h"
#include "foundation/checksums.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "services/current_connection.h"

namespace engineering {

namespace {

// Long ranges are cut into requests of this many registers. Modbus allows 125 registers in a read
// and 123 in a multiple write, so one size fits both.
constexpr uint16_t kTnzPiece = 64;

// The mask holds the text to four digits, so it fits the buffer with its closing zero.
std::string TnzHex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

}  // namespace

// Whole-number arithmetic: sixteenths become hundredths, then tenths. Raw 20 (1.25 degrees) gives
// 125, then 13, then "1.3". The faulty-sensor code is taken out first, since it would otherwise
// print as -127.0.
std::string TnzTemperatureText(int16_t raw, bool signed_plus) {
  if (raw == kTnzFaultySensor) return "ERR";
  // Tenths rounded half away from zero, without the locale's decimal mark.
  const long tenths10 = static_cast<long>(raw) * 100 / 16;  // hundredths
  // Integer division cuts towards zero, so a negative value is rounded as a positive one and
  // negated back: -125 gives -13, while (-125 + 5) / 10 would give -12.
  long tenths = tenths10 >= 0 ? (tenths10 + 5) / 10 : -((-tenths10 + 5) / 10);
  // The sign is written separately because the whole part of -0.5 is 0 and would lose the minus.
  // Zero gets no sign, even with signed_plus.
  std::string text = tenths < 0 ? "-" : (signed_plus && tenths > 0 ? "+" : "");
  const long magnitude = tenths < 0 ? -tenths : tenths;
  text += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
  return text;
}

// ---- TNZ_TASK_LIST ----

void TNZ_TASK_LIST::AddTask(uint8_t kind) {
  TNZ_TASK task;
  task.kind = kind;
  Push(task);
}

void TNZ_TASK_LIST::AddReadHolding(uint16_t start, uint16_t count) {
  TNZ_TASK task;
  task.kind = TNZ_TASK::kReadHolding;
  task.start = start;
  task.count = count;
  Push(task);
}

void TNZ_TASK_LIST::AddReadInput(uint16_t start, uint16_t count, uint8_t line) {
  TNZ_TASK task;
  task.kind = TNZ_TASK::kReadInput;
  task.start = start;
  task.count = count;
  task.line = line;
  Push(task);
}

// The values are copied into the task, so the caller's array may go as soon as this returns.
// as_read stays empty, which makes WriteHolding skip its comparison.
void TNZ_TASK_LIST::AddWriteHolding(uint16_t start, uint16_t count, const uint16_t* values) {
  if (count == 0 || values == nullptr) return;
  TNZ_TASK task;
  task.kind = TNZ_TASK::kWriteHolding;
  task.start = start;
  task.count = count;
  task.values.assign(values, values + count);
  Push(task);
}

void TNZ_TASK_LIST::AddWriteHoldingOver(uint16_t start, uint16_t count, const uint16_t* values,
                                        const uint16_t* as_read) {
  if (count == 0 || values == nullptr || as_read == nullptr) return;
  TNZ_TASK task;
  task.kind = TNZ_TASK::kWriteHolding;
  task.start = start;
  task.count = count;
  task.values.assign(values, values + count);
  task.as_read.assign(as_read, as_read + count);
  Push(task);
}

void TNZ_TASK_LIST::AddFindControllers(uint16_t first_address) {
  TNZ_TASK task;
  task.kind = TNZ_TASK::kFindControllers;
  // For this kind, start holds a Modbus address and not a register.
  task.start = first_address;
  Push(task);
}

void TNZ_TASK_LIST::AddFindSensors(uint8_t line) {
  TNZ_TASK task;
  task.kind = TNZ_TASK::kFindSensors;
  task.line = line;
  Push(task);
}

void TNZ_TASK_LIST::Push(const TNZ_TASK& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(task);
}

// Never waits for a task: on an empty queue it returns false and leaves *task as it was. The front
// entry is moved out under the lock, so its vectors are not copied, and the emptied entry is then
// dropped.
bool TNZ_TASK_LIST::Pop(TNZ_TASK* task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return false;
  *task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

// Drops only what still waits; a task already popped runs on.
void TNZ_TASK_LIST::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.clear();
}

size_t TNZ_TASK_LIST::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

// ---- ThreadTnz ----

ThreadTnz::ThreadTnz(int32_t timeout_ms, uint8_t port, TnzEvents* events, Poster post)
    : events_(events), post_(std::move(post)), port_(port) {
  SetTimeout(timeout_ms);
}

// The join is needed here: destroying a std::thread that is still joinable ends the program, and
// the worker uses this object's members until it returns.
ThreadTnz::~ThreadTnz() { Terminate(); }

// Does nothing while a thread is held. terminated_ is never reset, so a terminated worker cannot
// be used again.
void ThreadTnz::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

// The flag must be set before the join, which would otherwise wait for a loop with no reason to
// end. The worker must not call this itself, as a thread cannot join itself.
void ThreadTnz::Terminate() {
  terminated_ = true;
  if (thread_.joinable()) thread_.join();
}

// The address is stored before the caption is built, so the posted text carries the new one.
// RunTask hands it to the master with the next task.
void ThreadTnz::SetAddress(uint8_t address) {
  address_ = address;
  Post([caption = CaptionText()](TnzEvents& w) {
    if (!caption.empty()) w.ShowCaption(caption);
  });
}

void ThreadTnz::SetTimeout(int32_t ms) { timeout_ = ms < 1 ? 500 : ms; }

// Runs on the window's thread (SetAddress) and on the worker's (Execute), hence the lock. The text
// is empty until the port has been opened once.
std::string ThreadTnz::CaptionText() const {
  std::lock_guard<std::mutex> lock(caption_mutex_);
  if (!port_open_) return std::string();
  return "ТНЗ   [" + port_text_ + "] Адрес " + std::to_string(address_.load());
}

// The closure holds the events pointer and the report by value and does not touch this object, so
// it does not depend on the worker still running. Without a poster or events the report is
// dropped.
void ThreadTnz::Post(std::function<void(TnzEvents&)> report) {
  if (!post_ || !events_) return;
  TnzEvents* events = events_;
  post_([events, report = std::move(report)] { report(*events); });
}

void ThreadTnz::ShowPortState(const std::string& text) {
  Post([text](TnzEvents& w) { w.ShowPortState(text); });
  // Loaded once, because the window may change the journal between the test and the write.
  SERIAL_LOG* log = journal.load();
  if (log && log->on()) log->write_text(text);
}
void ThreadTnz::ShowStep(const std::string& text) {
  Post([text](TnzEvents& w) { w.ShowStep(text); });
}
void ThreadTnz::ShowPanel2(const std::string& text) {
  Post([text](TnzEvents& w) { w.ShowPanel2(text); });
}
void ThreadTnz::ShowNote(const std::string& text) {
  Post([text](TnzEvents& w) { w.ShowNote(text); });
}
std::string ThreadTnz::FailureReason() const {
  return master_ ? " (" + master_->get_error_text() + ")" : std::string();
}

void ThreadTnz::ShowResult(const std::string& text) {
  Post([text](TnzEvents& w) { w.ShowResult(text); });
}
void ThreadTnz::ShowFailure() {
  Post([](TnzEvents& w) { w.ShowFailure(); });
}
void ThreadTnz::ShowProgress(int value) {
  Post([value](TnzEvents& w) { w.ShowProgress(value); });
}
void ThreadTnz::ShowProgressRange(int value) {
  // The stop request belongs to the task whose progress is shown.
  stop = false;
  Post([value](TnzEvents& w) { w.ShowProgressRange(value); });
}

bool ThreadTnz::Pause(int ms) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (Terminated()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !Terminated();
}

// Opens the port, makes the master, then drains the queue until terminated. finished_ is set on
// the way out even when the port never opened.
void ThreadTnz::Execute() {
  if (speed_code_ == 0) speed_code_ = 8;
  const auto open_port = [this] {
    while (!Terminated()) {
      TZVDConnection* link = CurrentConnection;
      if (link && link->AdapterOpen(port_, static_cast<int32_t>(speed_code_.load()), 0, 0, 0)) {
        {
          std::lock_guard<std::mutex> lock(caption_mutex_);
          port_text_ = link->AdapterDescribe(100);
          port_open_ = true;
        }
        ShowPortState("Порт подключения: открыт...");
        break;
      }
      ShowPortState(link_layer::PortOpenFailureText(link));
      // Waits about 500 ms between attempts, in steps of 5 ms so that Terminate is not held up.
      for (int k = 0; k < 100 && !Terminated(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  open_port();
  if (!Terminated()) {
    Post([caption = CaptionText()](TnzEvents& w) { w.ShowCaption(caption); });
    // RunTask uses master_ without a null test; that holds because RunTasks is reached only after
    // this line.
    master_ = std::make_unique<COM_MODBUS>(0, timeout_.load(), nullptr);
    master_->journal = journal.load();
    master_->slave_address = address_.load();
    // Joins the back of the queue, so tasks the window queued before the port opened run first.
    tasks.AddReadHolding(kTnzIdentity, 4);
    while (!Terminated()) {
      // A port lost on the way (a pulled adapter) is opened again by its
      // name before the next task, as at the start.
      TZVDConnection* link = CurrentConnection;
      if (link != nullptr && link->AdapterPortLost()) open_port();
      RunTasks();
      // The queue does not signal new tasks, so the loop looks again after a millisecond; the
      // sleep keeps an idle worker from occupying a processor core.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  finished_ = true;
}

void ThreadTnz::RunTasks() {
  TNZ_TASK task;
  while (!Terminated() && tasks.Pop(&task)) RunTask(task);
}

// The task is not const because WriteHolding moves its values out. An unknown kind is dropped
// without a report.
void ThreadTnz::RunTask(TNZ_TASK& task) {
  // The window sets these at any time; each task takes them as they are.
  master_->journal = journal.load();
  master_->slave_address = address_.load();
  master_->timeout = timeout_.load();
  switch (task.kind) {
    case TNZ_TASK::kUpdateFirmware: UpdateFirmware(); break;
    case TNZ_TASK::kReadHolding: ReadHolding(task); break;
    case TNZ_TASK::kReadInput: ReadInput(task); break;
    case TNZ_TASK::kWriteHolding: WriteHolding(task); break;
    case TNZ_TASK::kFindControllers: FindControllers(task); break;
    case TNZ_TASK::kFindSensors: FindSensors(task); break;
    default: break;
  }
}

int32_t ThreadTnz::Tries() {
  int32_t n = attempts.load();
  if (n < 1 || n > 50) {
    n = 5;
    attempts = 5;
  }
  return n;
}

// False can also mean that termination was asked, perhaps before any request went out, so callers
// test Terminated() before they report a failure. The other Try helpers behave the same way.
bool ThreadTnz::TryReadHolding(uint16_t start, uint16_t count, uint16_t* out) {
  for (int32_t k = Tries(); k > 0 && !Terminated(); --k)
    if (master_->read_holding_registers(start, count, out)) return true;
  return false;
}

bool ThreadTnz::TryReadInput(uint16_t start, uint16_t count, uint16_t* out) {
  for (int32_t k = Tries(); k > 0 && !Terminated(); --k)
    if (master_->read_input_registers(start, count, out)) return true;
  return false;
}

bool ThreadTnz::TryWriteRegister(uint16_t reg, uint16_t value) {
  for (int32_t k = Tries(); k > 0 && !Terminated(); --k)
    if (master_->write_single_register(reg, value)) return true;
  return false;
}

bool ThreadTnz::TryWriteRegisters(uint16_t start, uint16_t count, const uint16_t* values) {
  // The answer names only the start register and the count: a late answer
  // of the block before (the firmware blocks alternate between two
  // registers) is told from this one's by its start, and the line is let
  // fall quiet before a try is repeated, so that the answers of the failed
  // try cannot pass for the next try's.
  for (int32_t k = Tries(); k > 0 && !Terminated(); --k) {
    if (master_->write_multulze_registers(start, count, values)) return true;
    // Skipped after the last try, since no repeat follows it.
    if (k > 1 && !Terminated()) devkit::LetLineFallQuiet(*master_, [this] { return Terminated(); });
  }
  return false;
}

// Reports the whole range or none of it. A count of 150 makes requests of 64, 64 and 22 registers
// at start, start + 64 and start + 128. A count above kTnzMaxCount ends the task without a text.
void ThreadTnz::ReadHolding(const TNZ_TASK& task) {
  if (task.count > kTnzMaxCount) return;
  ShowStep("Чтение HLD: " + std::to_string(task.start) + ":" + std::to_string(task.count));
  std::vector<uint16_t> data(task.count);
  for (uint32_t done = 0; done < task.count; done += kTnzPiece) {
    if (Terminated()) return;
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kTnzPiece, task.count - done));
    const uint16_t reg = static_cast<uint16_t>(task.start + done);
    if (!TryReadHolding(reg, n, data.data() + done)) {
      if (Terminated()) return;
      ShowResult("Не удалось прочитать HLD регистры:" + std::to_string(reg) + "..." + FailureReason());
      ShowFailure();
      return;
    }
  }
  Post([start = task.start, count = task.count, data = std::move(data)](TnzEvents& w) {
    w.OnHoldingRead(start, count, data);
  });
}

void ThreadTnz::ReadInput(const TNZ_TASK& task) {
  if (task.count > kTnzMaxCount) return;
  ShowStep("Чтение INP: " + std::to_string(task.start) + ":" + std::to_string(task.count));
  // These temperatures are taken only while the search register names the task's line; otherwise
  // another line's values could pass for this one's.
  if (task.start == kTnzFoundTemperatures) {
    uint16_t value = 0;
    if (!TryReadHolding(kTnzSearchRegister, 1, &value)) {
      if (Terminated()) return;
      ShowResult("Не удалось прочитать HLD регистр:" + std::to_string(kTnzSearchRegister) + "..." + FailureReason());
      ShowFailure();
      return;
    }
    if (value != task.line) {
      ShowResult("Регистр поиска:" + std::to_string(value) + " не равен номеру линии " + std::to_string(task.line));
      return;
    }
  }
  std::vector<uint16_t> data(task.count);
  for (uint32_t done = 0; done < task.count; done += kTnzPiece) {
    if (Terminated()) return;
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kTnzPiece, task.count - done));
    const uint16_t reg = static_cast<uint16_t>(task.start + done);
    if (!TryReadInput(reg, n, data.data() + done)) {
      if (Terminated()) return;
      ShowResult("Не удалось прочитать INP регистры:" + std::to_string(reg) + "..." + FailureReason());
      // Pieces already read are discarded; the range and line tell the window which request
      // failed.
      Post([start = task.start, count = task.count, line = task.line](TnzEvents& w) {
        w.OnInputRead(start, count, nullptr, line);
      });
      return;
    }
  }
  // The vector moves into the closure and its address is taken when the report runs, so the
  // pointer holds only during that call and the window must copy what it keeps.
  Post([start = task.start, count = task.count, line = task.line, data = std::move(data)](TnzEvents& w) {
    w.OnInputRead(start, count, &data, line);
  });
}

// The comparison covers the whole range before the first piece goes out, so a mismatch leaves the
// registers unwritten. A failure in the write itself, say at the second of three pieces, leaves
// the first one written, and OnWritten is not sent.
void ThreadTnz::WriteHolding(TNZ_TASK& task) {
  if (task.count > kTnzMaxCount || task.values.size() < task.count) return;
  ShowStep("Запись HLD: " + std::to_string(task.start));
  if (!task.as_read.empty()) {
    // The write replaces what was read: the registers are read again, and
    // one changed since (or a failed read) stops it; the window gets the
    // present registers to show.
    std::vector<uint16_t> now(task.count);
    for (uint32_t done = 0; done < task.count; done += kTnzPiece) {
      if (Terminated()) return;
      const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kTnzPiece, task.count - done));
      const uint16_t reg = static_cast<uint16_t>(task.start + done);
      if (!TryReadHolding(reg, n, now.data() + done)) {
        if (Terminated()) return;
        ShowResult("Не удалось прочитать HLD регистры:" + std::to_string(reg) + "..." + FailureReason());
        ShowFailure();
        return;
      }
    }
    // Vectors of different lengths never compare equal, so the list is brought to the count first.
    task.as_read.resize(task.count);
    if (now != task.as_read) {
      ShowResult("Не удалось записать HLD регистры: " + std::to_string(task.start) + "..." + FailureReason());
      ShowFailure();
      Post([start = task.start, count = task.count, now = std::move(now)](TnzEvents& w) {
        w.OnHoldingRead(start, count, now);
      });
      return;
    }
  }
  std::vector<uint16_t> data = std::move(task.values);
  for (uint32_t done = 0; done < task.count; done += kTnzPiece) {
    if (Terminated()) return;
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kTnzPiece, task.count - done));
    const uint16_t reg = static_cast<uint16_t>(task.start + done);
    // 65 registers make one block of 64 and then one single-register write.
    const bool ok = n == 1 ? TryWriteRegister(reg, data[done]) : TryWriteRegisters(reg, n, data.data() + done);
    if (!ok) {
      if (Terminated()) return;
      ShowResult(std::string(n == 1 ? "Не удалось записать HLD регистр: " : "Не удалось записать HLD регистры: ") +
                 std::to_string(reg) + "..." + FailureReason());
      ShowFailure();
      return;
    }
  }
  // A task may carry more values than its count; only those written are reported.
  data.resize(task.count);
  Post([start = task.start, count = task.count, data = std::move(data)](TnzEvents& w) {
    w.OnWritten(start, count, data);
  });
}

// Asks each address up to 247, the last Modbus slave address, for one register and takes a good
// answer as a controller. A start of 240 gives a progress range of 8; a start above 247 gives 0
// and sends no request.
void ThreadTnz::FindControllers(const TNZ_TASK& task) {
  stop = false;
  const int32_t saved_attempts = attempts.load();
  attempts = 1;
  const int first = task.start;
  ShowStep("Поиск ТНЗ");
  ShowResult("Поиск ТНЗ начиная с адреса: " + std::to_string(first) + "...");
  ShowProgress(0);
  ShowProgressRange(std::max(0, 248 - first));
  for (int a = first, tried = 0; a <= 247; ++a, ++tried) {
    ShowProgress(tried);
    ShowPanel2("Проверка адреса: " + std::to_string(a));
    // Only the master is moved from address to address; address_ keeps the window's choice, which
    // is put back after the loop.
    master_->slave_address = static_cast<uint8_t>(a);
    master_->timeout = timeout_.load();
    uint16_t value = 0;
    // Asked directly, not through TryReadHolding, so a silent address gets one call.
    if (master_->read_holding_registers(kTnzIdentity, 1, &value)) {
      Post([a](TnzEvents& w) { w.OnControllerFound(static_cast<uint8_t>(a)); });
      ShowResult("Найден ТНЗ адрес: " + std::to_string(a) + "...");
    }
    // A stop still passes through the end below, so the window gets OnSearchFinished; termination
    // skips it.
    if (stop.load()) break;
    if (Terminated()) {
      attempts = saved_attempts;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  attempts = saved_attempts;
  master_->slave_address = address_.load();
  ShowProgressRange(0);
  Post([](TnzEvents& w) { w.OnSearchFinished(); });
}

// Writing the line number starts the search, and a register value below 256 is taken as its end.
// With a quiet time of 5000 ms the first poll comes at 5100, as the test is strict and the steps
// are 100 ms. Only the sleeps are counted, so slow answers stretch the real time past the limit.
void ThreadTnz::FindSensors(const TNZ_TASK& task) {
  const uint8_t line = task.line;
  ShowStep("Поиск ДТ");
  ShowResult("Поиск ДТ в линии: " + std::to_string(line + 1) + "...");
  if (!TryWriteRegister(kTnzSearchRegister, line)) {
    if (Terminated()) return;
    ShowResult("Не удалось записать HLD регистр: " + std::to_string(kTnzSearchRegister) + "..." + FailureReason());
    ShowFailure();
    return;
  }
  ShowProgress(0);
  ShowProgressRange(search_limit_ms);
  for (int elapsed = 0; elapsed < search_limit_ms;) {
    bool stopped = false;
    for (int k = 0; k < 10; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (Terminated()) return;
      if (stop.load()) stopped = true;
    }
    if (stopped) break;
    elapsed += 100;
    ShowProgress(elapsed);
    if (elapsed > search_quiet_ms) {
      uint16_t value = 0;
      if (TryReadHolding(kTnzSearchRegister, 1, &value) && value < 256) {
        // Read inside this task instead of being queued, so the result is fetched before any
        // waiting task runs. The 512 registers are 128 sensors of four and take eight requests.
        TNZ_TASK result;
        result.kind = TNZ_TASK::kReadInput;
        result.start = kTnzSearchResult;
        result.count = 512;
        result.line = line;
        ReadInput(result);
        break;
      }
      if (Terminated()) return;
    }
  }
  ShowResult("Поиск ДТ завершён ...");
  ShowProgressRange(0);
}

void ThreadTnz::UpdateFirmware() {
  stop = false;
  const int code = UpdateSteps();
  // Only positive codes still need a report; UpdateSteps has already reported success and a stop
  // itself.
  if (code > 0) {
    ShowProgressRange(0);
    ShowResult("Ошибка обновления ПО: " + std::to_string(code));
    Post([](TnzEvents& w) { w.OnUpdateFinished(false); });
  }
  stop = false;
}

// Fills in the image header, sends the two start words, the blocks from offset 512, the finish
// word and the restart word, then waits for an answer. Bytes below 512 are not sent.
int ThreadTnz::UpdateSteps() {
  ShowNote("Обновление ПО запущено...");
  ShowNote("Размер прошивки: " + std::to_string(image_length) + " (0x" + TnzHex4(static_cast<unsigned>(image_length)) +
           ")");
  uint8_t* img = image.data();
  const int32_t last = LastDataByteIndex(img, 32767);
  // Setting the low six bits moves the index to the last byte of its 64-byte block, 1500 to 1535,
  // so whole blocks are sent. An image that ends below 1280 is refused before anything is written.
  const int32_t end = last | 63;
  if (end < 1280) return 1;
  // Summed from 516, behind the four header bytes, so filling those in does not change the sum.
  // They hold the sum and the end index, low byte first, and open the first block.
  const uint16_t sum = SumBytes16(img, 516, end);
  ShowNote("CS: 0x" + TnzHex4(sum));
  img[512] = static_cast<uint8_t>(sum);
  img[513] = static_cast<uint8_t>(sum >> 8);
  img[514] = static_cast<uint8_t>(end);
  img[515] = static_cast<uint8_t>(end >> 8);
  if (!TryWriteRegister(kTnzUpdateCommand, kTnzStartWord) || !TryWriteRegister(kTnzUpdateCommand2, kTnzStartWord2)) {
    if (Terminated()) return -1;
    return 6;
  }
  // An end of 1535 gives 1024 / 64 = 16 blocks. The smallest end accepted, 1343, gives 13, so the
  // percentage never divides by zero.
  const int blocks = (end - 511) / 64;
  ShowNote("Всего блоков: " + std::to_string(blocks));
  ShowPanel2("Выполняется обновление ПО ...");
  ShowProgress(0);
  ShowProgressRange(blocks);
  for (int i = 0; i < blocks; ++i) {
    ShowStep("Обновление ПО: " + std::to_string(i * 100 / blocks) + "%");
    const uint16_t reg = (i % 2 == 0) ? kTnzBlockA : kTnzBlockB;
    uint16_t words[32];
    const uint8_t* block = img + 512 + 64 * i;
    // Low byte first: bytes 0x34, 0x12 make the word 0x1234.
    for (int k = 0; k < 32; ++k) words[k] = static_cast<uint16_t>(block[2 * k] | (block[2 * k + 1] << 8));
    if (!TryWriteRegisters(reg, 32, words)) {
      if (Terminated()) return -1;
      ShowResult("Не удалось записать HLD регистры: " + std::to_string(reg) + "..." + FailureReason());
      ShowFailure();
      return 7;
    }
    // Obeyed only after a whole block has been accepted, and not looked at again once this loop is
    // over.
    if (stop.load()) {
      ShowResult("Обновление прервано....");
      ShowProgressRange(0);
      Post([](TnzEvents& w) { w.OnUpdateFinished(false); });
      return -1;
    }
    if (Terminated()) return -1;
    ShowProgress(i);
  }
  ShowStep("Обновление ПО: 100%");
  if (!TryWriteRegister(kTnzUpdateCommand, kTnzFinishWord)) return Terminated() ? -1 : 9;
  if (!TryWriteRegister(kTnzRestartCommand, kTnzRestartWord)) return Terminated() ? -1 : 10;
  ShowProgressRange(0);
  if (Terminated()) return -1;
  ShowResult("Подождите...ТНЗ перезапускается....");
  ShowNote("Ожидание завершения перепрошивки...)");
  ShowProgressRange(10);
  bool answered = false;
  // Ten rounds of 600 ms give the controller at least six seconds to restart, plus the time of the
  // version reads and their repeats.
  for (int round = 0; round < 10 && !answered; ++round) {
    for (int k = 0; k < 6; ++k) {
      if (Terminated()) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    uint16_t version = 0;
    if (TryReadHolding(kTnzIdentity + 1, 1, &version)) {
      // The high byte is the major number: 0x0205 shows as 2.5.
      ShowResult("Версия ПО: " + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF));
      answered = true;
    } else {
      if (Terminated()) return -1;
      ShowProgress(round);
    }
  }
  if (!answered) {
    ShowResult("ТНЗ не отвечает....");
    return 13;
  }
  ShowNote("ТНЗ отвечает....");
  ShowProgressRange(0);
  ShowResult("Обновление ПО выполнено");
  Post([](TnzEvents& w) { w.OnUpdateFinished(true); });
  return 0;
}

}  // namespace engineering
