// The electricity meter windows with a stored answer time-out of -1, 0 and
// 24 days: each window reads it back within its range, and its poll against
// a silent line ends within a bounded time (a time-out of -1 used to wait
// for ever on the window's thread).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "electricity/ui/cc101_form.h"
#include "electricity/ui/merc200_form.h"
#include "electricity/ui/merc203_form.h"
#include "electricity/ui/merc230_form.h"
#include "electricity/ui/meter_window.h"
#include "electricity/ui/psch3ta_form.h"
#include "electricity/ui/set4tm_form.h"
#include "support/stored_timeout_window_test.h"

namespace {

using Family = testsupport::StoredTimeoutFamily<electricity::TMeterWindow>;

template <class Window, class... Args>
Family MeterFamily(const char* name, const char* section, const char* key, int min_ms, Args... args) {
  return Family{name, section, key, min_ms,
                [=](int com) {
                  return std::unique_ptr<electricity::TMeterWindow>(
                      new Window(nullptr, static_cast<uint8_t>(com), args...));
                },
                [](electricity::TMeterWindow& window) { static_cast<Window&>(window).Timer1Timer(); }};
}

class MeterStoredTimeout : public testsupport::StoredTimeoutWindowTest<241> {};

TEST_F(MeterStoredTimeout, ReadBackWithinTheRangeAndThePollEnds) {
  CheckFamilies(std::vector<Family>{
      MeterFamily<TMerc230>("Меркурий-230", "Merc230", "ExchangeTimeOut", 50, std::string("17")),
      MeterFamily<TFSet4Tm2>("СЭТ-4ТМ", "FSet4Tm2", "TimeOut", 10, electricity::ReadSet4Tm2AddressText("3").value()),
      MeterFamily<TMerc200>("Меркурий-200", "Merc200", "ExchangeTimeOut", 50, std::string("477780"), true),
      MeterFamily<TFMerc203>("Меркурий-203", "FMerc203", "TimeOut", 10, std::string("477780")),
      MeterFamily<TFPsch3ta>("ПСЧ-3ТА", "FPsch3ta", "ExchangeTimeOut", 50, std::string("12")),
      MeterFamily<TFCC101>("СС-101", "FCC101", "ExchangeTimeOut", 1, std::string("64158832")),
  }, true);
}

}  // namespace
