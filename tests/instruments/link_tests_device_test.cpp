// Link tests and serial-number reads against simulated instruments: the
// Ethernet I/O controller on a loopback UDP peer, a TEM-106 on a
// pseudo-terminal mapped as a COM port, and a TEM-106 on the serial port of a
// line adapter behind a site's controller (the controller simulator with its
// line model on a pseudo-terminal).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "instruments/device_factory.h"
#include "sim/controller_pty.h"
#include "sim/cc101_meter_sim.h"
#include "sim/controller_sim.h"
#include "sim/instrument_sim.h"
#include "sim/line_bus_sim.h"
#include "site/site_list.h"
#include "support/loopback_peers.h"
#include "support/pty_pair.h"
#include "support/event_pump.h"

namespace {

using sim::InstrumentFault;
using testsupport::Bytes;

std::unique_ptr<rs_device> Ready(uint32_t type, const std::string& conn, const std::string& addr) {
  std::unique_ptr<rs_device> d(CreateDevice(type));
  d->set_name("n");
  d->set_dir("d");
  d->set_conn(conn);
  d->set_addr(addr);
  return d;
}

TEST(LbneLinkTest, ValidRecordBadChecksumShortAndSilent) {
  const struct {
    InstrumentFault fault;
    int32_t status;
    const char* text;
  } cases[] = {
      {InstrumentFault::kNone, kStatusAnswered, ""},
      {InstrumentFault::kBadChecksum, kStatusNoAnswer, "Ошибка в ответе ЛБН-Е"},
      {InstrumentFault::kShort, kStatusNoAnswer, "Нет UDP ответа"},
      {InstrumentFault::kSilent, kStatusNoAnswer, "Нет UDP ответа"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    testsupport::LoopbackUdpPeer peer([&](const Bytes& in) {
      Bytes out = sim::LbneAnswer(in, c.fault);
      return out.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{out};
    });
    for (uint32_t type : {13u, 14u}) {
      auto d = Ready(type, "udp,127.0.0.1:" + std::to_string(peer.port()) + ",200", "");
      std::string text;
      EXPECT_EQ(d->check_link(&text), c.status == kStatusAnswered);
      EXPECT_EQ(d->status, c.status);
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(d->get_lasterr().value, c.text);
    }
    ASSERT_FALSE(peer.Received().empty());
    EXPECT_EQ(peer.Received().front(), Bytes({'V', 'O', 'R', 'T', 'A', 'N', '_', 'F', 'I', 'N', 'D', '_', '2', 0, 0, 0}));
  }
}

TEST(Tem106LinkTest, ProbeBytesOnASerialLineAndTheSerialNumber) {
  for (InstrumentFault fault : {InstrumentFault::kNone, InstrumentFault::kBadChecksum}) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    pty.MapAsCom(61);
    auto pending = std::make_shared<Bytes>();
    pty.StartResponder([pending, fault](const Bytes& chunk) {
      pending->insert(pending->end(), chunk.begin(), chunk.end());
      const size_t need = pending->size() >= 4 && (*pending)[3] == 0x0F ? 10 : 7;
      if (pending->size() < need) return Bytes{};
      Bytes request(pending->begin(), pending->begin() + static_cast<long>(need));
      pending->clear();
      return sim::Tem106Answer(request, 1, 0x01020304, fault);
    });
    auto d = Ready(1, "com61,7:0:0", "1");
    std::string text;
    const bool ok = d->check_link(&text);
    ASSERT_TRUE(pty.WaitReceived(7, testsupport::kHungTestMs));
    EXPECT_EQ(pty.Received(), Bytes({0x55, 0x01, 0xFE, 0x00, 0x00, 0x00, 0xAB}));
    if (fault == InstrumentFault::kNone) {
      EXPECT_TRUE(ok) << text;
      EXPECT_EQ(d->status, kStatusAnswered);
      pty.ClearReceived();
      // The TEM-106 reads its serial number over the line.
      EXPECT_TRUE(d->fetch_serial(&text)) << text;
      EXPECT_EQ(d->serial, "16909060");
      ASSERT_TRUE(pty.WaitReceived(10, testsupport::kHungTestMs));
      const Bytes sent = pty.Received();
      uint8_t sum = 0;
      for (size_t i = 0; i < 9; ++i) sum = static_cast<uint8_t>(sum + sent[i]);
      EXPECT_EQ(sent, Bytes({0x55, 0x01, 0xFE, 0x0F, 0x01, 0x03, 0x01, 0x52, 0x0C, static_cast<uint8_t>(255 - sum)}));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(d->status, kStatusNoAnswer);
      EXPECT_EQ(text, "Ошибка в полученном от ТЕМ блоке");
      // The memory read answered with a wrong sum gives no serial number.
      d->serial = "before";
      EXPECT_FALSE(d->fetch_serial(&text));
      EXPECT_EQ(text, "Ошибка в полученном от ТЕМ блоке");
      EXPECT_NE(d->serial, "16909060");
    }
  }
}

// A site "Дом" whose controller is the simulator on a pseudo-terminal, with
// a line adapter at address 12 whose serial port holds a TEM-106 at its
// address 1.
class BehindLineAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(on_pty_.ok());
    on_pty_.MapAsCom(kCom);
    line_.AttachTo(controller_, false);
    port_ = std::make_shared<sim::AdapterPort>();
    port_->instrument = [this](uint8_t b) {
      pending_.push_back(b);
      const size_t need = pending_.size() >= 4 && pending_[3] == 0x0F ? 10 : 7;
      if (pending_.size() < need) return Bytes{};
      Bytes request(pending_.begin(), pending_.begin() + static_cast<long>(need));
      pending_.clear();
      return sim::Tem106Answer(request, 1, 0x01020304, InstrumentFault::kNone);
    };
    line_.SetDevice(12, sim::PortAdapter(54, port_));
    saved_count_ = SiteCount;
    saved_first_ = SiteRecords[0];
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Name = "Дом";
    SiteRecords[0].ConnectionKind = 0;
    SiteRecords[0].SerialText = std::to_string(kCom);
    SiteRecords[0].Version.version_number = 250;
    SiteCount = 1;
  }
  void TearDown() override {
    on_pty_.Stop();
    SiteRecords[0] = saved_first_;
    SiteCount = saved_count_;
  }
  static constexpr int kCom = 63;
  sim::ControllerOnPty on_pty_{250};
  sim::ControllerSim& controller_ = on_pty_.sim;
  sim::LineBusSim line_;
  std::shared_ptr<sim::AdapterPort> port_;
  Bytes pending_;
  int saved_count_ = 0;
  SObjectRecord saved_first_;
};

