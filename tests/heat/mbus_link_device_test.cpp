// The M-Bus exchange and bus search against simulated slaves on a
// pseudo-terminal: echo detection once per link and answers read after the
// echo, the texts of the answer faults, and the primary and secondary
// searches with a collision between two slaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/program_globals.h"
#include "heat/mbus_exchange.h"
#include "heat/mbus_records.h"
#include "heat/mbus_search.h"
#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "sim/mbus_slave_sim.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the M-Bus link and the bus search against simulated slaves at the far end of a
// pseudo-terminal. A responder passes the bytes sent by the link to the bus and returns what the
// bus answers, under a mutex that also guards changes made by a test while the line is live.
// Results are read from the link's public fields, from the collected error texts and from the
// journal file in a temporary folder. The search fixture adds two slaves and callbacks that
// collect what is found. The bus is set up before the responder starts.
constexpr int kMbusLinkCom = 93;

size_t MbusCount(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count as well.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class MbusLinkPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    DataFolder = dir_.path();
    pty_.MapAsCom(kMbusLinkCom);
    // Several tests look for texts in the journal, so logging is switched on before the link is
    // used.
    log_.enable(true);
    link_ = std::make_unique<heat::MbusLink>(&connection_, &log_,
                                             [this](const std::string& text) { errors_.push_back(text); });
    link_->TimeOut = 300;
  }
  // The responder uses the mutex and the bus, which are destroyed before pty_ because they are
  // declared after it. It has to be stopped while they still exist.
  void TearDown() override { pty_.StopPeer(); }
  void StartBus() {
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      return bus_.Take(chunk);
    });
    ASSERT_TRUE(connection_.AdapterOpen(kMbusLinkCom, 4, 0, 2, 0));
  }
  // Reads the whole file anew at each call, so a test sees the lines written since the last one.
  std::string Journal() { return testsupport::ReadFileBytes(dir_.File("Mbus.log")); }

  // Declared first, so it is constructed before SetUp changes DataFolder and destroyed after the
  // other members.
  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  testsupport::PtyPair pty_;
  std::mutex mutex_;
  sim::MbusBus bus_;
  TRawRS232Connection connection_;
  SERIAL_LOG log_{dir_.File("Mbus.log")};
  std::vector<std::string> errors_;
  // Declared last and so destroyed first: the link holds pointers to the connection and the log,
  // and its callback writes to errors_.
  std::unique_ptr<heat::MbusLink> link_;
};

TEST_F(MbusLinkPty, EchoIsFoundOnceAndAnswersAreReadAfterIt) {
  bus_.echo = true;
  StartBus();
  heat::MBUS_FRAME reset = heat::MbusLinkReset(5);
  ASSERT_TRUE(link_->Exchange(reset)) << (errors_.empty() ? "" : errors_[0]);
  EXPECT_TRUE(link_->EchoDetermined);
  EXPECT_TRUE(link_->EchoPresent);
  EXPECT_TRUE(link_->Acknowledged);
  // The reset is a five-byte short frame and its answer the single byte 0xE5; with the echo
  // counted in, the total would be 6.
  EXPECT_EQ(link_->Received, 1u) << "the five echoed bytes of the request are not the answer";
  heat::MBUS_FRAME read = heat::MbusReqUd2(5, true);
  ASSERT_TRUE(link_->Exchange(read));
  EXPECT_EQ(link_->Answer.control_information, 0x72);
  const std::vector<heat::MbusRow> rows = heat::MbusTelegramRows(link_->Answer);
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[7].cells[1], "12345.678");
  // Two exchanges have run by now, yet the echo is determined once and then remembered by the
  // link.
  EXPECT_EQ(MbusCount(Journal(), "Определено наличие эхо"), 1u);
  EXPECT_NE(Journal().find("Посылаются проверочные данные для определения режима эхо"), std::string::npos);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MbusLinkPty, QuietLineHasNoEcho) {
  StartBus();
  heat::MBUS_FRAME read = heat::MbusReqUd2(5, true);
  ASSERT_TRUE(link_->Exchange(read));
  EXPECT_FALSE(link_->EchoPresent);
  EXPECT_NE(Journal().find("Определено отсутствие эхо"), std::string::npos);
  EXPECT_NE(Journal().find(" Посылаем байт: 5, ждем стандартный пакет M-BUS"), std::string::npos);
}

