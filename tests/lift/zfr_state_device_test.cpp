// The lift block state poll against the simulated block on an in-memory
// controller line: what one tick shows from the communication controller
// and the lift controller, the texts of counters, phase order and state,
// a silent block, the modes without a lift controller, serial numbers read
// until they are complete, the lift type and the control commands.

#include <gtest/gtest.h>

#include <string>

#include "lift/sig_names.h"
#include "lift/zfr_state.h"
#include "devkit/eser_num.h"
#include "support/temp_dir.h"
#include "zfr_fixture.h"

namespace {

using lifttest::ZfrOnLine;
using lift::Lamp;

// Fills the simulated block with two complete serial numbers before each test and points the
// signal names at a temporary directory, so that the texts do not depend on a names file on the
// machine. The core is a member built before SetUp, and its reads begin when a test calls it.
class StatZfrOnLine : public ZfrOnLine {
 protected:
  void SetUp() override {
    ZfrOnLine::SetUp();
    SigNamesFilePath = dir.File("SigNames.ini");
    // Bounds the lift type that ReadLiftType accepts; a larger one is taken as type 0.
    LiftTypeCount = 6;
    With([](sim::ZfrState& s) {
      // Bytes 1 to 6 are second, minute, hour, day, month and year since 1900: 30, 15, 10, 7, 3,
      // 124 is shown as 10:15:30 07/03/2024.
      const uint8_t ks[8] = {0x12, 30, 15, 10, 7, 3, 124, 0x99};
      const uint8_t lk[8] = {0xAB, 1, 2, 3, 4, 5, 120, 0x77};
      for (int i = 0; i < 8; ++i) {
        // Both controllers keep their eight serial bytes at index 23 to 30, one in registers and
        // the other in parameters.
        s.registers[23 + i] = ks[i];
        s.params[23 + i] = lk[i];
      }
    });
  }
  lift::StatZfrCore core{lifttest::kAddress, 0};
  testsupport::TempDir dir;
};

TEST_F(StatZfrOnLine, OneTickShowsBothControllers) {
  With([](sim::ZfrState& s) {
    s.inputs1 = 0x09;    // loop 1 (bit 3) and the lift call (bit 0)
    s.inputs2 = 0x81;    // self-test (bit 7) and the lid button (bit 0)
    s.temperature = -5;
    s.alarms1 = 0x81;    // TO and FS alarms
    s.alarms2 = 0x43;    // relay open, ТО, WDT
    s.speed1 = 30;
    s.speed2 = 0x02;
    s.ig_raw = 55;
    s.lk_state = 0x0A;   // ИГ on, SIG1
    // Query 83 is the lift's state code, whose text is checked in LabelState below.
    s.lk_queries[83] = 0x23;
  });
  core.ReadId();
  EXPECT_EQ(core.block_id, 24);
  core.ReadLiftType();
  EXPECT_EQ(core.lift_type, 1);
  // Compared with the lookup itself, so the test holds whatever the names are.
  EXPECT_EQ(core.texts["LabelAlarm0"], GetSignalName(1, 0));
  core.Tick(lift::kPageLk);

  EXPECT_EQ(core.lamps["Led1"], Lamp::kLime);
  EXPECT_EQ(core.lamps["Led2"], Lamp::kSilver);
  EXPECT_EQ(core.lamps["LedCall1"], Lamp::kLime);
  EXPECT_EQ(core.lamps["LedCall2"], Lamp::kLime);
  EXPECT_EQ(core.lamps["LedLK"], Lamp::kLime);
  EXPECT_EQ(core.lamps["Led6"], Lamp::kLime);
  EXPECT_EQ(core.texts["LabelVersionKs"], "Версия: 110");
  EXPECT_EQ(core.texts["LabelDateKs"], "Дата производства контроллера: 10:15:30  07/03/2024");
  // The same eight bytes as the date, in hex with two digits each: 0x12, 30, 15 begin the text as
  // 121E0F.
  EXPECT_EQ(core.texts["LabelSerNum"], "121E0F0A07037C99");
  EXPECT_EQ(core.texts["LabelTemp"], "-5 °С");
  EXPECT_EQ(core.lamps["LedX0"], Lamp::kRed);
  EXPECT_EQ(core.lamps["LedX1"], Lamp::kSilver);
  EXPECT_EQ(core.lamps["LedX7"], Lamp::kRed);
  EXPECT_EQ(core.lamps["LedTO"], Lamp::kLime);
  EXPECT_EQ(core.lamps["LedDO"], Lamp::kSilver);
  EXPECT_EQ(core.lamps["LedLkWDT"], Lamp::kLime);
  EXPECT_EQ(core.texts["LabelRelay"], "разомкнуто");
  EXPECT_EQ(core.lamps["LedBS"], Lamp::kLime);
  EXPECT_EQ(core.texts["LabelIfgz"], "60 Гц");
  EXPECT_EQ(core.texts["LabelIg"], "200");
  EXPECT_EQ(core.lamps["LedSIG1"], Lamp::kLime);
  // 0x0A has bit 1 set and bit 0 clear, so SIG1 is lit and SIG0 is not.
  EXPECT_EQ(core.lamps["LedSIG0"], Lamp::kSilver);
  EXPECT_EQ(core.texts["LabelIgOnOff"], "ИГ вкл");
  EXPECT_FALSE(core.shown["ShapeIgOff"]);
  EXPECT_EQ(core.texts["LabelCountA"], "Норма (25)");
  EXPECT_EQ(core.texts["LabelPhase"], "Норма");
  EXPECT_EQ(core.texts["LabelVersionLk"], "Версия: 60");
  EXPECT_EQ(core.texts["LabelSerNumLk"], "AB0102030405" "7877");
  EXPECT_TRUE(core.shown["ShapeRele1"]);
  EXPECT_EQ(core.lamps["ShapeRele1"], Lamp::kLime);
  EXPECT_EQ(core.lamps["ShapeRele2"], Lamp::kSilver);
  EXPECT_EQ(core.texts["LabelState"], "Устройство безопасности");
  EXPECT_EQ(core.panels[0], "Ответ получен...");
  // The panel counts polls and answered polls; the two shares that follow are kept separately for
  // each controller.
  EXPECT_EQ(core.panels[1], "Опросов: 1 Успешно: 1");
  EXPECT_EQ(core.panels[2], "КС:100%");
  EXPECT_EQ(core.panels[3], "ЛК:100%");
  EXPECT_EQ(core.panels[4].rfind("Время: ", 0), 0u);

  // Versions and serial numbers are read once.
  Taken();
  core.Tick(lift::kPageLk);
  // The first tick's commands were taken away before the second tick, so a 248 found here would be
  // a repeated read.
  for (const auto& [command, data] : Taken()) EXPECT_NE(command, 248);
}

// The rows stand on both sides of the counter's limits: 15 and 40 are still normal, 14 and 41 are
// errors. Phase order 2 is normal and the others tried are errors shown with their number. State
// 0x0C has no text and leaves the label empty.
TEST_F(StatZfrOnLine, CounterPhaseAndStateTexts) {
  struct Case {
    uint8_t counter, order, state;
    const char* counter_text;
    bool counter_lamp;
    const char* order_text;
    const char* state_text;
  };
  const Case cases[] = {
      {14, 2, 0x23, "ОШИБКА (14)", true, "Норма", "Устройство безопасности"},
      {15, 0, 0x0C, "Норма (15)", false, "ОШИБКА 0", ""},
      {40, 2, 0x00, "Норма (40)", false, "Норма", "Все в порядке"},
      {41, 3, 0x17, "ОШИБКА (41)", true, "ОШИБКА 3", "Перегревание электродвигателя"},
  };
  for (const Case& c : cases) {
    With([&](sim::ZfrState& s) {
      s.lk_queries[42] = c.counter;
      s.lk_queries[54] = c.order;
      s.lk_queries[83] = c.state;
    });
    core.Tick(lift::kPageKs);
    EXPECT_EQ(core.texts["LabelCountA"], c.counter_text);
    EXPECT_EQ(core.shown["ShapeCountA"], c.counter_lamp);
    EXPECT_EQ(core.texts["LabelPhase"], c.order_text);
    // The lamp is expected exactly when the phase text reports an error.
    EXPECT_EQ(core.shown["ShapePhase"], std::string(c.order_text) != "Норма");
    EXPECT_EQ(core.texts["LabelState"], c.state_text);
  }
}

TEST_F(StatZfrOnLine, ASilentBlockTurnsEverythingYellowUntilItAnswers) {
  EXPECT_EQ(core.panels[2], "");  // no share before the first poll
  EXPECT_EQ(core.panels[3], "");
  core.Tick(lift::kPageKs);
  // The serial must have been read here, or the false expected after the silence would prove
  // nothing.
  ASSERT_TRUE(core.ks_serial_read);
  // answers_left counts the answers the simulator still gives: 0 is silence and -1, used further
  // down, is no limit.
  With([](sim::ZfrState& s) { s.answers_left = 0; });
  core.Tick(lift::kPageKs);
  EXPECT_EQ(core.panels[0], "Нет ответа...");
  EXPECT_EQ(core.lamps["Led1"], Lamp::kYellow);
  EXPECT_EQ(core.lamps["LedX3"], Lamp::kYellow);
  EXPECT_EQ(core.texts["LabelCountB"], "?");
  EXPECT_EQ(core.texts["LabelVersionKs"], "Версия:?");
  // Silence drops what was read once, since the block that answers next may be another one.
  EXPECT_FALSE(core.ks_serial_read);
  EXPECT_FALSE(core.shown["ShapeRele1"]);
  EXPECT_EQ(core.panels[1], "Опросов: 2 Успешно: 1");
  EXPECT_EQ(core.panels[2], "КС:50%");

  // An answer to command 1 and then silence: the lift poll is not reached.
  With([](sim::ZfrState& s) { s.answers_left = 1; });
  core.Tick(lift::kPageKs);
  EXPECT_EQ(core.panels[0], "Нет ответа на команду 2...");
  // A block that fell silent after its first answer leaves the version empty, not "?" as with no
  // answer at all.
  EXPECT_EQ(core.texts["LabelVersionKs"], "");
}

TEST_F(StatZfrOnLine, WithoutALiftControllerItsViewIsCleared) {
  core.Tick(lift::kPageLk);
  With([](sim::ZfrState& s) { s.lk_present = false; });
  core.Tick(lift::kPageLk);
  // Silver, not yellow: the communication controller did answer and reported that no lift
  // controller is there.
  EXPECT_EQ(core.lamps["LedLK"], Lamp::kSilver);
  EXPECT_EQ(core.lamps["LedX0"], Lamp::kYellow);
  EXPECT_EQ(core.texts["LabelIg"], "?");
  EXPECT_FALSE(core.lk_version_read);
  // Two lift polls, one of them good.
  EXPECT_EQ(core.panels[3], "ЛК:50%");
}

TEST_F(StatZfrOnLine, UklAndModbusModesDoNotPollTheLiftController) {
  for (const uint8_t mode : {uint8_t{'Z'}, uint8_t{'U'}}) {
    With([&](sim::ZfrState& s) { s.registers[12] = mode; });
    // A new core for each mode starts the counters from zero, so the share and lk_good below
    // belong to one tick.
    lift::StatZfrCore c(lifttest::kAddress, 0);
    EXPECT_EQ(c.ReadKsMode(), mode == 'Z' ? "УКЛ" : "MODBUS");
    Taken();
    c.Tick(lift::kPageKs);
    // Command 5 is the poll of the lift controller.
    for (const auto& [command, data] : Taken()) EXPECT_NE(command, 5) << int(mode);
    // A mode without a lift controller counts the skipped poll as good, so the share does not
    // fall.
    EXPECT_EQ(c.panels[3], "ЛК:100%");
    EXPECT_EQ(c.lk_good, 1u);
  }
  // 255 in the mode register reads as the lift controller mode, while item 2 is stored as the
  // letter U.
  With([](sim::ZfrState& s) { s.registers[12] = 255; });
  EXPECT_EQ(core.ReadKsMode(), "ЛК");
  EXPECT_TRUE(core.WriteKsMode(2));
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.registers[12]; }), 'U');
}

