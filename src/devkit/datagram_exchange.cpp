#include "devkit/datagram_exchange.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "foundation/udp_socket.h"
#include "platform/socket_util.h"
#include "platform/ticks.h"

namespace devkit {

namespace {

// How long one wait for a datagram may sleep: all that is left, or a short
// slice when a cancel flag must be looked at while waiting.
uint32_t WaitSlice(const DatagramOptions& options, uint64_t left_ms) {
  return static_cast<uint32_t>(options.cancel ? std::min<uint64_t>(left_ms, 10) : left_ms);
}

bool Cancelled(const DatagramOptions& options) { return options.cancel && options.cancel->load(); }

// The errors a receive reports for an earlier datagram (an ICMP answer to a
// send on a connected socket): taking them out clears them. Any other error
// is the socket's own and would repeat.
bool IsReportedByNetwork(int error) {
  return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH || error == EHOSTDOWN ||
         error == ENETDOWN || error == EPROTO;
}

bool FromSource(const sockaddr_in& from, const DatagramSource& source) {
  if (source.address != 0 && from.sin_addr.s_addr != source.address) return false;
  if (source.port != 0 && ntohs(from.sin_port) != source.port) return false;
  return true;
}

bool OfSize(size_t got, const DatagramOptions& options) {
  if (options.size == 0) return true;
  return options.at_least ? got >= options.size : got == options.size;
}

// A bound on the datagrams dropped before one request, so that a sender
// that never stops cannot hold the exchange.
constexpr int kPurgeLimit = 4096;

}  // namespace

DatagramSource AnswerSourceOf(const sockaddr_in& destination) {
  if (destination.sin_addr.s_addr == htonl(INADDR_BROADCAST) || destination.sin_addr.s_addr == htonl(INADDR_ANY))
    return {};
  return {destination.sin_addr.s_addr, ntohs(destination.sin_port)};
}

void DatagramExchange::Purge() {
  const int fd = socket_.GetSocket();
  for (int n = 0; n < kPurgeLimit; ++n) {
    uint8_t scratch;
    const ssize_t got = ::recv(fd, &scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC);
    if (got >= 0) {
      ++tally_.purged;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || !IsReportedByNetwork(errno)) return;
    ++tally_.receive_errors;  // taken out with the stale datagrams
  }
}

int32_t DatagramExchange::WaitOnce(std::span<uint8_t> answer, const DatagramOptions& options,
                                   const AnswerCheck& check, int attempt) {
  if (options.timeout_ms <= 0) return Fail(DatagramFault::NoAnswer);
  const int fd = socket_.GetSocket();
  // MSG_TRUNC gives a datagram's real length, so one larger than the
  // answer holds is told (and passed over) instead of being cut.
  std::vector<uint8_t> datagram(answer.size() + 1);
  const uint64_t timeout = static_cast<uint64_t>(options.timeout_ms);
  const uint64_t start = sys::GetTickCount64();
  for (;;) {
    // Every datagram waiting is taken, one whole datagram at a time; a
    // stream of datagrams that are passed over does not outlast the wait.
    for (int looked = 0;; ++looked) {
      if (looked > 0 && (Cancelled(options) || sys::GetTickCount64() - start >= timeout)) break;
      sockaddr_in from{};
      socklen_t from_length = sizeof from;
      const ssize_t got = ::recvfrom(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &from_length);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        ++tally_.receive_errors;
        if (options.receive_error_ends || !IsReportedByNetwork(errno)) return Fail(DatagramFault::Receive);
        continue;
      }
      const size_t size = static_cast<size_t>(got);
      if (size > answer.size()) {
        ++tally_.oversized;
        continue;
      }
      if (!FromSource(from, options.source)) {
        ++tally_.wrong_source;
        continue;
      }
      if (size == 0 || !OfSize(size, options)) {
        ++tally_.wrong_size;
        continue;
      }
      const std::span<const uint8_t> taken(datagram.data(), size);
      const DatagramVerdict verdict = check ? check(taken, attempt) : DatagramVerdict::Take;
      if (verdict == DatagramVerdict::Skip) {
        ++tally_.skipped;
        continue;
      }
      if (verdict == DatagramVerdict::Refuse) {
        ++tally_.refused;
        return Fail(DatagramFault::Refused);
      }
      std::copy(taken.begin(), taken.end(), answer.begin());
      return static_cast<int32_t>(size);
    }
    if (Cancelled(options)) return Fail(DatagramFault::Cancelled);
    const uint64_t spent = sys::GetTickCount64() - start;
    if (spent >= timeout) return Fail(DatagramFault::NoAnswer);
    uint32_t ignored = 0;
    if (sys::WaitSocket(fd, true, false, false, WaitSlice(options, timeout - spent), &ignored) < 0)
      return Fail(DatagramFault::Receive);
  }
}

int32_t DatagramExchange::Await(std::span<uint8_t> answer, const DatagramOptions& options, const AnswerCheck& check,
                                int attempt) {
  fault_ = DatagramFault::None;
  attempt_ = -1;
  tally_ = {};
  if (!socket_.IsOpen()) return Fail(DatagramFault::NotOpen);
  const int32_t got = WaitOnce(answer, options, check, attempt);
  if (got >= 0) attempt_ = attempt;
  return got;
}

int32_t DatagramExchange::Transact(const RequestFor& request, std::span<uint8_t> answer,
                                   const DatagramOptions& options, const AnswerCheck& check) {
  fault_ = DatagramFault::None;
  attempt_ = -1;
  tally_ = {};
  if (!socket_.IsOpen()) return Fail(DatagramFault::NotOpen);
  const int tries = std::max(options.tries, 1);
  for (int k = 0; k < tries; ++k) {
    if (Cancelled(options)) return Fail(DatagramFault::Cancelled);
    // The request is built first: what comes before it goes out is stale.
    const std::span<const uint8_t> bytes = request(k);
    if (options.purge) Purge();
    if (!socket_.SendTo(bytes.data(), static_cast<int>(bytes.size()), socket_.RemoteSockAddr()))
      return Fail(DatagramFault::Send);
    ++tally_.sent;
    const int32_t got = WaitOnce(answer, options, check, k);
    if (got >= 0) {
      fault_ = DatagramFault::None;
      attempt_ = k;
      return got;
    }
    if (fault_ == DatagramFault::Cancelled || fault_ == DatagramFault::Receive) return -1;
  }
  return -1;
}

int32_t DatagramExchange::Transact(std::span<const uint8_t> request, std::span<uint8_t> answer,
                                   const DatagramOptions& options, const AnswerCheck& check) {
  return Transact([request](int) { return request; }, answer, options, check);
}

}  // namespace devkit
