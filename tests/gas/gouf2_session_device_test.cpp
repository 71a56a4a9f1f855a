// The exchange step of the control unit window against the unit simulator
// on a pseudo-terminal: the first state exchanges, the journal, the
// information page's alternation, a click during an exchange, the search,
// the settings transfer, the ТП kind and the worker thread.

#include "gas/gouf2_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gas/gouf2_device.h"
#include "gouf2_line.h"
#include "platform/safe_file.h"

namespace {

using gastest::Gouf2Line;

// Runs one step as the worker does.
bool Gouf2RunStep(gas::Gouf2Session& session) {
  {
    std::lock_guard<std::mutex> lock(session.mutex());
    session.next_delay = 0;
  }
  const bool ok = session.ExchangeStep();
  session.CountStep(ok);
  return ok;
}

void Gouf2SetPage(gas::Gouf2Session& session, int page) {
  std::lock_guard<std::mutex> lock(session.mutex());
  session.view.page = page;
}

TEST(Gouf2Session, FirstExchangesSetTheBaselineThenJournalTheChanges) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  gas::Gouf2Session session(*line.device, *line.transceiver);
  Gouf2SetPage(session, gas::kGouf2PageSignals);
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;  // identification
  EXPECT_EQ(session.shown_identifier, "Котельная");
  EXPECT_EQ(session.shown_version, "ГОуФ-2 1.07");
  line.unit.ClearCommands();

  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  EXPECT_EQ(line.unit.Commands(), std::vector<uint8_t>{19});  // the outputs only
  EXPECT_TRUE(session.outputs_initialised);
  EXPECT_EQ(session.flags, 0);
  EXPECT_TRUE(session.journal.empty());

  line.unit.ClearCommands();
  {
    auto lock = line.unit.Lock();
    line.unit.signal_bits[0] = 0x01;
  }
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  // The outputs read just before the state request, which sets them.
  EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{19, 16, 19}));
  EXPECT_EQ(session.flags, 0x104);
  EXPECT_EQ(session.next_delay, 1000);
  EXPECT_TRUE(session.journal.empty());  // the first signals are the baseline

  {
    std::lock_guard<std::mutex> lock(session.mutex());
    session.view.signal_names[0] = "Котёл 1";
    session.view.control_names[2] = "Вентилятор";
  }
  {
    auto lock = line.unit.Lock();
    line.unit.signal_bits[0] = 0x00;   // signal 0 on
    line.unit.signal_bits[1] = 0x80;   // signal 15 off
    line.unit.controls[4] = 0xFE;  // "Проверка газа" switched on at the panel
    line.unit.controls[0] = 0xFB;  // channel 2 on
  }
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  // The channels switched at the panel stay switched: the state request
  // carries the outputs as the unit held them just before it, not as the
  // read of the step before had them.
  {
    auto lock = line.unit.Lock();
    EXPECT_EQ(line.unit.controls[0], 0xFB);
    EXPECT_EQ(line.unit.controls[4], 0xFE);
  }
  std::vector<std::string> events;
  for (const gas::gouf_history_item& item : session.journal) events.push_back(item.channel + " " + item.event);
  EXPECT_EQ(events, (std::vector<std::string>{"Проверка газа (канал управления №32) вкл.",
                                              "Вентилятор (канал управления №2) вкл.",
                                              "Котёл 1 (канал контроля №0) вкл.", "Канал контроля №15 выкл."}))
      << "journal";
}

TEST(Gouf2Session, ControlChangesFromTheUnitAreJournalledInBitOrder) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  gas::Gouf2Session session(*line.device, *line.transceiver);
  Gouf2SetPage(session, gas::kGouf2PageControl);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  {
    std::lock_guard<std::mutex> lock(session.mutex());
    session.view.control_names[2] = "Вентилятор";
  }
  {
    auto lock = line.unit.Lock();
    line.unit.locked = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // the unit keeps its own states
    line.unit.controls[0] = 0xFB;
    line.unit.controls[4] = 0xFE;
  }
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  std::vector<std::string> events;
  for (const gas::gouf_history_item& item : session.journal) events.push_back(item.channel + " " + item.event);
  EXPECT_EQ(events, (std::vector<std::string>{"Проверка газа (канал управления №32) вкл.",
                                              "Вентилятор (канал управления №2) вкл."}));
  EXPECT_EQ(session.wanted, session.confirmed);
}

