// The single controller commands of the connections against the controller
// simulator over an in-memory port.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_commands.h"
#include "sim_line.h"
#include "site/controller_records.h"
#include "support/ask_flag.h"
#include "support/byte_printers.h"

namespace {

using testsupport::AskFlag;
using simline::SimLine;
using testsupport::HexOf;

// CRC-16 with polynomial 0x1021, most significant bit first, start 0
// ("XMODEM"), bit by bit: an independent check of the table-driven one.
uint16_t Crc16Bitwise(const std::vector<uint8_t>& data) {
  uint16_t crc = 0;
  for (uint8_t b : data) {
    // The byte enters at the top of the register because the bits are taken most significant
    // first.
    crc ^= static_cast<uint16_t>(b << 8);
    // For the single byte 1 the register starts at 0x0100. Seven plain shifts bring it to 0x8000,
    // and the eighth pushes the set bit out and leaves 0x1021. The casts cut the promoted int back
    // to 16 bits.
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

TEST(ControllerClock, SetThenReadBack) {
  SimLine line;
  ASSERT_TRUE(line.Ready());
  double when = 0;
  ASSERT_TRUE(site::EncodeDateTime(2024, 2, 29, 13, 45, 0, &when));
  // The year goes out as its last two digits. The closing sum covers the data but not the command
  // byte: 0x24 + 0x02 + 0x29 + 0x13 + 0x45 + 0x00 = 0xA7.
  ASSERT_TRUE(line.connection->SetClock(when));
  // 9, six BCD bytes (each answered by its complement), the sum 0xA7.
  EXPECT_EQ(HexOf(line.fake->Written()), "09 24 02 29 13 45 00 A7");
  double read = 0;
  ASSERT_TRUE(line.connection->ReadClock(&read));
  EXPECT_EQ(line.connection->GetLastError(), 0);
  EXPECT_NEAR(read, when, 5.0 / 86400) << "the controller clock runs on from the time set";
  EXPECT_GE(read, when);

  // A controller whose clock holds no valid time reads as date-time 0.
  line.sim.RemoveCommand(5);
  // Stands in for the clock read with well-formed BCD digits that name 29 February 2023, a day
  // that does not exist because 2023 is no leap year. The exchange itself is good, so ReadClock
  // must return true and report the bad date through the value alone.
  sim::CommandSpec bad;
  bad.kind = sim::CommandSpec::Kind::kRead;
  bad.length = 6;
  bad.read = [](sim::ControllerState&) { return std::vector<uint8_t>{0x23, 0x02, 0x29, 0x10, 0x00, 0x00}; };
  line.sim.SetCommand(5, bad);
  // A start value other than 0 proves that the 0 checked below was written by the call.
  read = 1;
  ASSERT_TRUE(line.connection->ReadClock(&read));
  EXPECT_EQ(read, 0);
}

TEST(ControllerIdentity, IdentificationAndItsText) {
  // The version number carries the family in its thousands: 2101 is number 101 of one family and
  // 10230 number 230 of another. From 65000 up the hundreds count as well, so 65150 and 65010
  // differ in name and the former shows as 50.
  struct Case {
    uint16_t version;
    uint16_t memory;
    const char* text;
  } cases[] = {
      {250, 64, "ФНВ-RS/ТП версия 250"},
      {2101, 0, "ФНВ-ПК версия 101"},
      {65150, 0, "ФНВ-РЦ версия 50"},
      {65010, 0, "ФНВ-Р версия 10"},
      {10230, 0, "ФГТ версия 230"},
      {90, 0, "НРДК версия 90"},
  };
  for (const auto& c : cases) {
    SimLine line(c.version);
    ASSERT_TRUE(line.connection->Open() && line.connection->Connect());
    line.sim.WithState([&](sim::ControllerState& s) {
      s.capacities = {1000, 900, 800, 20000};
      s.memory_size = c.memory;
      return 0;
    });
    SFnvVersion id;
    // The block is stored straight over the struct, so the struct's layout has to match the order
    // and width of the fields on the line.
    ASSERT_TRUE(line.connection->ReadId(reinterpret_cast<uint8_t*>(&id)));
    // The unary plus makes a temporary value. The EXPECT macros take their arguments by reference,
    // and a reference cannot be bound to a packed field.
    EXPECT_EQ(+id.journal_records, 1000);
    EXPECT_EQ(+id.link_count, 900);
    EXPECT_EQ(+id.program_length, 800);
    EXPECT_EQ(+id.legend_bytes, 20000);
    EXPECT_EQ(+id.memory_size, c.memory);
    EXPECT_EQ(uint16_t(+id.version_number), c.version);  // packed field: read by value
    EXPECT_EQ(line.connection->GetFullVersionNumber(), c.version);
    EXPECT_EQ(line.connection->GetVersionText(), c.text);
  }
  // The version extension: read 160, low byte first.
  SimLine line(249);
  ASSERT_TRUE(line.Ready());
  line.sim.WithState([](sim::ControllerState& s) { return s.version_extension = 0x1234; });
  uint16_t extension = 0;
  ASSERT_TRUE(line.connection->ReadVersionExtension(&extension));
  EXPECT_EQ(extension, 0x1234);
}

TEST(PollParameters, BytesAndBlockWithItsCrc) {
  SimLine line(260);
  ASSERT_TRUE(line.Ready());
  // Low and high byte.
  ASSERT_TRUE(line.connection->WritePollParamLow(0x81));
  ASSERT_TRUE(line.connection->WritePollParamHigh(0x07));
  uint8_t low = 0, high = 0;
  ASSERT_TRUE(line.connection->ReadPollParamLow(&low));
  ASSERT_TRUE(line.connection->ReadPollParamHigh(&high));
  EXPECT_EQ(low, 0x81);
  EXPECT_EQ(high, 0x07);
  // Six bytes make 6 * 3 - 1 = 17 characters, which cuts off the two reads that follow. With a
  // single data byte the sum equals that byte, hence 81 81 and 07 07.
  EXPECT_EQ(HexOf(line.fake->Written()).substr(0, 17), "38 81 81 3A 07 07");

  // The 16-byte block goes out and comes back whole.
  SFnvParams params;
  params.bytes[0] = 0x81;  // bit 7 lies outside the CRC
  params.bytes[2] = 128 + 12;
  params.bytes[15] = 0x5A;
  line.fake->ClearWritten();
  ASSERT_TRUE(line.connection->WritePollParams(params));
  EXPECT_EQ(line.fake->Written().size(), 18u) << "command, 16 bytes, sum";
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return HexOf(s.poll_params.data(), 16); }),
            HexOf(params.bytes, 16));
  SFnvParams back;
  // Byte 15 is cleared so that the 0x5A found later must have come from the controller; the CRC
  // check could not tell, as it stops before byte 14.
  back.bytes[15] = 0;
  ASSERT_TRUE(line.connection->ReadPollParams(&back));
  EXPECT_EQ(HexOf(back.bytes, 16), HexOf(params.bytes, 16));

