/*
 * Runs a set of imitated network devices on one UDP socket. The constructor binds the socket and
 * starts a thread; Run waits for datagrams and passes each to Handle, which finds the devices
 * meant, lets Apply carry out writes, and builds answers with AnswerLocked for Send. The device
 * list, the test end times and the kept requests are shared between that thread and the caller, so
 * they are touched under lock_; answers are built under the lock and sent after it is released.
 * Tests finish by time through AdvanceTests, which the same thread calls.
 */
#include "sim/netsearch_v2_sim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "platform/ticks.h"

namespace sim {

namespace {

int64_t UtcSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each value is cut to its low eight bits, so callers can pass plain int expressions.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Least significant byte first: 0x12345678 becomes 78 56 34 12.
std::vector<uint8_t> U32(uint32_t v) {
  return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                static_cast<int>(v >> 24)});
}

// Types 15, 16 and 28 fall outside both ranges, so Apply passes over writes to them without an
// error flag. Types 23, 254 and 255 have branches of their own before this test is reached.
bool Writable(uint8_t type) { return (type >= 8 && type <= 14) || (type >= 17 && type <= 27); }

}  // namespace

NetSearchDevice SampleNetSearchDevice(int index) {
  NetSearchDevice d;
  // The index fills the last two MAC bytes, high byte first: index 300 ends in 01 2C. Handle picks
  // a device by MAC, so each one needs its own.
  const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
  std::memcpy(d.mac, mac, 6);
  const int hi = index / 250, lo = index % 250 + 1;
  auto& r = d.records;
  // Stays in the map only; AnswerLocked skips it and writes the flags of the moment as type 1.
  r[0] = Bytes({1, 0});
  r[3] = Bytes({10, hi, lo, 10});
  r[4] = Bytes({255, 255, 255, 0});
  r[8] = Bytes({0});
  r[9] = Bytes({10, hi, lo, 10});
  r[10] = Bytes({255, 255, 255, 0});
  r[11] = Bytes({10, hi, lo, 1});
  r[12] = Bytes({8, 8, 8, 8});
  r[13] = Bytes({8, 8, 4, 4});
  r[14] = std::vector<uint8_t>(mac, mac + 6);
  r[15] = Text("2.4.1");
  r[16] = Text("ZIB-E2");
  r[17] = Text("zib" + std::to_string(index));
  r[18] = Text("Щит ввода №" + std::to_string(index));
  r[19] = Text("Подвал");
  r[20] = Text("pool.ntp.org");
  r[21] = Text("");
  r[22] = Text("Europe/Moscow");
  r[24] = U32(1700000000);
  r[26] = Text(std::to_string(1000 + index));
  // One state byte, then the names parted by line feeds. A one-byte write in Apply replaces the
  // state byte and keeps the names.
  r[27] = Bytes({0x05});
  const std::string names = "Реле\nRS-485\nGSM";
  r[27].insert(r[27].end(), names.begin(), names.end());
  r[28] = Bytes({0});
  r[254] = Bytes({0});
  return d;
}

// On failure fd_ stays -1, so ok() is false and no thread is started.
NetSearchV2Sim::NetSearchV2Sim(const std::string& bind_address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // A fixed port is taken again at once after a restart. Never with port
  // 0: Linux may then give two such sockets one port, and a datagram for
  // one simulator reaches the other.
  if (port != 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A find request brings one datagram per device in a burst, so a large send buffer is asked for;
  // the system may grant less.
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, bind_address.c_str(), &a.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return;
  }
  // With port 0 the system picks the number at bind, so it is read back for Port().
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // Set before the thread starts, because Run uses fd_ at once.
  fd_ = fd;
  thread_ = std::thread([this] { Run(); });
}

// The thread is joined before the socket is closed, so Run never polls a closed descriptor. The
// wait is short because poll in Run gives up after 20 ms.
NetSearchV2Sim::~NetSearchV2Sim() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

int NetSearchV2Sim::AddDevice(const NetSearchDevice& device) {
  std::lock_guard<std::mutex> guard(lock_);
  devices_.push_back(device);
  // test_ends_ runs parallel to devices_, one entry per device at the same index; 0 means no test
  // is running.
  test_ends_.push_back(0);
  return static_cast<int>(devices_.size()) - 1;
}

