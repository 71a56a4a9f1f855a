#pragma once
// An architectural lighting cabinet ("Шкаф АХП"), written from its register
// map: it answers Modbus TCP frames (7-byte MBAP header, then function and
// data, no CRC) whatever line carries them - chunks fed from a serial line
// (Take) or a loopback TCP port, one connection at a time, counting the
// connections it accepts. Functions 3 (holding registers), 6 (one register)
// and 16 (registers); an address it does not hold answers exception 2, a
// frame for another unit identifier is not answered.
//
// Faults: silent, late, wrong-checksum (the protocol identifier of the
// answer spoilt: MBAP carries no checksum), wrong-address (the answer names
// another unit), short (answers cut to 9 bytes), garbled (the function code
// of the answer changed); for tests also two extra bytes after each answer,
// a register whose writes are refused with exception 4, and one value of a
// register refused so (the others taken). `echo_fault`
// spoils the answers of writes (sim/sim_rtu_answer.h).

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "sim/sim_rtu_answer.h"
#include "sim/sim_tcp_listener.h"

namespace sim {

class AhpCabinet {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled, kExtraBytes };
  struct Request {
    uint8_t unit;
    uint8_t function;
    uint16_t address;
    uint16_t count;                // function 6: the value
    std::vector<uint16_t> values;  // function 16
  };

  AhpCabinet();
  ~AhpCabinet();
  AhpCabinet(const AhpCabinet&) = delete;
  AhpCabinet& operator=(const AhpCabinet&) = delete;

  uint8_t slave = 1;
  std::atomic<Fault> fault{Fault::kNone};
  std::atomic<EchoFault> echo_fault{EchoFault::kNone};
  int late_ms = 600;

  // A cabinet with a clock, SIM cards, the meter's values, the scenario
  // block and `contactors` contactors.
  void LoadDefault(int contactors);
  void Set(uint16_t reg, uint16_t value);
  void SetFloat(uint16_t reg, float value);  // low half in reg, high in reg+1
  uint16_t Get(uint16_t reg) const;
  void RefuseWrites(uint16_t reg);
  void RefuseValue(uint16_t reg, uint16_t value);

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

  bool ListenTcp(uint16_t port = 0);
  uint16_t TcpPort() const { return tcp_.Port(); }
  size_t Accepts() const { return tcp_.Accepts(); }
  size_t OpenConnections() const { return tcp_.OpenConnections(); }
  void StopTcp();

  std::vector<Request> Requests() const;
  void ClearRequests();

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& frame);

  mutable std::mutex mutex_;
  std::map<uint16_t, uint16_t> registers_;
  std::set<uint16_t> refused_;
  std::set<std::pair<uint16_t, uint16_t>> refused_values_;
  std::vector<Request> requests_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> write_before_;  // the answer of the last write
  SimTcpListener tcp_;
};

}  // namespace sim