TEST_F(BehindLineAdapter, ProbeTravelsThroughTheAdapterPort) {
  auto d = Ready(1, "drbf,Дом,12,7:0:0", "1");
  std::string text;
  EXPECT_TRUE(d->check_link(&text)) << text;
  EXPECT_EQ(d->status, kStatusAnswered);
  // The adapter was set to the instrument's line and sent the probe.
  EXPECT_EQ(line_.WithDevice(12, [](sim::LineDevice& dev) { return dev.port->written; }),
            Bytes({0x55, 0x01, 0xFE, 0x00, 0x00, 0x00, 0xAB}));
}

TEST_F(BehindLineAdapter, AdapterThatCannotSetItsLineSendsNothing) {
  line_.WithDevice(12, [](sim::LineDevice& dev) { dev.port->takes_mode = false; });
  auto d = Ready(1, "drbf,Дом,12,7:0:0", "1");
  std::string text;
  EXPECT_FALSE(d->check_link(&text));
  // No transceiver could be made: the line was never set up for the probe.
  EXPECT_EQ(d->status, kStatusNoTransceiver);
  EXPECT_EQ(text, "Ошибка смены режима ДРБФ [41]");
  EXPECT_TRUE(line_.WithDevice(12, [](sim::LineDevice& dev) { return dev.port->written.empty(); }));
}

// A serial instrument on a pseudo-terminal mapped as COM<n>: bytes are
// collected until the simulator's answer function recognises a whole request.
class SerialInstrument {
 public:
  using AnswerFn = std::function<Bytes(const Bytes& pending)>;
  SerialInstrument(int com, AnswerFn answer) {
    EXPECT_TRUE(pty_.ok());
    pty_.MapAsCom(com);
    auto pending = std::make_shared<Bytes>();
    pty_.StartResponder([pending, answer](const Bytes& chunk) {
      pending->insert(pending->end(), chunk.begin(), chunk.end());
      Bytes out = answer(*pending);
      if (!out.empty()) pending->clear();
      return out;
    });
  }
  testsupport::PtyPair& pty() { return pty_; }

 private:
  testsupport::PtyPair pty_;
};