TEST(Gouf2Session, RefusedClickReturnsToTheUnitsStateWithoutAnEvent) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  gas::Gouf2Session session(*line.device, *line.transceiver);
  Gouf2SetPage(session, gas::kGouf2PageSignals);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  {
    auto lock = line.unit.Lock();
    line.unit.locked[0] = 0x01;
  }
  {
    std::lock_guard<std::mutex> lock(session.mutex());
    gas::SetGouf2Bit(session.wanted, 0, 0);
  }
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  EXPECT_EQ(gas::Gouf2Bit(session.wanted, 0), 1);
  EXPECT_TRUE(session.journal.empty());
}

TEST(Gouf2Session, ClickDuringAnExchangeIsNotLost) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  gas::Gouf2Session session(*line.device, *line.transceiver);
  Gouf2SetPage(session, gas::kGouf2PageSignals);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  // The operator clicks channel 5 while the unit works on the state request.
  std::atomic<bool> clicked{false};
  line.pty.StartResponder([&](const std::vector<uint8_t>& chunk) {
    if (!clicked && chunk.size() > 6 && chunk[6] == 16) {
      std::lock_guard<std::mutex> lock(session.mutex());
      gas::SetGouf2Bit(session.wanted, 5, 0);
      clicked = true;
    }
    return line.unit.Feed(chunk);
  });
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  ASSERT_TRUE(clicked);
  EXPECT_EQ(gas::Gouf2Bit(session.wanted, 5), 0);  // the read-back did not overwrite it
  line.unit.ClearCommands();
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  {
    auto lock = line.unit.Lock();
    EXPECT_EQ(line.unit.controls[0] & 0x20, 0);  // the next step sent it
  }
  EXPECT_EQ(gas::Gouf2Bit(session.confirmed, 5), 0);
}

TEST(Gouf2Session, InformationPageAlternatesStateAndInformation) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  gas::Gouf2Session session(*line.device, *line.transceiver);
  Gouf2SetPage(session, gas::kGouf2PageInfo);
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;  // identification, cycle 0
  line.unit.ClearCommands();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  // Cycles 1..4: state (odd), information (even), state, information.
  EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{19, 21, 19, 16, 19, 21}));
  EXPECT_TRUE(session.info_read);
  EXPECT_EQ(session.switch_on_text, "298");
  EXPECT_EQ(session.running_time_text, "166 ч. 40 мин.");
  EXPECT_EQ(session.answering_address_text, "3");
  EXPECT_FALSE(session.clock_absent);
  EXPECT_EQ(session.unit_clock, QDateTime(QDate(2026, 11, 24), QTime(12, 15, 30)));

  // Requests of the page: clock, identifier, address.
  {
    std::lock_guard<std::mutex> lock(session.mutex());
    session.clock_write_request = true;
    session.new_identifier = "Новый";
    session.new_address = 9;
  }
  line.unit.ClearCommands();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  // A new identifier is read back before the address changes.
  EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{22, 126, 127, 36}));
  EXPECT_EQ(session.shown_identifier, "Новый");
  EXPECT_TRUE(session.address_changed);
  EXPECT_EQ(session.new_address, -1);
  EXPECT_EQ(session.ident_stage, 1);
  EXPECT_EQ(line.device->get_addr().value, "9");
}

