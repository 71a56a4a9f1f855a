/*
 * Answers the stand's four-byte requests with eleven-byte state frames. For each request Take
 * stores the output word, moves the modelled pressure, decides whether the buttons are still held,
 * builds the answer and then spoils it if a fault is due. The setters only change state that the
 * next request picks up, and one mutex guards it all between the line's thread and the test.
 */
#include "sim/kaprium_stand_sim.h"

#include <unistd.h>

#include <algorithm>

namespace sim {

namespace {

// Dallas/Maxim 1-Wire CRC-8: reflected polynomial 0x8C, start 0, bit by bit.
uint8_t KapriumSimCrc(const uint8_t* bytes, size_t n) {
  uint8_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The two low bits must be compared before the shift, which discards the one in crc.
      const bool mix = ((crc ^ b) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (mix) crc ^= 0x8C;
      b = static_cast<uint8_t>(b >> 1);
    }
  }
  return crc;
}

}  // namespace

// Pairs the common fault words with this stand's faults and adds its own word. A word not listed
// here has no fault to stand for.
FaultWords<KapriumStand::Fault> KapriumStand::Words() {
  return {{{FaultWord::kSilent, Fault::kSilent},
           {FaultWord::kLate, Fault::kLate},
           {FaultWord::kWrongChecksum, Fault::kWrongChecksum},
           {FaultWord::kShort, Fault::kShort},
           {FaultWord::kGarbled, Fault::kGarbled}},
          {{"long", Fault::kLong}}};
}

// The count falls with each spoiled answer: 2 spoils two and then answers are normal again, while
// a negative count does not run out.
void KapriumStand::SetFault(Fault f, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = f;
  fault_count_ = count;
}

void KapriumStand::SetCodes(uint16_t temp1, uint16_t temp2, uint16_t pressure) {
  std::lock_guard<std::mutex> lock(mutex_);
  temp1_ = temp1;
  temp2_ = temp2;
  pressure_ = pressure;
}

// The time runs from the next request, not from this call, so a slow start of the polling does not
// shorten the hold. Setting hold_answers_ to -1 selects holding by time.
void KapriumStand::HoldButtons(uint8_t flags, int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  buttons_ = flags;
  hold_ms_ = ms;
  hold_answers_ = -1;
  hold_started_ = false;
  hold_over_ = false;
  answers_with_buttons_ = 0;
}

// A count of 0 or more takes precedence over the time, so hold_ms_ is not consulted in this mode.
void KapriumStand::HoldButtonsForAnswers(uint8_t flags, int answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  buttons_ = flags;
  hold_ms_ = -1;
  hold_answers_ = answers;
  hold_started_ = false;
  hold_over_ = false;
  answers_with_buttons_ = 0;
}

// Gives 0 after a single button answer. A new hold keeps the old span until its own first button
// answer goes out.
long long KapriumStand::ButtonAnswersSpanMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::chrono::duration_cast<std::chrono::milliseconds>(last_button_answer_ - first_button_answer_).count();
}

void KapriumStand::SetLateMs(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  late_ms_ = ms;
}

void KapriumStand::ReportStateWord(int word) {
  std::lock_guard<std::mutex> lock(mutex_);
  reported_word_ = word;
}

int KapriumStand::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int KapriumStand::AnswersWithButtons() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_with_buttons_;
}

std::vector<uint16_t> KapriumStand::WordsHeard() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return words_;
}

std::vector<uint8_t> KapriumStand::LastRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_request_;
}

// Turns true only when a request finds the hold expired: after a hold for 3 answers, it is the
// fourth request that sets it.
bool KapriumStand::HoldOver() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hold_over_;
}

