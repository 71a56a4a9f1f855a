// Number texts, [DATA] texts and the test-window session against the
// controller simulator with its line-bus model in memory.

#include "lines/line_test_conventions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/typed_number.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "support/ask_flag.h"
#include "support/temp_dir.h"

namespace {

// The prefixes 0x, x and h select hexadecimal and b binary, in either case, but only at the very
// start: " 0x10" is read as decimal and stops at the x with 0. Decimal stops at the first foreign
// character, so "12abc" is 12, while "b12" gives 3, as if the 2 were a one bit.
TEST(ParseNumberText, TableOfTexts) {
  struct Case {
    const char* text;
    int32_t value;
    bool hex;
  } cases[] = {
      {"0x1F", 31, true},   {"h1f", 31, true},   {"x", 0, true},       {"b1010", 10, false},
      {"b 1 1", 3, false},  {"b12", 3, false},   {"-5", -5, false},    {"12abc", 12, false},
      {"", 0, false},       {"0xG1", 1, true},   {" 0x10", 0, false},  {"X10", 16, true},
      {"H0A", 10, true},    {"0XFFFFFFFF", -1, true}, {"+7", 7, false}, {"abc", 0, false},
      {"  42", 42, false},  {"B0000", 0, false},
  };
  for (const auto& c : cases) {
    // Preset to the wrong answer, so a parser that leaves the flag untouched fails the case.
    bool hex = !c.hex;
    EXPECT_EQ(foundation::ParseNumberText(c.text, &hex), c.value) << '"' << c.text << '"';
    EXPECT_EQ(hex, c.hex) << '"' << c.text << '"';
  }
  // Only the first 31 characters count: the 32nd digit is not read.
  EXPECT_EQ(foundation::ParseNumberText(std::string(31, '0') + "7", nullptr), 0);
  // Thirty zeros and the 7 make exactly 31 characters, so the digit still counts. A null flag
  // pointer is allowed.
  EXPECT_EQ(foundation::ParseNumberText(std::string(30, '0') + "7", nullptr), 7);
  // Hexadecimal wraps in 32 bits.
  EXPECT_EQ(foundation::ParseNumberText("0x123456789", nullptr), 0x23456789);
}

TEST(IniDataString, ReadsAndWritesSectionData) {
  testsupport::TempDir dir;
  // The functions under test work through this global pointer, so the old value is kept and put
  // back at the end.
  TFastIniFile* saved = ParamsIni;
  {
    TFastIniFile ini(dir.File("params.ini"));
    ParamsIni = &ini;
    EXPECT_EQ(foundation::ReadIniDataString("Cmd", "dflt"), "dflt");  // no [DATA] yet
    // The same key in another section must not be found; the default still has to come back.
    ini.WriteString("OTHER", "Cmd", "x");
    EXPECT_EQ(foundation::ReadIniDataString("Cmd", "dflt"), "dflt");
    foundation::WriteIniDataString("Cmd", "0x1F");
    EXPECT_EQ(foundation::ReadIniDataString("Cmd", "dflt"), "0x1F");
    EXPECT_EQ(foundation::ReadIniDataString("Missing", "d2"), "d2");
    // Read through the file object itself, which proves that the helper wrote to section DATA.
    EXPECT_EQ(ini.ReadString("DATA", "Cmd", ""), "0x1F");
  }
  // The file object is gone at this point, so the pointer must not stay on it; null is also the
  // last case, where the default is returned.
  ParamsIni = nullptr;
  EXPECT_EQ(foundation::ReadIniDataString("Cmd", "none"), "none");
  ParamsIni = saved;
}

// Puts the simulated site's connection in place of the global one for each test and restores the
// old one afterwards.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site.connection.get();
  }
  void TearDown() override { CurrentConnection = saved_; }
  linebus::MemorySite site;
  // Starts from 1 so that a test can see the session switch the question off and its destructor
  // bring the 1 back.
  testsupport::AskFlag ask{1};
  // One try per exchange keeps the tests against silent blocks short.
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  TZVDConnection* saved_ = nullptr;
};

