// A meter's port gone from the system (its adapter pulled out before the
// window opened it, or while the window was open): each session's opening
// reports it naming the port, so that an operator with several adapters
// sees which one is missing; once the adapter is back the same session
// opens it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "electricity/merc225_session.h"
#include "electricity/merc230_session.h"
#include "electricity/set4tm_session.h"
#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "support/pluggable_pty.h"
#include "support/temp_dir.h"

namespace {

constexpr int kGonePortCom = 232;  // far above any system device

struct Texts final : electricity::MercView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void HideSetTimeButton() override {}
  void Refresh() override {}
  std::vector<std::string> errors;
};

// A session's opening of its port on `c`: true when it opened; a failure
// reported into `errors`.
using Opening = std::function<bool(TRawRS232Connection& c, SERIAL_LOG& log, std::vector<std::string>& errors)>;

struct Case {
  const char* what;
  Opening open;
};

const Case kCases[] = {
    {"Меркурий-230",
     [](TRawRS232Connection& c, SERIAL_LOG& log, std::vector<std::string>& errors) {
       Texts view;
       electricity::Merc230Session session(&c, &log, &view, kGonePortCom);
       const bool opened = session.OpenChannel();
       errors = view.errors;
       return opened;
     }},
    {"СЭТ-4ТМ",
     [](TRawRS232Connection& c, SERIAL_LOG& log, std::vector<std::string>& errors) {
       Texts view;
       electricity::Set4Tm2Session session(&c, &log, &view, kGonePortCom);
       const bool opened = session.SetupPort(0, 0);
       errors = view.errors;
       return opened;
     }},
    {"Меркурий-225",
     [](TRawRS232Connection& c, SERIAL_LOG& log, std::vector<std::string>& errors) {
       electricity::Merc225Session session(&c, kGonePortCom, &log,
                                           [&errors](const std::string& text) { errors.push_back(text); });
       return session.SetupPort();
     }},
};

TEST(GonePortTexts, EachMetersOpeningNamesTheMissingPortAndOpensItOnceBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    SERIAL_LOG log(dir.File("exchange.log"));
    testsupport::PluggablePty adapter(dir.File("ttyUSB0"), [](const std::vector<uint8_t>&) {
      return std::vector<uint8_t>{};
    });
    ASSERT_TRUE(adapter.plugged());
    adapter.MapAsCom(kGonePortCom);
    const std::string port = "COM" + std::to_string(kGonePortCom);
    for (const bool opened_before : {false, true}) {
      SCOPED_TRACE(opened_before ? "pulled while open" : "missing from the start");
      TRawRS232Connection connection;
      std::vector<std::string> errors;
      if (opened_before) {
        ASSERT_TRUE(c.open(connection, log, errors)) << (errors.empty() ? "" : errors.back());
      }
      adapter.Pull();
      errors.clear();
      EXPECT_FALSE(c.open(connection, log, errors));
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind("Ошибка подключения: Указанный порт отствует в системе [2]", 0), 0u) << errors[0];
      EXPECT_NE(errors[0].find(port), std::string::npos) << errors[0];
      ASSERT_TRUE(adapter.PlugBack());
      errors.clear();
      EXPECT_TRUE(c.open(connection, log, errors)) << (errors.empty() ? "" : errors.back());
    }
  }
}

}  // namespace
