/*
 * Each worker opens a UDP socket on its own interface address, sends the find request once, then
 * loops: one queued job, then one waiting datagram, or a sleep when there is neither. The main
 * thread talks to a worker through the locked job queue, the log flag and the end flag; answers
 * and log lines go back as queued Qt calls carrying copies. The search route is process-wide state
 * under its own lock and is read once when a socket opens. Handlers have to be in place before the
 * worker starts, which the list ensures by running its prepare callback first.
 */
#include "network/eth_search_thread.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "foundation/udp_socket.h"
#include "platform/net_adapters.h"

namespace {

// Guards route, which is only copied in and out under it. A new route therefore affects sockets
// opened later, not those already running.
std::mutex route_lock;
network::SearchRoute route;

// Receive room for the answers of a few hundred devices arriving at once.
constexpr int kReceiveBufferRequest = 1 << 20;

// The kernel's hardware type of the interface, asked in the caller's
// network namespace (sysfs shows the namespace it was mounted in).
bool IsEthernetAdapter(const std::string& name) {
  // The socket serves only as a handle for the ioctl and sends nothing. A failed socket or ioctl
  // counts as "not Ethernet", so such an adapter is left out of the search.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  // Copying at most IFNAMSIZ - 1 characters into the zeroed struct keeps the name terminated even
  // when it is too long.
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  const bool ethernet = ioctl(fd, SIOCGIFHWADDR, &request) == 0 && request.ifr_hwaddr.sa_family == ARPHRD_ETHER;
  close(fd);
  return ethernet;
}

}  // namespace

// The job is stored before the signal is raised, so a worker woken by it finds the job. The lock
// is released first, so that worker does not run straight into a held mutex.
void THREAD_TASK_LIST::Push(const THREAD_TASK& task) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(task);
  }
  wake_.Raise();
}

// The empty check and the removal share one lock, so a Clear from another thread cannot come
// between them. On false, task keeps its old content.
bool THREAD_TASK_LIST::Pop(THREAD_TASK& task) {
  std::lock_guard<std::mutex> guard(lock_);
  if (tasks_.empty()) return false;
  task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

void THREAD_TASK_LIST::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  tasks_.clear();
}

size_t THREAD_TASK_LIST::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tasks_.size();
}

void THREAD_TASK_LIST::PushSend(const uint8_t* data, int length) {
  // The bytes are copied into the job, so the caller's buffer may go as soon as this returns.
  if (data == nullptr || length < 1 || length > static_cast<int>(network::kMaxDatagram)) return;
  Push(THREAD_TASK{1, std::vector<uint8_t>(data, data + length)});
}

void THREAD_TASK_LIST::PushFind() { Push(THREAD_TASK{2, {}}); }

EthSearchThread::EthSearchThread(std::string interface_address)
    : address_(std::move(interface_address)),
      socket_(std::make_unique<TUDP>(false, false)),
      buffer_(network::kMaxDatagram) {}

EthSearchThread::~EthSearchThread() { TerminateAndWait(); }

void EthSearchThread::Start() {
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { Execute(); });
}

void EthSearchThread::TerminateAndWait() {
  // The flag must be set before the signal: a worker woken first could see it still false and go
  // back to sleep. Calling this again is harmless, because a joined thread is no longer joinable.
  terminated_ = true;
  Tasks.Wake().Raise();
  if (worker_.joinable()) worker_.join();
}

void EthSearchThread::WriteLog(const std::string& text) {
  if (!Log) return;
  // OnLog runs in the thread this object lives in, never in the worker. The text is captured by
  // value because the caller's string is gone by then.
  QMetaObject::invokeMethod(
      this, [this, text] { if (OnLog) OnLog(text); }, Qt::QueuedConnection);
}