  // The CRC covers bytes 0 to 13 with bit 7 of byte 0 masked out, so the 0x81 written above counts
  // as 0x01. The same mask makes the two default blocks below agree.
  std::vector<uint8_t> covered(back.bytes, back.bytes + 14);
  covered[0] &= 0x7F;
  EXPECT_EQ(back.Crc(), Crc16Bitwise(covered));
  SFnvParams defaults;
  SFnvParams defaults_high_bit;
  defaults_high_bit.bytes[0] |= 0x80;
  EXPECT_EQ(defaults.Crc(), defaults_high_bit.Crc());
  EXPECT_EQ(defaults.Crc(), Crc16Bitwise({1, 8, 128, 0, 1, 2, 20, 5, 2, 70, 10, 31, 0, 201}));

  // A read that fails leaves the caller's block as it was.
  AskFlag quiet(0);
  // A count of -1 keeps the fault on, so every retry fails too.
  line.sim.SetFault(sim::Fault::kBadSum, -1);
  SFnvParams untouched;
  EXPECT_FALSE(line.connection->ReadPollParams(&untouched));
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kChecksumMismatch);
  EXPECT_EQ(HexOf(untouched.bytes, 16), HexOf(defaults.bytes, 16));
}

TEST(ThresholdAndTMode, BlocksAndModeSwitch) {
  SimLine line;
  ASSERT_TRUE(line.Ready());
  ASSERT_TRUE(line.connection->WriteThreshold(0x21));
  uint8_t threshold = 0;
  ASSERT_TRUE(line.connection->ReadThreshold(&threshold));
  EXPECT_EQ(threshold, 0x21);
  ASSERT_TRUE(line.connection->SetScanThreshold(0x05));
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.threshold; }), 0x05);
  // Three exchanges in a row: write 0x31 with data and sum, read 0x36 with an FF for the data byte
  // and one for the sum, then 0x31 again, because SetScanThreshold uses the same write command as
  // WriteThreshold.
  EXPECT_EQ(HexOf(line.fake->Written()), "31 21 21 36 FF FF 31 05 05");

  line.fake->ClearWritten();
  ASSERT_TRUE(line.connection->SwitchToTMode());
  EXPECT_EQ(HexOf(line.fake->Written()), "37 C8 C8");
  EXPECT_TRUE(line.sim.WithState([](sim::ControllerState& s) { return s.t_mode; }));
  EXPECT_TRUE(line.connection->LeaveTMode());
  EXPECT_FALSE(line.sim.WithState([](sim::ControllerState& s) { return s.t_mode; }));
  // The ping shows that ordinary exchanges work again after the mode was left, which the
  // simulator's flag alone would not prove.
  EXPECT_TRUE(line.connection->Ping());
}

