#pragma once
// TTcpClientThread: keeps one TCP connection to a device or server alive in
// the background and turns it into two byte queues. The owner window puts
// bytes to send into one queue and takes received bytes out of the other,
// never blocking on the network. The thread connects when asked, reports its
// state as texts to the owner and reconnects by itself when a receive fails
// or the connection is found closed.
//
// Rounds of the thread (at least 1 ms each, at most 2048 bytes per direction):
//   request 1: drop the connection, start a non-blocking connect;
//   request 2: drop the connection;
//   state 1:   wait up to 1 ms for the connect to finish;
//   state 2:   receive what is waiting, otherwise send from the send queue.
//
// Threads: the owner (main thread) calls Connect, Disconnect, Send,
// SendByte, ReadByte and ClearReceived; the queues lock every call and the
// request, state and error fields are atomics. Status texts reach the owner
// by queued calls on the receiver's thread; a call queued for a receiver that
// is destroyed meanwhile is dropped, and the receiver must not be destroyed
// while the thread runs. The thread is stopped by Terminate and joined by
// WaitFor; the destructor does both when the owner has not.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/byte_queues.h"
#include "foundation/tcp_client.h"
#include "platform/socket_util.h"

class QObject;

class TTcpClientThread final {
 public:
  enum State : uint8_t { kNotConnected = 0, kConnecting = 1, kConnected = 2 };
  enum Request : uint8_t { kNoRequest = 0, kConnectRequest = 1, kDisconnectRequest = 2 };
  // Last error values.
  static constexpr int32_t kReceiveFailed = 2;
  static constexpr int32_t kReceiveOverflow = 3;
  static constexpr int32_t kSendQueueFailed = 4;
  // A send ended by its time-out before the whole chunk went out; the rest
  // of the chunk is lost (also written to the program log).
  static constexpr int32_t kSendCutShort = 5;

  static constexpr uint32_t kQueueSize = 2048;
  static constexpr uint32_t kChunkSize = 2048;
  // A connect that ended in failure (refused, unreachable) is started again
  // after this pause; a connect still pending is waited for without limit.
  static constexpr uint32_t kRetryAfterFailedConnectMs = 1000;

  using StatusEvent = std::function<void(const std::string& text)>;

  // Created suspended: Start runs the thread.
  TTcpClientThread();
  ~TTcpClientThread();
  TTcpClientThread(const TTcpClientThread&) = delete;
  TTcpClientThread& operator=(const TTcpClientThread&) = delete;

  // The owner's status method, called on the receiver's thread (null
  // receiver: the application object's thread) with each status text. Set it
  // before Start; an empty function unsets it.
  void SetStatusEvent(QObject* receiver, StatusEvent event);

  void Start();
  // Asks the thread to end after its current round.
  void Terminate();
  // Waits until the thread has ended.
  void WaitFor();
  bool Terminated() const { return terminated_.load(); }

  // Stores the remote host and port and asks for a (re)connect.
  void Connect(const std::string& host, uint16_t port);
  void Disconnect();
  // Into the send queue (a store that fills the ring empties it, as the
  // queue's rule says); false when that happened.
  bool Send(const void* bytes, int count);
  bool SendByte(uint8_t byte);
  // One received byte; false at once when none is queued.
  bool ReadByte(uint8_t* byte);
  void ClearReceived();

  State GetState() const { return static_cast<State>(state_.load()); }
  Request GetRequest() const { return static_cast<Request>(request_.load()); }
  int32_t GetLastError() const { return last_error_.load(); }
  std::string GetStatusText() const;
  std::string GetHost() const;
  uint16_t GetPort() const;
  uint32_t ReceivedCount() const { return receive_queue_.GetCount(); }
  uint32_t PendingSendCount() const { return send_queue_.GetCount(); }

 private:
  void Execute();
  void ServeRequest(uint8_t request);
  void WaitForConnect();
  void ServeConnection();
  // Records a send that did not take the whole chunk: last error and a line
  // in the program log.
  void ReportLostSend(uint32_t chunk);
  // Closes the client when connected, state 0, empties the receive queue.
  void DropConnection();
  void Report(const std::string& text);
  // " (" host " : " port ")"
  std::string Target() const;
  // Sets request 1 unless the owner has asked for something meanwhile.
  void RequestReconnect();

  std::atomic<uint8_t> state_{kNotConnected};
  std::atomic<uint8_t> request_{kNoRequest};
  mutable std::mutex target_mutex_;  // host and port
  std::string host_;
  uint16_t port_ = 0;
  std::atomic<int32_t> last_error_{0};
  uint8_t transfer_[kChunkSize] = {};
  TSafeBuffer receive_queue_{kQueueSize};
  TSafeBuffer send_queue_{kQueueSize};
  mutable std::mutex status_mutex_;  // status text, receiver and event
  std::string status_text_;
  QObject* status_receiver_ = nullptr;
  StatusEvent status_event_;
  TTCPClient client_{false};  // used by the thread only

  // A failed connect waits for its retry until the tick retry_at_.
  bool retry_pending_ = false;
  uint32_t retry_at_ = 0;

  // Between rounds the thread waits for the peer's bytes, a request, bytes
  // to send or the end (raised by the owner), not on a short sleep.
  void WaitForWork();
  sys::WakeSignal wake_;

  std::atomic<bool> terminated_{false};
  std::thread thread_;
};
