/*
 * Runs the link to the server as one loop on its own thread: a pass either tries to connect or,
 * once registered, sends queued bytes, reads records, refetches changed levels and tests the link,
 * then sleeps until a socket event, a wake-up or the next deadline. client_id_ chooses between the
 * two, being negative while there is no registration. Callers on another thread put records into
 * send_queue_, raise wake_ and block on answer_cv_; HandleRecord sets the flag they wait for when
 * reply 100 comes. Nothing moves before Resume, and the destructor ends the loop and joins it.
 */
#include "channels/gk_thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "channels/gk_settings.h"
#include "foundation/message_log.h"
#include "platform/codepage.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"

TGKThread* GKThread = nullptr;

using channels::GKSettings;
using channels::ProgramVersionBytes;

namespace {

// Counted from the last registration sent, not from the last connect: a refused account waits 40
// s, while a host that did not accept the connection is tried again on the next pass.
constexpr uint32_t kRegistrationPauseMs = 40000;
constexpr uint32_t kLinkTestSilenceMs = 60000;
// A link test that got no answer yet is sent again at most this often.
constexpr uint32_t kLinkTestRepeatMs = 1000;
// This and the reply size must agree with what GetLanRecordSize gives for records 1 and 2.
constexpr int kRegistrationSize = 72;
constexpr int kRegistrationReplySize = 16;

// These two codes alone make SendQueued and LinkTest give the link up; after another send error
// the connection is kept and the send is repeated later.
bool ConnectionBroken(uint32_t code) { return code == win::WSAECONNABORTED || code == win::WSAECONNRESET; }

// Low byte first whatever the host's byte order: bytes 2C 01 give 300.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Days since 1899-12-30 of the local time now, as the server's date-times.
double LocalDateTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  // tm_gmtoff is the offset east of UTC, so the sum counts seconds on the local wall clock,
  // comparable with the server's local time.
  const double local_seconds = static_cast<double>(seconds + local.tm_gmtoff) + now.tv_nsec / 1e9;
  // 25569 is the number of days from 1899-12-30 to 1970-01-01, so noon on 1970-01-02 gives 1.5 +
  // 25569 = 25570.5.
  return local_seconds / 86400.0 + 25569.0;
}

}  // namespace

// Records carry no length of their own, so a wrong size here would make TakeLanRecords cut the
// following records at the wrong bytes. HandleRecord copies a whole struct out of records 7, 8, 9
// and 34, so these sizes must not be smaller than the structs. Gaps such as 23 give 0.
int GetLanRecordSize(const uint8_t* structID) {
  if (!structID) return 0;
  switch (*structID) {
    case 1: return 72;
    case 2: return 16;
    case 3: return 1;
    case 4: return 3;
    case 5: return 5;
    case 6: return 7;
    case 7: return 53;
    case 8: return 55;
    case 9: return 57;
    case 10: return 60;
    case 11: return 9;
    case 12: return 4;
    case 13: return 1;
    case 14: return 17;
    case 15: return 1;
    case 16: return 1;
    case 17: return 88;
    case 18: return 1;
    case 19: return 10;
    case 20: return 41;
    case 21: return 39;
    case 22: return 15;
    case 24: return 1;
    case 25: return 10;
    case 31: return 19;
    case 32: return 3;
    case 33: return 49;
    case 34: return 106;
    case 35: return 43;
    case 40: return 20;
    case 41: return 317;
    case 42: return 72;
    case 43: return 25;
    case 44: return 5;
    case 100: return 13;
    default: return 0;
  }
}

// The stages come from Connect (1, 2, 9) and FetchLevel (4 to 7). Numbers without a text, such as
// 3 and 8, give an empty string, not null.
const char* GKStageText(int stage) {
  switch (stage) {
    case 0: return "ОТКЛЮЧЕН !";
    case 1: return "Подключение...";
    case 2: return "Регистрация...";
    case 4: return "Получение А1...";
    case 5: return "Получение А2...";
    case 6: return "Получение А3...";
    case 7: return "Получение А4...";
    case 9: return "ОК";
    default: return "";
  }
}

TGKThread::TGKThread(Notify notify, Clock clock) : notify_(std::move(notify)), clock_(std::move(clock)) {}

