// The ГОуФ-2 operations on a pseudo-terminal against the unit simulator:
// both frame kinds, the faults of the line, the counters and the link
// quality, the registry slots and the window's start on a missing folder.

#include <gtest/gtest.h>

#include <thread>

#include "gas/gouf2_frames.h"
#include "gouf2_line.h"
#include "instruments/device_factory.h"
#include "support/scripted_dialogs.h"

namespace {

using gastest::Gouf2Line;

TEST(Gouf2Device, Rs485OperationsAgainstTheUnit) {
  // False selects the RS-485 kind, true the ТП kind. The unit and the instrument both start at
  // address 3 here.
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  device_GOUF2& d = *line.device;
  gas::Gouf2Controls outputs{};
  ASSERT_TRUE(d.read_outputs(line.transceiver.get(), &outputs)) << d.error_text;
  EXPECT_EQ(outputs, (gas::Gouf2Controls{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(d.answering_address.load(), 3);

  ASSERT_TRUE(d.read_ident(line.transceiver.get())) << d.error_text;
  EXPECT_EQ(d.version_text, "ГОуФ-2 1.07");
  EXPECT_EQ(d.identifier_text, "Котельная");

  ASSERT_TRUE(d.write_ident(line.transceiver.get(), "Щит 2")) << d.error_text;
  {
    // The simulator works on the same fields while it answers, so they are touched under its lock.
    // The block releases the lock before the next exchange needs the unit.
    auto lock = line.unit.Lock();
    EXPECT_EQ(line.unit.identifier, "Щит 2");
  }
  GOUF2_STATE state;
  state.gas_check_mask = 4;
  // One exchange carries both directions: the wanted outputs and the gas check mask go out, the
  // signals, gas and flags come back. FEh clears the lowest bit of the first and the last output
  // byte.
  state.wanted = {0xFE, 0xFF, 0xFF, 0xFF, 0xFE};
  {
    auto lock = line.unit.Lock();
    line.unit.signal_bits[3] = 0x5A;
    line.unit.gas = 1;
  }
  ASSERT_TRUE(d.exchange_state(line.transceiver.get(), &state)) << d.error_text;
  EXPECT_EQ(state.signal_bits[3], 0x5A);
  EXPECT_EQ(state.gas, 1);
  EXPECT_EQ(state.flags, 4);
  // 32 bytes hold 256 signals at one bit each.
  EXPECT_EQ(state.signal_bytes, 32);
  {
    auto lock = line.unit.Lock();
    EXPECT_EQ(line.unit.last_gas_check_mask, 4);
    EXPECT_EQ(line.unit.controls[0], 0xFE);
  }
  GOUF2_INFO info;
  ASSERT_TRUE(d.read_info(line.transceiver.get(), &info)) << d.error_text;
  EXPECT_EQ(info.switch_on_count, 0x12A);
  EXPECT_TRUE(info.clock_valid);
  ASSERT_TRUE(d.write_clock(line.transceiver.get(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))) << d.error_text;
  {
    auto lock = line.unit.Lock();
    // The clock travels as packed decimal digits, seconds first and the year as its last two
    // digits: 03:04:05 on 2 January 2026 becomes 05 04 03 02 01 26, all in hex.
    EXPECT_EQ(line.unit.clock_written, (std::array<uint8_t, 6>{0x05, 0x04, 0x03, 0x02, 0x01, 0x26}));
  }
  // The instrument follows a unit that changed its address.
  ASSERT_TRUE(d.change_addr(line.transceiver.get(), 9)) << d.error_text;
  EXPECT_EQ(d.get_addr().value, "9");
  EXPECT_EQ(d.unit_address.load(), 9);
  ASSERT_TRUE(d.read_outputs(line.transceiver.get(), &outputs)) << d.error_text;
  EXPECT_EQ(d.answering_address.load(), 9);
  EXPECT_EQ(d.failed.load(), 0u);
  // One count for each operation above: outputs, identifier read, identifier write, state, info,
  // clock, address change and outputs again. Reading the identifier counts once although it fills
  // two texts.
  EXPECT_EQ(d.answered.load(), 8u);
  EXPECT_TRUE(d.error_text.empty());
}

TEST(Gouf2Device, BroadcastAddressStaysAfterAnAddressChange) {
  Gouf2Line line(false, 93, "255");
  ASSERT_TRUE(line.ok()) << line.error;
  ASSERT_TRUE(line.device->change_addr(line.transceiver.get(), 12)) << line.device->error_text;
  // A specific address follows the unit, but 255 reaches it at any address and so must stay as the
  // user set it. The new address shows only in answering_address, after the next answer.
  EXPECT_EQ(line.device->get_addr().value, "255");
  gas::Gouf2Controls outputs{};
  ASSERT_TRUE(line.device->read_outputs(line.transceiver.get(), &outputs));
  EXPECT_EQ(line.device->answering_address.load(), 12);
}

TEST(Gouf2Device, FaultsOfTheLineCountAsFailedExchanges) {
  // The ok column is the result expected of the faulty exchange itself. An empty text_part is
  // found in any text, so those rows do not check the wording.
  struct Case {
    sim::Gouf2Fault fault;
    bool tp;
    bool ok;
    const char* text_part;
  } cases[] = {
      {sim::Gouf2Fault::kSilent, false, false, "не было ответа"},
      {sim::Gouf2Fault::kWrongChecksum, false, false, "Неправильная контрольная сумма в ответе"},
      {sim::Gouf2Fault::kShort, false, false, ""},
      {sim::Gouf2Fault::kGarbled, false, false, ""},
      {sim::Gouf2Fault::kWrongAddress, false, true, ""},  // RS-485 answers are not checked for their source
      {sim::Gouf2Fault::kSilent, true, false, "не было ответа"},
      {sim::Gouf2Fault::kWrongChecksum, true, false, "Неправильная контрольная сумма ("},
      {sim::Gouf2Fault::kShort, true, false, ""},
      {sim::Gouf2Fault::kGarbled, true, false, "Неправильная контрольная сумма ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.fault) << (c.tp ? " ТП" : " RS485"));
    Gouf2Line line(c.tp);
    ASSERT_TRUE(line.ok()) << line.error;
    {
      auto lock = line.unit.Lock();
      line.unit.fault = c.fault;
      // Just one exchange is spoiled, so the second read below can show that the line recovers
      // without a new transceiver.
      line.unit.fault_count = 1;
    }
    gas::Gouf2Controls outputs{};
    EXPECT_EQ(line.device->read_outputs(line.transceiver.get(), &outputs), c.ok);
    EXPECT_NE(line.device->error_text.find(c.text_part), std::string::npos) << line.device->error_text;
    EXPECT_EQ(line.device->failed.load(), c.ok ? 0u : 1u);
    if (c.fault == sim::Gouf2Fault::kWrongAddress) {
      // The answer carries 4 although the unit was asked at 3. It is accepted, and the instrument
      // reports the source it saw.
      EXPECT_EQ(line.device->answering_address.load(), 4);
    }
    // The next exchange is answered again.
    line.pty.ClearReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.tp ? 50 : 300));  // let a late half drain
    EXPECT_TRUE(line.device->read_outputs(line.transceiver.get(), &outputs)) << line.device->error_text;
    // A successful exchange clears the text of the failure before it.
    EXPECT_TRUE(line.device->error_text.empty());
  }
}

// A clock write's acknowledgement garbled on the line (every byte of the
// RS-485 frame, the ТП unit's single 06h): the write is not reported done.
TEST(Gouf2Device, AGarbledAcknowledgementIsNoSuccess) {
  // For the ТП kind the error text names the byte received in place of 06h. For RS-485 no wording
  // is fixed, only that there is some text.
  struct Case {
    bool tp;
    const char* text_part;
  } cases[] = {
      {false, ""},
      {true, "неправильный код ответа (5c)"},
  };
  const QDateTime time(QDate(2026, 3, 14), QTime(15, 9, 26));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tp ? "ТП" : "RS485");
    Gouf2Line line(c.tp);
    ASSERT_TRUE(line.ok()) << line.error;
    // A clean write goes first, so the refusal below can come only from the garbled
    // acknowledgement and not from the line or the time.
    ASSERT_TRUE(line.device->write_clock(line.transceiver.get(), time)) << line.device->error_text;
    {
      auto lock = line.unit.Lock();
      line.unit.fault = sim::Gouf2Fault::kGarbled;
      line.unit.fault_count = -1;
    }
    EXPECT_FALSE(line.device->write_clock(line.transceiver.get(), time));
    // Needed for the RS-485 row: its empty text_part would be found even in an empty error text.
    EXPECT_NE(line.device->error_text, "");
    EXPECT_NE(line.device->error_text.find(c.text_part), std::string::npos) << line.device->error_text;
  }
}

TEST(Gouf2Device, ShortOutputsAnswerNamesItsLength) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(94);
  pty.StartResponder([](const std::vector<uint8_t>& chunk) -> std::vector<uint8_t> {
    // A request without data takes 11 bytes: 68h, eight header bytes, the checksum and 16h. A
    // smaller chunk is not yet a whole request and gets no answer.
    if (chunk.size() < 11) return {};
    // A well-formed answer to command 19 from address 3 whose length field says 4, followed by the
    // data 1 2 3 4. The frame has to be valid in all other respects, or the exchange would fail
    // before the length of the outputs is looked at.
    std::vector<uint8_t> answer = {0x68, 4, 0, 0, 0, 3, 19, 0, 0, 1, 2, 3, 4};
    // The checksum covers everything after the leading 68h and has to be added before the closing
    // 16h, which it does not include.
    answer.push_back(sim::Gouf2SimCrc(answer.data() + 1, answer.size() - 1));
    answer.push_back(0x16);
    return answer;
  });
  device_GOUF2 d;
  d.set_conn("com94");
  d.set_addr("3");
  std::string error;
  std::unique_ptr<device_transceiver> t(d.create_transceiver(&error));
  ASSERT_NE(t, nullptr) << error;
  gas::Gouf2Controls outputs{};
  EXPECT_FALSE(d.read_outputs(t.get(), &outputs));
  EXPECT_EQ(d.error_text, "неправильная длинна ответа (4 вместо 5)");
  EXPECT_EQ(d.answered.load(), 1u);  // the exchange itself was answered
  std::string text;
  // The link test reads the outputs too, so an answer that is too short counts as no answer, and
  // its text is handed on.
  EXPECT_EQ(d.test_link(t.get(), &text), kStatusNoAnswer);
  EXPECT_EQ(text, "неправильная длинна ответа (4 вместо 5)");
  pty.StopPeer();
}