TEST(Gouf2Session, FailuresOfASilentUnitCountInARow) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.unit.Lock();
    line.unit.fault = sim::Gouf2Fault::kSilent;
  }
  line.device->answer_ms = 50;
  gas::Gouf2Session session(*line.device, *line.transceiver);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(Gouf2RunStep(session));
    EXPECT_EQ(session.failure_streak, i);
  }
  EXPECT_EQ(session.error_text, "при получении идентификатора: не было ответа на посланную команду");
  {
    auto lock = line.unit.Lock();
    line.unit.fault = sim::Gouf2Fault::kNone;
  }
  line.device->answer_ms = 2000;  // the answer must come in time on a loaded machine
  EXPECT_TRUE(Gouf2RunStep(session));
  EXPECT_EQ(session.failure_streak, 0);
  EXPECT_TRUE(session.error_text.empty());
}

TEST(Gouf2Session, SearchProbesEveryAddressOnce) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.unit.Lock();
    line.unit.other_units = {40};
  }
  gas::Gouf2Session session(*line.device, *line.transceiver);
  Gouf2SetPage(session, gas::kGouf2PageSearch);
  ASSERT_TRUE(Gouf2RunStep(session));  // no search, no identification on this page
  EXPECT_TRUE(line.unit.Commands().empty());
  {
    std::lock_guard<std::mutex> lock(session.mutex());
    session.search_address = 0;
  }
  std::vector<std::pair<int, std::string>> found;
  int steps = 0;
  for (; steps < 300; ++steps) {
    {
      std::lock_guard<std::mutex> lock(session.mutex());
      if (session.search_address == gas::kGouf2NoSearch) break;
      // The 253 silent addresses cost a short wait each; the two units get
      // time enough for a loaded machine.
      const int32_t next = session.search_address;
      line.device->answer_ms = next == 3 || next == 40 ? 1000 : 60;
    }
    EXPECT_TRUE(Gouf2RunStep(session));
    std::lock_guard<std::mutex> lock(session.mutex());
    EXPECT_EQ(session.next_delay, 0);
    if (session.found_address != -1) found.emplace_back(session.found_address, session.found_identifier);
    session.found_address = -1;
  }
  EXPECT_EQ(steps, 255);
  EXPECT_EQ(found, (std::vector<std::pair<int, std::string>>{{3, "Котельная"}, {40, "Котельная"}}));
  EXPECT_EQ(line.device->unit_address.load(), 3);
  EXPECT_EQ(session.failure_streak, 0);  // a silent address is no failed step
  EXPECT_EQ(line.device->failed.load(), 253u);
}

TEST(Gouf2Session, AutomationPageReadsThenWritesTheSituations) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.unit.Lock();
    line.unit.counts = {0, 4, 10, 2, 0, 0, 0, 0, 25};
    line.unit.types = {2, 0, 0, 0};
    line.unit.logical[0][0] = 17;
    line.unit.masks[0] = 0xFE;  // situation 0 switches channel 0 on
  }
  gas::Gouf2Session session(*line.device, *line.transceiver);
  for (int i = 0; i < 1 + 7; ++i) ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  EXPECT_EQ(session.read_stage, gas::kGouf2StageIdle);
  EXPECT_TRUE(session.settings_read_complete);
  EXPECT_EQ(session.working.delay, 25);
  EXPECT_EQ(session.working.situations[0].block_count, 4);
  EXPECT_EQ(session.working.situations[0].logical[0], 17);
  EXPECT_EQ(session.working.situations[0].on_mask[0], 0x01);
  EXPECT_EQ(session.working.situations[1].first_signal, 10);
  EXPECT_EQ(session.unit_copy, session.working);
  line.unit.ClearCommands();
  {
    std::lock_guard<std::mutex> lock(session.mutex());
    session.working.situations[1].type = 3;
    session.write_stage = 0;
  }
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  // The settings read again (counts, masks, types, the logical numbers of
  // the one situation of kind 2) just before they are written.
  EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{25, 27, 34, 37, 26, 28, 33, 38}));
  EXPECT_EQ(session.unit_copy, session.working);
  {
    auto lock = line.unit.Lock();
    EXPECT_EQ(line.unit.types[1], 3);
  }
  line.unit.ClearCommands();
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;  // idle: the state exchange
  EXPECT_EQ(line.unit.Commands(), std::vector<uint8_t>{19});
}

