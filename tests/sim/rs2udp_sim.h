#pragma once
// Simulator of an RS2UDP converter: a UDP port (127.0.0.1, or every
// interface) that performs the serial-port operations of the RS2UDP protocol
// on a serial line whose far end is the in-process controller simulator.
// Written from the protocol as the program uses it; independent of the
// program's own frame code so that each checks the other.
//
// Protocol (little-endian): every request and answer begins with the 5-byte
// header command, 16-bit sequence, 16-bit count/parameter. Status answers
// are 9 bytes (header, 32-bit status); clear errors, write, read and
// transaction answer with the 25-byte status block (header, status, line
// errors, COMSTAT flags, input queue, output queue) followed by the read or
// answer bytes. The header of an answer repeats that of the request, except
// command 13 whose parameter field carries the result.
//
// The converter's serial port:
//   - open (1) takes port number, baud index, parity, stop bits and queue
//     sizes and always succeeds; close (2) closes it. Write, read, clear
//     errors and transaction on a closed port answer status 1.
//   - write (8) hands the bytes to the controller; the controller's answers
//     arrive on the line when the controller sends them (its late fault
//     delays them) and wait in the converter's input queue.
//   - read (9) of n waits for n bytes up to time-out + 2 ms x n, as a local
//     port's total time-out; fewer bytes give status 1 (the data that came
//     is dropped, the rest of the block is zero).
//   - transaction (10) empties the input queue first when asked, writes the
//     request and collects m bytes within the time limit (at least one look
//     at the queue); status 1 when fewer came, and what did not come in time
//     stays on the line for later reads, as on a real line.
//   - purge (7) with a receive flag (2 or 8) empties the input queue.
//   - set time-out (3), modem status (4), escape (5) answer status 0.
//   - The meaning of commands 11-13 is open: 11 reads a stored word pair
//     (0x1234, 0x5678 at start), 12 stores a new pair and answers the old
//     one, 13 answers the code plus 0x100.
// Requests of another size than their command's are ignored (no answer).
//
// Faults (SetFault; a count limits how many answers they affect, -1 for
// ever): no reply (the request is ignored), late reply (the answer goes out
// after late_ms), short answer (only the 5-byte header goes out), wrong
// sequence (the answer carries the previous sequence number), stale answer
// (the previous answer goes out again just before this one), bad status
// (status 1 in an answer that carries a status).

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "sim/controller_sim.h"
#include "sim/sim_server_socket.h"

namespace sim {

class Rs2UdpSim {
 public:
  enum class Fault { kNone, kNoReply, kLateReply, kShortAnswer, kWrongSequence, kStaleAnswer, kBadStatus };

  // Port 0 binds a free port; Port() tells which.
  Rs2UdpSim(ControllerSim& controller, uint16_t port = 0, bool any_address = false);
  ~Rs2UdpSim();
  Rs2UdpSim(const Rs2UdpSim&) = delete;
  Rs2UdpSim& operator=(const Rs2UdpSim&) = delete;

  uint16_t Port() const { return socket_.Port(); }
  bool ok() const { return socket_.ok(); }

  void SetFault(Fault fault, int count = -1, uint32_t late_ms = 2000);

  // A datagram of the test's choosing to the last client (a stray or stale
  // datagram); false before any client has sent.
  bool SendToClient(const std::vector<uint8_t>& datagram);

  struct PortState {
    bool open = false;
    uint8_t port_number = 0;
    uint8_t baud_index = 0;
    uint8_t parity = 0;
    uint8_t stop_bits = 0;
    uint32_t input_queue_size = 0;
    uint32_t output_queue_size = 0;
    uint32_t timeout_ms = 100;
    uint32_t last_escape = 0;
    uint32_t last_purge = 0;
  };
  PortState State();

  // Every request datagram received, in order.
  std::vector<std::vector<uint8_t>> Requests();
  // Requests with this command code.
  int RequestCount(uint8_t command);
  void ClearRequests();
  // Bytes waiting in the converter's input queue (arrived on the line).
  size_t LineQueue();

 private:
  void Serve(const std::vector<uint8_t>& request, const sockaddr_in& from);
  // The answer to one request (empty: none).
  std::vector<uint8_t> Handle(const std::vector<uint8_t>& request);
  // Hands bytes to the controller; its answers go on the line.
  void FeedLine(const uint8_t* bytes, size_t n);
  // Waits until n bytes have arrived or the deadline passed (at least one
  // look); takes up to n of them.
  std::vector<uint8_t> TakeLine(size_t n, uint64_t deadline_ms);
  bool FaultFires(Fault fault);

  ControllerSim& controller_;
  SimServerSocket socket_;

  std::mutex mutex_;
  PortState state_;
  std::deque<std::pair<uint64_t, uint8_t>> line_;  // time the byte arrives, byte
  uint16_t words_[2] = {0x1234, 0x5678};
  std::vector<std::vector<uint8_t>> requests_;
  std::vector<uint8_t> last_answer_;
  sockaddr_in client_{};
  bool have_client_ = false;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  uint32_t late_ms_ = 0;
};

}  // namespace sim
