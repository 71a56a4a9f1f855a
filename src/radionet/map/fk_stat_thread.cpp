/*
 * Fetches one statistics page from a polling server on a worker thread while the map's timer
 * follows along. Start launches Execute, which connects with retries, sends one request and
 * appends blocks to the page file until the closing tag, a limit, an error or a stop request; its
 * exits go through End, which publishes the final state. The worker stores state, byte count and
 * refusal in atomics that FendaKopTick reads, and polls the flag that Stop sets. State 7 must come
 * after the last append, because the timer then starts the parse.
 */
#include "radionet/map/fk_stat_thread.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/program_globals.h"
#include "foundation/tcp_client.h"
#include "platform/codepage.h"
#include "platform/record_file.h"
#include "platform/ticks.h"

namespace radionet {

namespace {

constexpr uint32_t kFkReceiveBufferSize = 32768;
constexpr int kFkConnectWaits = 20;
constexpr uint32_t kFkConnectWaitMs = 10;
constexpr uint32_t kFkReceivePollMs = 1;
// Winsock codes of a lost connection as TTCPClient reports them.
constexpr uint32_t kFkConnAborted = 10053;
constexpr uint32_t kFkConnReset = 10054;
constexpr uint32_t kFkShutdown = 10058;

std::string FkFieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Zeroes the field and copies at most size - 1 bytes, so a closing NUL stays. When text is cut, n
// steps back while the first dropped byte is a UTF-8 continuation byte (10xxxxxx): 32 two-byte
// letters for a 64-byte field give n = 63, text[63] is a second half, so n becomes 62 and 31 whole
// letters stay.
void FkFieldSet(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
}

std::string FkPrintf(const char* format, const std::string& a, const std::string& b, int c, int d) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str(), c, d);
  return buffer;
}


void FkRemoveFile(const std::string& path) { std::remove(path.c_str()); }

}  // namespace

std::string FendaKopName(const FK_DESCRIPTION& d) { return FkFieldText(d.Name, sizeof d.Name); }
std::string FendaKopAddress(const FK_DESCRIPTION& d) { return FkFieldText(d.Address, sizeof d.Address); }
uint16_t FendaKopPort(const FK_DESCRIPTION& d) { return d.Port == 0 ? 80 : 81; }

FK_DESCRIPTION MakeFendaKopDescription(const std::string& name, const std::string& address, int32_t port_choice,
                                       int32_t thread) {
  FK_DESCRIPTION d;
  FkFieldSet(d.Name, sizeof d.Name, name);
  FkFieldSet(d.Address, sizeof d.Address, address);
  d.Port = port_choice;
  d.Thread = thread;
  return d;
}

// Thread is widened to 64 bits before 1 is added, so INT32_MAX gives 2147483648 rather than a
// signed overflow; index 0 asks for thr=1.
std::string FendaKopRequest(const FK_DESCRIPTION& d) {
  return "GET /dout?thr=" + std::to_string(static_cast<int64_t>(d.Thread) + 1) + "\r\n\r\n";
}

std::string FendaKopStateText(int32_t state) {
  switch (state) {
    case kFkUndefined: return "Не определено";
    case kFkOpenError: return "Ошибка открытия";
    case kFkConnecting: return "Выполняется подсоединение";
    case kFkConnected: return "Подключён";
    case kFkError: return "Ошибка";
    case kFkNoAnswer: return "Нет ответа от сервера";
    case kFkFinished: return "Завершено";
    case kFkReceived: return "Данные получены";
    default: return std::string();
  }
}

std::string FendaKopRefusalText(const FK_DESCRIPTION& d) {
  return "Страница сервера " + FendaKopName(d) + " (" + FendaKopAddress(d) + ":" + std::to_string(FendaKopPort(d)) +
         ") больше " + std::to_string(kFendaKopPageLimit / (1024 * 1024)) + " МБ: приём прекращён";
}

std::string FendaKopLogPath() { return DataFolder + "Map.log"; }
std::string FendaKopPagePath() { return DataFolder + "Dout.xml"; }

// Called on the worker thread, hence localtime_r with its own tm instead of the shared buffer of
// localtime. A failed write is dropped and does not end the fetch.
void MapLog(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%02u.%02u %02u:%02u:%02u  ", static_cast<unsigned>(local.tm_mday),
                static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_hour),
                static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
  const std::string line = std::string(prefix) + cp::Utf8ToCp1251(text) + "\r\n";
  [[maybe_unused]] const bool written = sys::AppendToLog(FendaKopLogPath(), line);
}

// The result is a view into block, valid only while the caller's buffer is unchanged. "200
// OK\r\n\r\n<dout>" gives "<dout>". A block without "<" leaves the byte count at 0, so the next
// block is searched again.
std::string_view FendaKopPageBytes(std::string_view block, bool nothing_written_yet) {
  if (!nothing_written_yet) return block;
  const size_t start = block.find('<');
  if (start == std::string_view::npos) return {};
  return block.substr(start);
}