bool EthSearchThread::OpenSocket() {
  socket_->Close();
  if (address_.empty()) return false;
  // One copy keeps destination and port from the same route even if SetSearchRoute runs meanwhile.
  const network::SearchRoute target = network::CurrentSearchRoute();
  if (!socket_->OpenBound(address_.c_str(), 0, target.destination.c_str(), target.port)) {
    WriteLog("ERR: Thread " + address_ + ": Unable start search (Error: " + socket_->GetErrorText() + ")");
    return false;
  }
  if (!socket_->SetBroadcast(true)) WriteLog("ERR: Thread " + address_ + ": Unable start search (Broadcast mode)");
  // The kernel may grant another size than requested, so the real one is read back. Linux caps the
  // request and reports double the value it set, and a refusal does not stop the search.
  int size = kReceiveBufferRequest;
  setsockopt(socket_->GetSocket(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  socklen_t len = sizeof size;
  if (getsockopt(socket_->GetSocket(), SOL_SOCKET, SO_RCVBUF, &size, &len) == 0) receive_buffer_ = size;
  sockaddr_in local{};
  socklen_t local_len = sizeof local;
  if (getsockname(socket_->GetSocket(), reinterpret_cast<sockaddr*>(&local), &local_len) == 0)
    local_port_ = ntohs(local.sin_port);
  return true;
}

bool EthSearchThread::SendData(const uint8_t* data, size_t length) {
  // Sent straight on the socket bound to this interface's address: the
  // system then sends a limited broadcast out of that interface. (The
  // program-wide broadcast interface of the settings must not move the
  // searches of the other interfaces onto it.)
  const sockaddr_in& to = socket_->RemoteSockAddr();
  // MSG_NOSIGNAL makes a broken socket an error return instead of a SIGPIPE. Comparing as ssize_t
  // keeps the -1 of a failed send from turning into a huge unsigned number.
  const ssize_t sent = sendto(socket_->GetSocket(), data, length, MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent == static_cast<ssize_t>(length);
}

void EthSearchThread::SendFindRequest() {
  if (SendData(reinterpret_cast<const uint8_t*>(network::kFindRequest), network::kFindRequestSize))
    WriteLog("INF: Thread " + address_ + ": sent \"ZIB_FIND_V2\"");
  else
    WriteLog("ERR: Thread " + address_ + ": unable send data");
}

// Takes at most one job per call, so the loop in Execute still checks the end flag and the socket
// between the jobs of a long queue.
void EthSearchThread::ProcessTask() {
  THREAD_TASK task;
  if (!Tasks.Pop(task)) return;
  if (task.Kind == 1 && !task.Data.empty()) {
    if (SendData(task.Data.data(), task.Data.size()))
      WriteLog("INF: Thread " + address_ + " sent: " + network::HexList(task.Data.data(), task.Data.size()));
    else
      WriteLog("ERR: Thread " + address_ + ": unable send command");
  } else if (task.Kind == 2) {
    SendFindRequest();
  }
}

void EthSearchThread::Execute() {
  // Without a socket the worker ends at once; jobs queued for it stay in Tasks unsent.
  if (!OpenSocket()) {
    finished_ = true;
    return;
  }
  SendFindRequest();
  while (!terminated_) {
    ProcessTask();
    const uint32_t waiting = socket_->GetBytesAvailable();
    if (waiting == 0) {
      // ProcessTask took only one job, so the rest are worked off before sleeping. A job pushed
      // after this check raises the signal and ends the wait.
      if (Tasks.Count() > 0) continue;
      // Until a datagram, a job or the end; a pending socket error (which
      // also makes the socket readable) is taken off first.
      const int fd = socket_->GetSocket();
      sys::PendingConnectError(fd);
      uint32_t error = 0;
      sys::WaitAnyOrWake(&fd, 1, Tasks.Wake(), 1000, &error);
      continue;
    }
    if (waiting > network::kMaxDatagram) {
      // Discarded before the line is written: whoever reads the line finds
      // the socket already clear of what came with the long datagram.
      socket_->Purge();
      WriteLog("ERR: TOO LONG Thread " + address_ + ": Received (datalen=" + std::to_string(waiting) + ")");
      continue;
    }
    sockaddr_in sender{};
    if (!socket_->ReceiveFrom(buffer_.data(), static_cast<int>(waiting), &sender)) continue;
    // From here on only the count really received is used, since buffer_ still holds bytes of
    // earlier datagrams behind it.
    const int count = static_cast<int>(socket_->GetLastReceived());
    if (count < 1) continue;
    WriteLog("INF: Thread " + address_ + ": Received (datalen=" + std::to_string(count) +
             "):" + network::HexList(buffer_.data(), static_cast<size_t>(count)));
    // A peer that never stops fills no unbounded queue of calls.
    if (waiting_reports_->load() >= kEthSearchReportsWaiting) {
      ++dropped_;
      continue;
    }
    // Counted before posting, or the queued call could decrement first. Only this worker
    // increments, so the check above holds the number at 256 or less.
    ++*waiting_reports_;
    // The next datagram overwrites buffer_, possibly before the main thread runs the call, so each
    // report owns its bytes.
    std::vector<uint8_t> copy(buffer_.begin(), buffer_.begin() + count);
    QMetaObject::invokeMethod(
        this,
        [this, waiting = waiting_reports_, copy = std::move(copy)] {
          // Here waiting is the shared counter, not the byte count of the same name above. It
          // drops before the handler runs, so the place is free even while OnReceive is busy.
          --*waiting;
          if (OnReceive) OnReceive(this, copy.data(), static_cast<int>(copy.size()));
        },
        Qt::QueuedConnection);
  }
  // Closed before finished_ is set, so whoever sees Finished() true finds the socket closed.
  socket_->Close();
  finished_ = true;
}

// The returned pointer stays valid while the list grows, because the vector holds owning pointers,
// and ends with Delete or Clear. A worker that could not open its socket stays in the list with
// Finished() true.
EthSearchThread* EthSearchThreadList::Add(const std::string& interface_address,
                                          const std::function<void(EthSearchThread*)>& prepare) {
  auto thread = std::make_unique<EthSearchThread>(interface_address);
  if (prepare) prepare(thread.get());
  thread->Start();
  items_.push_back(std::move(thread));
  return items_.back().get();
}

EthSearchThread* EthSearchThreadList::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// Blocks until the worker has ended, then destroys it. Later entries move down: after Delete(0)
// the former index 1 is index 0.
void EthSearchThreadList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_[static_cast<size_t>(index)]->TerminateAndWait();
  items_.erase(items_.begin() + index);
}

void EthSearchThreadList::Clear() {
  while (!items_.empty()) Delete(0);
}

void EthSearchThreadList::SearchAll() {
  for (auto& t : items_) t->Tasks.PushFind();
}

void EthSearchThreadList::SetLog(bool on) {
  for (auto& t : items_) t->Log = on ? 1 : 0;
}

void GetEthernetInterfaceAddresses(std::vector<std::string>& list) {
  list.clear();
  std::vector<sys::NetAdapter> adapters;
  int error = 0;
  if (!sys::ListNetAdapters(&adapters, &error)) return;
  for (const sys::NetAdapter& a : adapters) {
    if (a.loopback || a.ipv4.empty() || a.ipv4.front().address == 0) continue;
    // Ethernet adapters only (veth and bridges are Ethernet too); the host
    // adapters of VirtualBox are left out.
    if (!IsEthernetAdapter(a.name) || a.name.rfind("vboxnet", 0) == 0) continue;
    // The address goes into s_addr unswapped, as inet_ntop expects network byte order.
    in_addr addr{};
    addr.s_addr = a.ipv4.front().address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    list.emplace_back(text);
  }
}

namespace network {

void SetSearchRoute(const SearchRoute& r) {
  std::lock_guard<std::mutex> guard(route_lock);
  route = r;
}

SearchRoute CurrentSearchRoute() {
  std::lock_guard<std::mutex> guard(route_lock);
  return route;
}

std::vector<std::string> SearchInterfaceAddresses() {
  SearchRoute r = CurrentSearchRoute();
  // A configured list is returned as it stands, without the Ethernet filter, which is how a
  // loopback address can be searched.
  if (!r.interfaces.empty()) return r.interfaces;
  std::vector<std::string> list;
  GetEthernetInterfaceAddresses(list);
  return list;
}

std::string SearchInterfacesText(const std::vector<std::string>& interfaces) {
  // The loopback interface carries no broadcast to a device, so it is never
  // searched.
  if (interfaces.empty())
    return "Нет сетевого интерфейса Ethernet с адресом IPv4: поиск невозможен "
           "(через локальную петлю широковещательный запрос не передается)";
  std::string joined;
  for (const std::string& address : interfaces) joined += (joined.empty() ? "" : ", ") + address;
  return "Поиск в сетевых интерфейсах: " + joined;
}

}  // namespace network