TEST(SelfTest, StatesGiveTheirCodes) {
  // A failed part gives 21 plus the test number: test 3 gives 24, test 1 gives 22 and test 7 gives
  // 28. State 2 gives plain 21, test not supported, whatever the number. In these rows 0, 1 and 3
  // keep the polling going, 4 ends it as passed, and 5, 6 and 9 end it as failed.
  struct Case {
    uint8_t test;
    std::vector<uint8_t> states;
    bool ok;
    int32_t code;
    const char* text;
  } cases[] = {
      {3, {1, 1, 4}, true, 0, "ОК"},
      {3, {1, 5}, false, 24, "Не работают часы"},
      {1, {0, 3, 2}, false, 21, "Указанный тест ФНВ не поддерживается"},
      {1, {9}, false, 22, "Не работает EEPROM"},
      {7, {1, 0, 3, 6}, false, 28, "Не работает микросхема CS8900"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.test) << " / " << HexOf(c.states));
    SimLine line;
    ASSERT_TRUE(line.Ready());
    line.sim.WithState([&](sim::ControllerState& s) {
      s.self_test_states = c.states;
      return 0;
    });
    // A stale error is planted so that the row expecting 0 proves that a passed test clears it.
    line.connection->SetLastError(32);
    uint64_t start = sys::GetTickCount64();
    EXPECT_EQ(line.connection->RunSelfTest(c.test), c.ok);
    uint64_t elapsed = sys::GetTickCount64() - start;
    EXPECT_EQ(line.connection->GetLastError(), c.code);
    EXPECT_EQ(line.connection->GetLastErrorText(), c.text);
    EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.self_test_number; }), c.test);
    // One state read every 100 ms, no more.
    EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.self_test_position; }), c.states.size());
    // The wait belongs to each state read, the final one included, so {1, 1, 4} takes at least 300
    // ms.
    EXPECT_GE(elapsed, 100u * c.states.size());
    const auto written = line.fake->Written();
    // Only the start block is compared: command 128, the test number, and a sum equal to that
    // single data byte. The state reads come after it.
    EXPECT_EQ(HexOf(std::vector<uint8_t>(written.begin(), written.begin() + 3)),
              HexOf(std::vector<uint8_t>{128, c.test, c.test}));
  }
}

