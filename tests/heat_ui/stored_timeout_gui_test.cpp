// The heat meter windows with a stored answer time-out of -1, 0 and 24
// days: each window reads it back within its range, and its poll against a
// silent line ends within a bounded time (a time-out of -1 used to wait for
// ever on the window's thread; the M-Bus window's echo test too).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "heat/ui/heat_meter_window.h"
#include "heat/ui/km5_form.h"
#include "heat/ui/mbus_form.h"
#include "heat/ui/sa94_form.h"
#include "heat/ui/spt_forms.h"
#include "support/stored_timeout_window_test.h"

namespace {

using Family = testsupport::StoredTimeoutFamily<heat::THeatMeterWindow>;

template <class Window>
Family HeatFamily(const char* name, const char* section, const char* key, int min_ms, const char* address) {
  return Family{name, section, key, min_ms,
                [=](int com) {
                  return std::unique_ptr<heat::THeatMeterWindow>(
                      new Window(nullptr, std::string(address), static_cast<uint8_t>(com)));
                },
                [](heat::THeatMeterWindow& window) { window.Timer1Timer(); }};
}

class HeatStoredTimeout : public testsupport::StoredTimeoutWindowTest<242> {};

TEST_F(HeatStoredTimeout, ReadBackWithinTheRangeAndThePollEnds) {
  CheckFamilies(std::vector<Family>{
      HeatFamily<TFSa94>("SA-94", "FSa94", "ExchangeTimeOut", 50, "123456"),
      HeatFamily<TFSpt941>("СПТ941", "FSpt941", "ExchangeTimeOut", 50, "1"),
      HeatFamily<TFSpt943>("СПТ943", "FSpt943", "ExchangeTimeOut", 50, "1"),
      HeatFamily<TFKm5>("КМ-5", "FKm5", "ExchangeTimeOut", 50, "12AB"),
      HeatFamily<TFMbus>("M-Bus", "FMbus", "TimeOut", 10, "1"),
  }, false);
}

}  // namespace
