/*
 * Simulates a set of Ethernet blocks behind one UDP socket. Run, on its own thread, receives a
 * datagram and passes it to Handle, which answers searches or finds the addressed block and serves
 * the command, through HandleAdapterFrame or HandleCommand for the framed ones. Replies leave
 * through Answer, which applies the fault that is due. Run holds lock_ while it handles a
 * datagram, and the calls that reach blocks, log and faults take the same mutex, so a test may use
 * them while the thread runs. The Sample functions build records with the offsets the handlers
 * rely on.
 */
#include "sim/eth_block_sim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

// The sum modulo 256. A sealed datagram gives 0 over its whole length, which is how the handlers
// check a frame.
uint8_t SumOf(const uint8_t* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

// Appends the byte that makes the whole datagram sum to 0.
void Seal(std::vector<uint8_t>& d) { d.push_back(static_cast<uint8_t>(0x100 - SumOf(d.data(), d.size()))); }

// Writes exactly `size` bytes: a longer text is cut, a shorter one padded with zeros, so a text
// that fills the field has no terminator. The caller must make sure that at + size lies within r.
void PutText(std::vector<uint8_t>& r, size_t at, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) r[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

// Settings live in two arrays that share one address space: addresses 0..102 are record bytes
// 1..103, and higher addresses are bytes of memory at the same index. Write and the E command use
// this map, so a field filled here in the wrong array would not be seen by them.
EthBlock SampleEthBlock(int family, int index, int major, int minor) {
  EthBlock b;
  b.family = family;
  auto& r = b.record;
  r[0] = 'I';
  const uint8_t ip[4] = {10, 77, static_cast<uint8_t>(family), static_cast<uint8_t>(index)};
  std::memcpy(&r[2], ip, 4);
  const uint8_t mac[6] = {0x00, 0x04, 0xA3, static_cast<uint8_t>(family), 0x00, static_cast<uint8_t>(index)};
  std::memcpy(&r[6], mac, 6);
  const uint8_t mask[4] = {255, 255, 255, 0}, gw[4] = {10, 77, static_cast<uint8_t>(family), 254};
  std::memcpy(&r[12], mask, 4);
  std::memcpy(&r[16], gw, 4);
  r[20] = mac[5];
  r[21] = mac[4];
  r[22] = 3;
  r[33] = 0x8A;  // 650: 9600 bit/s
  r[34] = 0x02;
  r[35] = 0x21;  // RS-485, broadcast search allowed
  PutText(r, 36, "Block " + std::to_string(index), 16);
  PutText(r, 52, "admin", 8);
  PutText(r, 60, "pass", 8);
  // The handlers read these back: family 1 with version 1.0 gets the old frame layout without a
  // MAC, and from major version 2 on the serial port's state answer is longer.
  r[129] = static_cast<uint8_t>(minor);
  r[130] = static_cast<uint8_t>(major);
  r[131] = 129;
  // Loops at their standard thresholds (lower/upper pairs, middles, types).
  for (int i = 0; i < 8; ++i) {
    // Eight loops: the middles at 104..111, the lower/upper pairs at 112..127 and the types at
    // 128..135.
    b.memory[104 + i] = 196;
    b.memory[112 + 2 * i] = 159;
    b.memory[113 + 2 * i] = 212;
    b.memory[128 + i] = 0;
  }
  for (int i = 0; i < 24; ++i) b.memory[136 + i] = static_cast<uint8_t>(i);
  b.memory[160] = 0x10;
  b.memory[161] = 0x27;  // port 10000
  PutText(b.memory, 162, "10.0.0.5", 30);
  // Key 0 and key 1 set, the rest empty.
  const uint8_t key0[8] = {0x01, 0x2B, 0xC5, 0xFB, 0x00, 0x00, 0x00, 0x66};
  // Key n takes 8 bytes at 224 + 8 x n, the place where the K and k commands look for it.
  std::memcpy(&b.memory[224], key0, 8);
  const uint8_t key1[8] = {0x01, 1, 2, 3, 4, 5, 6, 7};
  std::memcpy(&b.memory[232], key1, 8);
  return b;
}

EthBlock SampleFnvPk(int index, const std::string& description) {
  EthBlock b;
  b.family = 5;
  b.record.assign(267, 0);
  auto& r = b.record;
  r[0] = 'I';
  // Two times of six 32-bit numbers: seconds, minutes, hours, day, month,
  // years since 1900.
  const int times[2][6] = {{5, 4, 3, 2, 1, 126}, {59, 30, 12, 31, 12, 126}};
  // Each number takes 4 bytes, low byte first, so the two times fill bytes 1..48. The year of the
  // first one, 126, stands at r[21] with three zeros behind it.
  for (int t = 0; t < 2; ++t)
    for (int f = 0; f < 6; ++f)
      for (int k = 0; k < 4; ++k) r[1 + 24 * t + 4 * f + k] = static_cast<uint8_t>(times[t][f] >> (8 * k));
  const uint8_t ip[4] = {10, 77, 5, static_cast<uint8_t>(index)}, mask[4] = {255, 255, 255, 0};
  std::memcpy(&r[49], ip, 4);
  std::memcpy(&r[53], mask, 4);
  const uint8_t mac[6] = {0x00, 0x04, 0xA3, 0x05, 0x00, static_cast<uint8_t>(index)};
  std::memcpy(&r[57], mac, 6);
  for (int i = 0; i < 8; ++i) r[63 + i] = static_cast<uint8_t>(0xA0 + i);
  PutText(r, 139, description, 127);
  return b;
}

EthBlock SampleFnvMe(int index, const std::string& text) {
  EthBlock b;
  b.family = 0;
  b.record.assign(63, 0);
  auto& r = b.record;
  r[0] = 'I';
  const uint8_t gateway[4] = {10, 77, 0, 1}, mask[4] = {255, 255, 0, 0}, ip[4] = {10, 77, 0, static_cast<uint8_t>(index)};
  std::memcpy(&r[5], gateway, 4);
  std::memcpy(&r[9], mask, 4);
  std::memcpy(&r[13], ip, 4);
  const uint8_t mac[6] = {0x00, 0x04, 0xA3, 0x0E, 0x00, static_cast<uint8_t>(index)};
  std::memcpy(&r[17], mac, 6);
  // No text is marked by 255 in the first byte, not by a zero.
  if (text.empty())
    r[31] = 255;
  else
    PutText(r, 31, text, 16);
  // The password fills the last 8 bytes of the record without a terminator. Handle compares it and
  // the MAC at 17..22 with each command, so a test that changes either must send the new value.
  std::memcpy(&r[55], "secret01", 8);
  return b;
}

EthBlock SampleZib500(int index, const std::string& name, const std::string& password) {
  EthBlock b;
  b.family = 500;
  b.record.assign(130, 0);
  auto& r = b.record;
  std::memcpy(&r[0], "ZIB-510", 7);
  const uint8_t mac[6] = {0x00, 0x04, 0xA3, 0x50, 0x00, static_cast<uint8_t>(index)};
  std::memcpy(&r[8], mac, 6);
  const uint8_t ip[4] = {10, 77, 50, static_cast<uint8_t>(index)}, mask[4] = {255, 255, 255, 0},
                gw[4] = {10, 77, 50, 1};
  std::memcpy(&r[14], ip, 4);
  std::memcpy(&r[18], mask, 4);
  std::memcpy(&r[22], gw, 4);
  // Address, mask and gateway stand in the record twice. The 0x81 write replaces only the set at
  // 14 and leaves this one alone.
  std::memcpy(&r[104], ip, 4);
  std::memcpy(&r[108], mask, 4);
  std::memcpy(&r[112], gw, 4);
  // The 300 is split low byte first: 44, then 1.
  r[32] = 2, r[33] = 15, r[34] = 1, r[35] = 2, r[36] = 300 & 0xFF, r[37] = 300 >> 8;
  r[38] = 7, r[39] = 17;
  if (name.empty())
    r[40] = 0xFF;
  else
    PutText(r, 40, name, 16);
  PutText(r, 56, "Boiler room", 48);
  r[120] = 4;
  PutText(r, 121, password, 9);
  return b;
}

EthBlock SampleDinBlock(int index) {
  EthBlock b;
  // This flag keeps the block out of the framed commands at the end of Handle; its restart and
  // settings frames are matched earlier, by size, letter and MAC.
  b.din = true;
  b.record.assign(102, 0);
  auto& r = b.record;
  r[0] = 'i';
  const uint8_t ip[4] = {10, 77, 9, static_cast<uint8_t>(index)};
  std::memcpy(&r[2], ip, 4);
  const uint8_t mac[6] = {0x00, 0x04, 0xA3, 0x09, 0x00, static_cast<uint8_t>(index)};
  std::memcpy(&r[6], mac, 6);
  PutText(r, 30, "DIN " + std::to_string(index), 16);
  r[100] = 3;
  r[101] = 1;
  b.access_password = "din-pass";
  return b;
}

// Starts the thread last, once fd_ and port_ are set, since Run uses the socket at once. If the
// socket cannot be opened or bound, it returns early and no thread is started.
EthBlockSim::EthBlockSim(const std::string& bind_address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // A fixed port is taken again at once after a restart. Never with port
  // 0: Linux may then give two such sockets one port, and a datagram for
  // one simulator reaches the other.
  if (port != 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Answers leave from the address the request came to, as a block answers
  // from its own address.
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, bind_address.c_str(), &a.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return;
  }
  // With port 0 the system picks the port, so the real number is asked for after the bind.
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  fd_ = fd;
  thread_ = std::thread([this] { Run(); });
}

// The thread must end before the socket is closed, or Run could poll a descriptor that is closed
// or already used for something else. An idle Run sees stop_ within about 20 ms.
EthBlockSim::~EthBlockSim() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

// The returned index is the block's place in the list, as Block, Change and SetPacketSkew take it.
// The order matters for commands, where the first block that matches takes the datagram.
int EthBlockSim::AddBlock(const EthBlock& block) {
  std::lock_guard<std::mutex> guard(lock_);
  blocks_.push_back(block);
  return static_cast<int>(blocks_.size()) - 1;
}

// Returns a copy made under the lock, so it does not follow later changes. An index outside the
// list throws std::out_of_range.
EthBlock EthBlockSim::Block(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  return blocks_.at(static_cast<size_t>(index));
}

// The callback runs with lock_ held: the network thread waits for it, and it must not call the
// simulator's other locking methods, as the mutex is not recursive.
void EthBlockSim::Change(int index, const std::function<void(EthBlock&)>& change) {
  std::lock_guard<std::mutex> guard(lock_);
  change(blocks_.at(static_cast<size_t>(index)));
}

std::vector<std::string> EthBlockSim::Log() const {
  std::lock_guard<std::mutex> guard(lock_);
  return log_;
}

void EthBlockSim::ClearLog() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.clear();
}

void EthBlockSim::SetPacketSkew(int index, int skew) {
  std::lock_guard<std::mutex> guard(lock_);
  // Unlike Block and Change, an index outside the list is ignored here.
  if (index >= 0 && static_cast<size_t>(index) < blocks_.size()) blocks_[static_cast<size_t>(index)].packet_skew = skew;
}

// The first `skip` answers go out unchanged, the next `count` carry the fault, or all later ones
// if count is negative. Skip 1 and count 2 spoil the second and third answers. Answers to a search
// count as well.
void EthBlockSim::SetFault(Fault fault, int count, int skip) {
  std::lock_guard<std::mutex> guard(lock_);
  fault_ = fault;
  fault_count_ = count;
  fault_skip_ = skip;
}

// Writes and firmware blocks that start exactly here are logged but neither stored nor answered.
// One that starts lower and only runs over the address still goes through, and the lower-case w
// command does not look at this set.
void EthBlockSim::DropWritesAt(uint16_t address) {
  std::lock_guard<std::mutex> guard(lock_);
  dropped_.insert(address);
}

// Only the E command looks at this set, again by the start address alone.
void EthBlockSim::DropReadsAt(uint16_t address) {
  std::lock_guard<std::mutex> guard(lock_);
  unread_.insert(address);
}

// Goes past Answer, so no fault is applied or used up. The target is the sender of the latest
// search, so a search must have arrived first.
void EthBlockSim::SendRawToLastFinder(const std::vector<uint8_t>& datagram) {
  std::lock_guard<std::mutex> guard(lock_);
  sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&last_finder_),
         sizeof last_finder_);
}

