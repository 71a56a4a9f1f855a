/*
 * Serves radio packets and log notices over TCP to remote clients, which log in for restricted or
 * full access. An accept thread queues connections within the client limit; the owner's repeated
 * ServeClients call takes one at a time, gives it a thread and reaps those that have ended.
 * Command blocks go the other way: a client thread leaves its block in blocks_ and sleeps until
 * ProcessBlocks has run HandleBlock on the owner's thread. Lines for clients wait in a queue per
 * client and are sent by that client's thread. Changed settings take effect at ApplySettings.
 */
#include "radio/server/radio_server.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "foundation/secret_store.h"
#include "foundation/fast_ini_file.h"
#include "foundation/file_handle.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/tcp_server.h"
#include "platform/codepage.h"
#include "platform/record_file.h"
#include "platform/ticks.h"
#include "radio/levels.h"
#include "radio/packet_format.h"
#include "radio/send_path.h"

namespace radio_server {

namespace {

// Input of this size or more waiting at once is thrown away, so the largest block handled is 511
// bytes.
constexpr int kServerBlockSize = 512;

std::string ServerHostName() {
  char name[256] = {};
  // The zeroed array and the size less one leave an ending NUL even if the name is cut.
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

// Counted in bytes: 31 is the longest name or password ReadLoginLine lets through, and with its
// NUL it fills the client's 32-byte field.
std::string ServerCut31(const std::string& text) { return text.substr(0, 31); }

}  // namespace

bool SecretsEqual(std::string_view a, std::string_view b) {
  // Every byte of the longer text is looked at whatever matched before.
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  // Starting from the length difference keeps "ab" apart from "ab" followed by a zero byte, which
  // the padding below would otherwise make equal.
  unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const unsigned cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= ca ^ cb;
  }
  return diff == 0;
}

std::optional<std::string> ServerPacketLine(const BUFFER_PACKET& packet, std::span<const std::string> site_names) {
  // An empty packet would be refused by ParseServerPacketLine, and one that came from another
  // server is not relayed again.
  if (packet.Length() == 0 || packet.Info.Source == radio::kServerSource) return std::nullopt;
  return "TDVE=" + radio::PacketSourceText(packet.Info, site_names) +
         foundation::CFormat(",RSSI=%u,PACKET=", packet.Info.Level) + radio::PacketHexDigits(packet.Area()) + "\r\n";
}

// ---- listener ----

TConnectionRadioServer::TConnectionRadioServer(RADIOSERVER& server, uint16_t port)
    : server_(server), listener_(std::make_unique<MTCPServer>(false)) {
  // Every new listener starts an empty log, so a restart through ApplySettings also drops the
  // earlier lines.
  std::remove(server_.LogPath().c_str());
  if (port == 0) port = kDefaultRadioServerPort;
  // Listening begins in the constructor, before the thread exists, so the bound port can be read
  // as soon as RADIOSERVER::Start returns.
  if (listener_->Listen(server_.listen_host.c_str(), port)) {
    listening_ = true;
    bound_port_ = ntohs(listener_->LocalSockAddr().sin_port);
    server_.WriteLog(foundation::CFormat("INFO\tМенеджер подключений успешно стартовал на TCP порту %u", port));
  } else if (listener_->GetErrorCode() == 10048) {
    // A failed listen is only logged: the object stays, listening_ remains false and Execute idles
    // until the destructor runs.
    server_.WriteLog(foundation::CFormat("ERROR\tTCP порт %u занят другим приложением  ! Завершаем работу...", port));
  } else {
    server_.WriteLog(foundation::CFormat("ERROR\tОшибка инициализации менеджера подключений на TCP порту %u: %s (%ld)",
                                         port, listener_->GetErrorText().c_str(),
                                         static_cast<long>(listener_->GetErrorCode())));
  }
}

// The thread is joined before the listener closes, because it may be inside Accept; that wait is
// bounded by the 100 ms time-out. Connections nobody took are closed with the queue.
TConnectionRadioServer::~TConnectionRadioServer() {
  terminated_ = true;
  if (thread_.joinable()) thread_.join();
  listener_->Close();
  std::lock_guard<std::mutex> hold(lock_);
  waiting_.clear();
}

void TConnectionRadioServer::Start() { thread_ = std::thread([this] { Execute(); }); }

// Hands over the oldest waiting connection and its ownership, or null when there is none.
std::unique_ptr<MSocket> TConnectionRadioServer::TakeWaiting() {
  std::lock_guard<std::mutex> hold(lock_);
  if (waiting_.empty()) return nullptr;
  std::unique_ptr<MSocket> socket = std::move(waiting_.front());
  waiting_.pop_front();
  return socket;
}

void TConnectionRadioServer::Execute() {
  server_.WriteLog(foundation::CFormat("INFO\tМенеджер подключений стартовал успешно [0x%X]",
                                       static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id()))));
  while (!terminated_) {
    if (!listening_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    std::unique_ptr<MSocket> socket = listener_->Accept(100);
    if (!socket) continue;
    // Read now, because the socket is moved away or closed before the address is logged.
    const std::string address = socket->GetRemoteAddress();
    // A client that has just ended leaves room at once: the owner's tick
    // that reaps it may come up to 100 ms later.
    const size_t clients = static_cast<size_t>(server_.LiveClientCount());
    bool taken = false;
    {
      // The live clients were counted before this lock, so lock_ and clients_lock_ are not held
      // together. With a limit of 3, two live clients and one waiting, 1 + 2 < 3 fails and the
      // newcomer is refused.
      std::lock_guard<std::mutex> hold(lock_);
      // Connections past the client limit are closed here at once: a peer
      // opening hundreds holds no descriptors waiting for the owner's turn.
      if (waiting_.size() + clients < server_.GetMaxClients()) {
        waiting_.push_back(std::move(socket));
        taken = true;
      }
    }
    if (!taken) {
      socket->Close();
      socket.reset();
      // The log and the log clients hear of the first refusals only.
      if (refused_logged_ < kRefusedLogged) {
        ++refused_logged_;
        // Splits host and port at the last colon. Without one, npos makes substr return the whole
        // address and the port stays empty.
        const size_t colon = address.rfind(':');
        server_.WriteLog("INFO\tНовое подключение с " + address.substr(0, colon) + ":" +
                         (colon == std::string::npos ? std::string() : address.substr(colon + 1)));
        server_.SendLog("Новое подключение с " + address);
        server_.SendLog("Превышен лимит клиентов...отсоединение " + address);
      } else if (refused_logged_++ == kRefusedLogged) {
        // The increment in the condition moves the count past kRefusedLogged, so this closing line
        // is written once per run of refusals.
        server_.WriteLog("INFO\tДальнейшие отказы в подключении не записываются в журнал");
      }
      continue;
    }
    // An accepted connection ends the run, so later refusals are logged again.
    refused_logged_ = 0;
    const size_t colon = address.rfind(':');
    server_.WriteLog("INFO\tНовое подключение с " + address.substr(0, colon) + ":" +
                     (colon == std::string::npos ? std::string() : address.substr(colon + 1)));
    server_.SendLog("Новое подключение с " + address);
  }
  server_.WriteLog("INFO\tПоток подключений завершен.");
}

