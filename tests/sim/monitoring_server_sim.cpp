/*
 * Accepts one client at a time and answers its records from a single serving thread. Serve gathers
 * the byte stream in a buffer, cuts it into records by the size their first byte implies, logs
 * each one and passes it to Handle, which updates the tree and replies through Answer, where
 * faults are applied. mutex_ guards the settings, the tree and the log, while send_mutex_ keeps
 * the bytes of one send together when a test pushes data meanwhile. Answer locks mutex_ itself, so
 * its callers must have released it.
 */
#include "sim/monitoring_server_sim.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>

namespace sim {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The numbers of a tree record: A1 at byte 1, then A2, A3, A4 as the level
// has them.
int LevelOf(uint8_t id) { return id == 7 ? 1 : id == 8 ? 2 : id == 9 ? 3 : id == 34 ? 4 : 0; }

// Packs the numbers 16 bits each with the first one highest: a record 8 with numbers 1 and 2 gives
// 0x00010002. A sorted map therefore lists children of one parent together, in ascending order,
// which the numbering in Handle relies on. The record must be long enough for its level's numbers.
uint64_t KeyOf(const MonitoringServerSim::Record& r) {
  uint64_t key = 0;
  for (int i = 0; i < LevelOf(r[0]); ++i) key = (key << 16) | Get16(r.data() + 1 + 2 * i);
  return key;
}

// Days since 1899-12-30 of the local time now.
double ServerDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Adding tm_gmtoff turns UTC seconds into local ones. 25569 is the number of days from
  // 1899-12-30 to 1970-01-01, and the time of day becomes the fraction, so noon ends in .5.
  return static_cast<double>(now + local.tm_gmtoff) / 86400.0 + 25569.0;
}

}  // namespace

MonitoringServerSim::MonitoringServerSim(uint16_t port) : socket_(SOCK_STREAM, port, false, true) {
  if (socket_.ok()) socket_.Start([this] { Serve(); });
}

MonitoringServerSim::~MonitoringServerSim() {
  // Serve works with client_, so it is stopped before the descriptor is closed.
  socket_.Stop();
  if (client_ >= 0) ::close(client_);
}

// Returns 0 for an id that starts no record. Serve cuts the stream by these sizes alone, so one
// wrong entry would shift every record that follows in the buffer.
int MonitoringServerSim::RecordSize(uint8_t id) {
  static const std::map<uint8_t, int> sizes = {
      {1, 72}, {2, 16}, {3, 1},   {4, 3},    {5, 5},   {6, 7},   {7, 53},  {8, 55},  {9, 57},   {10, 60},
      {11, 9}, {12, 4}, {13, 1},  {14, 17},  {15, 1},  {16, 1},  {17, 88}, {18, 1},  {19, 10},  {20, 41},
      {21, 39}, {22, 15}, {24, 1}, {25, 10}, {31, 19}, {32, 3},  {33, 49}, {34, 106}, {35, 43}, {40, 20},
      {41, 317}, {42, 72}, {43, 25}, {44, 5}, {100, 13}};
  const auto it = sizes.find(id);
  return it == sizes.end() ? 0 : it->second;
}

void MonitoringServerSim::SetClientId(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  client_id_ = id;
}

void MonitoringServerSim::SetFault(Fault fault, long count) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
}

void MonitoringServerSim::SetLateMs(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  late_ms_ = ms;
}

void MonitoringServerSim::SetIgnoreChanges(bool ignore) {
  std::lock_guard<std::mutex> lock(mutex_);
  ignore_changes_ = ignore;
}

void MonitoringServerSim::AddTreeRecord(const Record& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  tree_[record[0]][KeyOf(record)] = record;
}

int MonitoringServerSim::TreeCount(uint8_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = tree_.find(id);
  return it == tree_.end() ? 0 : static_cast<int>(it->second.size());
}

