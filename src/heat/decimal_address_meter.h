#pragma once
// A registry heat meter addressed by a decimal number within a range (the
// СВ-200, ВТ-200 and ТЭМ-104), whose window exchanges through the
// instrument's transceiver.

#include <atomic>
#include <cstdint>
#include <string>

#include "instruments/device.h"

class device_transceiver;

namespace heat {

struct decimal_address_rule {
  int32_t min, max;          // the addresses taken
  const char* message;       // added to the address errors for any other text
  const char* range_first;   // the range the address search offers
  const char* range_last;
};

// Digits only, at most nine of them, within min..max; `*value` gets the
// number read even when it is out of the range.
bool DecimalAddressOk(const std::string& text, int32_t min, int32_t max, int32_t* value);

}  // namespace heat

class decimal_address_meter : public rs_device {
 public:
  explicit decimal_address_meter(const heat::decimal_address_rule& rule) : rule_(rule) {}

  void set_addr(const std::string& text) override;
  // The window registered for the type, on a transceiver of its own made
  // for the time it is open (a failure is shown instead).
  void show_window() override;
  void configure() override { show_window(); }
  void addr_range(std::string* first, std::string* last) const override;
  void step_addr(int n) override;
  int64_t addr_number() const override { return address.load(); }

  std::atomic<int32_t> address{0};
  // Written by the window's worker, read by its UI step between cycles.
  std::string error_text;
  // The transceiver of the open window (borrowed; null while none is open).
  device_transceiver* window_transceiver = nullptr;
  // The wait for an answer.
  int answer_ms = 1000;

 private:
  const heat::decimal_address_rule& rule_;
};
