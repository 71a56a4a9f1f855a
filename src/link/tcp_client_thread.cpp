#include "link/tcp_client_thread.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <utility>

#include "foundation/message_log.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"

namespace {

// A send into a socket whose peer stopped reading gives up after this long,
// so that the thread always comes back to see its stop request.
constexpr int kSendTimeoutMs = 1000;

void LimitSendTime(int socket) {
  timeval limit{};
  limit.tv_sec = kSendTimeoutMs / 1000;
  limit.tv_usec = (kSendTimeoutMs % 1000) * 1000;
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

TTcpClientThread::TTcpClientThread() = default;

TTcpClientThread::~TTcpClientThread() {
  Terminate();
  WaitFor();
}

void TTcpClientThread::SetStatusEvent(QObject* receiver, StatusEvent event) {
  std::lock_guard lock(status_mutex_);
  status_receiver_ = receiver;
  status_event_ = std::move(event);
}

void TTcpClientThread::Start() {
  if (thread_.joinable() || terminated_.load()) return;
  thread_ = std::thread([this] { Execute(); });
}

void TTcpClientThread::Terminate() {
  terminated_.store(true);
  wake_.Raise();
}

void TTcpClientThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TTcpClientThread::Connect(const std::string& host, uint16_t port) {
  {
    std::lock_guard lock(target_mutex_);
    host_ = host;
    port_ = port;
  }
  request_.store(kConnectRequest);
  wake_.Raise();
}

void TTcpClientThread::Disconnect() {
  request_.store(kDisconnectRequest);
  wake_.Raise();
}

bool TTcpClientThread::Send(const void* bytes, int count) {
  const bool queued = send_queue_.Put(bytes, count);
  wake_.Raise();
  return queued;
}

bool TTcpClientThread::SendByte(uint8_t byte) {
  const bool queued = send_queue_.PutChar(byte);
  wake_.Raise();
  return queued;
}

bool TTcpClientThread::ReadByte(uint8_t* byte) {
  if (!byte) return false;
  return receive_queue_.GetChar(*byte);
}

void TTcpClientThread::ClearReceived() { receive_queue_.Clear(); }

std::string TTcpClientThread::GetStatusText() const {
  std::lock_guard lock(status_mutex_);
  return status_text_;
}

std::string TTcpClientThread::GetHost() const {
  std::lock_guard lock(target_mutex_);
  return host_;
}

uint16_t TTcpClientThread::GetPort() const {
  std::lock_guard lock(target_mutex_);
  return port_;
}

std::string TTcpClientThread::Target() const {
  std::lock_guard lock(target_mutex_);
  return " (" + host_ + " : " + std::to_string(port_) + ")";
}

void TTcpClientThread::Report(const std::string& text) {
  QObject* receiver = nullptr;
  StatusEvent event;
  {
    std::lock_guard lock(status_mutex_);
    status_text_ = text;
    if (!status_event_) return;
    event = status_event_;
    receiver = status_receiver_;
  }
  if (!receiver) receiver = QCoreApplication::instance();
  if (!receiver) return;
  QMetaObject::invokeMethod(
      receiver, [event = std::move(event), text] { event(text); }, Qt::QueuedConnection);
}

void TTcpClientThread::RequestReconnect() {
  uint8_t none = kNoRequest;
  request_.compare_exchange_strong(none, kConnectRequest);
}

void TTcpClientThread::DropConnection() {
  // A connect still pending is given up as well, so that the peer never sees
  // a connection the owner was told is gone.
  client_.Close();
  state_.store(kNotConnected);
  retry_pending_ = false;
  receive_queue_.Clear();
}

void TTcpClientThread::ServeRequest(uint8_t request) {
  if (request == kConnectRequest) {
    DropConnection();
    std::string host;
    uint16_t port;
    {
      std::lock_guard lock(target_mutex_);
      host = host_;
      port = port_;
    }
    const std::string target = Target();
    Report("Подключение TCP" + target);
    if (client_.BeginConnectFrom(link_layer::LocalBindAddress().c_str(), 0, host.c_str(), port)) {
      state_.store(kConnecting);
    } else {
      Report("Ошибка подключения TCP" + target);
    }
  } else if (request == kDisconnectRequest) {
    DropConnection();
    Report("Нет подключения TCP" + Target());
  }
}

void TTcpClientThread::WaitForConnect() {
  if (client_.WaitConnected(1)) {
    state_.store(kConnected);
    retry_pending_ = false;
    LimitSendTime(client_.GetSocket());
    Report("Подключены TCP" + Target());
    receive_queue_.Clear();
    return;
  }
  if (client_.GetLastWSAError() == win::WSAETIMEDOUT) return;  // still pending: no limit
  // The connect failed (refused, unreachable): start it again after a
  // pause, so the thread finds the peer once it is back.
  const uint32_t now = sys::GetTickCount();
  if (!retry_pending_) {
    retry_pending_ = true;
    retry_at_ = now + kRetryAfterFailedConnectMs;
  } else if (static_cast<int32_t>(now - retry_at_) >= 0) {
    retry_pending_ = false;
    RequestReconnect();
  }
}

void TTcpClientThread::ServeConnection() {
  if (!client_.CheckConnected()) {
    RequestReconnect();
    return;
  }
  const uint32_t waiting = client_.GetBytesAvailable();
  if (waiting == 0) {
    // Receiving comes first: the send queue is served only when nothing waits.
    const uint32_t n = std::min(send_queue_.GetCount(), kChunkSize);
    if (n == 0) return;
    // Bytes stay queued while the socket cannot take them.
    if (!client_.Wait(false, true, false, 0)) return;
    if (!send_queue_.Get(transfer_, static_cast<int>(n))) {
      last_error_.store(kSendQueueFailed);
      return;
    }
    if (!client_.Send(transfer_, static_cast<int>(n))) ReportLostSend(n);
    return;
  }
  const uint32_t n = std::min(waiting, kChunkSize);
  if (!client_.Receive(transfer_, static_cast<int>(n))) {
    last_error_.store(kReceiveFailed);
    client_.Close();
    receive_queue_.Clear();
    RequestReconnect();
    return;
  }
  if (!receive_queue_.Put(transfer_, static_cast<int>(n))) last_error_.store(kReceiveOverflow);
}

void TTcpClientThread::ReportLostSend(uint32_t chunk) {
  // The send time-out ended the send (or the connection failed, which shows
  // as a lost connection in a following round): the bytes of the chunk that
  // did not go out are gone from the send queue.
  const int sent = std::max(client_.GetLastCount(), 0);
  // The log line first: whoever sees the error finds its line in the log.
  WriteLog("ERROR\tОтправка TCP%s: отправлено %d из %u байтов, остальные потеряны", Target().c_str(), sent,
           static_cast<unsigned>(chunk));
  last_error_.store(kSendCutShort);
}

void TTcpClientThread::WaitForWork() {
  // A lost wake-up costs at most this long.
  constexpr uint32_t kRecheckMs = 1000;
  if (terminated_.load() || request_.load() != kNoRequest) return;
  uint32_t error = 0;
  switch (state_.load()) {
    case kConnected: {
      const int fd = client_.GetSocket();
      if (client_.GetBytesAvailable() > 0) return;
      if (send_queue_.GetCount() > 0) {
        // Bytes to send: until the socket takes them or the peer's bytes come.
        sys::WaitSocket(fd, true, true, false, 10, &error);
        return;
      }
      sys::WaitAnyOrWake(&fd, 1, wake_, kRecheckMs, &error);
      return;
    }
    case kConnecting:
      if (retry_pending_) {
        const int32_t left = static_cast<int32_t>(retry_at_ - sys::GetTickCount());
        if (left > 0) sys::WaitAnyOrWake(nullptr, 0, wake_, std::min<uint32_t>(static_cast<uint32_t>(left), kRecheckMs), &error);
      } else {
        // A connect under way: WaitForConnect waits on it 1 ms at a time.
        sys::Sleep(1);
      }
      return;
    default:
      sys::WaitAnyOrWake(nullptr, 0, wake_, kRecheckMs, &error);
      return;
  }
}

void TTcpClientThread::Execute() {
  while (!terminated_.load()) {
    ServeRequest(request_.exchange(kNoRequest));
    if (terminated_.load()) break;
    switch (state_.load()) {
      case kConnecting: WaitForConnect(); break;
      case kConnected: ServeConnection(); break;
      default: break;
    }
    WaitForWork();
  }
  client_.Close();
  state_.store(kNotConnected);
}
