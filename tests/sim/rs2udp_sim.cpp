/*
 * Turns each datagram into an operation on a simulated serial port and sends the answer back.
 * Serve logs the request and its sender, lets Handle build the answer and then applies the faults
 * of the sending stage. Handle checks the size, updates the port state and moves bytes through
 * FeedLine and TakeLine, which share line_, a queue of bytes stamped with their arrival time. One
 * mutex guards that state against callers on other threads. It is not recursive, so it has to be
 * released before FaultFires, FeedLine or TakeLine is called.
 */
#include "sim/rs2udp_sim.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "platform/ticks.h"

namespace sim {

namespace {

// Numbers of a frame, low byte first, at a byte offset (bounds-checked: a
// field past the end reads as 0 and is not written).
uint16_t Le16(const std::vector<uint8_t>& v, size_t at) {
  wire::ByteReader r(v);
  r.Skip(at);
  return r.U16Le();
}
uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
  wire::ByteReader r(v);
  r.Skip(at);
  return r.U32Le();
}
// Since a field past the end is dropped, callers must resize the answer before they set its
// fields.
void SetLe16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  wire::ByteWriter w(v);
  w.Skip(at);
  w.PutU16Le(x);
}
void SetLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  wire::ByteWriter w(v);
  w.Skip(at);
  w.PutU32Le(x);
}

// Expected request size of a command; 0 for an unknown command.
size_t RequestSize(uint8_t command, uint16_t parameter) {
  // Sizes include the 5-byte header. A write of 3 bytes must be exactly 8 long, and a transaction
  // sending 3 bytes 28, because its limits take 20 bytes before the data.
  switch (command) {
    case 1: return 17;
    case 2: case 4: case 6: case 9: case 11: case 13: return 5;
    case 3: case 5: case 7: case 12: return 9;
    case 8: return 5u + parameter;
    case 10: return 25u + parameter;
    default: return 0;
  }
}

}  // namespace

Rs2UdpSim::Rs2UdpSim(ControllerSim& controller, uint16_t port, bool any_address)
    : controller_(controller), socket_(SOCK_DGRAM, port, any_address) {
  // Started in the body, when the members declared after socket_ exist, because the handler uses
  // them.
  socket_.Start([this] {
    socket_.ServeDatagrams([this](std::vector<uint8_t>& request, const sockaddr_in& from) { Serve(request, from); });
  });
}

// Members declared after socket_ are destroyed before it, so serving must stop here while the
// handler's mutex and queue still exist.
Rs2UdpSim::~Rs2UdpSim() { socket_.Stop(); }

void Rs2UdpSim::SetFault(Fault fault, int count, uint32_t late_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
  late_ms_ = late_ms;
}

// A true result uses up one of the counted answers: a count of 2 fires twice and then stays at 0,
// while a negative count is never lowered. Ask only where the fault would really be applied.
bool Rs2UdpSim::FaultFires(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != fault || fault_count_ == 0) return false;
  if (fault_count_ > 0) --fault_count_;
  return true;
}

bool Rs2UdpSim::SendToClient(const std::vector<uint8_t>& datagram) {
  sockaddr_in to{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!have_client_) return false;
    to = client_;
  }
  return socket_.SendTo(datagram.data(), datagram.size(), to);
}

Rs2UdpSim::PortState Rs2UdpSim::State() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

std::vector<std::vector<uint8_t>> Rs2UdpSim::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int Rs2UdpSim::RequestCount(uint8_t command) {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& r : requests_) n += !r.empty() && r[0] == command;
  return n;
}

void Rs2UdpSim::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

size_t Rs2UdpSim::LineQueue() {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t now = sys::GetTickCount64();
  return static_cast<size_t>(
      std::count_if(line_.begin(), line_.end(), [now](const auto& b) { return b.first <= now; }));
}

// The controller is called without the lock, one byte at a time. All bytes of one reply get the
// same arrival time, so a reply made at 1000 with a delay of 300 becomes readable at 1300.
void Rs2UdpSim::FeedLine(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint64_t now = sys::GetTickCount64();
    ControllerSim::Reply r = controller_.OnByte(bytes[i], now);
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint8_t b : r.bytes) line_.emplace_back(now + r.delay_ms, b);
  }
}