bool MonitoringServerSim::HasChannel(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = tree_.find(34);
  if (it == tree_.end()) return false;
  // Must match the layout KeyOf gives a record 34: numbers 1, 1, 1, 2 make 0x0001000100010002.
  const uint64_t key = (uint64_t{a1} << 48) | (uint64_t{a2} << 32) | (uint64_t{a3} << 16) | a4;
  return it->second.count(key) != 0;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed connection into
// an error return instead of a SIGPIPE that would end the program. The lock covers one call, so an
// answer can still slip between the two halves of a split SendToClient.
bool MonitoringServerSim::SendAll(int client, const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(send_mutex_);
  while (size > 0) {
    const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool MonitoringServerSim::SendToClient(const Record& bytes, size_t split, uint32_t pause_ms) {
  int client;
  {
    // Only the descriptor is read under the lock; a send that blocks, or the pause, then does not
    // hold up the serving thread's access to the state.
    std::lock_guard<std::mutex> lock(mutex_);
    client = client_;
  }
  if (client < 0) return false;
  // A split at or beyond the end leaves no second part, so everything goes out at once.
  if (split == 0 || split >= bytes.size()) return SendAll(client, bytes.data(), bytes.size());
  if (!SendAll(client, bytes.data(), split)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  return SendAll(client, bytes.data() + split, bytes.size() - split);
}

bool MonitoringServerSim::SendChangeNotice(uint8_t mask) {
  Record notice(20, 0);
  notice[0] = 40;
  notice[1] = mask;
  return SendToClient(notice);
}

std::vector<MonitoringServerSim::Record> MonitoringServerSim::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<uint8_t> MonitoringServerSim::ReceivedIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint8_t> ids;
  for (const Record& r : received_) ids.push_back(r[0]);
  return ids;
}

void MonitoringServerSim::SetNoDelay(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  no_delay_ = on;
}

void MonitoringServerSim::ClearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

int MonitoringServerSim::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

bool MonitoringServerSim::ClientConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_ >= 0;
}

bool MonitoringServerSim::WaitUntil(const std::function<bool()>& done, int ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // done() runs without mutex_ held, because the accessors it is likely to call lock that mutex
  // themselves. A notification can thus fall between the check and the wait; the 5 ms limit makes
  // sure the condition is looked at again.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

void MonitoringServerSim::Notify() { changed_.notify_all(); }

void MonitoringServerSim::Wait() {
  for (;;) pause();
}

void MonitoringServerSim::Serve() {
  Record pending;
  for (;;) {
    int client;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      client = client_;
    }
    pollfd fds[3] = {{socket_.wake_fd(), POLLIN, 0}, {socket_.fd(), POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(fds, client >= 0 ? 3 : 2, -1) < 0) continue;
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept(socket_.fd(), nullptr, nullptr);
      if (fd >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (no_delay_) {
          const int on = 1;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        // A new connection replaces the old one. The buffer is emptied too, or half a record from
        // the old client would be joined to the first bytes of the new one.
        if (client_ >= 0) ::close(client_);
        client_ = fd;
        ++connections_;
        pending.clear();
        Notify();
        // fds[2] still describes the previous client, whose descriptor has just been closed, so a
        // fresh poll is needed.
        continue;
      }
    }
    if (client < 0 || !(fds[2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    uint8_t buffer[4096];
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (client_ == client) {
        ::close(client_);
        client_ = -1;
      }
      pending.clear();
      Notify();
      continue;
    }
    pending.insert(pending.end(), buffer, buffer + n);
    // One read may bring several records or only part of one. Whole records are handled in turn,
    // and an unfinished one stays in pending until more bytes arrive.
    while (!pending.empty()) {
      const int size = RecordSize(pending[0]);
      if (size == 0) {  // no record starts here: drop what came
        pending.clear();
        break;
      }
      if (pending.size() < static_cast<size_t>(size)) break;
      Record record(pending.begin(), pending.begin() + size);
      pending.erase(pending.begin(), pending.begin() + size);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Logged before it is handled, so a record shows up in Received() even when a fault or
        // ignore_changes_ suppresses its answer.
        received_.push_back(record);
      }
      Handle(client, record);
      Notify();
    }
  }
}

void MonitoringServerSim::Answer(int client, Record answer) {
  Fault fault;
  uint32_t late;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A count of 0 means no fault, a positive count runs down by one per answer, and a negative
    // one lasts until SetFault is called again.
    fault = fault_count_ != 0 ? fault_ : Fault::kNone;
    if (fault != Fault::kNone && fault_count_ > 0) --fault_count_;
    late = late_ms_;
  }
  switch (fault) {
    case Fault::kSilent: return;
    case Fault::kLate:
      // The pause blocks the serving thread, so later records wait as well. If Pause returns
      // false, the answer is dropped.
      if (!socket_.Pause(late)) return;
      break;
    case Fault::kWrongAddress:
      // Byte 5 names the answered record type, so a reply to request 3 claims to answer 4. In the
      // registration reply below, the low byte of the client ID is raised instead.
      if (answer[0] == 100) answer[5] = static_cast<uint8_t>(answer[5] + 1);
      if (answer[0] == 2) answer[1] = static_cast<uint8_t>(answer[1] + 1);
      break;
    // Rounds down: a 13-byte reply 100 is cut to 6 bytes, a 16-byte registration reply to 8.
    case Fault::kShort: answer.resize(answer.size() / 2); break;
    // 23 has no entry in RecordSize.
    case Fault::kGarbled: answer.assign(answer.size(), 23); break;
    case Fault::kNone: break;
  }
  SendAll(client, answer.data(), answer.size());
}

void MonitoringServerSim::Reply100(int client, uint16_t number, uint8_t answered) {
  Record reply(13, 0);
  reply[0] = 100;
  // Low byte first: number 300 is sent as 0x2C, 0x01.
  reply[3] = static_cast<uint8_t>(number & 0xFF);
  reply[4] = static_cast<uint8_t>(number >> 8);
  reply[5] = answered;
  Answer(client, reply);
}

void MonitoringServerSim::Handle(int client, const Record& record) {
  const uint8_t id = record[0];
  if (id == 1) {
    Record reply(16, 0);
    reply[0] = 2;
    int32_t client_id;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      client_id = client_id_;
    }
    // The fields are copied bytewise because they lie at unaligned places: the ID in bytes 1 to 4,
    // the date-time in bytes 6 to 13.
    std::memcpy(reply.data() + 1, &client_id, 4);
    const double now = ServerDateTime();
    std::memcpy(reply.data() + 6, &now, 8);
    Answer(client, reply);
    return;
  }
  const std::map<uint8_t, uint8_t> lists = {{3, 7}, {4, 8}, {5, 9}, {33, 34}};
  if (const auto list = lists.find(id); list != lists.end()) {
    Record bytes;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The records are gathered under the lock and sent after its release. They bypass Answer, so
      // a fault touches only the closing reply 100 and the list itself arrives whole.
      for (const auto& [key, r] : tree_[list->second]) bytes.insert(bytes.end(), r.begin(), r.end());
    }
    if (!bytes.empty()) SendAll(client, bytes.data(), bytes.size());
    Reply100(client, 0, id);
    return;
  }
  if (LevelOf(id) != 0) {
    Record stored = record;
    uint16_t number;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ignore_changes_) return;
      const int level = LevelOf(id);
      // The record's own number is the last one of its level: for level 3 it starts at byte 5,
      // after two parent numbers.
      const size_t own_at = static_cast<size_t>(1 + 2 * (level - 1));
      number = Get16(stored.data() + own_at);
      if (number == 0) {
        // The lowest number free under the same parent.
        const uint64_t parent = KeyOf(stored) >> 16;
        number = 1;
        // Works in one pass because keys ascend: with 1, 2 and 4 taken, number rises to 3 and 4 no
        // longer matches it. At level 1 the parent is 0 for every record, so all of them compete
        // for numbers.
        for (const auto& [key, r] : tree_[id])
          if ((key >> 16) == parent && (key & 0xFFFF) == number) ++number;
        stored[own_at] = static_cast<uint8_t>(number & 0xFF);
        stored[own_at + 1] = static_cast<uint8_t>(number >> 8);
      }
      tree_[id][KeyOf(stored)] = stored;
    }
    Reply100(client, number, id);
    return;
  }
  if (id == 11) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ignore_changes_) return;
      uint16_t a[4];
      for (int i = 0; i < 4; ++i) a[i] = Get16(record.data() + 1 + 2 * i);
      for (auto& [struct_id, records] : tree_) {
        for (auto it = records.begin(); it != records.end();) {
          bool match = true;
          for (int i = 0; i < 4; ++i) {
            // Unpacks number i from the key; places below the record's level count as 0. A zero in
            // the request matches anything, so 1, 2, 0, 0 removes the record 8 numbered 1, 2 and
            // everything under it, but keeps its parent, whose second number is 0. Four zeros
            // empty the whole tree.
            const uint16_t own = i < LevelOf(struct_id) ? static_cast<uint16_t>(it->first >> (16 * (LevelOf(struct_id) - 1 - i))) : 0;
            if (a[i] != 0 && a[i] != own) match = false;
          }
          it = match ? records.erase(it) : std::next(it);
        }
      }
    }
    Reply100(client, 0, 11);
    return;
  }
  if (id == 18) {
    // 15 bytes is the size RecordSize gives for id 22; everything after the id stays zero. Records
    // of the remaining known types are logged but get no answer.
    Record time_record(15, 0);
    time_record[0] = 22;
    Answer(client, time_record);
  }
}

}  // namespace sim
