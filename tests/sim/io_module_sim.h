#pragma once
// An IO module on a Modbus RTU line that takes its firmware through
// holding registers 4087..4096 (LRG-DIN, ZB-BUS, ZB-DO3-DIH6-DI6, R-DMX):
// functions 3, 4, 6 and 16 on the registers it is given (others answer
// exception 2) and function 5 on the coils it is given. A function-16 write
// takes its registers one after the other as function 6 would (all of them
// must exist, else exception 2; a count of 0 or over 123, or a byte count
// that does not match it, answers exception 3) and echoes its start and
// count; a function-5 value other than FF00 or 0000 answers exception 3. The start key in 4095 opens programming, 4087 sets the flash
// address of the next data word, 4088 and 4089 store a word each (low byte
// at the address, high byte after it) and advance it; the finish key closes
// programming and the launch key in 4093 restarts the module, which then
// keeps silent for `restart_silent` requests (-1: it never comes back).
// Data words outside programming are refused with exception 4; another
// value in 4095 (the serial-number keys) is kept as written. The flash
// the writes built is kept for the test to compare with the image.
//
// Faults: silent, wrong-checksum, wrong-address, short (the answer cut in
// half), garbled (the function code changed), late (the answer held back
// `late_ms`); `fail_inputs` answers the input registers with exception 2.
// `echo_fault` spoils the answers of writes (sim/sim_rtu_answer.h).
// A fault given to FaultOnce is played on one answer only, that of the nth
// write of the register (function 6, or function 16 starting at it; the
// write is carried out all the same); one given to FaultOnceRead on that of
// the nth function-3 read starting at the register. LateAtWord
// makes one answer late: that of the nth data word (4088 and 4089 counted
// together), the module busy with it and deaf meanwhile (what it hears then
// it answers afterwards). `lose_every` (0: none) loses every nth request
// to the module on the line: not heard, not carried out, not answered;
// GapsAfterLoss tells how long the master let the line stand after each.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/sim_rtu_answer.h"

namespace sim {

class IoModuleLine {
 public:
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kShort, kGarbled, kLate };
  struct Request {
    uint8_t function;
    uint16_t start;
    uint16_t value;  // count of a read or of function 16, value of function 5 or 6
    std::vector<uint16_t> values{};  // the registers of function 16
  };
  static constexpr uint16_t kStartKey = 0x5AA5;
  static constexpr uint16_t kFinishKey = 0xA55A;
  static constexpr uint16_t kLaunchKey = 0xC33C;

  explicit IoModuleLine(uint8_t address = 1);

  void SetHolding(uint16_t reg, uint16_t value);
  uint16_t Holding(uint16_t reg) const;
  void SetInput(uint16_t reg, uint16_t value);
  void SetCoil(uint16_t coil, bool on);
  bool Coil(uint16_t coil) const;
  uint8_t Flash(uint32_t address) const;
  bool Programming() const;
  int Launches() const;
  std::vector<Request> Requests() const;
  // Every request of function 3, 4, 5, 6 or 16 to this address, the ones a fault
  // left unanswered or unheeded (silent) too; cleared with the requests.
  std::vector<Request> Heard() const;
  void ClearRequests();

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  // The answer to the nth (1: the next) function-6 write of `reg` from now on.
  void FaultOnce(uint16_t reg, int nth, Fault fault, int late_ms = 0);
  // The answer to the nth (1: the next) function-3 read starting at `reg`
  // from now on.
  void FaultOnceRead(uint16_t reg, int nth, Fault fault, int late_ms = 0);
  // The answer to the nth (1: the next) data-word write from now on comes
  // `late_ms` late.
  void LateAtWord(int nth, int late_ms);
  // The seconds from each lost request to the next request the module
  // heard; cleared with the requests.
  std::vector<double> GapsAfterLoss() const;
  int Lost() const;

  std::atomic<Fault> fault{Fault::kNone};
  std::atomic<EchoFault> echo_fault{EchoFault::kNone};
  std::atomic<bool> fail_inputs{false};
  std::atomic<int> restart_silent{2};
  std::atomic<int> lose_every{0};
  uint8_t address;

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& pdu);
  // One register written as function 6 writes it: the exception code, 0
  // when it was taken. Called with the lock held.
  uint8_t WriteHolding(uint16_t reg, uint16_t value);

  mutable std::mutex mutex_;
  std::map<uint16_t, uint16_t> holding_;
  std::map<uint16_t, uint16_t> input_;
  std::map<uint16_t, bool> coils_;
  std::vector<uint8_t> flash_;
  std::vector<Request> requests_;
  std::vector<Request> heard_;
  std::vector<uint8_t> pending_;
  struct OnceFault {
    uint16_t reg;
    int nth;
    Fault fault;
    int late_ms;
    int heard;
    bool read = false;
  };
  std::vector<OnceFault> once_;
  std::vector<uint8_t> write_before_;  // the answer of the last write
  int late_word_ = 0;
  int late_word_ms_ = 0;
  int words_heard_ = 0;
  int requests_on_line_ = 0;
  int lost_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lost_at_;
  std::vector<double> gaps_after_loss_;
  bool programming_ = false;
  uint32_t flash_at_ = 0;
  int launches_ = 0;
  int silent_left_ = 0;
};

}  // namespace sim