TEST(Gouf2Session, TpKindSendsOnlyStatusAndSignalsWhileNothingChanges) {
  Gouf2Line line(true);
  ASSERT_TRUE(line.ok()) << line.error;
  gas::Gouf2Session session(*line.device, *line.transceiver);
  Gouf2SetPage(session, gas::kGouf2PageSignals);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  EXPECT_EQ(session.shown_version, "2.5");
  line.unit.ClearCommands();
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{19, 20, 18, 19}));
  line.unit.ClearCommands();
  {
    std::lock_guard<std::mutex> lock(session.mutex());
    gas::SetGouf2Bit(session.wanted, 7, 0);
  }
  ASSERT_TRUE(Gouf2RunStep(session)) << session.error_text;
  EXPECT_EQ(line.unit.Commands(), (std::vector<uint8_t>{19, 17, 20, 18, 19}));
  EXPECT_EQ(gas::Gouf2Bit(session.confirmed, 7), 0);
}

TEST(Gouf2Session, WorkerRunsStepsUntilStopped) {
  Gouf2Line line(false);
  ASSERT_TRUE(line.ok()) << line.error;
  gas::Gouf2Session session(*line.device, *line.transceiver);
  Gouf2SetPage(session, gas::kGouf2PageSignals);
  std::atomic<int> refreshes{0};
  std::mutex waiting;
  std::condition_variable refreshed;
  {
    gas::gouf2_thread worker(session, [&](std::function<void()> done) {
      ++refreshes;
      refreshed.notify_all();
      done();
    });
    std::unique_lock<std::mutex> lock(waiting);
    // Identification and the first read follow at once; the state
    // exchange after them waits its second unless woken.
    ASSERT_TRUE(refreshed.wait_for(lock, std::chrono::seconds(20), [&] { return refreshes >= 3; }));
    worker.Wake();
    ASSERT_TRUE(refreshed.wait_for(lock, std::chrono::seconds(20), [&] { return refreshes >= 4; }));
  }
  std::lock_guard<std::mutex> lock(session.mutex());
  EXPECT_GE(session.cycle_counter, 4);
  EXPECT_EQ(session.cycle_counter, refreshes.load());
  EXPECT_TRUE(session.outputs_initialised);
}

TEST(Gouf2Session, NameFilesHold256LinesJoinedByLf) {
  testsupport::TempDir dir;
  gas::Gouf2Names names = gas::LoadGouf2Names(dir.path(), 7);
  EXPECT_EQ(names.signal_names[0], "");
  EXPECT_EQ(names.control_names[32], "Проверка газа");
  EXPECT_EQ(names.control_names[33], "Блокировка газа");
  names.signal_names[0] = "Котёл";
  names.signal_names[255] = "Последний";
  names.control_names[1] = "Клапан";
  ASSERT_TRUE(gas::SaveGouf2Names(dir.path(), 7, names));
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(dir.path() + "/za-7.txt", sys::kArchiveFileLimit, bytes));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 255);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  ASSERT_TRUE(sys::ReadWholeFile(dir.path() + "/cntrl-7.txt", sys::kArchiveFileLimit, bytes));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 255);
  const gas::Gouf2Names loaded = gas::LoadGouf2Names(dir.path(), 7);
  EXPECT_EQ(loaded.signal_names, names.signal_names);
  EXPECT_EQ(loaded.control_names, names.control_names);
  // A control file of fewer than 34 lines still names the two gas rows.
  ASSERT_TRUE(sys::WriteFileAtomically(dir.path() + "/cntrl-8.txt", "a\nb"));
  const gas::Gouf2Names short_file = gas::LoadGouf2Names(dir.path(), 8);
  EXPECT_EQ(short_file.control_names[1], "b");
  EXPECT_EQ(short_file.control_names[2], "");
  EXPECT_EQ(short_file.control_names[32], "Проверка газа");
}

}  // namespace