bool FendaKopPageComplete(std::string_view block) {
  const size_t n = block.size();
  return n >= 8 && block.substr(n - 8, 7) == "</dout>";
}

TFendaKopStatThread::TFendaKopStatThread(const FK_DESCRIPTION& connection)
    : TFendaKopStatThread(connection, Options()) {}

TFendaKopStatThread::TFendaKopStatThread(const FK_DESCRIPTION& connection, Options options)
    : connection_(connection), options_(std::move(options)) {}

TFendaKopStatThread::~TFendaKopStatThread() { Stop(); }

// A finished worker stays joinable until Stop joins it, so a second Start without Stop does
// nothing. The flags are set before the thread is created; set later, they could overwrite what
// the worker already stored, such as running_ = false.
void TFendaKopStatThread::Start() {
  if (thread_.joinable()) return;
  terminated_ = false;
  refused_ = false;
  logged_blocks_ = 0;
  running_ = true;
  thread_ = std::thread([this] { Execute(); });
}

void TFendaKopStatThread::Stop() {
  terminated_ = true;
  if (thread_.joinable()) thread_.join();
}

bool TFendaKopStatThread::TakeCompletePage() {
  int32_t expected = kFkReceived;
  return state_.compare_exchange_strong(expected, kFkParsing);
}

uint64_t TFendaKopStatThread::Now() const {
  if (options_.now_ms) return options_.now_ms();
  return sys::GetTickCount64();
}

// The state is stored before running_ drops, so whoever sees a started thread's Running() turn
// false reads the final state. The callback still runs on the worker, so it must not call Stop or
// destroy this object, which would join the thread to itself.
void TFendaKopStatThread::End(int32_t state) {
  state_ = state;
  running_ = false;
  if (options_.ended) options_.ended(state);
}

// With a cap of 64, calls 1 to 64 write their text, call 65 writes the notice and raises the
// counter to 65, and later calls return at once. A plain int is enough: only the worker counts,
// and Start clears it before the worker exists.
void TFendaKopStatThread::BlockLog(const std::string& text) {
  if (logged_blocks_ > kFendaKopLoggedBlocks) return;
  if (logged_blocks_++ == kFendaKopLoggedBlocks) MapLog("Дальнейшие блоки не записываются в журнал...");
  else MapLog(text);
}