TEST_F(StatZfrOnLine, SerialNumbersUnsetOrCutAreReadAgain) {
  // Register 26 is the fourth serial byte, the hour; 255 in this one byte makes both the date and
  // the number count as unset.
  With([](sim::ZfrState& s) { s.registers[26] = 255; });
  core.Tick(lift::kPageKs);
  EXPECT_EQ(core.texts["LabelDateKs"], "Дата производства контроллера: НЕ УКАЗАНА");
  EXPECT_EQ(core.texts["LabelSerNum"], "НЕ УКАЗАН");

  With([](sim::ZfrState& s) { s.registers[26] = 10; });
  // The first core has already ticked, so a new one is needed to follow a first read that is cut
  // short.
  lift::StatZfrCore c(lifttest::kAddress, 0);
  // Commands 1, 248, then the first register read (select) answers; the
  // second register's read fails: the number stays unread.
  With([](sim::ZfrState& s) { s.answers_left = 4; });
  c.Tick(lift::kPageKs);
  EXPECT_FALSE(c.ks_serial_read);
  With([](sim::ZfrState& s) { s.answers_left = -1; });
  // The number was not marked as read, so this tick reads it again from the start and shows it
  // whole.
  c.Tick(lift::kPageKs);
  EXPECT_TRUE(c.ks_serial_read);
  EXPECT_EQ(c.texts["LabelSerNum"], "121E0F0A07037C99");
}