TEST_F(MbusLinkPty, FaultTexts) {
  struct Case {
    sim::MbusBus::Fault fault;
    bool long_answer;
    std::string text;
  };
  const std::vector<Case> cases = {
      {sim::MbusBus::Fault::kSilent, false, "Прибор MBUS не отвечает..."},
      {sim::MbusBus::Fault::kWrongChecksum, true, "Ошибка в ответном LONG пакете..."},
      {sim::MbusBus::Fault::kGarbled, false, "Получен байт 0xC4 вместо 0x68..."},
      {sim::MbusBus::Fault::kShort, true, "Принято мало байтов: 19 (из 37) ...Таймаут?..."},
  };
  StartBus();
  // Marks the echo question as settled, so the single fault set below meets the request under test
  // and not a probe.
  link_->EchoDetermined = true;
  for (const Case& c : cases) {
    {
      // The responder takes the same mutex to answer, so this block must end before the exchange
      // starts; otherwise the bus could not reply.
      std::lock_guard<std::mutex> lock(mutex_);
      bus_.fault = c.fault;
      bus_.fault_count = 1;
    }
    errors_.clear();
    // A checksum or a cut in the middle needs a long answer, which the data request draws; the
    // reset is answered with a single byte.
    heat::MBUS_FRAME request = c.long_answer ? heat::MbusReqUd2(5, true) : heat::MbusLinkReset(5);
    EXPECT_FALSE(link_->Exchange(request));
    // One failed exchange must report one error, and the check is fatal because that entry is read
    // next.
    ASSERT_EQ(errors_.size(), 1u) << c.text;
    EXPECT_EQ(errors_[0], c.text);
  }
  // The fault is spent: the next answer is good again.
  heat::MBUS_FRAME request = heat::MbusLinkReset(5);
  EXPECT_TRUE(link_->Exchange(request));
}

TEST_F(MbusLinkPty, SlaveStoppingHalfwayGivesTheCounts) {
  // Ten bytes of a twenty-byte long frame.
  pty_.StartResponder([](const std::vector<uint8_t>& chunk) {
    if (chunk.empty() || chunk[0] != 0x10) return std::vector<uint8_t>();
    return std::vector<uint8_t>{0x68, 0x0E, 0x0E, 0x68, 0x08, 0x05, 0x72, 0x01, 0x02, 0x03};
  });
  // Opened here and not through StartBus, which would install the simulated bus as the responder.
  ASSERT_TRUE(connection_.AdapterOpen(kMbusLinkCom, 4, 0, 2, 0));
  link_->EchoDetermined = true;
  heat::MBUS_FRAME request = heat::MbusReqUd2(5, true);
  EXPECT_FALSE(link_->Exchange(request));
  ASSERT_EQ(errors_.size(), 1u);
  // The expected total comes from the length byte: 0x0E is 14, plus four start bytes, checksum and
  // stop makes 20.
  EXPECT_EQ(errors_[0], "Принято мало байтов: 10 (из 20) ...Таймаут?...");
}

class MbusSearchPty : public MbusLinkPty {
 protected:
  void TwoSlaves() {
    bus_.slaves.clear();
    // Both numbers end in 1, so the two slaves answer the same pattern FFFFFFF1 and collide; the
    // next digit, 1 or 2, tells them apart.
    for (uint8_t n : {11, 21}) {
      sim::MbusSlave slave;
      slave.primary = n;
      slave.identification = n;
      slave.telegrams.push_back(sim::MbusBus::DefaultRecords());
      bus_.slaves.push_back(slave);
    }
    StartBus();
  }
  heat::MbusSearchReports Recorder() {
    heat::MbusSearchReports reports;
    // The callbacks fill plain vectors without a lock, so a test that runs the search in its
    // thread reads them after WaitFor.
    reports.add_found = [this](const std::string& text) { found_.push_back(text); };
    reports.add_to_address_list = [this](const std::string& text) { listed_.push_back(text); };
    return reports;
  }
  std::vector<std::string> found_;
  std::vector<std::string> listed_;
};