// The join must come before the members go, because the loop uses the socket and the queues to its
// last line. That last part may still call notify_ with the disconnection code, so whatever the
// callback uses must be alive here.
TGKThread::~TGKThread() {
  Terminate();
  WaitFor();
}

// Intervals are taken as unsigned differences, now - earlier, so they survive the wrap of the
// counter: 5 - 0xFFFFFFFB gives 10 ms.
uint32_t TGKThread::Now() const { return clock_ ? clock_() : sys::GetTickCount(); }

// A second call does nothing while the thread has not been joined. terminated_ is not reset, so a
// start after Terminate and WaitFor would end without making a pass.
void TGKThread::Resume() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

// The flag is set before both wake-ups, so whoever is woken sees it: wake_ ends the thread's
// socket waits, and NotifyAnswer frees callers blocked in WaitAnswer.
void TGKThread::Terminate() {
  terminated_ = true;
  wake_.Raise();
  NotifyAnswer();
}

void TGKThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TGKThread::Execute() {
  WriteLog("INFO\tЗапуск потока обмена с сервером...");
  while (!terminated_) {
    Pass();
    WaitForWork();
  }
  WriteLog("INFO\tОтключение от сервера\t");
  DoDisconnect();
  // DoDisconnect does nothing without a registration, so a socket that is open but not registered
  // is closed here.
  tcp_.Close();
  WriteLog("INFO\tЗавершение потока обмена с сервером...");
}

void TGKThread::Pass() {
  // exchange reads and clears the request in one step, so a Disconnect called just afterwards is
  // kept for the next pass. After a disconnection the same pass goes on to Connect, unless the
  // configuration comes from files.
  if (disconnect_request_.exchange(false)) DoDisconnect();
  if (Registered()) {
    if (send_queue_.GetUsedSpace() > 0) {
      SendQueued();
      // Registration is checked again after the steps below as well, because each of them may have
      // closed the link.
      if (!Registered()) return;
    }
    Receive();
    if (!Registered()) return;
    FetchChangedLevels();
    if (!Registered()) return;
    if (!LinkTest()) {
      WriteLog("ERROR\tТест связи не прошел. Сервер отключен.");
      DoDisconnect();
    }
    return;
  }
  // The setting bars new connections; a link that is already registered is still served by the
  // branch above.
  if (!GKSettings().GKConfigFromFiles) Connect();
}

void TGKThread::WaitForWork() {
  // A request raised during the pass is dealt with at once instead of after a wait.
  if (terminated_ || disconnect_request_) return;
  uint32_t ms = kGKIdleRecheckMs;
  // Bytes a failed write left in the queue are tried again soon, not at once.
  if (send_queue_.GetUsedSpace() > 0) ms = 10;
  uint32_t error = 0;
  if (Registered() && tcp_.IsConnected()) {
    // The next link test: after 60 s of silence, then every second while
    // the server stays silent.
    const uint32_t now = Now();
    const uint32_t silent = now - last_activity_time_;
    // LinkTest wants more than 60000 ms of silence, hence the + 1: after 59990 ms the wait is 11
    // ms, and after exactly 60000 ms it is 1 ms.
    uint32_t due = silent <= kLinkTestSilenceMs ? kLinkTestSilenceMs - silent + 1 : 0;
    if (due == 0 && link_test_sent_) {
      const uint32_t since = now - link_test_time_;
      // With a test already sent 300 ms ago, the next one is due in 700 ms.
      due = since < kLinkTestRepeatMs ? kLinkTestRepeatMs - since : 0;
    }
    ms = std::min(ms, due);
    if (ms == 0) return;
    const int fd = tcp_.GetSocket();
    sys::WaitAnyOrWake(&fd, 1, wake_, ms, &error);
    return;
  }
  // Without a registered connection there is no socket to watch, so just a wake-up or the time
  // limit ends the wait.
  sys::WaitAnyOrWake(nullptr, 0, wake_, ms, &error);
}

