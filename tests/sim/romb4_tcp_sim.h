#pragma once
// A Modbus TCP device that carries the ROMB4 lift program, written from the
// Modbus application protocol: input register 0 holds the number of entries
// and input register 1 the number of alarms; discrete input i is the state
// of entry i (set at multiples of three; a read of 0 inputs is refused with
// exception 3); file 1 record i (function 20, reference type 6) holds the
// text "Entry i" padded with zero bytes, file 3 record 0 the title "Site";
// function 43 (MEI type 14, read code 1) gives the vendor "House", the
// product "ROMB4" and the version "2.1". Anything else answers exception 2;
// a record read of the failing record (when set) answers exception 4.
// Faults (sim/sim_fault.h): silent, short (the answer without its last
// byte), garbled (the function byte changed), on every answer or on the
// exception answers only. Serves one client at a time
// on 127.0.0.1; also a standalone program (romb4_tcp_sim).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class Romb4TcpSim {
 public:
  enum class Fault { kNone, kSilent, kShort, kGarbled };
  struct Request {
    uint8_t unit;
    uint8_t function;
    uint16_t a;  // start address, or the file number of function 20
    uint16_t b;  // count, or the record number of function 20
    uint16_t c;  // the record length of function 20
  };

  explicit Romb4TcpSim(uint16_t port = 0);
  ~Romb4TcpSim();
  Romb4TcpSim(const Romb4TcpSim&) = delete;
  Romb4TcpSim& operator=(const Romb4TcpSim&) = delete;

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }
  void SetEntries(uint16_t entries, uint16_t alarms) {
    entries_ = entries;
    alarms_ = alarms;
  }
  // A record of file 1 that the device refuses (-1: none).
  void SetFailingRecord(int record) { failing_record_ = record; }
  // The fault for the next `count` answers (-1: for ever).
  void SetFault(Fault fault, long count = -1) {
    fault_count_ = count;
    fault_ = fault;
  }
  // The fault spoils only exception answers (the others go whole).
  void SetFaultOnExceptionsOnly(bool only) { exceptions_only_ = only; }
  std::vector<Request> Requests() const;
  void Wait();

 private:
  void Run();
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<uint16_t> entries_{3};
  std::atomic<uint16_t> alarms_{1};
  std::atomic<int> failing_record_{-1};
  std::atomic<Fault> fault_{Fault::kNone};
  std::atomic<long> fault_count_{-1};
  std::atomic<bool> exceptions_only_{false};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace sim