TEST(Gouf2Device, TpStateSendsWantedStatesOnlyWhenTheyChanged) {
  Gouf2Line line(true);
  ASSERT_TRUE(line.ok()) << line.error;
  // The cast to a reference throws if the line made the other kind, so the test cannot go on with
  // the wrong instrument.
  auto& d = dynamic_cast<device_GOUF2TP&>(*line.device);
  gas::Gouf2Controls outputs{};
  // This read tells the instrument what the unit's outputs are. With the same values as wanted
  // below there is nothing to send, and only the two reads 20 and 18 go out.
  ASSERT_TRUE(d.read_outputs(line.transceiver.get(), &outputs)) << d.error_text;
  line.unit.ClearCommands();
  GOUF2_STATE state;
  state.wanted = outputs;
  {
    auto lock = line.unit.Lock();
    line.unit.flags = 0x03;
    line.unit.gas = 2;
    line.unit.signal_bits[31] = 0x80;
  }
  ASSERT_TRUE(d.exchange_state(line.transceiver.get(), &state)) << d.error_text;
  EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{20, 18}));
  EXPECT_EQ(state.flags, kGouf2FlagBlocking | kGouf2FlagPanelOnly);
  EXPECT_EQ(state.gas, 2);
  EXPECT_EQ(state.signal_bits[31], 0x80);
  line.unit.ClearCommands();
  state.wanted[1] = 0x7F;
  ASSERT_TRUE(d.exchange_state(line.transceiver.get(), &state)) << d.error_text;
  // One changed byte brings in command 17, and it goes before the reads, so the state that comes
  // back follows the write.
  EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{17, 20, 18}));
  EXPECT_EQ(d.last_controls[1], 0x7F);

  ASSERT_TRUE(d.read_ident(line.transceiver.get())) << d.error_text;
  EXPECT_EQ(d.version_text, "2.5");
  EXPECT_EQ(d.identifier_text, "Котельная");
  const uint32_t answered = d.answered.load();
  EXPECT_FALSE(d.write_ident(line.transceiver.get(), "x"));
  EXPECT_EQ(d.error_text, "не поддерживается");
  // The refusal happens before anything is sent: the count of answered exchanges does not move.
  EXPECT_EQ(d.answered.load(), answered);
  ASSERT_TRUE(d.write_clock(line.transceiver.get(), QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7)))) << d.error_text;
  GOUF2_INFO info;
  ASSERT_TRUE(d.read_info(line.transceiver.get(), &info)) << d.error_text;
  // 0x2710 is 10000 minutes, or 166 hours 40 minutes.
  EXPECT_EQ(info.running_minutes, 0x2710);
}