TEST_F(Session, ReadsIdentityAndNamesTheWindow) {
  site.line.SetDevice(5, sim::PlainDevice(45, 0x1234));
  lines::PollClass poll;
  {
    lines::LineTestSession session(5, &poll);
    EXPECT_EQ(AskOnRetryExhausted, 0);
    ASSERT_TRUE(session.ReadIdentity());
    EXPECT_EQ(session.identity().id, 45);
    // 0x1234 is 4660 in decimal, the same number the caption shows after VER=.
    EXPECT_EQ(static_cast<int>(session.identity().version), 4660);
    const std::string caption = session.IdentityCaption("Устройство ID=%u VER=%u [%s]");
    // `rfind` with position 0 is a prefix test; the model name inside the brackets is left open.
    EXPECT_EQ(caption.rfind("Устройство ID=45 VER=4660 [", 0), 0u) << caption;
    EXPECT_TRUE(session.hint().empty());
  }
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

TEST_F(Session, SilentBlockIsReportedAndCountedFromTheFirstCycle) {
  lines::PollClass poll;
  // No device is placed at address 9, so every exchange of this session fails.
  lines::LineTestSession session(9, &poll);
  EXPECT_FALSE(session.ReadIdentity());
  EXPECT_EQ(session.hint(), "Ошибка чтения ID датчика (ком.255)");
  for (int i = 0; i < 2; ++i) {
    // True means that the cycle ran, not that its exchanges succeeded.
    EXPECT_TRUE(session.RunCycle([&] {
      uint8_t a1 = 0, a2 = 0;
      session.Exchange(0, 1, &a1, &a2, 1, "Ошибка чтения состояния датчика (ком.1)");
      // This exchange fails as well, yet its text must not replace the first one, and two failures
      // in a cycle count as one error: two cycles give 2, not 4.
      session.Exchange(0, 2, &a1, &a2, 1, "second");
    }));
  }
  EXPECT_EQ(session.exchanges(), 2u);
  EXPECT_EQ(session.errors(), 2u);
  // The hint keeps the first failure of the latest failing cycle.
  EXPECT_EQ(session.hint(), "Ошибка чтения состояния датчика (ком.1)");
  EXPECT_EQ(session.status_text().rfind("Обменов: 2, Ошибок: 2, Время опроса: ", 0), 0u);
  EXPECT_TRUE(session.status_text().ends_with(" мс")) << session.status_text();
}

TEST_F(Session, VersionFailureLeavesZeroAndBusyCycleIsDropped) {
  sim::LineDevice device = sim::PlainDevice(45, 0x0102);
  // An empty reply stands for silence on command 248 alone, so the id still arrives.
  device.commands[248] = [](uint8_t) { return sim::LineReply{}; };  // no answer to the version
  site.line.SetDevice(3, device);
  lines::PollClass poll;
  lines::LineTestSession session(3, &poll);
  // The missing version does not fail the identity: the call succeeds, the version stays 0 and no
  // hint is left.
  ASSERT_TRUE(session.ReadIdentity());
  EXPECT_EQ(static_cast<int>(session.identity().version), 0);
  EXPECT_TRUE(session.hint().empty());

  // A tick while a cycle of the class is under way is neither run nor counted.
  bool inner_ran = false;
  EXPECT_TRUE(session.RunCycle([&] {
    uint8_t a1, a2;
    session.Exchange(0, 255, &a1, &a2, 1, "id");
    // Called from inside the outer cycle, which still holds the poll class busy; the refusal has
    // to come back as false without running the body.
    EXPECT_FALSE(session.RunCycle([&] { inner_ran = true; }));
  }));
  EXPECT_FALSE(inner_ran);
  // The outer cycle must release the class when it ends, or no later tick would run.
  EXPECT_FALSE(poll.busy);
  EXPECT_EQ(session.exchanges(), 1u);
  EXPECT_EQ(session.errors(), 0u);
  // One exchange without an error gives 100 percent.
  EXPECT_EQ(session.Quality(), 100u);
  EXPECT_EQ(session.StatusTextWithQuality(), session.status_text() + " Качество=100");
}

}  // namespace