// ---- connection ----

TClientThread::TClientThread(RADIOSERVER& server, std::unique_ptr<MSocket> socket)
    : server_(server), socket_(std::move(socket)), created_ms_(server.Now()) {
  address_ = socket_->GetRemoteAddress();
}

TClientThread::~TClientThread() { Stop(); }

void TClientThread::Start() { thread_ = std::thread([this] { Execute(); }); }

// Asks the thread to end, joins it and then closes the socket, which the thread uses until its
// last step. The destructor calls it again, which does no harm.
void TClientThread::Stop() {
  terminated_ = true;
  wake_.Raise();
  {
    // Releases a hand-over the thread may wait in.
    std::lock_guard<std::mutex> hold(server_.blocks_lock_);
  }
  // terminated_ was set before blocks_lock_ was taken and released, so this notification cannot
  // fall between HandOver's test and its sleep and get lost.
  server_.blocks_done_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (socket_) socket_->Close();
}

// Called from other threads; it only queues, so a slow peer does not hold up the caller. Lines
// offered before the login is done, or after the end, are dropped.
void TClientThread::QueueLine(const std::string& text) {
  if (finished_ || login_state_ != 2) return;
  {
    std::lock_guard<std::mutex> hold(line_lock_);
    // A full queue drops the new line, which bounds the memory a client that reads slowly can
    // take.
    if (outgoing_lines_.size() >= kQueuedLinesLimit) return;
    outgoing_lines_.push_back(text);
  }
  wake_.Raise();
}