void TFendaKopStatThread::Execute() {
  const std::string name = FendaKopName(connection_);
  const std::string address = FendaKopAddress(connection_);
  const uint16_t port = options_.port_override != 0 ? options_.port_override : FendaKopPort(connection_);
  MapLog(FkPrintf("Начало подключения:%s (%s:%d) Поток %d", name, address, FendaKopPort(connection_),
                static_cast<int>(connection_.Thread) + 1));
  const std::string page_path = FendaKopPagePath();
  // Blocks are appended, so a page left by an earlier fetch would stay in front of the new one.
  FkRemoveFile(page_path);
  uint64_t last_activity = Now();

  TTCPClient client(false);
  // Connect, again every 200 ms until connected or told to stop.
  for (;;) {
    state_ = kFkUndefined;
    // An empty address would reach this machine (the socket layer takes it
    // for "any address"): only the server the operator named is asked.
    if (address.empty() || !client.BeginConnect(address.c_str(), port)) {
      // A connect that cannot even begin ends the thread; only one that began and did not finish
      // in time is tried again.
      state_ = kFkOpenError;
      MapLog("Ошибка инициализации подключения...Завершение...");
      End(kFkOpenError);
      return;
    }
    bool connected = false;
    for (int i = 0; i < kFkConnectWaits && !connected; ++i) {
      if (terminated_) {
        client.Close();
        End(state_);
        return;
      }
      const auto started = std::chrono::steady_clock::now();
      connected = client.WaitConnected(kFkConnectWaitMs);
      // A refused connect answers at once: keep the 10 ms pace regardless.
      if (!connected) std::this_thread::sleep_until(started + std::chrono::milliseconds(kFkConnectWaitMs));
    }
    if (connected) break;
    client.Close();
  }

  MapLog("Подключён к " + name);
  state_ = kFkConnected;
  const std::string request = FendaKopRequest(connection_);
  client.Send(request.data(), static_cast<int>(request.size()));
  MapLog("Послан запрос: " + request);
  last_activity = Now();

  std::vector<char> buffer(kFkReceiveBufferSize);
  // The last bytes received: the page's end may come split between two
  // blocks, the last of them shorter than its closing tag.
  std::string tail;
  // Every byte the server sent, stored or dropped: a server that never
  // ends its page is refused at the page bound even when it sends faster
  // than its blocks can be taken.
  uint64_t received = 0;
  // Calls End, so the caller has to return right after it. refused_ is set first: a tick that sees
  // state 6 then also sees the refusal and shows its text.
  const auto refuse = [&] {
    refused_ = true;
    MapLog(FendaKopRefusalText(connection_) + "...Завершение...");
    client.Close();
    End(kFkFinished);
  };
  for (;;) {
    if (terminated_) {
      MapLog("Завершение...");
      client.Close();
      End(kFkFinished);
      return;
    }
    // A discarded block or a failed read continues the loop before last_activity is renewed, so
    // neither holds off this limit. With the default, 60000 ms of silence still goes on and 60001
    // ends it.
    if (Now() - last_activity > options_.idle_limit_ms) {
      MapLog("Завершение...");
      client.Close();
      End(kFkNoAnswer);
      return;
    }
    // The wait is kept to 1 ms so that the stop flag and the idle limit are checked even while no
    // data comes.
    if (!client.Wait(true, false, false, kFkReceivePollMs)) continue;
    uint32_t n = client.GetBytesAvailable();
    if (n == 0) {
      // Readable with nothing waiting: the peer closed or the socket failed.
      char byte = 0;
      if (!client.Receive(&byte, 1)) {
        const uint32_t code = client.GetLastWSAError();
        // A count of 0 without an error code is the peer's orderly close. Whatever the cause, the
        // state becomes 6, not 7, so the tick does not ask for a parse.
        if (client.GetLastCount() == 0 && code == 0) MapLog("Корректное отключение...");
        else if (code == kFkConnAborted || code == kFkConnReset) MapLog("Отключение...");
        else if (code == kFkShutdown) MapLog("Сервер отключился...");
        client.Close();
        MapLog("Завершение...");
        End(kFkFinished);
        return;
      }
      // A byte came after all (it arrived between the two calls): it is
      // part of the page like any other block.
      buffer[0] = byte;
      n = 1;
    } else {
      BlockLog("Получено байтов: " + std::to_string(n));
      received += n;
      if (received > kFendaKopPageLimit) {
        refuse();
        return;
      }
      if (n >= kFkReceiveBufferSize) {
        client.DiscardInput();
        BlockLog("Слишком много байтов: " + std::to_string(n));
        continue;
      }
      if (!client.Receive(buffer.data(), static_cast<int>(n))) {
        BlockLog("Ошибка чтения...");
        continue;
      }
    }
    last_activity = Now();
    const std::string_view block(buffer.data(), n);
    const std::string_view page = FendaKopPageBytes(block, bytes_written_ == 0);
    if (page.size() > kFendaKopPageLimit - bytes_written_) {
      // A server that never ends its page, or sends one no polling thread
      // gives, would fill the disk: the page is refused, the file keeps
      // what came within the bound and is never taken for whole.
      refuse();
      return;
    }
    if (!page.empty()) {
      if (!sys::AppendRecords(page_path, page, 1, kFendaKopPageLimit)) {
        // A page with a hole must not be taken for a whole one.
        MapLog("Ошибка записи файла " + page_path + "...Завершение...");
        client.Close();
        End(kFkFinished);
        return;
      }
      bytes_written_ += static_cast<uint32_t>(page.size());
    }
    // The raw block goes in, and eight bytes are enough for the test: a block ending in "</do"
    // followed by "ut>\n" leaves "</dout>\n" in tail, the closing tag plus the one byte expected
    // after it.
    tail.append(block.data(), block.size());
    if (tail.size() > 8) tail.erase(0, tail.size() - 8);
    if (FendaKopPageComplete(tail)) {
      MapLog("XML получен...");
      client.Close();
      End(kFkReceived);
      return;
    }
  }
}

void StartFendaKopStatistics(std::unique_ptr<TFendaKopStatThread>& thread, const FK_DESCRIPTION& connection,
                             TFendaKopStatThread::Options options) {
  FkRemoveFile(FendaKopLogPath());
  thread.reset();
  thread = std::make_unique<TFendaKopStatThread>(connection, std::move(options));
  thread->Start();
}

// state is read once, so the state text and parse follow from the same value even if the worker
// moves on meanwhile. No thread, or state 8, leaves show false.
FendaKopTickResult FendaKopTick(TFendaKopStatThread* thread) {
  FendaKopTickResult r;
  if (!thread) return r;
  const int32_t state = thread->state();
  if (state < kFkUndefined || state > kFkReceived) return r;
  r.show = true;
  r.panel = thread->refused() ? FendaKopRefusalText(thread->connection()) : FendaKopStateText(state);
  if (state == kFkConnected) r.panel += "... Получено: " + std::to_string(thread->bytes_written());
  if (state == kFkReceived) r.parse = thread->TakeCompletePage();
  return r;
}

}  // namespace radionet