void EthBlockSim::Run() {
  std::vector<uint8_t> buffer(65536);
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 20 ms limit lets the loop look at stop_ even when nothing arrives.
    if (poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    iovec io{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[256];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &msg, 0);
    if (n <= 0) continue;
    in_addr local{};
    // The address the datagram was sent to comes as a control message, asked for with IP_PKTINFO
    // in the constructor. Answer sends from it.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
        local = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_addr;
    // Held over the whole handling, the sleep of a late answer included, so calls from a test wait
    // until the reply is out.
    std::lock_guard<std::mutex> guard(lock_);
    // A broadcast request is answered from the address of the interface.
    reached_ = local.s_addr == htonl(INADDR_BROADCAST) ? in_addr{} : local;
    // Handle returns nothing; what it did shows only in the log and in the search counter, so both
    // are noted before the call.
    const size_t logged = log_.size();
    const int finds = find_requests_.load();
    Handle(buffer.data(), static_cast<size_t>(n), from);
    // Garbage from a sender that never spoke the protocol to this block is a
    // stray (a late datagram to a port this simulator reused), not a bad
    // frame of the program's: it is counted apart, out of the log.
    const uint64_t sender = uint64_t{ntohl(from.sin_addr.s_addr)} << 16 | ntohs(from.sin_port);
    if (log_.size() == logged + 1 && log_.back() == "bad frame" && !peers_.count(sender)) {
      log_.pop_back();
      ++strays_;
    } else if (log_.size() != logged || find_requests_.load() != finds) {
      // A sender becomes known with its first datagram that counts as a search or logs anything
      // but a lone bad frame, and from then on its bad frames stay in the log. Address and port
      // together name a sender, so a new port starts as unknown.
      peers_.insert(sender);
    }
  }
}

