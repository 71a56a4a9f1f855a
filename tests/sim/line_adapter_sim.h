#pragma once
// Simulator of the Ethernet line adapter's serial port over its UDP protocol
// (the adapter listens on UDP port 1030), with the in-process controller
// simulator on the adapter's serial line. Written from the protocol, apart
// from the program's own frame code.
//
// Protocol: every datagram ends with a checksum byte that makes the sum of
// all its bytes 0 modulo 256; numbers little-endian.
//   set-up (18 bytes): 0x42, 0 x6, 0x01, 0, 0, 6, baud divisor (16-bit,
//     6250000 / baud - 1), 0xFF, parity (0 none, 1 odd, 2 even, 3 space),
//     stop bits (0 one, 1 two), 0xFF, checksum. Answered with 25 bytes
//     (0x42, zeros, checksum); the serial input collected so far is dropped.
//   data (12 + n bytes, n <= 244): 0x50, 0 x6, 0x02, sequence (16-bit), n,
//     the n bytes to send out of the serial port, checksum. Answered with
//     12 + k bytes: 0x50, 0, L = 8 + k, the request's sequence, 0 x5, k, the k
//     bytes the serial port has received since the last answer (at most
//     244; more wait for the next answer), checksum of bytes 0 .. 2 + L.
// Datagrams with a wrong checksum or size, unknown codes and data before the
// first set-up get no answer.
//
// Faults (SetFault; a count limits how many answers they affect, -1 for
// ever): no reply, late reply (late_ms), short answer (cut to 8 bytes), bad
// checksum, wrong sequence (the previous request's sequence is echoed).

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sim/controller_sim.h"
#include "sim/sim_server_socket.h"

namespace sim {

class LineAdapterSim {
 public:
  enum class Fault { kNone, kNoReply, kLateReply, kShortAnswer, kBadSum, kWrongSequence };

  // Port 0 binds a free port; Port() tells which.
  LineAdapterSim(ControllerSim& controller, uint16_t port = 0, bool any_address = false);
  ~LineAdapterSim();
  LineAdapterSim(const LineAdapterSim&) = delete;
  LineAdapterSim& operator=(const LineAdapterSim&) = delete;

  uint16_t Port() const { return socket_.Port(); }
  bool ok() const { return socket_.ok(); }

  void SetFault(Fault fault, int count = -1, uint32_t late_ms = 1500);

  // Bytes that arrive on the adapter's serial line from elsewhere than the
  // controller (another device talking), ready at once.
  void InjectSerialInput(const std::vector<uint8_t>& bytes);
  // A datagram of the test's choosing to the last client.
  bool SendToClient(const std::vector<uint8_t>& datagram);

  struct Setup {
    int count = 0;          // set-ups received
    uint16_t divisor = 0;
    uint8_t parity = 0;
    uint8_t stop_bits = 0;
    std::vector<uint8_t> last;  // the last set-up datagram
  };
  Setup LastSetup();
  // Every datagram received, in order.
  std::vector<std::vector<uint8_t>> Requests();
  // Payload sizes of the data datagrams received, in order.
  std::vector<size_t> DataPayloads();
  // Sequence numbers of the data datagrams received, in order.
  std::vector<uint16_t> DataSequences();
  void ClearRequests();

 private:
  void Serve(const std::vector<uint8_t>& request, const sockaddr_in& from);
  std::vector<uint8_t> Handle(const std::vector<uint8_t>& request);
  bool FaultFires(Fault fault);

  ControllerSim& controller_;
  SimServerSocket socket_;

  std::mutex mutex_;
  bool set_up_ = false;
  Setup setup_;
  std::deque<std::pair<uint64_t, uint8_t>> line_;  // time the byte arrives, byte
  std::vector<std::vector<uint8_t>> requests_;
  uint16_t previous_sequence_ = 0;
  sockaddr_in client_{};
  bool have_client_ = false;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  uint32_t late_ms_ = 0;
};

}  // namespace sim