// Handles all whole requests in the buffer and returns their answers joined together; up to three
// leftover bytes wait for the next call.
std::vector<uint8_t> KapriumStand::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  int late = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    while (pending_.size() >= 4) {
      // Only one byte is dropped at a time, because a real request may begin at any of the
      // following bytes.
      if (pending_[0] != 0x5A || KapriumSimCrc(pending_.data(), 3) != pending_[3]) {
        pending_.erase(pending_.begin());
        continue;
      }
      last_request_.assign(pending_.begin(), pending_.begin() + 4);
      state_word_ = static_cast<uint16_t>(pending_[1] | pending_[2] << 8);
      pending_.erase(pending_.begin(), pending_.begin() + 4);
      words_.push_back(state_word_);
      ++requests_;
      // Runs before the answer is built, so the answer already shows the effect of the word it
      // replies to.
      if (pressure_model_) {
        // The pump bit is tested first and wins over the other cases. The sums are done in int, so
        // 65530 plus 10 stops at 65535 instead of wrapping to 4.
        if (state_word_ & 0x0002)
          pressure_ = static_cast<uint16_t>(std::min<int>(65535, pressure_ + pump_step_));
        else if (state_word_ == 4880 || state_word_ == 3208)
          pressure_ = static_cast<uint16_t>(std::max<int>(atmosphere_, pressure_ - leak_step_));
        else
          pressure_ = atmosphere_;
      }

      uint8_t buttons = 0;
      if (buttons_ != 0 && !hold_over_) {
        const auto now = std::chrono::steady_clock::now();
        if (!hold_started_) {
          hold_started_ = true;
          hold_start_ = now;
        }
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(now - hold_start_).count();
        // By count, the hold lasts until enough button answers have been sent; by time, until
        // hold_ms_ has passed, or without end when that is negative.
        const bool holding =
            hold_answers_ >= 0 ? answers_with_buttons_ < hold_answers_ : (hold_ms_ < 0 || held < hold_ms_);
        if (holding) {
          buttons = buttons_;
        } else {
          // Latched, so the buttons stay released until a new hold is set.
          hold_over_ = true;
        }
      }
      const uint16_t reported = reported_word_ >= 0 ? static_cast<uint16_t>(reported_word_) : state_word_;
      std::vector<uint8_t> answer = {0xA5,
                                     static_cast<uint8_t>(reported),
                                     static_cast<uint8_t>(reported >> 8),
                                     static_cast<uint8_t>(temp1_),
                                     static_cast<uint8_t>(temp1_ >> 8),
                                     static_cast<uint8_t>(temp2_),
                                     static_cast<uint8_t>(temp2_ >> 8),
                                     static_cast<uint8_t>(pressure_),
                                     static_cast<uint8_t>(pressure_ >> 8),
                                     buttons,
                                     0};
      // Computed before any fault is applied, so the faults below damage a frame that was right.
      answer[10] = KapriumSimCrc(answer.data(), 10);
      const bool faulty = fault_ != Fault::kNone && fault_count_ != 0;
      // The count falls only when positive, which leaves -1 in force for good.
      if (faulty && fault_count_ > 0) --fault_count_;
      if (faulty) {
        switch (fault_) {
          case Fault::kSilent: answer.clear(); break;
          // Only noted here; the wait comes once, after the loop, and delays all answers of this
          // chunk.
          case Fault::kLate: late = late_ms_; break;
          case Fault::kWrongChecksum: answer[10] ^= 0x5A; break;
          case Fault::kShort: answer.pop_back(); break;
          case Fault::kGarbled:
            // A byte lost on the line and a stray one at the end.
            answer.erase(answer.begin() + 4);
            answer.push_back(0x00);
            // The shifted bytes could match their new last byte by chance; flipping it makes sure
            // that the checksum is wrong.
            if (KapriumSimCrc(answer.data(), 10) == answer[10]) answer[10] ^= 0xFF;
            break;
          case Fault::kLong: answer.push_back(0x00); break;
          case Fault::kNone: break;
        }
      }
      // A silent fault leaves no answer to count, so a hold for a number of answers is not used up
      // by it.
      if (!answer.empty() && buttons != 0) {
        const auto now = std::chrono::steady_clock::now();
        if (answers_with_buttons_ == 0) first_button_answer_ = now;
        last_button_answer_ = now;
        ++answers_with_buttons_;
      }
      out.insert(out.end(), answer.begin(), answer.end());
    }
  }
  // Sleeps after the lock is released, so the test can use the stand during the delay.
  if (late > 0 && !out.empty()) ::usleep(static_cast<useconds_t>(late) * 1000);
  return out;
}

}  // namespace sim

namespace sim {

// The pressure jumps to the atmosphere code at once, replacing the one from SetCodes. There is no
// operation to switch the model off again.
void KapriumStand::SetPressureModel(uint16_t atmosphere, uint16_t pump_step, uint16_t leak_step) {
  std::lock_guard<std::mutex> lock(mutex_);
  pressure_model_ = true;
  atmosphere_ = atmosphere;
  pump_step_ = pump_step;
  leak_step_ = leak_step;
  pressure_ = atmosphere;
}

uint16_t KapriumStand::Pressure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pressure_;
}

}  // namespace sim
