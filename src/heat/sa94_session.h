#pragma once
// The SA-94/2M window's poll without the window: the channel opened at
// 1200, 2400 or 4800 baud with even parity, the meter woken by its number,
// the fifteen parameters asked one by one, the end byte. Each failure goes
// to the window's error report and ends the poll; rows already read keep
// their new values.

#include <cstdint>
#include <string>
#include <vector>

#include "heat/meter_channel.h"
#include "heat/sa94_frames.h"

class TZVDConnection;

namespace heat {

class MeterView;

class Sa94Session {
 public:
  Sa94Session(TZVDConnection* connection, MeterView* view, uint8_t port, const std::string& address_text);

  // One poll (the timer's tick); true after a complete answer.
  bool Poll(int speed_index);

  // The meter number N: the address text as a whole decimal number
  // 0..kSa94MaxNumber; a text that is none is refused by each poll with
  // its range, and nothing is sent.
  static constexpr int64_t kSa94MaxNumber = (1 << 20) - 1;
  uint32_t Number = 0;
  std::string AddressText;
  // The time-out: the number of asks of the input count.
  int ExchangeTimeOut = 500;
  int ReadCount = 0;
  bool DataFresh = false;
  MeterChannel Channel;
  // Cell texts of column 1 by row.
  std::vector<std::string> Values;

 private:
  bool Fail(const std::string& text);
  bool WakeUp();
  bool ReadRow(int row, uint8_t code);

  bool number_taken_ = false;
  MeterView* view_;
};

}  // namespace heat