NetSearchDevice NetSearchV2Sim::Device(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  return devices_.at(static_cast<size_t>(index));
}

// The change runs with lock_ held, so it must not call methods of the simulator that take the
// lock: std::mutex is not recursive. An unknown index throws std::out_of_range.
void NetSearchV2Sim::ChangeDevice(int index, const std::function<void(NetSearchDevice&)>& change) {
  std::lock_guard<std::mutex> guard(lock_);
  change(devices_.at(static_cast<size_t>(index)));
}

int NetSearchV2Sim::DeviceCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(devices_.size());
}

std::vector<std::vector<uint8_t>> NetSearchV2Sim::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

std::vector<uint8_t> NetSearchV2Sim::Answer(int index, uint8_t flags) const {
  std::lock_guard<std::mutex> guard(lock_);
  return AnswerLocked(devices_.at(static_cast<size_t>(index)), flags);
}

// The caller holds lock_. Nine header bytes come first: two for the length, one for the direction
// (left 0) and six for the MAC.
std::vector<uint8_t> NetSearchV2Sim::AnswerLocked(const NetSearchDevice& d, uint8_t flags) const {
  std::vector<uint8_t> out(9, 0);
  std::memcpy(out.data() + 3, d.mac, 6);
  auto add = [&out](uint8_t type, const std::vector<uint8_t>& value) {
    out.push_back(type);
    out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  };
  add(1, Bytes({flags}));
  for (const auto& [type, value] : d.records) {
    if (type == 25 || type == 1) continue;  // the password is never answered
    add(type, value);
    // The clock is worked out anew for each answer and follows type 22 to keep the types
    // ascending. A device without record 22 therefore sends no clock.
    if (type == 22) add(23, U32(static_cast<uint32_t>(UtcSeconds() + d.clock_offset)));
  }
  // The length counts the whole datagram, header included, low byte first: 300 bytes give 2C 01.
  out[0] = static_cast<uint8_t>(out.size() & 0xFF);
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

void NetSearchV2Sim::Send(std::vector<uint8_t> datagram, const sockaddr_in& to) {
  switch (fault_.load()) {
    // Only the low byte changes; even when 255 wraps to 0 the length no longer fits.
    case Fault::kBadLength: datagram[0] = static_cast<uint8_t>(datagram[0] + 1); break;
    case Fault::kTruncated:
      // The last record claims more bytes than the datagram holds.
      datagram.push_back(16);
      // Claims 40 bytes where one follows. The length field is then set to the new size, so the
      // record is the only thing wrong.
      datagram.push_back(40);
      datagram.push_back('X');
      datagram[0] = static_cast<uint8_t>(datagram.size() & 0xFF);
      datagram[1] = static_cast<uint8_t>(datagram.size() >> 8);
      break;
    case Fault::kWrongDirection: datagram[2] = 1; break;
    case Fault::kSilent: return;
    case Fault::kNone: break;
  }
  sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Needs lock_ held and `d` to be an element of devices_, as the test's slot is found from its
// address. Returns the answer flags.
uint8_t NetSearchV2Sim::Apply(NetSearchDevice& d, const uint8_t* p, size_t size) {
  // First pass: the password record.
  std::string given;
  bool has_password = false;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> records;
  for (size_t pos = 0; pos + 2 <= size;) {
    const uint8_t type = p[pos];
    const size_t n = p[pos + 1];
    // A record running past the end stops the reading; the whole records before it are still
    // carried out.
    if (pos + 2 + n > size) break;
    std::vector<uint8_t> value(p + pos + 2, p + pos + 2 + n);
    if (type == 2) {
      has_password = true;
      given.assign(value.begin(), value.end());
    } else {
      records.emplace_back(type, std::move(value));
    }
    pos += 2 + n;
  }
  // Collecting the records first lets the password stand anywhere in the request, and nothing is
  // changed before it is checked. A wrong password gives flags 1 | 2 = 3.
  const uint8_t base = d.password_needed ? 1 : 0;
  if (d.password_needed && (!has_password || given != d.password)) return base | 2;
  if (d.refuse_writes) return base | 2;
  uint8_t flags = base;
  for (auto& [type, value] : records) {
    if (type == 255) {
      ++d.restarts;
      continue;
    }
    if (type == 254 && value.empty()) {
      d.records[254] = Bytes({1});
      test_ends_[static_cast<size_t>(&d - devices_.data())] = static_cast<int64_t>(sys::GetTickCount64()) + d.test_ms;
      continue;
    }
    if (type == 23 && value.size() == 4) {
      // Kept as a difference from the host's clock, so the device's clock goes on running after
      // being set. The top byte is shifted as unsigned, otherwise 0x80 and above would turn the
      // time negative.
      d.clock_offset = static_cast<int64_t>(value[0] | (value[1] << 8) | (value[2] << 16) |
                                            (static_cast<uint32_t>(value[3]) << 24)) -
                       UtcSeconds();
      continue;
    }
    if (!Writable(type)) continue;
    if (type == 27 && value.size() == 1 && d.records.count(27)) {
      d.records[27][0] = value[0];
      continue;
    }
    // Goes to d.password and not into the records. The request was already checked against the old
    // password; the next one needs the new.
    if (type == 25) {
      d.password.assign(value.begin(), value.end());
      continue;
    }
    if (type >= 8 && type <= 13) flags |= 4;
    d.records[type] = value;
    if (type == 14 && value.size() == 6) std::memcpy(d.mac, value.data(), 6);
    // While record 8 is a single 0, a written address or mask also shows in records 3 and 4.
    // Records are taken in order, so a type 8 earlier in the same request already counts here.
    if (type == 9 && d.records[8] == Bytes({0})) d.records[3] = value;
    if (type == 10 && d.records[8] == Bytes({0})) d.records[4] = value;
  }
  return flags;
}

// The caller holds lock_. Turns state 1 into the result once the time is up; a result of 3 is
// followed by the report text.
void NetSearchV2Sim::AdvanceTests() {
  const int64_t now = static_cast<int64_t>(sys::GetTickCount64());
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (test_ends_[i] == 0 || now < test_ends_[i]) continue;
    test_ends_[i] = 0;
    NetSearchDevice& d = devices_[i];
    std::vector<uint8_t> value = {d.test_result};
    if (d.test_result == 3) value.insert(value.end(), d.test_report.begin(), d.test_report.end());
    d.records[254] = value;
  }
}

void NetSearchV2Sim::Handle(const uint8_t* data, size_t size, const sockaddr_in& from) {
  std::vector<std::vector<uint8_t>> answers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Done first, so that an answer shows a test that has just ended.
    AdvanceTests();
    if (size == 11 && std::memcmp(data, "ZIB_FIND_V2", 11) == 0) {
      ++find_requests_;
      for (const NetSearchDevice& d : devices_) answers.push_back(AnswerLocked(d, d.password_needed ? 1 : 0));
    } else if (size >= 9 && data[2] == 1 && static_cast<size_t>(data[0] | (data[1] << 8)) == size) {
      // Kept before the MAC is compared, so requests for unknown devices are recorded too, though
      // nobody answers them.
      requests_.emplace_back(data, data + size);
      for (NetSearchDevice& d : devices_) {
        if (std::memcmp(d.mac, data + 3, 6) != 0) continue;
        const uint8_t flags = Apply(d, data + 9, size - 9);
        // Built after Apply, so it carries the new values and a new MAC.
        answers.push_back(AnswerLocked(d, flags));
        break;
      }
    }
  }
  for (auto& a : answers) Send(std::move(a), from);
}

void NetSearchV2Sim::Run() {
  // Larger than any UDP datagram, so none is cut.
  std::vector<uint8_t> buffer(65536);
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The timeout lets tests end and stop_ be noticed when no datagram comes.
    if (poll(&p, 1, 20) <= 0) {
      std::lock_guard<std::mutex> guard(lock_);
      AdvanceTests();
      continue;
    }
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0) Handle(buffer.data(), static_cast<size_t>(n), from);
  }
}

}  // namespace sim