// The bytes are peeked, sent and only then skipped, so a failed write leaves them for a later
// pass. The count is taken once: records queued by callers during the send stay behind it and are
// not skipped unsent.
void TGKThread::SendQueued() {
  const uint32_t count = send_queue_.GetUsedSpace();
  std::vector<uint8_t> bytes(count);
  if (!send_queue_.Peek(bytes.data(), static_cast<int>(count))) return;
  if (tcp_.Send(bytes.data(), static_cast<int>(count))) {
    send_queue_.Skip(static_cast<int>(count));
    return;
  }
  const uint32_t error = tcp_.GetLastWSAError();
  WriteLog("ERROR\ttcp.Write(DATA[], SIZE)\tSIZE=%ld bytes ERR=%ld", static_cast<long>(count),
           static_cast<long>(error));
  if (ConnectionBroken(error)) {
    WriteLog("ERROR\tСервер прервал соединение.");
    DoDisconnect();
  }
}

// Goes past send_queue_, for what the thread itself sends: the registration, the level requests
// and the link test.
bool TGKThread::SendDirect(const void* bytes, int size) { return tcp_.Send(bytes, size); }

// Makes one whole attempt within a single pass: TCP connection, registration record, 16-byte
// reply, then the four levels in order, with the stage moving 1, 2, 4 to 7 and 9. A failure on the
// way goes through ConnectFailed, and a later pass starts from the beginning.
void TGKThread::Connect() {
  const SGKSettings settings = GKSettings();
  const uint32_t now = Now();
  if (last_registration_time_ != 0 && now - last_registration_time_ < kRegistrationPauseMs) return;
  if (settings.GKHost.empty()) return;
  stage_ = 1;
  ++attempts_;
  // Started without blocking and waited for in slices, so that the end of
  // the program is not held up by a host that does not answer.
  bool connected = false;
  if (tcp_.BeginConnect(settings.GKHost.c_str(), static_cast<uint16_t>(settings.GKPort))) {
    // The connection gets at least one second even with a time-out of 0; a time-out of 3 makes 30
    // slices of 100 ms.
    const uint32_t limit = static_cast<uint32_t>(std::max(1, settings.GKTimeOut)) * 1000;
    for (uint32_t waited = 0; waited < limit && !terminated_; waited += 100) {
      if (tcp_.WaitConnected(100)) {
        connected = true;
        break;
      }
      // A timed-out slice just means "not yet"; another error ends the attempt without using up
      // the remaining slices.
      if (tcp_.GetLastWSAError() != win::WSAETIMEDOUT) break;
    }
  } else {
    // A false from BeginConnect is not taken as a failure by itself; the state of the socket
    // decides.
    connected = tcp_.IsConnected();
  }
  if (!connected) {
    ConnectFailed(0);
    return;
  }
  WriteLog("INFO\tПодключение к основному серверу ОК\tHOST=%s", settings.GKHost.c_str());
  // Reset as soon as TCP is up, so attempts_ counts the failed connections in a row, not refused
  // registrations.
  attempts_ = 0;
  stage_ = 2;

  uint8_t registration[kRegistrationSize] = {};
  registration[0] = 1;
  registration[1] = 2;
  // Cut after the conversion, so the limit counts bytes of the one-byte code page rather than
  // UTF-8 bytes. The login fills at most bytes 2 to 40 and the password 42 to 60; bytes 41 and 61
  // thus stay zero and end the texts.
  const std::string login = cp::Utf8ToCp1251(settings.GKName).substr(0, 39);
  const std::string password = cp::Utf8ToCp1251(settings.GKPassword).substr(0, 19);
  std::memcpy(registration + 2, login.data(), login.size());
  std::memcpy(registration + 42, password.data(), password.size());
  ProgramVersionBytes(&registration[62], &registration[63]);
  registration[64] = 4;
  SendDirect(registration, kRegistrationSize);
  // Set before the reply is known, so a silent server and a refused account both start the 40 s
  // pause.
  last_registration_time_ = Now();
  if (last_registration_time_ == 0) last_registration_time_ = 1;  // 0 means "none"

  // A turn lasts about 10 ms, in Wait or in Sleep, so 100 turns make a second: a time-out of 5
  // gives 500 turns.
  const int waits = std::max(0, settings.GKTimeOut) * 100;
  for (int i = 0; i < waits && !terminated_; ++i) {
    if (tcp_.GetBytesAvailable() >= kRegistrationReplySize) break;
    if (!tcp_.Wait(true, false, false, 10)) continue;
    if (tcp_.GetBytesAvailable() == 0 && !tcp_.CheckConnected()) break;
    // Part of the reply came: the rest may follow in the next segment.
    sys::Sleep(10);
  }
  if (!tcp_.IsConnected() || tcp_.GetBytesAvailable() < kRegistrationReplySize) {
    WriteLog("ERROR\tСервер не отвечил на регистрацию в течении=%d сек.", settings.GKTimeOut);
    ConnectFailed(0);
    return;
  }
  uint8_t reply[kRegistrationReplySize] = {};
  if (!tcp_.Receive(reply, kRegistrationReplySize)) {
    ConnectFailed(0);
    return;
  }
  if (reply[0] != 2) {
    // No reply 2 (bytes that start no record, or another record): neither
    // a registration nor a refusal, and no client ID is taken from it.
    WriteLog("ERROR\tОт сервера пришел мусор !\tSYZE=%ld bytes", static_cast<long>(kRegistrationReplySize));
    ConnectFailed(0);
    return;
  }
  int32_t id = 0;
  // The ID lies at the odd offset 1 and the time at offset 6, so both are copied out rather than
  // read through a cast pointer. A negative ID is a refusal.
  std::memcpy(&id, reply + 1, 4);
  if (id < 0) {
    // The password stays out of the log.
    WriteLog("ERROR\tРегистрация на сервере GorKev\tLOGIN=%s PASS=%s", settings.GKName.c_str(),
             settings.GKPassword.empty() ? "" : "***");
    ConnectFailed(0);
    return;
  }
  double server_time = 0;
  std::memcpy(&server_time, reply + 6, 8);
  // From here Registered() holds: callers may start queueing records, and a failure below has to
  // go through DoDisconnect, with its notification.
  client_id_ = id;
  // Bytes left unsent from an earlier link are dropped instead of reaching the server under the
  // new registration.
  send_queue_.Clear();
  // Date-times count days, so half a day of difference becomes 43200000 ms. The value is used for
  // the log line alone.
  double difference = std::isfinite(server_time) ? (server_time - LocalDateTimeNow()) * 86400000.0 : 0.0;
  // The test is written negated so that it would also catch a NaN; the bound keeps llround within
  // 64 bits.
  if (!(std::fabs(difference) < 9.0e18)) difference = 0;
  WriteLog("INFO\tРегистрация на сервере ОК\tID=%d разница времени=%ld msec", id,
           static_cast<long>(std::llround(difference)));
  if (notify_) notify_(kGKRegistered);
  ClearChannelTreeLists();

  struct Step {
    int stage;
    uint8_t request;
    int code;
  };
  // Columns are the stage shown, the structID of the request and the error number logged. If the
  // second level gets no answer, stage 5 has sent record 4 and error 3 is logged. Level four is
  // asked for with record 33, outside the run 3, 4, 5.
  const Step steps[] = {{4, 3, 2}, {5, 4, 3}, {6, 5, 4}, {7, 33, 5}};
  for (const Step& step : steps) {
    if (!FetchLevel(step.request, step.stage)) {
      ConnectFailed(step.code);
      return;
    }
  }
  WriteLog("INFO\tДерево каналов получено.\tA1=%d A2=%d A3=%d A4=%d", A1List ? A1List->Count() : 0,
           A2List ? A2List->Count() : 0, A3List ? A3List->Count() : 0, A4List ? A4List->Count() : 0);
  // The flags and the stage are set before the notification, so its receiver finds them in their
  // final state. config_received_ stays true after a later disconnection.
  config_received_ = true;
  MarkChannelTreeChanged();
  from_files_ = false;
  stage_ = 9;
  if (notify_) notify_(kGKTreeReceived);
}