// Only the unbroken run of arrived bytes at the front counts, so a delayed byte holds back those
// behind it. At the deadline it removes and returns what is there, perhaps nothing. The sleep lies
// outside the lock so that other threads can get at the state meanwhile.
std::vector<uint8_t> Rs2UdpSim::TakeLine(size_t n, uint64_t deadline_ms) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const uint64_t now = sys::GetTickCount64();
      size_t ready = 0;
      while (ready < line_.size() && line_[ready].first <= now) ++ready;
      if (ready >= n || now >= deadline_ms) {
        std::vector<uint8_t> out;
        const size_t take = std::min(ready, n);
        for (size_t i = 0; i < take; ++i) {
          out.push_back(line_.front().second);
          line_.pop_front();
        }
        return out;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<uint8_t> Rs2UdpSim::Handle(const std::vector<uint8_t>& request) {
  if (request.size() < 5) return {};
  const uint8_t command = request[0];
  const uint16_t parameter = Le16(request, 3);
  const size_t expected = RequestSize(command, parameter);
  if (expected == 0 || request.size() != expected) return {};
  if ((command == 8 || command == 9 || command == 10) && (parameter == 0 || parameter > 1000)) return {};

  std::vector<uint8_t> answer(request.begin(), request.begin() + 5);
  uint32_t status = 0;
  bool block = false;         // the answer carries the 25-byte status block
  std::vector<uint8_t> data;  // bytes after the status block
  bool open = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open = state_.open;
  }

  switch (command) {
    case 1: {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.open = true;
      state_.port_number = request[5];
      state_.baud_index = request[6];
      state_.parity = request[7];
      state_.stop_bits = request[8];
      state_.input_queue_size = Le32(request, 9);
      state_.output_queue_size = Le32(request, 13);
      // Opening discards the bytes of an earlier session, including delayed ones, but leaves the
      // time-out of command 3 as it was.
      line_.clear();
      break;
    }
    case 2: {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.open = false;
      break;
    }
    case 3: {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.timeout_ms = Le32(request, 5);
      break;
    }
    case 4: break;
    case 5: {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.last_escape = Le32(request, 5);
      break;
    }
    case 6: block = true; status = open ? 0 : 1; break;
    case 7: {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.last_purge = Le32(request, 5);
      if (state_.last_purge & 0xA) line_.clear();
      break;
    }
    case 8:
      block = true;
      if (!open) {
        status = 1;
        break;
      }
      FeedLine(&request[5], parameter);
      break;
    case 9: {
      block = true;
      // Sized before the outcome is known, so a failed read still answers 25 + parameter bytes,
      // the data all zero.
      data.assign(parameter, 0);
      if (!open) {
        status = 1;
        break;
      }
      uint32_t timeout = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        timeout = state_.timeout_ms;
      }
      // With the initial time-out of 100 ms, a read of 10 bytes waits at most about 120 ms.
      std::vector<uint8_t> got = TakeLine(parameter, sys::GetTickCount64() + timeout + 2u * parameter);
      if (got.size() == parameter) data = got;
      else status = 1;
      break;
    }
    case 10: {
      block = true;
      const uint32_t m = Le32(request, 5);
      const uint32_t limit = Le32(request, 9);
      const uint32_t purge = Le32(request, 17);
      if (m == 0 || m > 1000) return {};
      data.assign(m, 0);
      if (!open) {
        status = 1;
        break;
      }
      // The purge has to come before FeedLine, which queues the controller's reply; the other way
      // round it would delete the answer being waited for.
      if (purge) {
        std::lock_guard<std::mutex> lock(mutex_);
        line_.clear();
      }
      FeedLine(&request[25], parameter);
      std::vector<uint8_t> got = TakeLine(m, sys::GetTickCount64() + limit);
      if (got.size() == m) data = got;
      else status = 1;
      break;
    }
    case 11: {
      std::lock_guard<std::mutex> lock(mutex_);
      answer.resize(9);
      SetLe16(answer, 5, words_[0]);
      SetLe16(answer, 7, words_[1]);
      break;
    }
    case 12: {
      std::lock_guard<std::mutex> lock(mutex_);
      answer.resize(9);
      // The old pair goes into the answer before the new one overwrites it.
      SetLe16(answer, 5, words_[0]);
      SetLe16(answer, 7, words_[1]);
      words_[0] = Le16(request, 5);
      words_[1] = Le16(request, 7);
      break;
    }
    case 13:
      // Only the low byte of the parameter is used: 0x0205 is answered with 0x0105.
      SetLe16(answer, 3, static_cast<uint16_t>(request[3] + 0x100));
      break;
  }

  const bool has_status = command <= 10;
  // The command has already taken effect here; only the reported status changes. Testing
  // has_status first keeps commands 11 to 13 from using up the fault count.
  if (has_status && FaultFires(Fault::kBadStatus)) status = 1;
  if (block) {
    size_t in_queue = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const uint64_t now = sys::GetTickCount64();
      // Counted after any read, so it tells what remains in the queue and leaves out bytes still
      // under way.
      for (const auto& b : line_) in_queue += b.first <= now;
    }
    answer.resize(25, 0);
    SetLe32(answer, 5, status);
    SetLe32(answer, 9, 0);   // line errors
    SetLe32(answer, 13, 0);  // COMSTAT flags
    SetLe32(answer, 17, static_cast<uint32_t>(in_queue));
    SetLe32(answer, 21, 0);
    answer.insert(answer.end(), data.begin(), data.end());
  } else if (has_status) {
    answer.resize(9, 0);
    SetLe32(answer, 5, status);
  }
  return answer;
}

void Rs2UdpSim::Serve(const std::vector<uint8_t>& request, const sockaddr_in& from) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before any check, so ignored and malformed requests count too.
    requests_.push_back(request);
    client_ = from;
    have_client_ = true;
  }
  if (FaultFires(Fault::kNoReply)) return;
  std::vector<uint8_t> answer = Handle(request);
  if (answer.empty()) return;

  std::vector<uint8_t> stale;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stale = last_answer_;
    // Kept before the faults below alter the answer, so a later stale answer is whole even if this
    // one went out short.
    last_answer_ = answer;
  }
  if (FaultFires(Fault::kShortAnswer)) answer.resize(5);
  // The sequence lies within the header and survives the shortening above. Sequence 0 becomes
  // 0xFFFF.
  if (FaultFires(Fault::kWrongSequence)) SetLe16(answer, 1, static_cast<uint16_t>(Le16(answer, 1) - 1));
  if (FaultFires(Fault::kStaleAnswer) && !stale.empty())
    socket_.SendTo(stale.data(), stale.size(), from);
  if (FaultFires(Fault::kLateReply)) {
    uint32_t late = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      late = late_ms_;
    }
    if (!socket_.Pause(late)) return;
  }
  socket_.SendTo(answer.data(), answer.size(), from);
}

}  // namespace sim