// Tries the formats in turn: the searches, ZIB-5XX, the DIN adapter, ФНВ-МЕ, then the framed
// commands. Each step returns once it has taken the datagram, so a new format must be placed with
// care: letters such as R and W are shared by several. A datagram that no block claims is neither
// answered nor logged.
void EthBlockSim::Handle(const uint8_t* data, size_t size, const sockaddr_in& from) {
  if (size == 16 && std::memcmp(data, "VORTAN_FIND_", 12) == 0 && data[13] == 0 && data[14] == 0 && data[15] == 0) {
    ++find_requests_;
    last_finder_ = from;
    // The family is one ASCII digit behind the word: '3' asks for family 3. Each block of that
    // family sends an answer of its own.
    const int family = data[12] - '0';
    for (const EthBlock& b : blocks_)
      if (b.family == family) Answer(FindAnswer(b), from);
    return;
  }
  if (size == 12 && std::memcmp(data, "ZIB-500_FIND", 12) == 0) {
    ++find_requests_;
    last_finder_ = from;
    for (const EthBlock& b : blocks_)
      if (b.family == 500) Answer(b.record, from);
    return;
  }
  for (EthBlock& b : blocks_) {
    // A ZIB-5XX controller: its writes and restart, named by its MAC.
    if (b.family != 500 || size < 9 || std::memcmp(data + 1, &b.record[8], 6) != 0) continue;
    // Checked only once the MAC has matched, so a broken frame that names no block here does not
    // come into the log as one of this format.
    if (SumOf(data, size) != 0) {
      log_.push_back("bad frame");
      return;
    }
    if (data[0] == 'W' && size == 28 && data[8] == 0x81) {
      log_.push_back("ZW81");
      // Bytes 9..24 replace address, mask and gateway at 14..25 and the four bytes behind them.
      // Byte 27 is left for the checksum.
      std::memcpy(&b.record[14], data + 9, 16);
      b.record[30] = data[25], b.record[31] = data[26];
      Answer(b.record, from);
    } else if (data[0] == 'W' && size == 82 && data[8] == 0x82) {
      log_.push_back("ZW82");
      b.record[38] = data[15], b.record[39] = data[16];
      // The 64 bytes cover the name (16 bytes at 40) and the text behind it (48 bytes at 56).
      std::memcpy(&b.record[40], data + 17, 64);
      Answer(b.record, from);
    } else if (data[0] == 'L' && size == 73 && data[7] == '@') {
      // The Ethernet loop test: its 64 bytes come back behind 'L', 0, '@'.
      log_.push_back("ZL");
      std::vector<uint8_t> echo = {'L', 0, '@'};
      echo.insert(echo.end(), data + 8, data + 72);
      Answer(echo, from);
    } else if (data[0] == 'R' && size == 9) {
      log_.push_back("ZR");
      ++b.restarts;
      Answer({'R', 'O', 'K'}, from);
    }
    return;
  }
  if (size == 23 && data[0] == 'R') {
    // The DIN adapter's restart behind its access password.
    for (EthBlock& b : blocks_) {
      if (!b.din || std::memcmp(data + 1, &b.record[6], 6) != 0) continue;
      log_.push_back("R:23");
      std::string typed(reinterpret_cast<const char*>(data + 7), 16);
      // The field is cut at its first zero, or taken whole if there is none. A wrong password
      // stays in the log but gets no answer and no restart.
      typed.resize(typed.find('\0') == std::string::npos ? 16 : typed.find('\0'));
      if (typed != b.access_password) return;
      ++b.restarts;
      Answer({'R', 'O', 'K'}, from);
      return;
    }
  }
  if (size == 122 && data[0] == 'w') {
    // The DIN adapter's settings: bytes 23..120 become record bytes 2..99.
    for (EthBlock& b : blocks_) {
      if (!b.din || std::memcmp(data + 1, &b.record[6], 6) != 0) continue;
      log_.push_back(SumOf(data, size) == 0 ? "w" : "bad frame");
      if (SumOf(data, size) != 0) return;
      // The range includes the MAC at record bytes 6..11, so later frames must carry the MAC
      // written here.
      std::memcpy(&b.record[2], data + 23, 98);
      Answer({'w', 'O', 'K'}, from);
      return;
    }
  }
  for (EthBlock& b : blocks_) {
    // An ФНВ-МЕ takes "R", "V" and "W" with its password and MAC.
    if (b.family != 0 || size < 15 || std::memcmp(data + 1, &b.record[55], 8) != 0 ||
        std::memcmp(data + 9, &b.record[17], 6) != 0)
      continue;
    if (data[0] == 'W' && size == 49) {
      // Field address = answer offset + 11; the fresh answer follows.
      const size_t at = data[15] >= 12 ? data[15] - 11u : 0, n = data[16];
      log_.push_back("W@" + std::to_string(data[15]) + "/" + std::to_string(n));
      // A frame of 49 bytes has room for 32 data bytes behind its 17-byte head. A refused write is
      // logged but not answered. dropped_ is compared with the field address here, not with the
      // record offset.
      if (at == 0 || n > 32 || at + n > b.record.size() || dropped_.count(data[15])) return;
      std::memcpy(&b.record[at], data + 17, n);
      Answer(b.record, from);
      return;
    }
    log_.push_back(std::string(1, static_cast<char>(data[0])) + ":" + std::to_string(size));
    if (data[0] == 'R' && size == 15) {
      ++b.restarts;
      Answer({'R', 'O', 'K'}, from);
    } else if (data[0] == 'V' && size == 15) {
      Answer(b.fnvme_version, from);
    }
    return;
  }
  for (EthBlock& b : blocks_) {
    // Families 0 and 500 and the DIN adapter have formats of their own above, and family 5 takes
    // no framed commands.
    if (b.din || b.family == 5 || b.family == 0 || b.family == 500) continue;
    const bool old_adapter = b.family == 1 && b.record[130] == 1 && b.record[129] == 0;
    if (b.family == 1) {
      // The numbered restart that ends a firmware update.
      if (size == 12 && data[0] == 'R' && std::memcmp(data + 1, &b.record[6], 6) == 0 && SumOf(data, size) == 0) {
        log_.push_back("R:12");
        ++b.restarts;
        Answer({'R', 'O', 'K'}, from);
        return;
      }
      // A new frame names the adapter by its MAC; an old one has no MAC.
      if (old_adapter ? size >= 5 : size >= 11 && std::memcmp(data + 1, &b.record[6], 6) == 0) {
        // An old adapter takes any datagram of 5 bytes or more that comes this far, as there is no
        // MAC to compare. Add it behind the blocks that are to be found by their MAC.
        HandleAdapterFrame(b, data, size, from);
        return;
      }
    } else if (size >= 12 && std::memcmp(data + 1, &b.record[6], 6) == 0) {
      HandleCommand(b, data, size, from);
      return;
    }
  }
}