void TGKThread::ConnectFailed(int code) {
  if (code != 0) {
    // Code 0 stands for a failure before the tree was asked for. From the fifth failed connection
    // in a row nothing is logged here, though attempts_ goes on counting.
    WriteLog("ERROR\tСервер не отвечает\tОшибка №%d", code);
  } else if (attempts_ <= 4) {
    const SGKSettings settings = GKSettings();
    WriteLog("ERROR\tПопытка подключения к основному серверу №%d\tHOST=%s PORT=%d", attempts_.load(),
             settings.GKHost.c_str(), settings.GKPort);
  }
  if (Registered()) {
    DoDisconnect();
  } else {
    // Not registered: the stage stays for the window; the socket goes.
    tcp_.Close();
  }
}

// Sends one request and keeps reading until a record 100 closes the answer. The rows of the level
// come before it as records that HandleRecord puts into the tables, so after a false result a
// table may hold part of a level.
bool TGKThread::FetchLevel(uint8_t request_id, int stage) {
  uint8_t request[49] = {};
  request[0] = request_id;
  if (request_id == 33) request[7] = 2;
  stage_ = stage;
  // The request's first byte gives its length: 1, 3 and 5 bytes for requests 3, 4 and 5, and the
  // whole 49-byte buffer for 33.
  SendDirect(request, GetLanRecordSize(request));
  last_activity_time_ = Now();
  const uint32_t limit = static_cast<uint32_t>(std::max(0, GKSettings().GKTimeOut)) * 1000;
  while (!terminated_) {
    Receive();
    if (reply_arrived_) return true;
    if (!tcp_.IsConnected()) return false;
    // Receive renews last_activity_time_ with each whole record, so the limit bounds the silence,
    // not the transfer: with a time-out of 10 s, a long level whose records come every 2 s does
    // not run out.
    const uint32_t waited = Now() - last_activity_time_;
    if (waited >= limit) break;
    // Until the server's next bytes (or the end), not in 1 ms steps.
    const int fd = tcp_.GetSocket();
    uint32_t error = 0;
    sys::WaitAnyOrWake(&fd, 1, wake_, std::min<uint32_t>(limit - waited, 100), &error);
  }
  return false;
}

