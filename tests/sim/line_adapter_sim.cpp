/*
 * Answers the adapter's datagrams: Serve records each request, applies the faults and sends what
 * Handle builds. Handle passes the data bytes to the controller one by one and queues its replies
 * in line_, each byte with its arrival time, until a data request collects those that are due.
 * mutex_ guards the state shared with the test's calls and is released around controller and
 * socket calls.
 */
#include "sim/line_adapter_sim.h"

#include <sys/socket.h>

#include "platform/ticks.h"

namespace sim {

namespace {

uint8_t SumOf(const uint8_t* p, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + p[i]);
  return s;
}

// The datagram's bytes, checksum included, add up to 0.
bool SumIsZero(const std::vector<uint8_t>& d) { return !d.empty() && SumOf(d.data(), d.size()) == 0; }

// A sum of 0x50 gives 0xB0; a sum of 0 gives 0x100, which the cast turns into 0.
void AppendChecksum(std::vector<uint8_t>& d) { d.push_back(static_cast<uint8_t>(0x100 - SumOf(d.data(), d.size()))); }

// Keeps the length byte of a data answer in range: 8 + 244 = 252.
constexpr size_t kMaxAnswerBytes = 244;

}  // namespace

LineAdapterSim::LineAdapterSim(ControllerSim& controller, uint16_t port, bool any_address)
    : controller_(controller), socket_(SOCK_DGRAM, port, any_address) {
  // Started in the body, when the members declared after socket_, which Serve uses, are already
  // constructed.
  socket_.Start([this] {
    socket_.ServeDatagrams([this](std::vector<uint8_t>& request, const sockaddr_in& from) { Serve(request, from); });
  });
}

// Stop comes before the members go: mutex_ and line_ are destroyed ahead of socket_, and the
// callback uses them.
LineAdapterSim::~LineAdapterSim() { socket_.Stop(); }

void LineAdapterSim::SetFault(Fault fault, int count, uint32_t late_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
  late_ms_ = late_ms;
}

// Uses up one count when the fault applies. A negative count is never decremented, so it lasts
// until the next SetFault.
bool LineAdapterSim::FaultFires(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != fault || fault_count_ == 0) return false;
  if (fault_count_ > 0) --fault_count_;
  return true;
}

void LineAdapterSim::InjectSerialInput(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t now = sys::GetTickCount64();
  for (uint8_t b : bytes) line_.emplace_back(now, b);
}

bool LineAdapterSim::SendToClient(const std::vector<uint8_t>& datagram) {
  sockaddr_in to{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!have_client_) return false;
    to = client_;
  }
  return socket_.SendTo(datagram.data(), datagram.size(), to);
}

LineAdapterSim::Setup LineAdapterSim::LastSetup() {
  std::lock_guard<std::mutex> lock(mutex_);
  return setup_;
}

std::vector<std::vector<uint8_t>> LineAdapterSim::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<size_t> LineAdapterSim::DataPayloads() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<size_t> out;
  // Requests are stored before Handle checks them, so data datagrams it refuses are listed too.
  for (const auto& r : requests_)
    if (r.size() >= 12 && r[0] == 0x50) out.push_back(r[10]);
  return out;
}

std::vector<uint16_t> LineAdapterSim::DataSequences() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint16_t> out;
  for (const auto& r : requests_)
    if (r.size() >= 12 && r[0] == 0x50) out.push_back(static_cast<uint16_t>(r[8] | (r[9] << 8)));
  return out;
}

void LineAdapterSim::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

std::vector<uint8_t> LineAdapterSim::Handle(const std::vector<uint8_t>& request) {
  if (!SumIsZero(request)) return {};
  if (request.size() == 18 && request[0] == 0x42 && request[10] == 6) {
    std::lock_guard<std::mutex> lock(mutex_);
    set_up_ = true;
    ++setup_.count;
    setup_.divisor = static_cast<uint16_t>(request[11] | (request[12] << 8));
    setup_.parity = request[14];
    setup_.stop_bits = request[15];
    setup_.last = request;
    line_.clear();
    std::vector<uint8_t> answer(24, 0);
    answer[0] = 0x42;
    // Total size less four, as in data answers: 25 - 4 = 21.
    answer[2] = 21;
    AppendChecksum(answer);
    return answer;
  }
  if (request.size() < 12 || request[0] != 0x50 || request.size() != 12u + request[10]) return {};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!set_up_) return {};
  }
  const uint16_t sequence = static_cast<uint16_t>(request[8] | (request[9] << 8));
  const size_t n = request[10];
  for (size_t i = 0; i < n; ++i) {
    const uint64_t now = sys::GetTickCount64();
    ControllerSim::Reply r = controller_.OnByte(request[11 + i], now);
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint8_t b : r.bytes) line_.emplace_back(now + r.delay_ms, b);
  }
  std::vector<uint8_t> received;
  uint16_t echoed = sequence;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t now = sys::GetTickCount64();
    // Only the front is tested, so a byte not yet due holds back those behind it and the serial
    // order is kept.
    while (!line_.empty() && line_.front().first <= now && received.size() < kMaxAnswerBytes) {
      received.push_back(line_.front().second);
      line_.pop_front();
    }
    // The count is only looked at here. It is used up below, and only if the echoed number really
    // differs from the request's.
    if (fault_ == Fault::kWrongSequence && fault_count_ != 0) echoed = previous_sequence_;
    previous_sequence_ = sequence;
  }
  std::vector<uint8_t> answer(11, 0);
  answer[0] = 0x50;
  answer[2] = static_cast<uint8_t>(8 + received.size());
  answer[3] = static_cast<uint8_t>(echoed);
  answer[4] = static_cast<uint8_t>(echoed >> 8);
  answer[10] = static_cast<uint8_t>(received.size());
  answer.insert(answer.end(), received.begin(), received.end());
  AppendChecksum(answer);
  if (echoed != sequence) FaultFires(Fault::kWrongSequence);
  return answer;
}

void LineAdapterSim::Serve(const std::vector<uint8_t>& request, const sockaddr_in& from) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    client_ = from;
    have_client_ = true;
  }
  // Leaves before Handle, so the controller never sees the bytes of an unanswered request.
  if (FaultFires(Fault::kNoReply)) return;
  std::vector<uint8_t> answer = Handle(request);
  if (answer.empty()) return;
  if (FaultFires(Fault::kShortAnswer)) answer.resize(8);
  if (FaultFires(Fault::kBadSum)) answer.back() = static_cast<uint8_t>(answer.back() + 1);
  if (FaultFires(Fault::kLateReply)) {
    uint32_t late = 0;
    {
      // Copied out so that the mutex is not held during the pause, which would block the test's
      // calls.
      std::lock_guard<std::mutex> lock(mutex_);
      late = late_ms_;
    }
    if (!socket_.Pause(late)) return;
  }
  socket_.SendTo(answer.data(), answer.size(), from);
}

}  // namespace sim
