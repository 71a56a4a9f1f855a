#pragma once
// The exchange loop of the device families on a UDP socket (a TUDP, open
// towards one device or towards 255.255.255.255 with broadcast on): drop
// the datagrams already waiting (nothing that came before the request can
// answer it), send the request to the socket's remote address, then take
// datagrams until one is the answer or the try's time runs out; up to
// `tries` requests. A datagram is passed over, and the wait goes on, when
// it comes from another source than the options name, when it is empty or
// of another size, when it is larger than the answer buffer (told by
// MSG_TRUNC: Linux would cut it silently), and when the family's answer
// check says it is not this request's answer (a late answer of an earlier
// try, another device's). The check may also refuse a datagram as this
// request's answer gone wrong: that ends the try. A raised cancel flag
// ends the exchange between tries and within a wait.
//
// Linux datagram rules kept here: FIONREAD tells the size of the next
// datagram only, so datagrams are taken one whole datagram at a time with a
// non-blocking receive and never counted up across datagrams; an ICMP
// "port unreachable" of an earlier send shows as a receive error on a
// connected socket, which is taken out (it would keep the socket readable).
//
// A failure is named by a fault code; each family turns it into its own
// text. Everything runs on the caller's thread.

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class TUDP;

namespace devkit {

enum class DatagramFault {
  None,
  NotOpen,    // the socket is not open
  Send,       // the request could not be sent
  Receive,    // a receive failed (with receive_error_ends)
  NoAnswer,   // no datagram was taken as the answer in any try
  Refused,    // the last try ended on a datagram the check refused
  Cancelled,  // the owner's cancel flag was raised (a worker being stopped)
};

// What the family's check says of a datagram that passed the source and
// size rules.
enum class DatagramVerdict {
  Take,    // the answer: the exchange ends with it
  Skip,    // not this request's answer: dropped, the wait goes on
  Refuse,  // this request's answer, but wrong: the try ends
};

// Where answers may come from: an IPv4 address in network order and a
// port in host order, each 0 for any.
struct DatagramSource {
  uint32_t address = 0;
  uint16_t port = 0;
};

// The source of the answers to a request sent to `destination`: that address
// and port, or anyone for the limited broadcast 255.255.255.255 (a block
// found by broadcast answers from whatever address it has).
DatagramSource AnswerSourceOf(const sockaddr_in& destination);

struct DatagramOptions {
  int timeout_ms = 500;  // the answer time of one try; <= 0 takes nothing
  int tries = 1;         // requests sent at most (below 1 counts as 1)
  // 0: any size; else the answer's size, or its least size with at_least.
  size_t size = 0;
  bool at_least = false;
  DatagramSource source;  // answers from elsewhere are passed over
  // Datagrams waiting before each request are dropped (late answers of
  // earlier tries or exchanges).
  bool purge = true;
  // A failed receive (a refused earlier send on a connected socket) ends the
  // exchange with fault Receive instead of being passed over.
  bool receive_error_ends = false;
  // When set and raised: the exchange ends before a try and during a wait
  // with fault Cancelled (a worker thread asked to stop).
  const std::atomic<bool>* cancel = nullptr;
};

// What became of the datagrams of the last exchange (for journals and tests).
struct DatagramTally {
  int sent = 0;          // requests sent
  int purged = 0;        // dropped before a request
  int wrong_source = 0;  // from another address or port
  int wrong_size = 0;    // empty, or of another size
  int oversized = 0;     // larger than the answer buffer
  int skipped = 0;       // passed over by the check
  int refused = 0;       // refused by the check (each ended a try)
  int receive_errors = 0;
};

class DatagramExchange {
 public:
  explicit DatagramExchange(TUDP& socket) : socket_(socket) {}

  // The family's check of a datagram; `attempt` is the try (0 first).
  using AnswerCheck = std::function<DatagramVerdict(std::span<const uint8_t> datagram, int attempt)>;
  // The request of try `attempt`: a family whose frames carry a sequence
  // number builds each try's request afresh.
  using RequestFor = std::function<std::span<const uint8_t>(int attempt)>;

  // Sends and waits as above; the answer goes into `answer`, whose size
  // bounds what is taken. The answer's size (>= 1), or -1 with fault() set.
  // Without a check every datagram that passes the rules is the answer.
  int32_t Transact(const RequestFor& request, std::span<uint8_t> answer, const DatagramOptions& options,
                   const AnswerCheck& check = {});
  int32_t Transact(std::span<const uint8_t> request, std::span<uint8_t> answer, const DatagramOptions& options,
                   const AnswerCheck& check = {});
  // The wait of one try alone, for a caller that sent the request itself:
  // nothing is dropped before it and `options.tries` does not count.
  int32_t Await(std::span<uint8_t> answer, const DatagramOptions& options, const AnswerCheck& check = {},
                int attempt = 0);

  DatagramFault fault() const { return fault_; }
  // The try whose wait took the answer (0 first), -1 when none did.
  int attempt() const { return attempt_; }
  const DatagramTally& tally() const { return tally_; }

 private:
  int32_t Fail(DatagramFault fault) {
    fault_ = fault;
    return -1;
  }
  int32_t WaitOnce(std::span<uint8_t> answer, const DatagramOptions& options, const AnswerCheck& check, int attempt);
  void Purge();

  TUDP& socket_;
  DatagramFault fault_ = DatagramFault::None;
  int attempt_ = -1;
  DatagramTally tally_;
};

}  // namespace devkit
