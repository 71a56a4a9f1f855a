#pragma once
// The workers of network search v2: one EthSearchThread per local interface
// address, each with its own UDP socket bound to that address and a queue
// of jobs (THREAD_TASK_LIST) that the main thread fills. A thread sends the
// find request at its start and for every find job, sends the requests
// queued as send jobs, and hands every datagram it receives, and its log
// lines when logging is on, to the main thread by queued calls (copies, so
// the worker never waits for the window).
//
// The thread object is a QObject living in the main thread: deleting it
// (after the worker has ended) drops the calls it has not delivered yet.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/search_v2_frames.h"
#include "platform/socket_util.h"

class TUDP;

struct THREAD_TASK {
  uint8_t Kind = 0;  // 1 send data, 2 send the find request
  std::vector<uint8_t> Data;
};

class THREAD_TASK_LIST {
 public:
  ~THREAD_TASK_LIST() { Clear(); }
  void Push(const THREAD_TASK& task);
  bool Pop(THREAD_TASK& task);
  void Clear();
  // A length below 1 or above 16384 queues nothing.
  void PushSend(const uint8_t* data, int length);
  void PushFind();
  size_t Count() const;
  // Raised by every job queued: the worker waits on it and on its socket.
  sys::WakeSignal& Wake() { return wake_; }

 private:
  mutable std::mutex lock_;
  std::deque<THREAD_TASK> tasks_;
  sys::WakeSignal wake_;
};

class EthSearchThread final : public QObject {
 public:
  using ReceiveHandler = std::function<void(EthSearchThread* thread, const uint8_t* data, int length)>;
  using LogHandler = std::function<void(const std::string& text)>;

  // Suspended: Start runs the worker.
  explicit EthSearchThread(std::string interface_address);
  ~EthSearchThread() override;

  void Start();
  // Asks the worker to end and waits for it.
  void TerminateAndWait();
  bool Finished() const { return finished_; }

  const std::string& InterfaceAddress() const { return address_; }
  THREAD_TASK_LIST Tasks;
  std::atomic<uint8_t> Log{0};
  ReceiveHandler OnReceive;
  LogHandler OnLog;

  // The socket's receive buffer in bytes once opened (0 before).
  int ReceiveBufferSize() const { return receive_buffer_; }
  // The socket's local port once opened (0 before).
  uint16_t LocalPort() const { return local_port_; }
  // Datagrams received while kEthSearchReportsWaiting reports still waited
  // for the main thread (a peer that never stops): counted, not handed on.
  uint32_t Dropped() const { return dropped_; }
  static constexpr int kEthSearchReportsWaiting = 256;

 private:
  void Execute();
  bool OpenSocket();
  void SendFindRequest();
  void ProcessTask();
  bool SendData(const uint8_t* data, size_t length);
  void WriteLog(const std::string& text);

  std::string address_;
  std::unique_ptr<TUDP> socket_;
  std::vector<uint8_t> buffer_;
  std::thread worker_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> receive_buffer_{0};
  std::atomic<uint16_t> local_port_{0};
  // Reports posted to the main thread and not yet run.
  std::shared_ptr<std::atomic<int>> waiting_reports_ = std::make_shared<std::atomic<int>>(0);
  std::atomic<uint32_t> dropped_{0};
};

class EthSearchThreadList {
 public:
  EthSearchThreadList() = default;
  ~EthSearchThreadList() { Clear(); }
  EthSearchThreadList(const EthSearchThreadList&) = delete;
  EthSearchThreadList& operator=(const EthSearchThreadList&) = delete;

  // Makes the thread, lets `prepare` set its handlers and log flag, then starts it.
  EthSearchThread* Add(const std::string& interface_address,
                       const std::function<void(EthSearchThread*)>& prepare = {});
  EthSearchThread* Get(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  void Delete(int index);
  void Clear();
  void SearchAll();
  void SetLog(bool on);

 private:
  std::vector<std::unique_ptr<EthSearchThread>> items_;
};

// The IPv4 address of every Ethernet adapter in the system's order (its
// first address; adapters without one and VirtualBox host adapters left
// out). Empties the list first; stays empty when the adapters cannot be read.
void GetEthernetInterfaceAddresses(std::vector<std::string>& list);

namespace network {

// Where the searches go: normally every Ethernet interface and the limited
// broadcast to port 1030. Tests and the benchmark point them at a simulator
// on the loopback interface; an empty interface list means the system's.
struct SearchRoute {
  std::vector<std::string> interfaces;
  std::string destination = "255.255.255.255";
  uint16_t port = kSearchPort;
};
void SetSearchRoute(const SearchRoute& route);
SearchRoute CurrentSearchRoute();
// The interface addresses the searches run on.
std::vector<std::string> SearchInterfaceAddresses();
// The search window's status line for those interfaces; without any it says
// that no interface can carry the search's broadcast.
std::string SearchInterfacesText(const std::vector<std::string>& interfaces);

}  // namespace network