TEST(Gouf2Device, SettingsStagesOfBothKindsReachTheUnit) {
  for (bool tp : {false, true}) {
    SCOPED_TRACE(tp ? "ТП" : "RS485");
    Gouf2Line line(tp);
    ASSERT_TRUE(line.ok()) << line.error;
    GOUF2_SETTINGS written;
    written.delay = 12;
    // Type 2 is the one with logical numbers: three blocks from 5 on, numbered 9 and 8, the third
    // 255 for none. Situation 3 below has another type, so its numbers are not transferred.
    written.situations[0] = {5, 3, 2, {0, 0, 0, 0, 1}, {1, 0, 0, 0, 0}, {}};
    written.situations[0].logical[0] = 9;
    written.situations[0].logical[1] = 8;
    written.situations[0].logical[2] = 255;
    written.situations[3] = {100, 20, 1 | 32, {0, 0xF0, 0, 0, 0}, {0, 0, 0x0F, 0, 0}, {}};
    // Callers run all stages in order, so a stage with nothing to transfer must still report
    // success. Seven calls here lead to four commands.
    for (int stage = 0; stage <= 6; ++stage)
      ASSERT_TRUE(gouf2_write_settings_stage(line.device.get(), line.transceiver.get(), stage, written))
          << stage << " " << line.device->error_text;
    GOUF2_SETTINGS read;
    for (int stage = 0; stage <= 6; ++stage)
      ASSERT_TRUE(gouf2_read_settings_stage(line.device.get(), line.transceiver.get(), stage, &read))
          << stage << " " << line.device->error_text;
    EXPECT_EQ(read.delay, 12);
    GOUF2_SITUATION expected = written.situations[0];
    // Only the three numbers of the existing blocks were written. The zeros left in the written
    // structure never reached the unit, so the other 61 places read back as FFh.
    for (size_t n = 3; n < 64; ++n) expected.logical[n] = 0xFF;  // the unit's memory past the count
    EXPECT_EQ(read.situations[0], expected);
    EXPECT_EQ(read.situations[3], written.situations[3]);
    // 26, 28, 33, 38 written; 25, 27, 34, 37 read; the stages of the
    // situations without logical numbers need no exchange.
    EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{26, 28, 33, 38, 25, 27, 34, 37}));
  }
}

