/*
 * Keeps a meter's numeric address in step with its address text and runs the meter's window on a
 * transceiver that exists only for that call.
 */
#include "heat/decimal_address_meter.h"

#include <memory>

#include "foundation/message_log.h"
#include "foundation/regex_layer.h"
#include "instruments/device_transceiver.h"

bool heat::DecimalAddressOk(const std::string& text, int32_t min, int32_t max, int32_t* value) {
  int parsed = 0;
  // Nine digits cannot overflow the int: 999999999 is below 2147483647, while ten digits could
  // pass it.
  if (text.size() > 9 || !RegexScan(text.c_str(), "^[[:digit:]]+$", "d", &parsed)) return false;
  *value = parsed;
  return parsed >= min && parsed <= max;
}

void decimal_address_meter::set_addr(const std::string& text) {
  device::set_addr(text);
  if (text.empty()) return;
  int32_t value = 0;
  if (heat::DecimalAddressOk(text, rule_.min, rule_.max, &value)) {
    address = value;
  } else {
    // A refused text leaves the last accepted number in address, and step_addr counts from that
    // number.
    addr_.valid = false;
    addr_.error += rule_.message;
  }
}

void decimal_address_meter::addr_range(std::string* first, std::string* last) const {
  if (first) *first = rule_.range_first;
  if (last) *last = rule_.range_last;
}

void decimal_address_meter::step_addr(int n) { set_addr(std::to_string(address.load() + n)); }

void decimal_address_meter::show_window() {
  std::string error;
  std::unique_ptr<device_transceiver> t(create_transceiver(&error));
  if (!t) {
    ShowInfoMessage("%s", error.c_str());
    return;
  }
  // The pointer is borrowed from t, so it is cleared before t is destroyed on return.
  window_transceiver = t.get();
  show_registered_window(false);
  window_transceiver = nullptr;
}