void TClientThread::SendQueuedLines() {
  std::deque<std::string> lines;
  {
    std::lock_guard<std::mutex> hold(line_lock_);
    // The queue is emptied under the lock and sent after it, so QueueLine does not wait for the
    // network.
    lines.swap(outgoing_lines_);
  }
  for (const std::string& line : lines)
    if (!line.empty()) SendText(line);
}

bool TClientThread::SendText(const std::string& text) {
  const std::string bytes = cp::Utf8ToCp1251(text);
  return socket_->Send(bytes.data(), static_cast<int>(bytes.size()));
}

// Collects one answer, possibly over several blocks: "ab" and then "c d\r\n" give "abcd". False
// stands for a stop, a time-out, a closed connection or too long a text. The bytes stay in code
// page 1251, as CheckAccount expects.
bool TClientThread::ReadLoginLine(std::string& line) {
  line.clear();
  char block[kServerBlockSize];
  for (;;) {
    // Counted from the creation of the connection, so name and password share one time limit.
    if (terminated_ || server_.Now() - created_ms_ > kLoginTimeoutMs) return false;
    if (!socket_->Wait(true, false, false, 1)) continue;
    const uint32_t waiting = socket_->GetBytesAvailable();
    if (waiting == 0) return false;  // readable with nothing: closed
    if (waiting >= kServerBlockSize) {
      // Too much at once: read and thrown away.
      for (uint32_t left = waiting; left > 0;) {
        const int n = left > sizeof block ? static_cast<int>(sizeof block) : static_cast<int>(left);
        if (!socket_->Receive(block, n)) return false;
        left -= static_cast<uint32_t>(n);
      }
      continue;
    }
    if (!socket_->Receive(block, static_cast<int>(waiting))) return false;
    for (uint32_t i = 0; i < waiting; ++i) {
      const auto c = static_cast<unsigned char>(block[i]);
      if (c == '\r') return true;  // the rest of the block is dropped
      // Drops spaces and control characters, including a '\n' that arrives late after the previous
      // answer's '\r'.
      if (c <= 32) continue;
      line += static_cast<char>(c);
      // The 32nd character refuses the login; no stored name or password is longer than 31 bytes.
      if (line.size() >= 32) return false;
    }
  }
}

// Asks for name and password in turn. An unknown name and a wrong password both give false, so
// Execute answers them alike.
bool TClientThread::Login() {
  if (!SendText("Login:")) return false;
  std::string name;
  if (!ReadLoginLine(name)) return false;
  // 1 means the name has arrived; QueueLine holds lines back until the state is 2.
  login_state_ = 1;
  if (!SendText("Password:")) return false;
  std::string password;
  if (!ReadLoginLine(password)) return false;
  bool known = false;
  const int account = server_.CheckAccount(name, password, known);
  if (account == 0) return false;
  full_access_ = account == 2;
  // Logged in from here: a line offered while the greeting goes out waits
  // in the slot and follows it.
  login_state_ = 2;
  // The client recognises its access by the beginning, "OK Full" or "OK"; the host name after it
  // is not evaluated there.
  return SendText(std::string(full_access_ ? "OK Full " : "OK ") + "ORMIX_" + server_.host_name + "\r\n");
}

