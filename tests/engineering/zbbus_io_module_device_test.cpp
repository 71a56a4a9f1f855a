// The ZB-BUS and ZB-DO3-DIH6-DI6 modules' poll, outputs and inputs against
// a simulated module on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QLocale>

#include <string>
#include <utility>
#include <vector>

#include "engineering/zbbus_io_module.h"
#include "foundation/date_separator.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "sim/io_module_sim.h"
#include "support/meter_window_test.h"

namespace {

using engineering::ZbSession;

constexpr int kZbCom = 91;

// A date as the module rows show it: day, month and year joined by the
// user's date separator.
std::string ZbDate(const char* day, const char* month, const char* year) {
  const char separator = foundation::SystemDateSeparator();
  return std::string(day) + separator + month + separator + year;
}

class ZbPty : public testsupport::MeterWindowTest<sim::IoModuleLine, kZbCom> {
 protected:
  void Aim(ZbSession& s) {
    meter_.address = 4;
    s.connection = &connection_;
    s.port = kZbCom;
    s.address = 4;
    s.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs / 4);
    s.on_status = [this](int panel, const std::string& text) { status_[panel] = text; };
    s.on_error = [this](const std::string& text) { errors_ += text; };
  }
  std::string status_[3];
  std::string errors_;
};

TEST_F(ZbPty, ZbBusRowsAndDate) {
  ZbSession s(engineering::ZbBusMap());
  Aim(s);
  for (uint16_t r = 0; r < 32; ++r) meter_.SetHolding(r, 0);
  meter_.SetHolding(0, 4);
  meter_.SetHolding(1, 17);
  meter_.SetHolding(2, 23);
  meter_.SetHolding(8, 0x0105);
  meter_.SetHolding(10, 3346);
  meter_.SetHolding(11, 0xAFC8);
  meter_.SetHolding(12, 0);
  meter_.SetHolding(21, 4);
  meter_.SetHolding(30, 0x0005);
  ASSERT_TRUE(s.ReadModule());
  EXPECT_EQ(s.grid[1][1], "4");
  EXPECT_EQ(s.grid[2][1], "19200");
  EXPECT_EQ(s.grid[3][1], "1.5");
  EXPECT_EQ(s.grid[4][1], "23-17");
  EXPECT_EQ(s.grid[5][1], ZbDate("15", "03", "2023"));
  EXPECT_EQ(s.grid[6][1], "3346");
  EXPECT_EQ(s.grid[7][1], "1");
  EXPECT_EQ(s.grid[8][1], "0");
  EXPECT_EQ(s.lamps[0], engineering::kZbLampOn);
  EXPECT_EQ(s.lamps[1], engineering::kZbLampOff);
  EXPECT_EQ(s.hwid, 3346);
  EXPECT_EQ(status_[1], "Данные получены...");
  meter_.SetHolding(11, 0xFFFF);
  meter_.SetHolding(12, 0xFFFF);
  ASSERT_TRUE(s.ReadModule());
  EXPECT_EQ(s.grid[5][1], "Не задана");
}

TEST(ZbDate, DayNumbersFromTheEndOf1899) {
  // The date's separator is the one of the user's short date form: '.' in
  // ru_RU.
  if (QLocale::system().name() == "ru_RU") EXPECT_EQ(foundation::SystemDateSeparator(), '.');
  // Day 45000 counted independently: 1900-01-01 is day 2, 2023-03-15 is
  // 45000 days after 1899-12-30 (the spreadsheet serial of that date).
  EXPECT_EQ(engineering::ZbDateText(0xAFC8, 0), ZbDate("15", "03", "2023"));
  EXPECT_EQ(engineering::ZbDateText(2, 0), ZbDate("01", "01", "1900"));
  EXPECT_EQ(engineering::ZbDateText(0xFFFF, 0xFFFF), "Не задана");
}

class ZbDo3Pty : public ZbPty {
 protected:
  void SetUp() override {
    ZbPty::SetUp();
    Aim(s_);
    for (uint16_t r = 0; r < 11; ++r) meter_.SetHolding(r, 0);
    meter_.SetHolding(0, 0x0005);
    meter_.SetHolding(1, 4);
    meter_.SetHolding(7, 0x0203);
    meter_.SetInput(0, 0x0021);
    meter_.SetInput(1, 0x0012);
  }
  ZbSession s_{engineering::ZbDo3Map()};
};

