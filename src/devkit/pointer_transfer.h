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
//
// A device busy with its memory may answer a request up to kLateAnswerMs
// late and then answer, in order, what it heard meanwhile. The masters of
// a transfer allow such late answers (LateAnswers): each answer is told by
// what it shows of its request, a late answer of an earlier try is dropped
// and the request's own awaited behind it, so a late answer fails nothing,
// and a request lost on the line costs one answer time (adapted to how fast
// the device has been answering), not a wait for an answer that will never
// come (COM_MODBUS, link/serial_modbus.h). Before
// the pointer is set again after a try with a cut or garbled answer, the
// line is let fall quiet for one answer time.

#include <cstdint>
#include <functional>

class COM_MODBUS;

namespace devkit {

inline constexpr uint16_t kPointerRegister = 4087;
inline constexpr uint16_t kPointerWord1 = 4088;
inline constexpr uint16_t kPointerWord2 = 4089;
// How late a device busy with its memory may still answer a request; a try
// that heard nothing is followed by this long a wait before the pointer is
// set again, so that such an answer falls into the wait.
inline constexpr uint32_t kLateAnswerMs = 1500;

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
  // Called after a failed try, before the pointer is set again: lets the
  // line fall quiet and drops what arrives (LetLineFallQuiet); may be empty.
  std::function<void()> quiet;
};

// After a failed try of `master`: drops whatever arrives until nothing has
// come for one answer time (the master's time-out). When the try heard
// nothing at all the device may still be busy with the request: a master
// that allows late answers waits for nothing then (it recognises the late
// answer when it comes); another one waits at least kLateAnswerMs, into
// which the late answer falls. Bounded: a line that never falls quiet is
// left kLateAnswerMs plus two answer times after the least wait, and the
// next try fails on it. `abandon` (may be empty) ends the wait at once
// when it says so.
void LetLineFallQuiet(COM_MODBUS& master, const std::function<bool()>& abandon = {});

// While it lives, `master` allows its device's answers to come up to
// `late_ms` after the time-out (COM_MODBUS::late_answer_ms): for the
// exchanges of a memory transfer, not for a search of a device that may be
// absent (each try after an unanswered one would wait that long).
class LateAnswers {
 public:
  explicit LateAnswers(COM_MODBUS& master, uint32_t late_ms = kLateAnswerMs);
  ~LateAnswers();
  LateAnswers(const LateAnswers&) = delete;
  LateAnswers& operator=(const LateAnswers&) = delete;

 private:
  COM_MODBUS& master_;
  uint32_t before_;
};

// Function 6 and function 16 writes with `tries` tries (1..50; others count
// as 5), the first included: each answer must be the write's own (the
// master refuses an echo of another register, value or count), and after a
// failed try the line is let fall quiet (LetLineFallQuiet) before the
// request goes again, so that the late answer of one write (or of the try
// before) never passes for the next one's. `abandon` (may be empty) ends
// the tries at once.
bool WriteEchoed(COM_MODBUS& master, uint16_t reg, uint16_t value, int tries,
                 const std::function<bool()>& abandon = {});
bool WriteRegistersEchoed(COM_MODBUS& master, uint16_t start, uint16_t count, const uint16_t* values, int tries,
                          const std::function<bool()>& abandon = {});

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