// Serves two layouts. An old frame has the address at bytes 1..2, the length at 3 and data from 5
// on; a new one has the MAC at 1..6, the address at 7..8, the length at 9 and data from 11 on.
// Commands sealed as a whole are tried first, because the check further down sums only head and
// data.
void EthBlockSim::HandleAdapterFrame(EthBlock& b, const uint8_t* data, size_t size, const sockaddr_in& from) {
  const bool old_adapter = b.record[130] == 1 && b.record[129] == 0;
  const size_t head = old_adapter ? 5 : 11;
  const uint16_t address = static_cast<uint16_t>(old_adapter ? data[1] | data[2] << 8 : data[7] | data[8] << 8);
  const size_t length = old_adapter ? data[3] : data[9];
  if (!old_adapter && SumOf(data, size) == 0) {
    // The test commands whose frames are sealed as a whole.
    if (data[0] == 'B' && size == 18) {
      log_.push_back("B");
      // The 21 is the size of the sealed answer less its first four bytes: 24 + 1 - 4. The P
      // answer works out its length byte by the same rule.
      std::vector<uint8_t> a = {'B', data[7], 21};
      a.resize(24);
      Seal(a);
      Answer(a, from);
      return;
    }
    if (data[0] == 'P' && (size == 12 || size == 13)) {
      log_.push_back("P:" + std::to_string(size));
      // A 13-byte frame brings one byte, a 12-byte one only asks. The byte is stored before the
      // answer is built, so it comes back in the same answer, behind any that were waiting.
      if (size == 13) b.serial_echo.push_back(data[11]);
      // With skew 0 the request's packet number comes back; with skew 1 packet 7 is answered as 8.
      const uint16_t packet = static_cast<uint16_t>((data[8] | data[9] << 8) + b.packet_skew);
      std::vector<uint8_t> a = {'P', data[7], 0, static_cast<uint8_t>(packet), static_cast<uint8_t>(packet >> 8),
                                0, 0, 0, 0, 0, 0};
      a[10] = static_cast<uint8_t>(b.serial_echo.size());
      a.insert(a.end(), b.serial_echo.begin(), b.serial_echo.end());
      // Two echoed bytes make 13 bytes, so the length byte is 13 + 1 - 4 = 10.
      a[2] = static_cast<uint8_t>(a.size() + 1 - 4);
      b.serial_echo.clear();
      Seal(a);
      Answer(a, from);
      return;
    }
    if (data[0] == 'N' && size == 14) {
      log_.push_back(data[12] ? "N 1" : "N 0");
      b.state[33] = data[12] ? 1 : 0;
      Answer({'N', 'O', 'K'}, from);
      return;
    }
  }
  // The first two tests keep SumOf within the datagram. Bytes behind head and data are allowed and
  // not summed, though F and U log the full size.
  if (length > 64 || size < head + length || SumOf(data, head + length) != 0) {
    log_.push_back("bad frame");
    return;
  }
  if (!old_adapter && (data[0] == 'S' || data[0] == 'C')) {
    // The serial port's state: 20 bytes, or 35 from version 2 on.
    log_.push_back(std::string(1, static_cast<char>(data[0])));
    // C zeroes state bytes 8..13 before the answer is made, so the reply already shows them
    // cleared.
    if (data[0] == 'C') std::fill(b.state.begin() + 8, b.state.begin() + 14, 0);
    Answer(std::vector<uint8_t>(b.state.begin(), b.state.begin() + (b.record[130] >= 2 ? 35 : 20)), from);
    return;
  }
  if (!old_adapter && data[0] == 'T' && length == 1) {
    log_.push_back("T " + std::to_string(data[11]));
    b.state[19] = static_cast<uint8_t>(data[11] ? b.state[19] & ~1 : b.state[19] | 1);  // RTS passive at 0
    Answer({'T', 'O', 'K'}, from);
    return;
  }
  if (!old_adapter && data[0] == 'L' && length == 64) {
    log_.push_back("L");
    std::vector<uint8_t> a = {'L', 0, 64};
    a.insert(a.end(), data + 11, data + 75);
    Answer(a, from);
    return;
  }
  if (data[0] == 'W') {
    log_.push_back("W@" + std::to_string(address) + "/" + std::to_string(length));
    if (dropped_.count(address)) return;
    Write(b, address, data + head, length);
    // The whole record goes back after the write, so the program sees what is now stored.
    Answer(b.record, from);
  } else if (data[0] == 'R') {
    log_.push_back("R");
    ++b.restarts;
    Answer({'R', 'O', 'K'}, from);
  } else if (data[0] == 'F' && length == 64) {
    log_.push_back("F@" + std::to_string(address) + ":" + std::to_string(size));
    if (dropped_.count(address)) return;
    // A block that runs past the end of the flash is cut there and does not wrap round.
    std::memcpy(&b.flash[address], data + head, std::min<size_t>(64, b.flash.size() - address));
    Answer({'F', 'O', 'K'}, from);
  } else if (data[0] == 'U') {
    log_.push_back("U:" + std::to_string(size));
    Answer({'U', 'O', 'K'}, from);
  }
}