TEST(SelfTest, FailedExchangeEndsIt) {
  AskFlag quiet(0);
  SimLine line;
  ASSERT_TRUE(line.Ready());
  line.sim.WithState([](sim::ControllerState& s) {
    s.self_test_states = {1, 1, 1, 4};
    return 0;
  });
  // The start block fails.
  line.sim.SetFault(sim::Fault::kWrongEcho, 10);
  EXPECT_FALSE(line.connection->RunSelfTest(2));
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kWrongAnswer);
  // No state was consumed, so the polling must not begin once the start block has failed.
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.self_test_position; }), 0u);

  // The test starts, but its state cannot be read: not a passed test.
  line.sim.SetFault(sim::Fault::kNone);
  // The state read, command 129, now answers with the complement of the command where its echo is
  // expected. It does so on each try, so retrying cannot help.
  sim::CommandSpec refused;
  refused.kind = sim::CommandSpec::Kind::kTransact;
  refused.transact = [](sim::ControllerState&, sim::TransactContext& t) {
    return static_cast<uint8_t>(~t.command);
  };
  line.sim.SetCommand(129, refused);
  // Clears the code left by the first half, which is the same one expected here.
  line.connection->SetLastError(0);
  EXPECT_FALSE(line.connection->RunSelfTest(2));
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kWrongAnswer);
  // The simulator did take the start block, so the failure comes from reading the state.
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.self_test_number; }), 2);
}

// SetPolling reads the low poll byte, changes bit 0 only, and returns the state found before the
// call: 1 for on, 0 for off. With 0x03 stored, switching off writes 0x02 and returns 1; a second
// switch-off finds bit 0 clear and returns 0 without writing.
TEST(Polling, SwitchOffWaitsAndSwitchOnWritesOnlyWhenNeeded) {
  SimLine line;
  ASSERT_TRUE(line.Ready());
  auto poll_low = [&] { return line.sim.WithState([](sim::ControllerState& s) { return s.poll_low; }); };
  line.sim.WithState([](sim::ControllerState& s) { return s.poll_low = 0x03; });

  uint64_t start = sys::GetTickCount64();
  EXPECT_EQ(line.connection->SetPolling(false), 1);
  // Switching off has to hold the caller for at least 1100 ms after a real change.
  EXPECT_GE(sys::GetTickCount64() - start, 1100u);
  EXPECT_EQ(poll_low(), 0x02);
  EXPECT_EQ(HexOf(line.fake->Written()), "39 FF FF 38 02 02");

  line.fake->ClearWritten();
  EXPECT_EQ(line.connection->SetPolling(false), 0) << "already off: nothing written";
  EXPECT_EQ(HexOf(line.fake->Written()), "39 FF FF");

  line.fake->ClearWritten();
  EXPECT_EQ(line.connection->SetPolling(true), 0);
  EXPECT_EQ(poll_low(), 0x03);
  EXPECT_EQ(HexOf(line.fake->Written()), "39 FF FF 38 03 03");

  line.fake->ClearWritten();
  EXPECT_EQ(line.connection->SetPolling(true), 1);
  EXPECT_EQ(HexOf(line.fake->Written()), "39 FF FF") << "already on: nothing written";

  // A connection of a kind without the classic commands does nothing.
  line.fake->ClearWritten();
  line.connection->SetKind(4);
  EXPECT_FALSE(line.connection->IsClassicFnv());
  EXPECT_EQ(line.connection->SetPolling(false), 0);
  EXPECT_TRUE(line.fake->Written().empty());

  // The connection layer's own kinds; the whole table is checked with the
  // controller family's kinds in tests/controllers/connection_kinds_test.cpp.
  for (int kind : {0, 1, 2, 6, 7}) EXPECT_TRUE(IsClassicFnvType(kind)) << kind;
  for (int kind : {4, 100, -1}) EXPECT_FALSE(IsClassicFnvType(kind)) << kind;
}

