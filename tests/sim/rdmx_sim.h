#pragma once
// R-DMX DMX-512 controllers on one Modbus RTU line, written from the
// controller's register map: holding registers 0..255 (the output frame),
// 256..511 (the frame buffer) and 1024..1042 (address, version, checksum,
// HWID, supply voltage, channel count, BREAK, MaB, packet and channel
// pauses, the non-volatile frame commands and the FADER). Functions 3, 6 and
// 16; a register the controller does not hold answers exception 2. Writing
// a new address to 1024 answers from the old address, then the controller
// takes the new one. A request to address 0 is taken by every controller
// and answered by the first.
//
// Faults: silent, late, wrong-checksum, wrong-address, short (the answer
// cut in half), garbled (the function code changed). One late write
// answer (HoldWriteAnswer): the answer to the nth write (function 6 or 16)
// from then on is held back and comes out over a later request, which is
// lost in the collision (not heard, not carried out).

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

class RdmxLine {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };
  struct Request {
    uint8_t address;
    uint8_t function;
    uint16_t start;
    uint16_t count;                // count, or the value of function 6
    std::vector<uint16_t> values;  // function 16
  };

  // A controller at the address with its sample parameters.
  void AddController(uint8_t address, uint16_t hwid = 0x0D12);
  uint16_t Register(uint8_t address, uint16_t reg) const;
  void SetRegister(uint8_t address, uint16_t reg, uint16_t value);
  bool Has(uint8_t address) const;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  std::vector<Request> Requests() const;
  void ClearRequests();

  std::atomic<Fault> fault{Fault::kNone};
  int late_ms = 600;
  // Holds back the answer to the `nth` write from now (0: none).
  void HoldWriteAnswer(int nth, int over = 2) {
    late_write_ = nth;
    late_write_over_ = over;
    writes_answered_ = 0;
    held_.clear();
  }

 private:
  std::vector<uint8_t> Answer(uint8_t address, const std::vector<uint8_t>& pdu, bool on_line);

  mutable std::mutex mutex_;
  std::map<uint8_t, std::map<uint16_t, uint16_t>> controllers_;
  std::vector<Request> requests_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> held_;
  int late_write_ = 0;
  int late_write_over_ = 2;
  int held_for_ = 0;
  int writes_answered_ = 0;
};

}  // namespace sim