// The layout is the letter, the MAC, a sequence byte at 7, the argument at 8..9, the length at 10,
// data from 11 on and the seal. So n data bytes make a datagram of exactly n + 12, and all of it
// must sum to 0. Answers repeat the letter and the sequence byte.
void EthBlockSim::HandleCommand(EthBlock& b, const uint8_t* data, size_t size, const sockaddr_in& from) {
  const size_t length = data[10];
  if (size != length + 12 || SumOf(data, size) != 0) {
    log_.push_back("bad frame");
    return;
  }
  const uint8_t command = data[0], seq = data[7];
  const uint16_t arg = static_cast<uint16_t>(data[8] | data[9] << 8);
  auto ack = [&] {
    std::vector<uint8_t> a = {command, seq, 0, 'O', 'K'};
    Seal(a);
    Answer(a, from);
  };
  // Uses the same address map as Write, and gives zeros beyond the end of memory. Reading from 100
  // takes record bytes 101..103 and goes on with memory byte 103.
  auto read_memory = [&](uint16_t address, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const size_t a = address + i;
      out[i] = a <= 102 ? b.record[a + 1] : a < b.memory.size() ? b.memory[a] : 0;
    }
  };
  switch (command) {
    case 'E': {
      log_.push_back("E@" + std::to_string(arg));
      if (unread_.count(arg)) return;
      std::vector<uint8_t> a(67);
      a[0] = command;
      a[1] = seq;
      read_memory(arg, &a[3], 64);
      Seal(a);
      Answer(a, from);
      break;
    }
    case 'W':
      log_.push_back("W@" + std::to_string(arg) + "/" + std::to_string(length));
      if (dropped_.count(arg)) return;
      Write(b, arg, data + 11, length);
      Answer(StateAnswer(b), from);
      break;
    case 'K':
      log_.push_back("K@" + std::to_string(arg));
      // Only keys 0..99 are stored, the last one at 1016..1023. Other numbers or lengths are still
      // acknowledged.
      if (arg < 100 && length == 8) std::memcpy(&b.memory[224 + 8 * arg], data + 11, 8);
      ack();
      break;
    case 'k': {
      log_.push_back("k@" + std::to_string(arg));
      std::vector<uint8_t> a = {command, seq, 0, static_cast<uint8_t>(arg), static_cast<uint8_t>(arg >> 8)};
      // Pads the key with zeros, which is what a number of 100 or more gets back. Sealed, the
      // answer has 14 bytes, the size by which Answer knows a key answer.
      a.resize(13);
      if (arg < 100) std::memcpy(&a[5], &b.memory[224 + 8 * arg], 8);
      Seal(a);
      Answer(a, from);
      break;
    }
    case 'R':
      log_.push_back("R");
      ++b.restarts;
      ack();
      break;
    case 'F':
      log_.push_back("F@" + std::to_string(arg) + ":" + std::to_string(size));
      // A block of another length is logged but neither stored nor acknowledged.
      if (length != 64 || dropped_.count(arg)) return;
      std::memcpy(&b.flash[arg], data + 11, std::min<size_t>(64, b.flash.size() - arg));
      ack();
      break;
    case 'U':
      log_.push_back("U:" + std::to_string(size));
      ack();
      break;
    case '2':
      log_.push_back("2@" + std::to_string(arg));
      ack();
      break;
    case 'M': {
      log_.push_back("M@" + std::to_string(arg));
      std::vector<uint8_t> a = {command, seq, 0};
      // The address wraps at 64K: a read from 0xFFF0 gives the last 16 bytes and then the first
      // 48.
      for (size_t i = 0; i < 64; ++i) a.push_back(b.flash[(arg + i) & 0xFFFF]);
      Seal(a);
      Answer(a, from);
      break;
    }
    case 'i':
      log_.push_back("i");
      // Low byte first. The top byte is widened to uint32_t before the shift, since 24 places
      // could push an int into its sign bit.
      if (length == 4) b.clock = static_cast<uint32_t>(data[11] | data[12] << 8 | data[13] << 16) | uint32_t{data[14]} << 24;
      ack();
      break;
    case 'I': {
      log_.push_back("I");
      std::vector<uint8_t> a(243);
      a[0] = command;
      a[1] = seq;
      // Hands out up to 240 bytes and removes them, so 500 bytes take three requests: 240, 240 and
      // 20, the last padded with zeros. They are removed before the answer is sent, so a silent
      // fault loses them.
      const size_t n = std::min<size_t>(b.journal.size(), 240);
      std::copy_n(b.journal.begin(), n, a.begin() + 3);
      b.journal.erase(b.journal.begin(), b.journal.begin() + static_cast<std::ptrdiff_t>(n));
      Seal(a);
      Answer(a, from);
      break;
    }
    case 'S':
    case 'C': {
      log_.push_back(std::string(1, static_cast<char>(command)));
      // A code-reader block's state is 52 bytes, an I/O controller's 62.
      std::vector<uint8_t> a = {command, seq, 0};
      a.insert(a.end(), b.state.begin(), b.state.begin() + (b.family == 3 ? 52 : 62));
      Seal(a);
      Answer(a, from);
      break;
    }
    case 'T': {
      log_.push_back("T");
      std::vector<uint8_t> a = {command, seq, 0};
      a.insert(a.end(), b.counters.begin(), b.counters.end());
      Seal(a);
      Answer(a, from);
      break;
    }
    case 'L': {
      log_.push_back("L");
      std::vector<uint8_t> a = {command, seq, 0};
      a.insert(a.end(), data + 11, data + 11 + std::min<size_t>(length, 64));
      // Short data are padded with zeros, so the sealed answer has 68 bytes whatever the length of
      // the request.
      a.resize(67);
      Seal(a);
      Answer(a, from);
      break;
    }
    case 'N':
    case 'Z':
    case 'O': {
      std::string entry(1, static_cast<char>(command));
      // The data go into the log in hex, so N with the bytes 2 and 30 reads "N 02 1E".
      for (size_t i = 0; i < length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", data[11 + i]);
        entry += hex;
      }
      log_.push_back(entry);
      if (command == 'N' && length == 2 && data[11] < 4) {
        const uint8_t bit = static_cast<uint8_t>(1u << data[11]);
        // The second byte 30 sets the output's bit and any other value clears it: 2 and 30 set bit
        // 2. S and C send this state byte back.
        b.state[48] = static_cast<uint8_t>(data[12] == 30 ? b.state[48] | bit : b.state[48] & ~bit);
      }
      ack();
      break;
    }
    case 't':
      log_.push_back("t@" + std::to_string(arg));
      // Counter n takes 4 bytes at 4 x n, kept in the order they were sent, as T returns them.
      // Numbers from 8 on are acknowledged but not stored.
      if (arg < 8 && length == 4) std::memcpy(&b.counters[4 * arg], data + 11, 4);
      ack();
      break;
    case 'w':
      log_.push_back("w@" + std::to_string(arg) + "/" + std::to_string(length));
      // Stores like W but answers with a plain OK instead of the record.
      Write(b, arg, data + 11, length);
      ack();
      break;
    case 'B': {
      log_.push_back("B");
      std::vector<uint8_t> a = {command, seq, 21};
      a.resize(24);
      Seal(a);
      Answer(a, from);
      break;
    }
    case 'P': {
      log_.push_back("P");
      if (length == 1) b.serial_echo.push_back(data[11]);
      // The packet number goes back as it came; packet_skew acts only on adapter frames.
      std::vector<uint8_t> a = {command, seq, 0, data[8], data[9], 0, 0, 0, 0, 0, 0};
      a[10] = static_cast<uint8_t>(b.serial_echo.size());
      a.insert(a.end(), b.serial_echo.begin(), b.serial_echo.end());
      a[2] = static_cast<uint8_t>(a.size() + 1 - 4);
      b.serial_echo.clear();
      Seal(a);
      Answer(a, from);
      break;
    }
    default:
      // Logged with the letter's decimal code, "unknown 88" for 'X', and left without an answer.
      log_.push_back("unknown " + std::to_string(command));
  }
}