TEST(DeviceCommands, EveryRowIsTriedAndFailuresAreKept) {
  AskFlag quiet(0);
  SimLine line;
  ASSERT_TRUE(line.Ready());
  ASSERT_TRUE(line.connection->SendDeviceCommand(7, 48));
  // Command 0x41, the row, the device command 48 = 0x30, and the sum 0x07 + 0x30 = 0x37.
  EXPECT_EQ(HexOf(line.fake->Written()), "41 07 30 37");

  sim::RefuseDeviceCommandsFor(line.sim, 4);
  // Drops the command sent to row 7 above, so that the list checked below holds this batch alone.
  line.sim.WithState([](sim::ControllerState& s) {
    s.device_commands.clear();
    return 0;
  });
  // The refused row stands in the middle: row 5 shows that the batch goes on after a failure, and
  // its success shows that a later good row does not erase the error.
  const uint8_t rows[] = {3, 4, 5};
  EXPECT_FALSE(line.connection->SendDeviceCommands(rows, 3, 144));
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kChecksumMismatch)
      << "the last row succeeded, but the failure of row 4 is what the caller sees";
  auto sent = line.sim.WithState([](sim::ControllerState& s) { return s.device_commands; });
  EXPECT_EQ(sent, (std::vector<std::pair<uint8_t, uint8_t>>{{3, 144}, {5, 144}}));

  const uint8_t good[] = {5, 6};
  EXPECT_TRUE(line.connection->SendDeviceCommands(good, 2, 176));
  EXPECT_EQ(line.connection->GetLastError(), 0);
  // An empty batch counts as success, and the null pointer is allowed because the count is 0.
  EXPECT_TRUE(line.connection->SendDeviceCommands(nullptr, 0, 176));
}