TEST_F(ZbDo3Pty, InputsLightTheirLamps) {
  ASSERT_TRUE(s_.ReadModule());
  EXPECT_TRUE(s_.data_valid);
  for (int i = 1; i <= 6; ++i) {
    const bool di = i == 1 || i == 6;
    const bool dih = i == 2 || i == 5;
    EXPECT_EQ(s_.grid[static_cast<size_t>(9 + i)][1], di ? "1" : "0") << i;
    EXPECT_EQ(s_.grid[static_cast<size_t>(15 + i)][1], dih ? "1" : "0") << i;
    EXPECT_EQ(s_.lamps[static_cast<size_t>(8 + i)], di ? engineering::kZbLampOn : engineering::kZbLampOff) << i;
    EXPECT_EQ(s_.lamps[static_cast<size_t>(2 + i)], dih ? engineering::kZbLampOn : engineering::kZbLampOff) << i;
  }
  EXPECT_EQ(s_.grid[1][1], "4");
  EXPECT_EQ(s_.grid[3][1], "2.3");
}

TEST_F(ZbDo3Pty, AFailedInputReadLeavesTheInputLampsYellow) {
  meter_.fail_inputs = true;
  EXPECT_FALSE(s_.ReadModule());
  EXPECT_FALSE(s_.data_valid);
  EXPECT_EQ(status_[1], "Ошибка чтения...");
  EXPECT_EQ(s_.grid[1][1], "4");
  EXPECT_EQ(s_.grid[10][1], "");
  for (size_t lamp = 3; lamp < 15; ++lamp) EXPECT_EQ(s_.lamps[lamp], engineering::kZbLampWait) << lamp;
}

TEST_F(ZbDo3Pty, OutputMenuSetsAndClearsOneBitOfTheWordReadJustBefore) {
  ASSERT_TRUE(s_.ReadModule());
  meter_.ClearRequests();
  ASSERT_TRUE(s_.SwitchOutput(2, true));
  // The outputs word is read again, then written with the one bit changed.
  ASSERT_GE(meter_.Requests().size(), 2u);
  EXPECT_EQ(meter_.Requests()[0].function, 3);
  EXPECT_EQ(meter_.Requests()[0].start, 0);
  EXPECT_EQ(meter_.Requests()[0].value, 1);
  EXPECT_EQ(meter_.Requests()[1].function, 6);
  EXPECT_EQ(meter_.Requests()[1].start, 0);
  EXPECT_EQ(meter_.Requests()[1].value, 0x0007);
  meter_.SetHolding(0, 0x0005);
  ASSERT_TRUE(s_.ReadModule());
  meter_.ClearRequests();
  ASSERT_TRUE(s_.SwitchOutput(1, false));
  ASSERT_GE(meter_.Requests().size(), 2u);
  EXPECT_EQ(meter_.Requests()[1].value, 0x0004);
  // A write that is not taken is reported.
  meter_.fault = sim::IoModuleLine::Fault::kSilent;
  s_.timeout = 100;
  EXPECT_FALSE(s_.SwitchOutput(3, true));
  EXPECT_EQ(errors_, "Не удалось изменить состояние выхода ...");
}

