// The VELGUR-020 exchange against simulated regulators on a
// pseudo-terminal: the read into the rows with the test list's echo, the
// typed address, the searches, and the line faults with their texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engineering/velgur_session.h"
#include "sim/velgur_regulator_sim.h"
#include "support/meter_window_test.h"

namespace {

using engineering::VelgurSession;
using sim::VelgurRegulators;

// Calls the session directly from the test and looks at what each call leaves behind: the rows in
// values, the data_valid flag, and the texts its callbacks put into panels_, test_ and found_. The
// simulated regulators answer on the fixture's port, and their settings are changed under mutex_
// between calls. The lists grow from call to call, so a test clears them before it checks the next
// exchange.
constexpr int kVelgurCom = 89;

class VelgurLine : public testsupport::MeterWindowTest<VelgurRegulators, kVelgurCom> {
 protected:
  void SetUp() override {
    // The base goes first, since the session is then handed the fixture's connection and port.
    MeterWindowTest::SetUp();
    session_.port = kVelgurCom;
    session_.address = 5;
    session_.pause_ms = 100;
    session_.connection = &connection_;
    // Each panel keeps only its latest text, so the checks see the last message of a call. The
    // index has to be 0 or 1.
    session_.on_panel = [this](int panel, const std::string& text) { panels_[panel] = text; };
    session_.on_test_line = [this](const std::string& line) { test_.push_back(line); };
    session_.on_found = [this](const std::string& line) { found_.push_back(line); };
  }
  // Compares whole lines, spaces included.
  bool Listed(const std::string& line) { return std::find(test_.begin(), test_.end(), line) != test_.end(); }
  VelgurSession session_;
  std::string panels_[2];
  std::vector<std::string> test_, found_;
};

TEST_F(VelgurLine, ReadFillsTheRows) {
  session_.echo = true;
  std::string port_text;
  ASSERT_TRUE(session_.ReadParameters(&port_text)) << panels_[1];
  EXPECT_TRUE(session_.data_valid);
  EXPECT_FALSE(port_text.empty());
  EXPECT_EQ(session_.values[0][0], "Автоматический");
  EXPECT_EQ(session_.values[1][0], "ЕСТЬ");
  EXPECT_EQ(session_.values[2][0], "Нет");
  EXPECT_EQ(session_.values[3][0], "ВКЛ");
  EXPECT_EQ(session_.values[3][1], "НОРМА");
  EXPECT_EQ(session_.values[4][0], "Выкл");
  EXPECT_EQ(session_.values[5][0], "НОРМА");
  EXPECT_EQ(session_.values[8][0], "Т под.=56.0 ");
  EXPECT_EQ(session_.values[9][0], "Т под.зад. 55.0 ");
  EXPECT_EQ(session_.values[10][0], "Т под.смещ. 2.0 ");
  EXPECT_EQ(session_.values[11][0], "Т обр. 45.0 ");
  EXPECT_EQ(session_.values[12][0], "Т обр. макс. 70.0 ");
  EXPECT_EQ(session_.values[13][0], "Т нв.рез.5.0 ");
  EXPECT_EQ(panels_[0], "Чтение  1   COM 57600   Пауза 100 мс");
  EXPECT_EQ(panels_[1], "Параметры считаны...");
  EXPECT_TRUE(Listed("Команда 0x22(#13) выполнена"));
  EXPECT_TRUE(Listed("Блок получен!"));
  EXPECT_TRUE(Listed("Байт 2 команда :"));
  // 0x22 is 0010 0010 in bits; the command stands at index 2 of the answer.
  EXPECT_TRUE(Listed("> 22  00100010"));

  // The unsigned top value, and a pump's failure bit.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken as signed, 0xFFFF would be -1. The expected 512.0 fits an unsigned count of 1/128
    // degree: 65535 / 128 = 511.99.
    meter_.parameters[0] = 0xFFFF;
    meter_.SetStatusBit(63, true);
    meter_.SetStatusBit(21, false);
  }
  ASSERT_TRUE(session_.ReadParameters(nullptr));
  EXPECT_EQ(session_.values[8][0], "Т под.=512.0 ");
  EXPECT_EQ(session_.values[4][1], "Отказ");
  EXPECT_EQ(session_.values[0][0], "РУЧНОЙ");
}

TEST_F(VelgurLine, TypedAddressAndSearches) {
  // The spaces are ignored and 40 is limited to 31. Keeping just the low five bits would have
  // given 8.
  session_.SetTypedAddress(" 40 ");
  EXPECT_EQ(session_.address, 31);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.addresses = {3, 31};
  }
  session_.SearchAddress();
  // Regulator 3 is on the line as well, but this search asks only for the session's own address.
  EXPECT_EQ(found_, std::vector<std::string>{"Велгур 31  найден"});
  EXPECT_EQ(panels_[1], "Поиск завершен");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_FALSE(meter_.requests.empty());
    // The third byte carries the address in its low five bits: 0xA0 + 31 = 0xBF.
    EXPECT_EQ(meter_.requests.back()[2], 0xBF);
  }
  found_.clear();
  test_.clear();
  // The search pauses as it goes through the addresses, so a short pause keeps the test quick.
  session_.pause_ms = 20;
  session_.SearchNetwork();
  // Addresses are padded to two places, hence the space before 3.
  EXPECT_EQ(found_, (std::vector<std::string>{"Найдены устройства Велгур с адресами:", " 3", "31"}));
  EXPECT_TRUE(Listed("Велгур  3  ответил"));
  EXPECT_TRUE(Listed("Велгур  4  не ответил"));
  EXPECT_EQ(panels_[1], "Поиск велгуров завершен");
  EXPECT_EQ(session_.address, 31);
}

TEST_F(VelgurLine, LineFaultsGiveTheirTexts) {
  struct Case {
    VelgurRegulators::Fault fault;
    const char* text;  // the exchange's message in the test list
    bool echo_only;
  };
  const Case cases[] = {
      {VelgurRegulators::Fault::kSilent, "Велгур не найден...", false},
      {VelgurRegulators::Fault::kShort, "Велгур не найден...", false},
      {VelgurRegulators::Fault::kWrongChecksum, "Ошибка КС1...", false},
      {VelgurRegulators::Fault::kGarbled, "Vелгур по RS485 не отвечает!", true},
  };
  session_.echo = true;
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = c.fault;
      // One spoiled answer is enough to fail the whole read. It falls on command 0x24, the one
      // named in the test list below.
      meter_.fault_count = 1;
    }
    test_.clear();
    EXPECT_FALSE(session_.ReadParameters(nullptr)) << c.text;
    EXPECT_FALSE(session_.data_valid);
    EXPECT_TRUE(Listed(c.text)) << c.text;
    EXPECT_TRUE(Listed("Команда 0x24 не выполнена!"));
    EXPECT_EQ(panels_[1], "Прибор 05 не отвечает");
  }
  // Without the echo the regulator's silence on another command is quiet.
  session_.echo = false;
  test_.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = VelgurRegulators::Fault::kGarbled;
    meter_.fault_count = 1;
  }
  EXPECT_FALSE(session_.ReadParameters(nullptr));
  EXPECT_FALSE(Listed("Vелгур по RS485 не отвечает!"));
  // The single fault is used up by now, so the same session reads again without being set up anew.
  EXPECT_TRUE(session_.ReadParameters(nullptr));
}

}  // namespace
