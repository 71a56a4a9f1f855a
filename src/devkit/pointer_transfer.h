#pragma once
// Memory transfers through a device's moving memory pointer: register 4087
// sets the memory address, and every read or write of the data registers
// 4088 and 4089 moves the pointer on by one word (two bytes), so one
// 4-byte step is a 4088 access followed by a 4089 access. The ТОРВИН-Д
// sensors (read-back and update) and the modules of devkit/fw4087_update.h
// (LRG-DIN, ZB-BUS, ZB-DO3-DIH6-DI6, R-DMX) move their memory this way.
//
// A try that failed may still have moved the pointer: the device took the
// request and its answer came late, garbled or not at all. Repeating the
// access then writes a word twice or skips one, and everything after it is
// shifted. So a failed try is never simply repeated: the pointer is set
// again to the step's own address and the whole step is repeated; when the
// tries are used up the step ends with its error code and the transfer
// must report the failure. Writes count as done only on the answer that
// echoes them (a late echo of an earlier request is no answer to this one).

#include <cstdint>
#include <functional>

class COM_MODBUS;

namespace devkit {

inline constexpr uint16_t kPointerRegister = 4087;
inline constexpr uint16_t kPointerWord1 = 4088;
inline constexpr uint16_t kPointerWord2 = 4089;

// The exchanges of a transfer, one try each (no repeats inside).
struct PointerPort {
  // Puts the pointer at `address` (with the unlock word first where the
  // device wants one); true when every write was answered with its echo.
  std::function<bool(uint32_t address)> set_pointer;
  std::function<bool(uint16_t reg, uint16_t value)> write_word;
  std::function<bool(uint16_t reg, uint16_t* value)> read_word;
  // True when the transfer is to end at once (the worker is told to stop);
  // may be empty.
  std::function<bool()> abandon;
};

// One try of function 6 whose answer must be the request's echo: register
// and value. A stray answer of another write is refused.
bool WriteEchoedOnce(COM_MODBUS& master, uint16_t reg, uint16_t value);

class PointerTransfer {
 public:
  // `tries`: the tries of each step, the first included (1..50; others
  // count as 5). `code_word1` / `code_word2`: the error of a step whose
  // 4088 / 4089 access could not be done.
  PointerTransfer(PointerPort port, int tries, int code_word1, int code_word2);

  // The caller has put the pointer at `address` itself.
  void PointerAt(uint32_t address);
  // Writes bytes[0..3] to the device memory at `address` (4088 = bytes 0, 1,
  // 4089 = bytes 2, 3, low byte first) / reads them from there. 0 when done,
  // else the error code; the pointer then stands at address + 4.
  int Write(uint32_t address, const uint8_t* bytes);
  int Read(uint32_t address, uint8_t* bytes);

  // Times the pointer was set again after a failed try.
  int repointed() const { return repointed_; }

 private:
  int Step(uint32_t address, uint8_t* bytes, bool write);
  bool Abandoned() const { return port_.abandon && port_.abandon(); }

  PointerPort port_;
  int tries_;
  int code_word1_;
  int code_word2_;
  bool known_ = false;
  uint32_t at_ = 0;
  int repointed_ = 0;
};

}  // namespace devkit