// An output switch after a failed read, or before any good one, writes
// the other outputs as the module holds them (read again just before the
// write), never the word of an older read or a zero; when that read fails
// too, nothing is written.
TEST_F(ZbPty, AnOutputSwitchWithoutACurrentReadReadsTheOutputsFirst) {
  struct Row {
    const char* name;
    const engineering::ZbMap& map;
    uint16_t count;        // holding registers the module has from 0
    bool good_read_first;  // a good read of 0x0007 before the module changed
    uint16_t holds;        // the module's outputs at the switch
    bool reread_fails;
    int64_t written;       // -1: nothing written
  };
  const Row rows[] = {
      {"ZB-BUS after a failed read", engineering::ZbBusMap(), 32, true, 0x0004, false, 0x0005},
      {"ZB-BUS before any read", engineering::ZbBusMap(), 32, false, 0x0006, false, 0x0007},
      {"ZB-DO3 after a failed read", engineering::ZbDo3Map(), 11, true, 0x0004, false, 0x0005},
      {"ZB-DO3 before any read", engineering::ZbDo3Map(), 11, false, 0x0006, false, 0x0007},
      {"ZB-DO3 the read again fails", engineering::ZbDo3Map(), 11, true, 0x0004, true, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ZbSession s(row.map);
    Aim(s);
    errors_.clear();
    meter_.fault = sim::IoModuleLine::Fault::kNone;
    for (uint16_t r = 0; r < row.count; ++r) meter_.SetHolding(r, 0);
    meter_.SetHolding(row.map.address_reg, 4);
    meter_.SetInput(0, 0);
    meter_.SetInput(1, 0);
    const uint16_t outputs_reg = row.map.outputs_reg;
    meter_.SetHolding(outputs_reg, 0x0007);
    if (row.good_read_first) {
      ASSERT_TRUE(s.ReadModule());
      // Someone else switches DO1 and DO2 off; the next poll is garbled.
      meter_.SetHolding(outputs_reg, row.holds);
      meter_.fault = sim::IoModuleLine::Fault::kGarbled;
      EXPECT_FALSE(s.ReadModule());
      EXPECT_FALSE(s.data_valid);
      meter_.fault = sim::IoModuleLine::Fault::kNone;
    } else {
      meter_.SetHolding(outputs_reg, row.holds);
    }
    if (row.reread_fails) {
      meter_.fault = sim::IoModuleLine::Fault::kGarbled;
      s.timeout = 100;
    }
    meter_.ClearRequests();
    const bool switched = s.SwitchOutput(1, true);
    std::vector<uint16_t> writes;
    for (const auto& r : meter_.Requests())
      if (r.function == 6 && r.start == outputs_reg) writes.push_back(r.value);
    if (row.written < 0) {
      EXPECT_FALSE(switched);
      EXPECT_TRUE(writes.empty());
      EXPECT_EQ(errors_, "Не удалось изменить состояние выхода ...");
      EXPECT_EQ(meter_.Holding(outputs_reg), row.holds);
    } else {
      EXPECT_TRUE(switched);
      EXPECT_EQ(writes, std::vector<uint16_t>{static_cast<uint16_t>(row.written)});
      EXPECT_EQ(meter_.Holding(outputs_reg), row.written);
    }
  }
}

}  // namespace

namespace {

// The writes of the "Управление" menu on the ZB-DO3 map: the module's
// address, speed code, serial number (number, then year; a year of 0
// writes nothing), production date (high word, then low) and restart.
TEST_F(ZbDo3Pty, ControlWritesGoToTheirRegisters) {
  ASSERT_TRUE(s_.ReadModule());
  meter_.ClearRequests();
  EXPECT_FALSE(s_.WriteSerial("0-00001"));
  EXPECT_FALSE(s_.WriteSerial("21"));
  EXPECT_TRUE(meter_.Requests().empty());
  EXPECT_TRUE(s_.WriteSerial("21-00017"));
  EXPECT_TRUE(s_.WriteDate(45000));
  EXPECT_TRUE(s_.WriteSpeedCode(5));
  EXPECT_TRUE(s_.Restart(0x3CC3));
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  for (const auto& r : meter_.Requests())
    if (r.function == 6) writes.emplace_back(r.start, r.value);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {{3, 17}, {4, 21}, {6, 0}, {5, 0xAFC8}, {2, 5}, {10, 0x3CC3}};
  EXPECT_EQ(writes, expected);
  EXPECT_TRUE(s_.WriteModuleAddress(9));
  EXPECT_EQ(meter_.Holding(1), 9);
  meter_.fault = sim::IoModuleLine::Fault::kGarbled;
  EXPECT_FALSE(s_.WriteDate(1));
  EXPECT_EQ(errors_, "Не удалось дату производства ...");
  // Today is a day after 15 March 2023.
  EXPECT_GT(engineering::ZbSession::Today(), 45000u);
}

// A typed serial number whose year is no whole number 1..255 or whose number
// is no whole number 0..65535 is refused with that part's range and nothing
// goes to the module (300 is not cut to 44, "21-7x" not read as 21-7).
TEST_F(ZbDo3Pty, TypedSerialOutOfRangeIsRefusedWithItsRange) {
  ASSERT_TRUE(s_.ReadModule());
  meter_.ClearRequests();
  const struct {
    const char* text;
    const char* range_end;
  } refused[] = {
      {"abc", "255"},   {"7x-1", "255"},    {"300-1", "255"},  {"0-00001", "255"}, {"-5", "255"},
      {"21", "65535"},  {"21-7x", "65535"}, {"21-70000", "65535"}, {"21-", "65535"}, {"21--1", "65535"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    std::string refusal;
    EXPECT_FALSE(s_.WriteSerial(c.text, &refusal));
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(refusal)) << refusal;
    EXPECT_NE(refusal.find(c.range_end), std::string::npos) << refusal;
  }
  EXPECT_TRUE(meter_.Requests().empty()) << "nothing sent";
  EXPECT_TRUE(s_.WriteSerial(" 255 - 65535 "));
  EXPECT_EQ(meter_.Holding(3), 65535);
  EXPECT_EQ(meter_.Holding(4), 255);
}

}  // namespace