void TClientThread::HandOver(std::string block) {
  // Shared ownership: on a stop this thread may leave while the queue or ProcessBlocks still holds
  // the block.
  auto handed = std::make_shared<RADIOSERVER::HandedBlock>();
  handed->text = std::move(block);
  std::unique_lock<std::mutex> hold(server_.blocks_lock_);
  server_.blocks_.push_back(handed);
  // Waits until the owner has handled the block, so a client has at most one block under way and
  // its blocks keep their order. It relies on the owner calling ServeClients or ProcessBlocks
  // regularly.
  server_.blocks_done_.wait(hold, [&] { return handed->done || terminated_.load(); });
}

void TClientThread::Execute() {
  finished_ = false;
  // With both logins empty no login is asked for and no greeting is sent; the client gets full
  // access.
  const bool no_login = server_.GetLogin().empty() && server_.GetLoginFull().empty();
  if (no_login) {
    full_access_ = true;
  } else if (!Login()) {
    SendText("Wrong login...\r\n");
    // Lets the next ServeClients reap this client and stops it counting against the limit.
    finished_ = true;
    return;
  }
  login_state_ = 2;
  char block[kServerBlockSize];
  while (!terminated_) {
    // Before the wait, so lines queued during the greeting or the last command go out without
    // another wake-up.
    SendQueuedLines();
    // Woken by the peer, by a queued line or by a stop; the time-out only
    // bounds a wait whose wake-up was lost.
    uint32_t wait_error = 0;
    const int ready = sys::WaitSocketOrWake(socket_->GetSocket(), wake_, 100, &wait_error);
    if (ready < 0) break;  // the socket is gone
    if (ready == 0) continue;
    uint32_t waiting = socket_->GetBytesAvailable();
    if (waiting == 0) {
      char probe = 0;
      // Readable with no bytes usually means a closed peer. A failed read with one of the codes
      // below ends the loop; otherwise the count is taken again.
      if (!socket_->Receive(&probe, 1, true)) {
        const uint32_t code = socket_->GetErrorCode();
        if (code == 0 || code == 10053 || code == 10054) break;
      }
      waiting = socket_->GetBytesAvailable();
      if (waiting == 0) continue;
    }
    if (waiting >= kServerBlockSize) {
      // Reads in pieces that fit the buffer: 1200 waiting bytes go as 512, 512 and 176.
      for (uint32_t left = waiting; left > 0;) {
        const int n = left > sizeof block ? static_cast<int>(sizeof block) : static_cast<int>(left);
        if (!socket_->Receive(block, n)) break;
        left -= static_cast<uint32_t>(n);
      }
      continue;
    }
    if (!socket_->Receive(block, static_cast<int>(waiting))) continue;
    // The command letter is the block's first byte; line ends before it
    // are skipped: a client's empty answer to the greeting can arrive
    // together with its next command.
    uint32_t at = 0;
    while (at < waiting && (block[at] == '\r' || block[at] == '\n')) ++at;
    // With nothing but line ends, at equals waiting, so the first byte is used instead of reading
    // past the received data.
    const char first = at < waiting ? block[at] : block[0];
    // Q, N and F are decided by this one letter whatever follows, so a block beginning with one of
    // them does not reach the owner.
    if (first == 'Q' || first == 'q') {
      finished_ = true;
      break;
    }
    if (first == 'N' || first == 'n') {
      // From now on SendLog's lines are queued for this client too.
      log_on_ = true;
      SendText("Log is ON\r\n");
      continue;
    }
    if (first == 'F' || first == 'f') {
      log_on_ = false;
      SendText("Log is OFF\r\n");
      continue;
    }
    // Passes on the whole block, including any skipped line ends, and returns when the owner is
    // done with it or a stop comes.
    HandOver(cp::Cp1251ToUtf8(std::string_view(block, waiting)));
  }
  // Reached on every way out of the loop; ServeClients tests it to reap the client.
  finished_ = true;
}

// ---- server ----

RADIOSERVER::RADIOSERVER() : host_name(ServerHostName()) {}