TEST(MeterLinkTests, Mercury230OpensLevelTwoAndReadsTheSerial) {
  auto meter = std::make_shared<sim::Mercury230Sim>(17, Bytes{'1', '2', '3', '4', '5', '6'}, Bytes{12, 34, 5, 67});
  std::mutex lock;
  SerialInstrument line(64, [meter, &lock](const Bytes& pending) {
    std::lock_guard<std::mutex> guard(lock);
    return meter->Answer(pending);
  });
  // A right password: the link test and the serial number.
  auto d = Ready(5, "com64,7:0:0", "17,123456");
  std::string text;
  EXPECT_TRUE(d->check_link(&text)) << text;
  EXPECT_EQ(d->status, kStatusAnswered);
  EXPECT_TRUE(d->fetch_serial(&text)) << text;
  EXPECT_EQ(d->serial, "12340567");

  // A wrong password: the meter's reply code gives the text, no serial.
  auto wrong = Ready(5, "com64,7:0:0", "17,654321");
  EXPECT_FALSE(wrong->check_link(&text));
  EXPECT_EQ(wrong->status, kStatusNoAnswer);
  EXPECT_EQ(text, "Не открыт канал связи");
  EXPECT_FALSE(wrong->fetch_serial(&text));
  EXPECT_EQ(wrong->serial, "");

  // A garbled answer (its CRC bytes swapped, or another meter's) to the
  // link test, the channel opening or the serial read: the meter does not
  // answer and no serial number is taken.
  const struct {
    InstrumentFault fault;
    const char* text;
  } garbled[] = {{InstrumentFault::kBadChecksum, "Ошибка CRC в полученном от Меркурия 230 блоке"},
                 {InstrumentFault::kWrongAddress, "Ответ не соответствует запросу"}};
  for (const auto& g : garbled) {
    SCOPED_TRACE(g.text);
    {
      std::lock_guard<std::mutex> guard(lock);
      meter->fault = g.fault;
    }
    d->serial = "before";
    EXPECT_FALSE(d->check_link(&text));
    EXPECT_EQ(d->status, kStatusNoAnswer);
    EXPECT_EQ(text, g.text);
    EXPECT_FALSE(d->fetch_serial(&text));
    EXPECT_EQ(text, g.text);
    EXPECT_NE(d->serial, "12340567");
  }

  // Silent: the transceiver's text.
  {
    std::lock_guard<std::mutex> guard(lock);
    meter->fault = InstrumentFault::kSilent;
  }
  EXPECT_FALSE(d->check_link(&text));
  EXPECT_EQ(d->status, kStatusNoAnswer);
  EXPECT_FALSE(text.empty());
}

TEST(MeterLinkTests, Mercury200And203CommandTwentyOne) {
  const struct {
    uint32_t type;
    const char* addr;
    uint32_t on_the_wire;  // what the meter answers to
    InstrumentFault fault;
    bool ok;
    const char* text;
  } cases[] = {
      {6, "12345678", 345678, InstrumentFault::kNone, true, ""},  // Mercury 200: the number modulo 1000000
      {24, "12345678", 12345678, InstrumentFault::kNone, true, ""},  // Mercury 203: the whole number
      {6, "12345678", 345678, InstrumentFault::kBadChecksum, false, "Ошибка CRC в полученном от Меркурия 200 блоке"},
      {24, "12345678", 12345678, InstrumentFault::kBadChecksum, false,
       "Ошибка CRC в полученном от Меркурия 200 блоке"},
      // Another meter's answer, or another command's, under a right CRC.
      {6, "12345678", 345678, InstrumentFault::kWrongAddress, false, "Ответ не соответствует запросу"},
      {24, "12345678", 12345678, InstrumentFault::kOtherCommand, false, "Ответ не соответствует запросу"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.ok ? " ok" : " bad crc"));
    SerialInstrument line(65, [c](const Bytes& pending) { return sim::Mercury200Answer(pending, c.on_the_wire, c.fault); });
    auto d = Ready(c.type, "com65,7:0:0", c.addr);
    std::string text;
    EXPECT_EQ(d->check_link(&text), c.ok) << text;
    EXPECT_EQ(d->status, c.ok ? kStatusAnswered : kStatusNoAnswer);
    if (!c.ok) EXPECT_EQ(text, c.text);
    // The serial number is the address text, without an exchange.
    line.pty().ClearReceived();
    EXPECT_TRUE(d->fetch_serial(&text));
    EXPECT_EQ(d->serial, c.addr);
    EXPECT_TRUE(line.pty().Received().empty());
  }
}

TEST(MeterLinkTests, Km5CommandEight) {
  const struct {
    const char* addr;
    InstrumentFault fault;
    bool ok;
  } cases[] = {
      {"1a2b3c4d", InstrumentFault::kNone, true},
      {"0", InstrumentFault::kNone, true},  // "QRST": any calculator answers
      {"1a2b3c4d", InstrumentFault::kBadChecksum, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addr);
    SerialInstrument line(66, [c](const Bytes& pending) { return sim::Km5Answer(pending, 0x1A2B3C4D, c.fault); });
    auto d = Ready(3, "com66,7:0:0", c.addr);
    std::string text;
    EXPECT_EQ(d->check_link(&text), c.ok) << text;
    if (!c.ok) EXPECT_EQ(text, "Ошибка в полученном от КМ5 блоке");
    ASSERT_TRUE(line.pty().WaitReceived(16, testsupport::kHungTestMs));
    EXPECT_EQ(line.pty().Received()[4], 8);
  }
}

