#pragma once
// The KAPRIUM stand controller, written from its frame description: it takes
// four-byte requests (0x5A, the output word low byte first, the 1-Wire
// CRC-8 of the three) and answers each with eleven bytes: a lead byte, the
// state word (the output word it was last sent), the ramp-1 and ramp-2
// temperature codes, the pressure code (low bytes first), the button flags
// (bit 0 START 1, bit 1 START 2, bit 2 STOP) and the CRC-8 of bytes 0..9.
// Bytes that do not make a request are dropped one by one.
//
// Faults (the first `fault_count` answers, all when -1): silent (no answer),
// late (the answer after `late_ms`), wrong-checksum (the last byte wrong),
// short (the last byte missing), garbled (eleven bytes with a lost byte in
// the middle, so the CRC does not match), long (twelve bytes). The frames
// carry no address: wrong-address cannot be shown and is refused.
//
// The object is shared by the pty's peer thread and the test: every member
// is read and written under its lock, through the operations.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/sim_fault.h"

namespace sim {

class KapriumStand {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kShort, kGarbled, kLong };

  // The words the program takes: the common ones and "long".
  static FaultWords<Fault> Words();

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

  void SetFault(Fault fault, int count = -1);
  void SetCodes(uint16_t temp1, uint16_t temp2, uint16_t pressure);
  // The buttons held from the next answer on for `ms` milliseconds (the
  // answers sent in that time carry them), or for ever when ms < 0.
  void HoldButtons(uint8_t flags, int ms);
  // The buttons held for the next `answers` answers, however long they take.
  void HoldButtonsForAnswers(uint8_t flags, int answers);
  void SetLateMs(int ms);
  // The state word reported whatever word was sent (a controller that has
  // not switched yet); a negative value: the word sent, as normal.
  void ReportStateWord(int word);
  // The pressure follows the valves from now on: each request whose word
  // runs the pump (bit 1) raises the code by `pump_step` (to 65535), a
  // word that holds a ramp closed ("Проверка герметичности", 4880 or 3208)
  // lets it fall by `leak_step` (to `atmosphere`), and any other word vents
  // the ramp to `atmosphere`.
  void SetPressureModel(uint16_t atmosphere, uint16_t pump_step, uint16_t leak_step);
  uint16_t Pressure() const;

  int Requests() const;
  // Answers sent with a button flag set since HoldButtons.
  int AnswersWithButtons() const;
  // Milliseconds from the first to the last answer that carried a button.
  long long ButtonAnswersSpanMs() const;
  std::vector<uint16_t> WordsHeard() const;
  std::vector<uint8_t> LastRequest() const;
  bool HoldOver() const;


 private:
  mutable std::mutex mutex_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = -1;
  std::vector<uint8_t> pending_;
  uint16_t state_word_ = 0;
  int reported_word_ = -1;
  uint16_t temp1_ = 2000, temp2_ = 2100, pressure_ = 3000;
  bool pressure_model_ = false;
  uint16_t atmosphere_ = 0, pump_step_ = 0, leak_step_ = 0;
  uint8_t buttons_ = 0;
  int hold_ms_ = 0;
  int hold_answers_ = -1;
  std::chrono::steady_clock::time_point first_button_answer_{}, last_button_answer_{};
  bool hold_started_ = false;
  bool hold_over_ = false;
  std::chrono::steady_clock::time_point hold_start_{};
  int late_ms_ = 300;
  int requests_ = 0;
  int answers_with_buttons_ = 0;
  std::vector<uint16_t> words_;
  std::vector<uint8_t> last_request_;
};

}  // namespace sim
