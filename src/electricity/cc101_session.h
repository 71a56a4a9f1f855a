#pragma once
// The CC101 meter's exchange without its window: the channel opened once
// at 9600 baud, one request sent and its fixed-length answer awaited and
// checked. A short answer is sent again, six times in all; with the echo
// mode the line returns the request before the answer. Each failure that
// ends an exchange goes to the window's report with its text.

#include <cstdint>
#include <functional>
#include <string>

#include "electricity/cc101_frames.h"
#include "electricity/meter_link.h"

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

class Cc101Session {
 public:
  Cc101Session(TZVDConnection* connection, uint8_t channel, SERIAL_LOG* log,
               std::function<void(const std::string&)> report);

  // Opens the channel the first time (9600 baud) and purges it later; the
  // channel's name in `name` when it was opened now. False after a report.
  bool OpenOrPurge(std::string* name);
  // Sends the first `n` bytes of Request and fills Answer with `m` bytes.
  bool Exchange(int n, int m);
  // Builds the request of poll step `step` to MeterAddress.
  void BuildRequest(int step);

  uint8_t Channel;
  uint8_t MeterAddress = 0;
  bool ChannelOpen = false;
  bool Echo = false;
  int TimeOut = 500;
  int RetryCount = 0;
  uint8_t Request[8] = {};
  CC101_ANSWER Answer{};
  MeterLink& link() { return link_; }

 private:
  void Journal(const std::string& text);

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  std::function<void(const std::string&)> report_;
  MeterLink link_;
};

}  // namespace electricity