RADIOSERVER::~RADIOSERVER() { Stop(); }

int64_t RADIOSERVER::Now() const {
  // NowMs, when set, replaces the system clock that the login time-out is measured by.
  if (NowMs) return NowMs();
  return static_cast<int64_t>(sys::GetTickCount64());
}

std::string RADIOSERVER::LogPath() const {
  // An empty folder gives a path relative to the working directory; "logs" and "logs/" both give
  // "logs/RadioServer.log".
  std::string folder = log_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "RadioServer.log";
}

void RADIOSERVER::WriteLog(const std::string& text) const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The accept thread and the owner both write here, so the time goes into a local struct instead
  // of the static one localtime shares.
  localtime_r(&now, &local);
  const std::string line = foundation::CFormat("%02u.%02u %02u:%02u:%02u  ", local.tm_mday, local.tm_mon + 1,
                                               local.tm_hour, local.tm_min, local.tm_sec) +
                           text + "\r\n";
  const std::string bytes = cp::Utf8ToCp1251(line);
  // Opened and closed for each line; a line that cannot be written is lost.
  [[maybe_unused]] const bool written = sys::AppendToLog(LogPath(), bytes);
}

// Returns 0 for refused, 1 for the read-only account and 2 for full access; login_known tells a
// wrong password from an unknown name.
int RADIOSERVER::CheckAccount(const std::string& login, const std::string& password, bool& login_known) const {
  // The settings are UTF-8 and the client's answers are code page 1251, so the settings are
  // converted before comparing.
  const std::string read_only = cp::Utf8ToCp1251(login_);
  const std::string full = cp::Utf8ToCp1251(login_full_);
  login_known = false;
  bool full_access = false;
  // Tested first: if both accounts have the same login, the read-only one and its password apply.
  if (SecretsEqual(login, read_only)) {
    login_known = true;
  } else if (SecretsEqual(login, full)) {
    login_known = true;
    full_access = true;
  }
  if (!login_known) return 0;
  const std::string expected = cp::Utf8ToCp1251(full_access ? password_full_ : password_);
  if (!SecretsEqual(password, expected)) return 0;
  return full_access ? 2 : 1;
}

void RADIOSERVER::Start() {
  // The old listener has to release the port before the new one binds it.
  Stop();
  listener_ = std::make_unique<TConnectionRadioServer>(*this, port_);
  listener_->Start();
}

// Listener first: its thread uses the client list through SendLog and LiveClientCount, and joining
// it ends the supply of connections. listener_ has no lock, so Start, Stop and ServeClients belong
// on one thread.
void RADIOSERVER::Stop() {
  listener_.reset();
  StopClients();
}

void RADIOSERVER::StopClients() {
  for (;;) {
    std::unique_ptr<TClientThread> client;
    {
      std::lock_guard<std::mutex> hold(clients_lock_);
      if (clients_.empty()) break;
      // Taken out under the lock but stopped outside it: Stop joins a thread, and other users of
      // the client list would have to wait that long.
      client = std::move(clients_.front());
      clients_.erase(clients_.begin());
    }
    client->Stop();
  }
}

// Runs the queued blocks, oldest first, on the calling thread until the queue is empty.
void RADIOSERVER::ProcessBlocks() {
  for (;;) {
    std::shared_ptr<HandedBlock> handed;
    {
      std::lock_guard<std::mutex> hold(blocks_lock_);
      if (blocks_.empty()) return;
      handed = blocks_.front();
      blocks_.pop_front();
    }
    // Runs without blocks_lock_, so other clients can queue blocks meanwhile. Without a handler
    // the block is dropped but still marked done, or its client would stay asleep.
    if (HandleBlock) HandleBlock(handed->text);
    {
      std::lock_guard<std::mutex> hold(blocks_lock_);
      // Set under the lock that HandOver tests it with, so the wake-up cannot be missed.
      handed->done = true;
    }
    blocks_done_.notify_all();
  }
}