TEST_F(StatZfrOnLine, LiftTypeOutOfRangeIsTypeZero) {
  // Parameter 127 holds the lift type, and 200 is far above the LiftTypeCount of 6 set in SetUp.
  With([](sim::ZfrState& s) { s.params[127] = 200; });
  core.ReadLiftType();
  EXPECT_EQ(core.lift_type, 0);
  EXPECT_EQ(core.texts["LabelLiftType"], "0");
  EXPECT_EQ(core.texts["LabelSignal7"], GetSignalName(0, 7));
}

TEST_F(StatZfrOnLine, ControlCommands) {
  // The data comes first and the command second, so the block receives command 9 with data 5.
  core.Control(5, 9, "ТОИФ Включен...", "Ошибка ТОИФ...");
  EXPECT_EQ(core.panels[0], "ТОИФ Включен...");
  With([](sim::ZfrState& s) { s.busy_call_answers = 3; });
  core.ResetCall(2);
  const auto controls = With([](sim::ZfrState& s) { return s.controls; });
  // One control from the call above and five from ResetCall: it begins with 56 and ends with 52,
  // and the three between match the three busy answers.
  ASSERT_EQ(controls.size(), 6u);
  EXPECT_EQ(controls[0], (std::pair<uint8_t, uint8_t>{9, 5}));
  EXPECT_EQ(controls[1], (std::pair<uint8_t, uint8_t>{56, 2}));
  EXPECT_EQ(controls[5], (std::pair<uint8_t, uint8_t>{52, 255}));

  // The tick must come first, because ToggleRelay changes one bit of the relay state last read.
  core.Tick(lift::kPageLk);  // relay state 1
  core.ToggleRelay(1);
  EXPECT_EQ(core.panels[0], "Управление реле: Успешно...");
  EXPECT_EQ(core.lamps["ShapeRele2"], Lamp::kYellow);
  // Relays count from 0, so relay 1 is bit 1: state 1 becomes 3 and the first relay keeps its
  // setting.
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.outputs; }), 3);

  core.NewKsSerial();
  // Cleared so that the next tick reads the new number back from the block.
  EXPECT_FALSE(core.ks_serial_read);
  const auto serial = With([](sim::ZfrState& s) {
    return std::vector<uint8_t>(s.registers.begin() + 23, s.registers.begin() + 31);
  });
  EXPECT_TRUE(IsValidESerNum(serial));

  // With no answer, Control shows its last argument in place of the success text.
  With([](sim::ZfrState& s) { s.answers_left = 0; });
  core.Control(0, 58, "Реле OPEN выключено...", "Ошибка OPEN...");
  EXPECT_EQ(core.panels[0], "Ошибка OPEN...");
}

}  // namespace