// The map is applied byte by byte, so a write may cross from one array to the other: two bytes at
// 102 go to record byte 103 and memory byte 103. Bytes beyond the end of memory are dropped.
void EthBlockSim::Write(EthBlock& b, uint16_t address, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const size_t a = address + i;
    if (a <= 102) b.record[a + 1] = data[i];
    else if (a < b.memory.size()) b.memory[a] = data[i];
  }
}

// Families 0, 1 and 5 answer a search with the bare record, the others with the sealed form that
// also follows a W command.
std::vector<uint8_t> EthBlockSim::FindAnswer(const EthBlock& b) const {
  return b.family == 0 || b.family == 1 || b.family == 5 ? b.record : StateAnswer(b);
}

// A 132-byte record becomes 3 + 132 + 1 = 136 bytes, the size by which Answer finds the MAC in it.
// The 132 in the head is again the full size less 4.
std::vector<uint8_t> EthBlockSim::StateAnswer(const EthBlock& b) const {
  std::vector<uint8_t> a = {'I', 0, 132};
  a.insert(a.end(), b.record.begin(), b.record.end());
  Seal(a);
  return a;
}

// Takes the datagram by value because the faults change it, and callers often pass a block's own
// record, which must stay as it is.
void EthBlockSim::Answer(std::vector<uint8_t> datagram, const sockaddr_in& to) {
  Fault fault = Fault::kNone;
  // A skipped answer leaves the fault count alone, so the count starts only after the last skipped
  // one.
  if (fault_skip_ > 0) {
    --fault_skip_;
  } else if (fault_count_ != 0) {
    fault = fault_;
    if (fault_count_ > 0) --fault_count_;
  }
  switch (fault) {
    case Fault::kNone:
      break;
    case Fault::kSilent:
      return;
    case Fault::kLate:
      std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
      break;
    case Fault::kWrongChecksum:
      datagram.back() = static_cast<uint8_t>(datagram.back() + 1);
      break;
    // The last MAC byte is record byte 11, which a 136-byte state answer carries at 14. The seal
    // is not made anew, so the sum of a sealed answer is wrong too.
    case Fault::kWrongAddress:
      // Another block's MAC in a record, another key index in a key
      // answer, another sequence in the other answers.
      if (datagram.size() >= 132) datagram[datagram.size() == 136 ? 3 + 11 : 11] ^= 0x55;
      else if (datagram.size() == 14) datagram[3] = static_cast<uint8_t>(datagram[3] + 1);
      else if (datagram.size() > 1) datagram[1] = static_cast<uint8_t>(datagram[1] + 1);
      break;
    case Fault::kShort:
      datagram.pop_back();
      break;
    case Fault::kGarbled:
      datagram[0] = 'X';
      break;
  }
  iovec io{datagram.data(), datagram.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr msg{};
  msg.msg_name = const_cast<sockaddr_in*>(&to);
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  // Sets the source address of the reply. After a broadcast it is zero, and the system picks the
  // address.
  info.ipi_spec_dst = reached_;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  sendmsg(fd_, &msg, 0);
}

}  // namespace sim