// The owner's regular tick: runs the waiting blocks, reaps ended clients, then admits at most one
// waiting connection per call.
void RADIOSERVER::ServeClients() {
  ProcessBlocks();
  std::vector<std::unique_ptr<TClientThread>> finished;
  {
    std::lock_guard<std::mutex> hold(clients_lock_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if ((*it)->Finished()) {
        finished.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& client : finished) {
    // Must run after clients_lock_ is released, since SendLog takes it and a std::mutex cannot be
    // locked twice by one thread. The ended clients are already off the list and get no line.
    SendLog("Отключился " + client->Address());
    client->Stop();
  }
  if (!listener_) return;
  std::unique_ptr<MSocket> socket = listener_->TakeWaiting();
  if (!socket) return;
  std::lock_guard<std::mutex> hold(clients_lock_);
  const auto live = std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->Finished(); });
  // Tested again because the limit or the number of live clients may have changed since the
  // listener queued the connection.
  if (static_cast<size_t>(live) < max_clients_) {
    clients_.push_back(std::make_unique<TClientThread>(*this, std::move(socket)));
    clients_.back()->Start();
    return;
  }
  const std::string address = socket->GetRemoteAddress();
  socket->Close();
  socket.reset();
  // Built and queued by hand: clients_lock_ is held here, and SendLog would block on it.
  const std::string notice = "LOG=Превышен лимит клиентов...отсоединение " + address + "\r\n";
  for (auto& client : clients_)
    if (client->LogOn()) client->QueueLine(notice);
}

// Returns once the line is queued; QueueLine skips clients that are not logged in or have ended.
void RADIOSERVER::SendToAll(const std::string& text) {
  std::lock_guard<std::mutex> hold(clients_lock_);
  for (auto& client : clients_) client->QueueLine(text);
}

void RADIOSERVER::SendLog(const std::string& text) {
  // This prefix is what ParseServerNoticeLine looks for on the client's side.
  const std::string line = "LOG=" + text + "\r\n";
  std::lock_guard<std::mutex> hold(clients_lock_);
  for (auto& client : clients_)
    if (client->LogOn()) client->QueueLine(line);
}

// n is a position in the current list and can mean another client after a reap; out of range gives
// an empty text.
std::string RADIOSERVER::ClientAddress(int n) const {
  std::lock_guard<std::mutex> hold(clients_lock_);
  if (n < 0 || n >= static_cast<int>(clients_.size())) return std::string();
  return clients_[static_cast<size_t>(n)]->Address();
}

bool RADIOSERVER::ClientLogOn(int n) const {
  std::lock_guard<std::mutex> hold(clients_lock_);
  if (n < 0 || n >= static_cast<int>(clients_.size())) return false;
  return clients_[static_cast<size_t>(n)]->LogOn();
}

int RADIOSERVER::ClientCount() const {
  std::lock_guard<std::mutex> hold(clients_lock_);
  return static_cast<int>(clients_.size());
}

// Leaves out clients that have ended but are not reaped yet; ClientCount includes them.
int RADIOSERVER::LiveClientCount() const {
  std::lock_guard<std::mutex> hold(clients_lock_);
  return static_cast<int>(std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->Finished(); }));
}

uint16_t RADIOSERVER::ListeningPort() const { return listener_ ? listener_->BoundPort() : 0; }