void TGKThread::FetchChangedLevels() {
  static const char* const latin[4] = {"A1", "A2", "A3", "A4"};
  static const char* const cyrillic[4] = {"А1", "А2", "А3", "А4"};
  static const uint8_t requests[4] = {3, 4, 5, 33};
  for (int level = 0; level < 4 && Registered() && !terminated_; ++level) {
    // Bit 0 stands for A1 and bit 3 for A4, so a mask of 5 refetches A1 and A3.
    const uint8_t bit = static_cast<uint8_t>(1u << level);
    if (!(change_mask_.load() & bit)) continue;
    WriteLog("WARNING\tКонфигурация каналов %s изменилась на сервере. Запрашиваем...", latin[level]);
    switch (level) {
      case 0: if (A1List) A1List->Clear(); break;
      case 1: if (A2List) A2List->Clear(); break;
      case 2: if (A3List) A3List->Clear(); break;
      default: if (A4List) A4List->Clear(); break;
    }
    const uint32_t started = Now();
    if (FetchLevel(requests[level], 4 + level)) {
      MarkChannelTreeChanged();
      const int count = level == 0   ? (A1List ? A1List->Count() : 0)
                        : level == 1 ? (A2List ? A2List->Count() : 0)
                        : level == 2 ? (A3List ? A3List->Count() : 0)
                                     : (A4List ? A4List->Count() : 0);
      WriteLog("INFO\tКонфигурация тэгов %s получена\tвремя=%ld COUNT=%d", cyrillic[level],
               static_cast<long>(Now() - started), count);
    }
    stage_ = 9;
    // Clears this level's bit and keeps the others, including those a notice set during the fetch.
    // Load and store may be separate steps because change_mask_ is written on this thread alone.
    change_mask_ = static_cast<uint8_t>(change_mask_.load() & ~bit);
  }
}

// False means that the send itself met a broken connection. A test that just stays unanswered does
// not fail; it is repeated every second until a record comes or the connection breaks.
bool TGKThread::LinkTest() {
  if (!Registered()) return true;
  const uint32_t now = Now();
  if (now - last_activity_time_ <= kLinkTestSilenceMs) return true;
  // Sent again while the server stays silent, but not on every pass.
  if (link_test_sent_ && now - link_test_time_ < kLinkTestRepeatMs) return true;
  link_test_sent_ = true;
  link_test_time_ = now;
  const uint8_t record = 18;
  if (!SendDirect(&record, 1)) {
    const uint32_t error = tcp_.GetLastWSAError();
    WriteLog("ERROR\ttcp.Write(&sr, sizeof(sr))\tERR=%ld", static_cast<long>(error));
    if (ConnectionBroken(error)) return false;
  }
  return true;
}

