#pragma once
// A Modbus TCP slave on 127.0.0.1 built from libmodbus's own server API
// (Debian libmodbus): requests are received, answered and counted by the
// library, not by our code. Map: coils and discrete inputs 0..99 (coil i
// set at even i, input i at multiples of three), holding registers 0..199
// holding 1000 + i, input registers 0..99 holding 2000 + i; every other
// address answers exception 2. Faults: silent (requests are taken in and
// kept, none is answered), short (the library's answer without its last
// byte), garbled (the library's answer with its function byte changed, bit
// 7 kept: a read or write answer of another function, an exception of
// another function). Runs on its own thread; also a standalone program
// (modbus_tcp_slave_sim --port N [--delay-us N] [--fault silent|short|garbled])
// to try the tool by hand.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class ModbusTcpSlaveSim {
 public:
  struct Request {
    uint8_t unit;
    uint8_t function;
    uint16_t address;
    uint16_t count;
  };

  enum class Fault { kNone, kSilent, kShort, kGarbled };

  // Listens on the port (0: a chosen one).
  explicit ModbusTcpSlaveSim(uint16_t port = 0);
  ~ModbusTcpSlaveSim();
  ModbusTcpSlaveSim(const ModbusTcpSlaveSim&) = delete;
  ModbusTcpSlaveSim& operator=(const ModbusTcpSlaveSim&) = delete;

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }
  std::vector<Request> Requests() const;
  void ClearRequests();
  size_t Connections() const;
  uint16_t HoldingRegister(uint16_t address) const;
  bool Coil(uint16_t address) const;
  // The device's measured value changes (input registers 0..99).
  void SetInputRegister(uint16_t address, uint16_t value);
  void SetFault(Fault fault) { fault_ = fault; }
  // Every answer goes out this long after its request has been read (a
  // device that takes its time; for the answer-wait benchmark).
  void SetAnswerDelayUs(uint32_t us) { answer_delay_us_ = us; }
  // Only the answer of the next request comes late, by `us` (the slave
  // serves one request at a time, so the requests after it wait too). A
  // read's late answer holds the values of the moment its request was
  // taken (it is listed in Requests() by then), not those of the moment it
  // goes out.
  void DelayNextAnswerUs(uint32_t us) { next_answer_delay_us_ = us; }
  // Runs until Stop (standalone use).
  void Wait();

 private:
  void Run();
  // The library's answer to `query`, spoilt by `fault`, sent to `fd`.
  void SendSpoilt(int fd, const uint8_t* query, int length, void* map, Fault fault);

  void* ctx_ = nullptr;      // modbus_t
  void* mapping_ = nullptr;  // modbus_mapping_t
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  size_t connections_ = 0;
  std::atomic<Fault> fault_{Fault::kNone};
  std::atomic<uint32_t> answer_delay_us_{0};
  std::atomic<uint32_t> next_answer_delay_us_{0};
  std::thread thread_;
};

}  // namespace sim