TEST_F(MbusSearchPty, SecondarySearchSeparatesCollidingSlaves) {
  TwoSlaves();
  heat::TMBusSearchThread search(&connection_, &log_, Recorder());
  search.Kind = 1;
  search.Port = kMbusLinkCom;
  // Room for the bus's answers on a loaded machine: a late one would be a
  // slave not found (each address nobody answers costs this wait).
  search.TimeOut = 600;
  search.RangeStart = 0;
  // 0 to 2 covers the digits that occur in 00000011 and 00000021.
  search.RangeEnd = 2;
  search.Resume();
  search.WaitFor();
  EXPECT_TRUE(search.Done());
  EXPECT_EQ(found_, (std::vector<std::string>{"11,ABC (2400,EVEN)", "21,ABC (2400,EVEN)"}));
  EXPECT_EQ(listed_, (std::vector<std::string>{"11", "21"}));
  EXPECT_EQ(search.FoundAddress, 0xFD);
  // The first slave found is kept, not the last: 11 is stored as BCD with its lowest pair first.
  EXPECT_EQ(search.FoundIdentification, (std::array<uint8_t, 4>{0x11, 0, 0, 0}));
  const std::string journal = Journal();
  EXPECT_NE(journal.find("Поиск по адресу: FFFFFFF1"), std::string::npos);
  EXPECT_NE(journal.find("Коллизия!!!"), std::string::npos);
  EXPECT_NE(journal.find("Перешли к поиску по разряду 2"), std::string::npos);
  EXPECT_NE(journal.find("НАЙДЕН: 21,ABC (2400,EVEN)"), std::string::npos);
}

TEST_F(MbusSearchPty, PrimarySearchOverTwoSpeedsAndStopping) {
  TwoSlaves();
  heat::TMBusSearchThread search(&connection_, &log_, Recorder());
  search.Kind = 0;
  search.Port = kMbusLinkCom;
  search.TimeOut = 100;
  // One bit for each speed: 8 is bit 3 and 32 is bit 5, which the expected texts show as 2400 and
  // 9600.
  search.SpeedMask = 8 | 32;
  search.ParityMask = 2;
  search.RangeStart = 10;
  search.RangeEnd = 12;
  // Called directly, the search runs in the test's own thread and is finished on return.
  search.Execute();
  EXPECT_EQ(found_, (std::vector<std::string>{"11 (2400,EVEN)", "11 (9600,EVEN)"}));
  EXPECT_EQ(search.FoundAddress, 11);
  // The speed is reported as its bit number, and the first hit is kept although the slave also
  // answers at 9600.
  EXPECT_EQ(search.FoundSpeed, 3);
  // Three addresses, 10 to 12, at two speeds and one parity make six steps. Slave 21 lies outside
  // the range.
  EXPECT_EQ(search.Steps, 6);
  EXPECT_NE(Journal().find("Установка посл.интерфейса: скорость=9600 Четность: EVEN"), std::string::npos);

  // A search told to stop ends within one exchange.
  heat::TMBusSearchThread stopped(&connection_, &log_, Recorder());
  stopped.Port = kMbusLinkCom;
  stopped.TimeOut = 2000;
  // No slave has address 100 or above, so the search can find nothing before it is told to stop.
  stopped.RangeStart = 100;
  stopped.Resume();
  stopped.Terminate();
  stopped.WaitFor();
  EXPECT_TRUE(stopped.Done());
  // -1 stands for no address found, as 0 is itself an address.
  EXPECT_EQ(stopped.FoundAddress, -1);
}

}  // namespace