// Does one short read of what has already come, waiting 1 ms at most; the long waits belong to
// WaitForWork and FetchLevel.
void TGKThread::Receive() {
  if (!tcp_.IsConnected()) return;
  // Reset on each read, so FetchLevel has to look at it right after the call.
  reply_arrived_ = false;
  if (!tcp_.Wait(true, false, false, 1)) {
    if (tcp_.GetLastWSAError() != 0) WriteLog("ERROR\tcp.Poll(read)\tERR=%ld", static_cast<long>(tcp_.GetLastWSAError()));
    return;
  }
  const uint32_t available = tcp_.GetBytesAvailable();
  if (available == 0) {
    // Readable with nothing to read: the server closed the connection.
    if (!tcp_.CheckConnected()) {
      WriteLog("ERROR\tСервер прервал соединение.");
      if (Registered())
        DoDisconnect();
      else
        tcp_.Close();
    }
    return;
  }
  std::vector<uint8_t> bytes(available);
  if (!tcp_.Receive(bytes.data(), static_cast<int>(available))) return;
  receive_queue_.Add(bytes.data(), static_cast<int>(available));

  const uint32_t garbage = TakeLanRecords(
      receive_queue_,
      [this](const uint8_t* record, int size) {
        // Stamped for whole records, so the bytes of an unfinished one do not count as activity.
        // Clearing link_test_sent_ makes the next test wait for a new 60 s of silence.
        last_activity_time_ = Now();
        link_test_sent_ = false;
        return HandleRecord(record, size);
      },
      &terminated_);
  if (garbage != 0) WriteLog("ERROR\tОт сервера пришел мусор !\tSYZE=%ld bytes", static_cast<long>(garbage));
}

uint32_t TakeLanRecords(TCircleBuffer& queue, const std::function<bool(const uint8_t* record, int size)>& handle,
                        const std::atomic<bool>* stop) {
  std::vector<uint8_t> record;
  while (!(stop && stop->load())) {
    const uint32_t queued = queue.GetUsedSpace();
    if (queued == 0) break;
    uint8_t first = 0;
    queue.Peek(&first, 1);
    const int size = GetLanRecordSize(&first);
    if (size == 0) {
      // Also inside the stream: a size of 0 would never move on.
      queue.Clear();
      // The count covers the unknown byte and everything queued behind it, since without a size
      // the start of the next record cannot be found.
      return queued;
    }
    // With 50 bytes queued of a 53-byte record 7, nothing is taken until the other 3 arrive.
    if (static_cast<uint32_t>(size) > queued) break;
    record.resize(static_cast<size_t>(size));
    queue.Peek(record.data(), size);
    // Taken off the queue before the handler runs, so a handler may empty the queue, as
    // HandleRecord does for an unknown record. The record's bytes are valid during that call only,
    // as the buffer is reused.
    queue.Skip(size);
    if (!handle(record.data(), size)) break;
  }
  return 0;
}

bool TGKThread::HandleRecord(const uint8_t* record, int size) {
  switch (record[0]) {
    case 7: {
      SConfigA1 r;
      std::memcpy(&r, record, sizeof r);
      if (A1List) A1List->Put(r);
      return true;
    }
    case 8: {
      SConfigA2 r;
      std::memcpy(&r, record, sizeof r);
      if (A2List) A2List->Put(r);
      return true;
    }
    case 9: {
      SConfigA3 r;
      std::memcpy(&r, record, sizeof r);
      if (A3List) A3List->Put(r);
      return true;
    }
    case 34: {
      SConfigA4 r;
      std::memcpy(&r, record, sizeof r);
      if (A4List) A4List->Put(r);
      return true;
    }
    case 22:
      return true;
    case 40:
      // Added to the bits still pending, so a second notice does not wipe out an earlier one.
      change_mask_ = static_cast<uint8_t>(change_mask_.load() | record[1]);
      WriteLog("INFO\tПолучено извещение об изменении конфигурации ! [%d]", record[1]);
      return true;
    case 100: {
      reply_arrived_ = true;
      // Byte 5 names the record being answered and bytes 3 and 4 carry the number: 2C 01 08 hands
      // 300 to a caller that waits on a record 8.
      const uint8_t answered = record[5];
      {
        std::lock_guard<std::mutex> hold(answer_lock_);
        if ((answered == 7 || answered == 8 || answered == 9 || answered == 34) && answered == awaited_record_.load())
          reply_number_ = Get16(record + 3);
        if (answered == 11) delete_confirmed_ = true;
      }
      // Called after the block has released answer_lock_, because NotifyAnswer takes the same
      // mutex and would deadlock under it.
      NotifyAnswer();
      return true;
    }
    default:
      // Also reached by records whose size is known but which have no case here. The record has
      // already left the queue, so its size is added back for the log.
      WriteLog("ERROR\tОт сервера пришла неизвестная команда !\tstructID=%u SYZE=%ld bytes",
               static_cast<unsigned>(record[0]), static_cast<long>(size + receive_queue_.GetUsedSpace()));
      receive_queue_.Clear();
      return false;
  }
}