// Like the other setters it only stores the value and notes a change. The cut text is compared, so
// a difference beyond the 31st byte is none.
void RADIOSERVER::SetLogin(const std::string& text) {
  const std::string v = ServerCut31(text);
  if (v != login_) changed_ = true;
  login_ = v;
}
void RADIOSERVER::SetPassword(const std::string& text) {
  const std::string v = ServerCut31(text);
  if (v != password_) changed_ = true;
  password_ = v;
}
void RADIOSERVER::SetLoginFull(const std::string& text) {
  const std::string v = ServerCut31(text);
  if (v != login_full_) changed_ = true;
  login_full_ = v;
}
void RADIOSERVER::SetPasswordFull(const std::string& text) {
  const std::string v = ServerCut31(text);
  if (v != password_full_) changed_ = true;
  password_full_ = v;
}
void RADIOSERVER::SetPort(uint16_t port) {
  // A port that is not one (0) falls back to the default and restarts the
  // server even when that was the port already.
  if (port == 0) {
    port = kDefaultRadioServerPort;
    changed_ = true;
  }
  if (port != port_) changed_ = true;
  port_ = port;
}
void RADIOSERVER::SetMaxClients(uint8_t count) {
  // A limit of 0 would refuse everybody, so the smallest is 1.
  if (count == 0) count = 1;
  if (count != max_clients_) changed_ = true;
  max_clients_ = count;
}
void RADIOSERVER::SetEnabled(bool on) {
  if (on != enabled_) changed_ = true;
  enabled_ = on;
}

// Restarts the server only after a real change, because Stop disconnects all clients. With the
// server disabled it stays stopped.
void RADIOSERVER::ApplySettings() {
  if (!changed_) return;
  Stop();
  if (enabled_) Start();
  changed_ = false;
}

bool LoadRadioServerSettings(RADIOSERVER& server, const TFastIniFile& ini, foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  // The numbers first, each whole within its field: a damaged one ("abc",
  // "7x", a port past 65535) leaves the server's settings as they are.
  auto number = [&](const char* key, int fallback, int64_t min, int64_t max) {
    // A missing key is no damage: it takes the default and leaves the check untouched.
    if (!ini.ValueExists("Name", key)) return fallback;
    return static_cast<int>(check.IniInteger("Name", key, ini.ReadString("Name", key, ""), min, max).value_or(fallback));
  };
  const int port = number("RadioServerPort", kDefaultRadioServerPort, 1, 65535);
  // The range up to 255 makes the later cast to uint8_t lossless, as 65535 does for the port.
  const int limit = number("RadioServerMaxC", 1, 1, 255);
  bool enabled = false;
  if (ini.ValueExists("Name", "RadioServerEnabled"))
    enabled = check.IniFlag("Name", "RadioServerEnabled", ini.ReadString("Name", "RadioServerEnabled", "")).value_or(false);
  // Has to stay ahead of the first setter, or a damaged number would leave the settings half
  // replaced.
  if (!check.ok()) return false;
  server.SetLogin(ini.ReadString("Name", "RadioServerLogin", "tavi"));
  server.SetPassword(foundation::ReadSettingSecret(ini, "Name", "RadioServerPass", "radio-server/accepted", "tavi"));
  server.SetLoginFull(ini.ReadString("Name", "RadioServerLoginFull", "pelor"));
  server.SetPasswordFull(
      foundation::ReadSettingSecret(ini, "Name", "RadioServerPassFull", "radio-server/accepted-full", "pelor"));
  server.SetPort(static_cast<uint16_t>(port));
  server.SetMaxClients(static_cast<uint8_t>(limit));
  // The setters only record the settings; the caller still has to run ApplySettings.
  server.SetEnabled(enabled);
  return true;
}

// Keys and secret names must match those in LoadRadioServerSettings, or the values will not be
// found again. Passwords go through WriteSettingSecret, logins are written as they are.
void StoreRadioServerSettings(const RADIOSERVER& server, TFastIniFile& ini) {
  ini.WriteString("Name", "RadioServerLogin", server.GetLogin());
  foundation::WriteSettingSecret(ini, "Name", "RadioServerPass", "radio-server/accepted", server.GetPassword());
  ini.WriteString("Name", "RadioServerLoginFull", server.GetLoginFull());
  foundation::WriteSettingSecret(ini, "Name", "RadioServerPassFull", "radio-server/accepted-full",
                                 server.GetPasswordFull());
  ini.WriteInteger("Name", "RadioServerPort", server.GetPort());
  ini.WriteInteger("Name", "RadioServerMaxC", server.GetMaxClients());
  ini.WriteInteger("Name", "RadioServerEnabled", server.GetEnabled() ? 1 : 0);
}

}  // namespace radio_server