TEST(Gouf2Device, RegistryAddressRules) {
  // The classes must be registered before CreateDevice can make instruments by their type numbers,
  // 26 and 27 here.
  gas::RegisterGasDeviceClasses();
  std::unique_ptr<rs_device> made(CreateDevice(26));
  ASSERT_NE(dynamic_cast<device_GOUF2*>(made.get()), nullptr);
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"255", true}, {"0", true}, {"256", false}, {"-1", false}, {"12a", false}, {" 7", false}, {"", false}};
  for (const Case& c : cases) {
    made->set_addr(c.text);
    EXPECT_EQ(made->get_addr().valid, c.valid) << c.text;
    // The empty address is invalid too but has a message of its own, checked after the loop.
    if (!c.valid && *c.text) {
      EXPECT_EQ(made->get_addr().error, "Адрес должен быть числом от 0 до 255\r\n") << c.text;
    }
  }
  made->set_addr("");
  EXPECT_EQ(made->get_addr().error, "Не установлен адрес\r\n");
  made->set_addr("254");
  made->step_addr(1);
  EXPECT_EQ(made->get_addr().value, "255");
  EXPECT_TRUE(made->get_addr().valid);
  // Stepping does not stop at the end of the range: 255 becomes 256, and it is get_addr that then
  // calls the address invalid.
  made->step_addr(1);
  EXPECT_EQ(made->get_addr().value, "256");
  EXPECT_FALSE(made->get_addr().valid);
  std::string first, last;
  made->addr_range(&first, &last);
  EXPECT_EQ(first + "-" + last, "0-255");

  std::unique_ptr<rs_device> tp(CreateDevice(27));
  ASSERT_NE(dynamic_cast<device_GOUF2TP*>(tp.get()), nullptr);
  tp->set_addr("");
  // The ТП kind works without an address, so the empty text that RS-485 refuses is valid here.
  EXPECT_TRUE(tp->get_addr().valid);
}

TEST(Gouf2Device, SilentLineFailsTheLinkTestWithTheTransceiversText) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(95);
  // The peer takes the request and stays quiet, so the transceiver has to give up by itself. Its
  // text must reach the caller unchanged.
  pty.StartSilent();
  device_GOUF2 d;
  d.set_conn("com95");
  d.set_addr("1");
  std::string error;
  std::unique_ptr<device_transceiver> t(d.create_transceiver(&error));
  ASSERT_NE(t, nullptr) << error;
  std::string text;
  EXPECT_EQ(d.test_link(t.get(), &text), kStatusNoAnswer);
  EXPECT_EQ(text, "не было ответа на посланную команду");
  EXPECT_EQ(d.failed.load(), 1u);
  pty.StopPeer();
}

TEST(Gouf2Device, WindowOfAMissingFolderIsNotOpened) {
  device_GOUF2 d;
  d.set_dir("/nonexistent/gouf2-folder");
  testsupport::ScriptedDialogs dialogs;
  // The message has to be scripted before show_window raises it. Just one dialog shown means that
  // the window stops at the missing folder.
  dialogs.Expect("Директории /nonexistent/gouf2-folder не существует.", 1);
  d.show_window();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

}  // namespace