TEST(MeterLinkTests, Vkt7SerialRead) {
  const struct {
    InstrumentFault fault;
    bool ok;
    const char* serial_or_text;
  } cases[] = {
      {InstrumentFault::kNone, true, "12345"},
      {InstrumentFault::kShort, false, "Получено недостаточно байтов: 12 (необходимо хотя бы 16)"},
      {InstrumentFault::kSilent, false, "Нет ответа на посланную команду"},
      // A garbled answer gives no serial number.
      {InstrumentFault::kBadChecksum, false, "Ошибка CRC в полученном от ВКТ-7 блоке"},
      {InstrumentFault::kWrongAddress, false, "Ответ не соответствует запросу"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial_or_text);
    SerialInstrument line(67, [c](const Bytes& pending) { return sim::Vkt7Answer(pending, 4, "00012345", c.fault); });
    auto d = Ready(4, "com67,7:0:0", "4");
    std::string text;
    EXPECT_EQ(d->fetch_serial(&text), c.ok) << text;
    if (c.ok) {
      EXPECT_EQ(d->serial, c.serial_or_text);
    } else {
      EXPECT_EQ(text, c.serial_or_text);
      EXPECT_EQ(d->serial, "");
    }
  }
}

// The CC101's link test takes only the meter's own intact answer: a wrong
// CRC, a changed data byte under the old CRC, another meter's answer or a
// cut one is no answer of the meter.
TEST(MeterLinkTests, Cc101AnswerMustBeWholeAndItsOwn) {
  using Fault = sim::Cc101Meter::Fault;
  const struct {
    Fault fault;
    bool ok;
    const char* text;  // null: the transceiver's own text
  } cases[] = {
      {Fault::kNone, true, ""},
      {Fault::kWrongChecksum, false, "Ошибка в контрольной сумме ответа..."},
      {Fault::kGarbled, false, "Ошибка в контрольной сумме ответа..."},
      {Fault::kWrongAddress, false, "Ответ не соответствует запросу"},
      {Fault::kShort, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    auto meter = std::make_shared<sim::Cc101Meter>();
    meter->fault = c.fault;
    SerialInstrument line(68, [meter](const Bytes& pending) {
      std::string text(pending.begin(), pending.end());
      return meter->Take(text);
    });
    auto d = Ready(25, "com68,7:0:0", "32");
    std::string text;
    EXPECT_EQ(d->check_link(&text), c.ok) << text;
    EXPECT_EQ(d->status, c.ok ? kStatusAnswered : kStatusNoAnswer);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_FALSE(text.empty());
    }
  }
}

TEST(SptLinkTest, SilentAt9600IsAskedAgainAt2400) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(81);
  // Opened before the program takes the port exclusively: reads the line's
  // speed while the instrument is asked.
  const int watch = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(watch, 0);
  auto pending = std::make_shared<Bytes>();
  auto requests = std::make_shared<std::atomic<int>>(0);
  auto speeds = std::make_shared<std::vector<speed_t>>();
  pty.StartResponder([=](const Bytes& chunk) {
    pending->insert(pending->end(), chunk.begin(), chunk.end());
    // Wake-up bytes (FF) come first; a request ends with 16.
    while (!pending->empty() && pending->front() == 0xFF) pending->erase(pending->begin());
    if (pending->size() < 9) return Bytes{};
    pending->clear();
    termios t{};
    tcgetattr(watch, &t);
    speeds->push_back(cfgetospeed(&t));
    if (++*requests == 1) return Bytes{};  // silent at the first speed
    Bytes a{0x10, 0x01, 0x3F, 'T', '+', 0x00, 0, 0x16};
    uint8_t sum = 0;
    for (int i = 1; i <= 5; ++i) sum = static_cast<uint8_t>(sum + a[static_cast<size_t>(i)]);
    a[6] = static_cast<uint8_t>(~sum);
    return a;
  });
  auto d = Ready(10, "com81,6:0:0", "1");
  std::string text;
  EXPECT_TRUE(d->check_link(&text)) << text;
  EXPECT_EQ(d->status, kStatusAnswered);
  EXPECT_EQ(requests->load(), 2);
  ASSERT_EQ(speeds->size(), 2u);
  EXPECT_EQ((*speeds)[0], B9600);
  EXPECT_EQ((*speeds)[1], B2400);
  close(watch);
}

TEST(OfflineSerial, TypesThatKeepTheSerialAsTheirAddress) {
  for (uint32_t type : {3u, 6u, 7u, 8u, 24u}) {
    SCOPED_TRACE(type);
    auto d = Ready(type, "none", "12");
    d->set_conn("com1");
    std::string text;
    EXPECT_TRUE(d->fetch_serial(&text));
    EXPECT_EQ(d->serial, "12");
  }
  auto kza = Ready(20, "com1", "");
  EXPECT_EQ(kza->test_link(nullptr, nullptr), kStatusNotTested);
}

}  // namespace