void TGKThread::DoDisconnect() {
  // Makes repeated calls harmless: the notification goes out once per registration.
  if (!Registered()) return;
  tcp_.Close();
  client_id_ = -1;
  stage_ = 0;
  // Lifts the 40 s pause, so a lost link is tried again on the next pass.
  last_registration_time_ = 0;
  if (notify_) notify_(kGKDisconnected);
}

void TGKThread::Disconnect() {
  disconnect_request_ = true;
  wake_.Raise();
}

// True means queued, not delivered; the thread sends it on a later pass.
bool TGKThread::SendRecord(const void* bytes, int size) {
  if (!Registered() || !bytes || size <= 0) return false;
  if (!send_queue_.Add(bytes, size)) return false;
  wake_.Raise();
  return true;
}

// The empty lock closes a gap. A waiter checks its condition and falls asleep under this mutex, so
// after the lock it either sleeps and gets the signal or has yet to check and sees the new flag.
// Terminate relies on this, as it sets its flag without the lock.
void TGKThread::NotifyAnswer() {
  { std::lock_guard<std::mutex> hold(answer_lock_); }
  answer_cv_.notify_all();
}

// The condition is checked first, so an answer that is already there succeeds even with a time-out
// of 0. Termination ends the wait with false.
bool TGKThread::WaitAnswer(uint32_t started, const std::function<bool()>& answered) {
  const uint32_t limit = static_cast<uint32_t>(std::max(0, GKSettings().GKTimeOut)) * 1000;
  std::unique_lock<std::mutex> hold(answer_lock_);
  while (!answered()) {
    const uint32_t waited = Now() - started;
    if (waited >= limit || terminated_) return false;
    // The reply wakes the wait; the slice only bounds it by the thread's
    // clock.
    answer_cv_.wait_for(hold, std::chrono::milliseconds(std::min<uint32_t>(limit - waited, 100)));
  }
  return true;
}

bool TGKThread::SendAndWaitNumber(const void* bytes, int size, uint16_t* number) {
  // Both are set before the record is queued, since the thread may send it and handle the reply
  // before this call goes on. Zero stands for "no reply yet", so a number of 0 from the server
  // ends in a time-out. There is one slot, so one call at a time may wait.
  reply_number_ = 0;
  awaited_record_ = size > 0 ? *static_cast<const uint8_t*>(bytes) : -1;
  if (!send_queue_.Add(bytes, size)) return false;
  wake_.Raise();
  if (!WaitAnswer(Now(), [this] { return reply_number_.load() != 0; })) return false;
  *number = reply_number_.load();
  return true;
}

namespace {

// When this is false, the Put and Delete methods change the local tables alone and report no
// failure for it.
bool ServerInUse(const TGKThread& thread) {
  return !GKSettings().GKConfigFromFiles && thread.clientID() >= 0;
}

}  // namespace

bool TGKThread::PutA1(SConfigA1& record) {
  bool result = true;
  if (ServerInUse(*this)) {
    uint16_t number = 0;
    if (!SendAndWaitNumber(&record, sizeof record, &number))
      result = false;
    else if (record.A1 == 0)
      record.A1 = number;
  }
  // The record goes into the table even when the server gave no answer; the result is then false.
  // The server's number is written first, so that the table stores the record under it.
  if (!A1List || !A1List->Put(record)) result = false;
  return result;
}