TEST(RemotePanels, VersionChecksAndBlocks) {
  // The table has a row on each side of every limit: 252 for the signals, 355 for state and
  // control, 390 for the channel value. The limits apply to the number inside the family, so 1390
  // and 2390 pass like 390, while 10500 and 65500 belong to families that are refused however high
  // the number.
  struct Case {
    uint16_t version;
    bool signals_allowed;  // ReadPanelSignals allowed
    bool state;            // ReadPanelState / WritePanelControl allowed
    bool channel;          // ReadChannelValue allowed
  } cases[] = {
      {251, false, false, false}, {252, true, false, false}, {354, true, false, false},
      {355, true, true, false},   {389, true, true, false},  {390, true, true, true},
      {1390, true, true, true},   {2390, true, true, true},  {10500, false, false, false},
      {65500, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    SimLine line(c.version);
    ASSERT_TRUE(line.Ready());
    line.sim.WithState([](sim::ControllerState& s) {
      for (int i = 0; i < 32; ++i) s.panel_signals[9][i] = static_cast<uint8_t>(i + 1);
      s.panel_states[9] = {0x77, 1, 2, 3, 4, 5, 6, 7, 8};
      // The simulator's key packs both arguments into one word: 12 in the low byte and 3 in the
      // high byte, 0x030C. The stored value has its low byte first.
      s.channel_values[static_cast<uint16_t>(12 | (3 << 8))] = {0x34, 0x12};
      return 0;
    });

    uint8_t read_signals[32] = {};
    EXPECT_EQ(line.connection->ReadPanelSignals(9, read_signals), c.signals_allowed);
    if (c.signals_allowed) {
      EXPECT_EQ(read_signals[0], 1);
      EXPECT_EQ(read_signals[31], 32);
    } else {
      EXPECT_EQ(line.connection->GetLastError(), zvderr::kVersionUnsupported);
    }

    // Emptied here so that the check for silence below covers just the state read and the control
    // write.
    line.fake->ClearWritten();
    uint8_t outputs[8] = {};
    uint8_t state = 0;
    EXPECT_EQ(line.connection->ReadPanelState(9, outputs, &state), c.state);
    EXPECT_EQ(line.connection->WritePanelControl(9, 2, 1), c.state);
    if (c.state) {
      EXPECT_EQ(state, 0x77);
      EXPECT_EQ(HexOf(outputs, 8), "01 02 03 04 05 06 07 08");
      auto controls = line.sim.WithState([](sim::ControllerState& s) { return s.panel_controls; });
      ASSERT_EQ(controls.size(), 1u);
      EXPECT_EQ(HexOf(controls[0].data(), 3), "09 02 01");
    } else {
      EXPECT_EQ(line.connection->GetLastError(), zvderr::kVersionUnsupported);
      EXPECT_TRUE(line.fake->Written().empty()) << "refused without an exchange";
    }

    line.fake->ClearWritten();
    uint8_t low = 0, high = 0;
    EXPECT_EQ(line.connection->ReadChannelValue(12, 3, &low, &high), c.channel);
    if (c.channel) {
      EXPECT_EQ(low, 0x34);
      EXPECT_EQ(high, 0x12);
      // Four bytes make 11 characters; the sum is 0x0C + 0x03 = 0x0F.
      EXPECT_EQ(HexOf(line.fake->Written()).substr(0, 11), "51 0C 03 0F");
    } else {
      // This refusal has a code of its own, different from the one the panel commands leave.
      EXPECT_EQ(line.connection->GetLastError(), zvderr::kNotSupported);
      EXPECT_TRUE(line.fake->Written().empty());
    }
  }
}

TEST(ControllerCommands, FailedBlocksLeaveTheirCode) {
  AskFlag quiet(0);
  SimLine line;
  ASSERT_TRUE(line.Ready());
  line.sim.SetFault(sim::Fault::kWrongEcho, -1);
  TRS232Connection& c = *line.connection;
  double clock = 0;
  uint8_t b = 0;
  uint16_t w = 0;
  SFnvParams params;
  // Each command is wrapped in a callable so that one loop can put all of them through the same
  // fault and name the one that misbehaves.
  struct Case {
    const char* name;
    std::function<bool()> call;
  } cases[] = {
      {"ReadClock", [&] { return c.ReadClock(&clock); }},
      {"SetClock", [&] { return c.SetClock(45000.5); }},
      {"ReadVersionExtension", [&] { return c.ReadVersionExtension(&w); }},
      {"ReadThreshold", [&] { return c.ReadThreshold(&b); }},
      {"WriteThreshold", [&] { return c.WriteThreshold(1); }},
      {"SetScanThreshold", [&] { return c.SetScanThreshold(1); }},
      {"SwitchToTMode", [&] { return c.SwitchToTMode(); }},
      {"ReadPollParamLow", [&] { return c.ReadPollParamLow(&b); }},
      {"WritePollParamHigh", [&] { return c.WritePollParamHigh(1); }},
      {"WritePollParams", [&] { return c.WritePollParams(params); }},
      {"SendDeviceCommand", [&] { return c.SendDeviceCommand(1, 48); }},
      {"ClearJournal", [&] { return c.ClearJournal(); }},
  };
  for (const auto& k : cases) {
    // Without this reset a command that failed silently would pass on the code left by the one
    // before it.
    line.connection->SetLastError(0);
    EXPECT_FALSE(k.call()) << k.name;
    EXPECT_EQ(c.GetLastError(), zvderr::kWrongAnswer) << k.name;
  }
  line.connection->SetLastError(0);
  // The 0 returned here looks the same as "was off", so only the last error tells a caller that
  // the exchange failed.
  EXPECT_EQ(c.SetPolling(false), 0) << "the poll byte could not be read";
  EXPECT_EQ(c.GetLastError(), zvderr::kWrongAnswer);
  // The failed ReadClock in the table must not have touched its output.
  EXPECT_EQ(clock, 0);
}

}  // namespace