bool TGKThread::PutA2(SConfigA2& record) {
  // A group under no level-1 group is refused before anything is sent or
  // made: its parent would otherwise be created under a number of its own.
  if (record.A1 == 0 || !A1List || !A2List) return false;
  bool result = true;
  if (ServerInUse(*this)) {
    uint16_t number = 0;
    if (!SendAndWaitNumber(&record, sizeof record, &number))
      result = false;
    else if (record.A2 == 0)
      record.A2 = number;
  }
  // A missing parent is made through PutA1 and so reaches the server too, named after its number.
  // From PutA4 this can climb three levels: the server gets the child before its parents, while
  // the tables are filled from the top down. Each level waits for its own reply.
  if (!A1List->Exists(SData(record.A1, 0, 0, 0))) {
    SConfigA1 parent;
    parent.A1 = record.A1;
    channels::SetRecordName(parent, std::to_string(record.A1));
    if (!PutA1(parent)) result = false;
  }
  if (!A2List->Put(record)) result = false;
  return result;
}

bool TGKThread::PutA3(SConfigA3& record) {
  if (record.A1 == 0 || record.A2 == 0 || !A2List || !A3List) return false;
  bool result = true;
  if (ServerInUse(*this)) {
    uint16_t number = 0;
    if (!SendAndWaitNumber(&record, sizeof record, &number))
      result = false;
    else if (record.A3 == 0)
      record.A3 = number;
  }
  if (!A2List->Exists(SData(record.A1, record.A2, 0, 0))) {
    SConfigA2 parent;
    parent.A1 = record.A1;
    parent.A2 = record.A2;
    channels::SetRecordName(parent, std::to_string(record.A2));
    if (!PutA2(parent)) result = false;
  }
  if (!A3List->Put(record)) result = false;
  return result;
}

bool TGKThread::PutA4(SConfigA4& record) {
  // The parents' numbers must be given, and just the record's own may be 0. A2List and A1List are
  // checked by PutA3 and PutA2 if a parent has to be made.
  if (record.A1 == 0 || record.A2 == 0 || record.A3 == 0 || !A3List || !A4List) return false;
  bool result = true;
  if (ServerInUse(*this)) {
    uint16_t number = 0;
    if (!SendAndWaitNumber(&record, sizeof record, &number))
      result = false;
    else if (record.A4 == 0)
      record.A4 = number;
  }
  if (!A3List->Exists(SData(record.A1, record.A2, record.A3, 0))) {
    SConfigA3 parent;
    parent.A1 = record.A1;
    parent.A2 = record.A2;
    parent.A3 = record.A3;
    channels::SetRecordName(parent, std::to_string(record.A3));
    if (!PutA3(parent)) result = false;
  }
  if (!A4List->Put(record)) result = false;
  return result;
}

bool TGKThread::DeleteBranch(const SData& address) {
  // Byte 0 is the structID, which leaves 8 bytes for the SData, so its size must not exceed that.
  uint8_t record[9] = {11};
  std::memcpy(record + 1, &address, sizeof address);
  return DeleteBranch(record);
}

bool TGKThread::DeleteBranch(const uint8_t* record) {
  if (!record) return false;
  bool result = true;
  if (ServerInUse(*this)) {
    // Cleared before queueing, so a confirmation of an earlier deletion cannot pass for this one.
    delete_confirmed_ = false;
    if (!send_queue_.Add(record, 9)) {
      result = false;
    } else {
      wake_.Raise();
      result = WaitAnswer(Now(), [this] { return delete_confirmed_.load(); });
    }
  }
  SData a;
  std::memcpy(&a, record + 1, sizeof a);
  // The level is where the zeros begin: 1/2/0/0 is a second-level branch. An address with a gap,
  // such as 1/0/3/0, matches no level and leaves the tables as they are.
  const bool l1 = a.A1 && !a.A2 && !a.A3 && !a.A4;
  const bool l2 = a.A1 && a.A2 && !a.A3 && !a.A4;
  const bool l3 = a.A1 && a.A2 && a.A3 && !a.A4;
  const bool l4 = a.A1 && a.A2 && a.A3 && a.A4;
  // Goes through the branch's own level and those below it, whether or not the server confirmed:
  // 1/2/0/0 touches A2, A3 and A4 but not A1.
  if (l1 && A1List) A1List->Delete(a);
  if ((l1 || l2) && A2List) A2List->Delete(a);
  if ((l1 || l2 || l3) && A3List) A3List->Delete(a);
  if ((l1 || l2 || l3 || l4) && A4List) A4List->Delete(a);
  return result;
}
