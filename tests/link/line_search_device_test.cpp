// Line search and line-adapter pass-through over a pseudo-terminal, with the
// controller simulator and its line-bus model at the far end of the line.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line_bus_fixture.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "link/serial_controller_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "site/controller_identity.h"
#include "site/found_device_list.h"
#include "support/ask_flag.h"
#include "support/line_answer_faults.h"
#include "support/progress_recorder.h"

namespace {

using testsupport::AskFlag;
using testsupport::ProgressRecorder;
using testsupport::Setting;
using linebus::Stopwatch;

constexpr int kLineSearchCom = 46;

std::string ModelName(uint8_t id, uint16_t version, uint8_t address) {
  SRufDevice d;
  d.id = id;
  d.version = version;
  d.address = address;
  return GetDeviceModelName(d);
}

class OnPty : public ::testing::Test {
 protected:
  void Start(uint16_t version) {
    site = std::make_unique<linebus::Site>(version);
    on_pty = std::make_unique<sim::ControllerOnPty>(site->controller);
    ASSERT_TRUE(on_pty->ok());
    on_pty->MapAsCom(kLineSearchCom);
    connection = std::make_unique<TRS232Connection>(std::to_string(kLineSearchCom));
    ASSERT_TRUE(connection->Open()) << connection->GetLastErrorText();
    ASSERT_TRUE(connection->Connect()) << connection->GetLastErrorText();
    connection->SetVersionNumber(version);
    site->controller.ClearTranscript();
  }
  void TearDown() override {
    connection.reset();
    on_pty.reset();
  }
  bool PollingOn() {
    return site->controller.WithState([](sim::ControllerState& s) { return (s.poll_low & 1) != 0; });
  }
  void SetPolling(bool on) {
    site->controller.WithState([on](sim::ControllerState& s) { s.poll_low = on ? 0x81 : 0x80; });
  }

  std::unique_ptr<linebus::Site> site;
  std::unique_ptr<sim::ControllerOnPty> on_pty;
  std::unique_ptr<TRS232Connection> connection;
  AskFlag quiet{0};
};

// ---------------------------------------------------------------------------
// Line search

class LineSearch : public OnPty {
 protected:
  // The example line: an ID-45 device at 3, a line adapter of ID 55 at 7 and
  // an ID-200 device with the extension at 9.
  void PutExampleDevices() {
    site->line.SetDevice(3, sim::PlainDevice(45, 0x0304));
    site->line.SetDevice(7, sim::PlainDevice(55, 0x0102));
    site->line.SetDevice(9, sim::Id200Device(1, 0x0210));
  }
  struct Found {
    int address, id, kind, version, protocol;
    bool operator==(const Found&) const = default;
  };
  static std::vector<Found> Entries(const TRUFSearchList& list) {
    std::vector<Found> out;
    for (int i = 0; i < list.count(); ++i)
      out.push_back({list[i].address, list[i].id, list[i].kind, list[i].version, list[i].search_mode});
    return out;
  }
  // Line commands 255 of the search loops (data 0) by block.
  int IdProbes(uint8_t block) {
    int n = 0;
    for (const auto& r : site->line.Transcript()) n += r.block == block && r.command == 255;
    return n;
  }
  Setting<uint8_t> drbf{DetectDRBF, 0};
  Setting<int32_t> opros{TestOpros, 1};
};

TEST_F(LineSearch, ClassicSearchGivesTheExampleModels) {
  Start(240);  // class 1, number 240: the classic protocol only
  PutExampleDevices();
  SetPolling(true);
  ProgressRecorder progress;
  TRUFSearchList list(260);
  Stopwatch watch;
  EXPECT_EQ(connection->SearchLineDevices(&list), 3);
  const std::vector<Found> expected = {{3, 45, 23, 0x0304, 0}, {7, 55, 25, 0x0102, 0}, {9, 200, 45, 0x0210, 0}};
  EXPECT_EQ(Entries(list), expected);
  EXPECT_EQ(connection->GetLastError(), 0);
  EXPECT_EQ(IdProbes(34), 0);
  EXPECT_TRUE(PollingOn());  // switched off for the search, back on after it
  // The window: the classic caption only, hidden at the end; a status per
  // address.
  ASSERT_EQ(progress.shows.size(), 2u);
  EXPECT_EQ(progress.shows[0], std::make_pair(255, std::string("Поиск classic датчиков... (Esc - прервать)")));
  EXPECT_EQ(progress.shows[1].first, 0);
  ASSERT_EQ(progress.statuses.size(), 255u);
  EXPECT_EQ(progress.statuses[0], "Поиск classic датчиков... Адрес: 1  Найдено: 0 ");
  EXPECT_EQ(progress.statuses[9], "Поиск classic датчиков... Адрес: 10  Найдено: 3 ");
  EXPECT_EQ(progress.positions.front(), 1);
  EXPECT_EQ(progress.positions.back(), 255);
  RecordProperty("search_ms", static_cast<int>(watch.Ms()));
}

TEST_F(LineSearch, ProtocolByteFollowsTheVersionGate) {
  Start(250);  // class 1 above 242: the CRC search, then the classic one
  PutExampleDevices();
  // 3 and 9 answer both forms (each pass lists them); 7 is an older
  // device of the classic form only.
  for (const uint8_t address : {3, 9}) site->line.WithDevice(address, [](sim::LineDevice& d) { d.crc = true; });
  ProgressRecorder progress;
  TRUFSearchList list(260);
  EXPECT_EQ(connection->SearchLineDevices(&list), 5);
  const std::vector<Found> expected = {{3, 45, 23, 0x0304, 1},
                                       {9, 200, 45, 0x0210, 1},
                                       {3, 45, 23, 0x0304, 0},
                                       {7, 55, 25, 0x0102, 0},
                                       {9, 200, 45, 0x0210, 0}};
  EXPECT_EQ(Entries(list), expected);
  // The CRC probes go with block 34 and value 196 from address 1.
  EXPECT_EQ(IdProbes(34), 2 * 253 + 2);  // 2 attempts where nothing answers, 1 at 3 and 9
  for (const auto& r : site->line.Transcript()) {
    if (r.block == 34) EXPECT_EQ(+r.value, 196);
    if (r.block == 32) EXPECT_EQ(+r.value, 0);
  }
  const auto t = site->line.Transcript();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.front().block, 34);
  EXPECT_EQ(t.front().address, 1);
  ASSERT_EQ(progress.shows.size(), 3u);
  EXPECT_EQ(progress.shows[0].second, "Поиск CRC датчиков... (Esc - прервать)");
  EXPECT_EQ(progress.shows[1].second, "Поиск classic датчиков... (Esc - прервать)");
  EXPECT_EQ(progress.statuses[0], "Поиск CRC датчиков... Адрес: 1  Найдено: 0 ");
}

TEST_F(LineSearch, Class7SearchesCrcFromAddressZeroOnly) {
  Start(2250);
  PutExampleDevices();
  site->line.SetDevice(0, sim::PlainDevice(116, 0x0101));
  // CRC devices that the kind detection still reaches in the classic form.
  for (const uint8_t address : {0, 3, 7, 9}) site->line.WithDevice(address, [](sim::LineDevice& d) { d.crc = true; });
  ProgressRecorder progress;
  TRUFSearchList list(260);
  EXPECT_EQ(connection->SearchLineDevices(&list), 4);
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list[0].address, 0);
  EXPECT_EQ(list[0].kind, 37);
  for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list[i].search_mode, 1);
  ASSERT_EQ(progress.shows.size(), 2u);  // the CRC caption, then hidden
  EXPECT_EQ(progress.positions.front(), 0);
  // Only the detection of found devices uses block 32.
  for (const auto& r : site->line.Transcript())
    if (r.block == 32) EXPECT_TRUE(r.address == 0 || r.address == 3 || r.address == 7 || r.address == 9);
}

TEST_F(LineSearch, EscRestoresPollingAndKeepsWhatWasFound) {
  Start(250);
  PutExampleDevices();
  site->line.WithDevice(3, [](sim::LineDevice& d) { d.crc = true; });  // found by the CRC pass before Esc
  SetPolling(true);
  ProgressRecorder progress;
  progress.cancel_at = 5;
  TRUFSearchList list(260);
  EXPECT_EQ(connection->SearchLineDevices(&list), 1);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list[0].address, 3);
  EXPECT_EQ(connection->GetLastError(), 0);
  EXPECT_TRUE(PollingOn());
  ASSERT_EQ(progress.shows.size(), 2u);  // no classic search after Esc
  EXPECT_EQ(progress.shows.back().first, 0);
  for (const auto& r : site->line.Transcript()) EXPECT_LT(r.address, 5);
}

TEST_F(LineSearch, PollingOffBeforeStaysOff) {
  Start(240);
  SetPolling(false);
  ProgressRecorder progress;
  progress.cancel_at = 2;  // Esc in the classic search
  TRUFSearchList list(260);
  EXPECT_EQ(connection->SearchLineDevices(&list), 0);
  EXPECT_FALSE(PollingOn());
  EXPECT_EQ(connection->GetLastError(), 0);
  EXPECT_EQ(progress.shows.back().first, 0);
}

// ---------------------------------------------------------------------------
// An outside instrument behind a line adapter, as if on a serial port

class PassThrough : public OnPty {
 protected:
  void SetUp() override {
    Start(250);
    port = std::make_shared<sim::AdapterPort>();
    // The instrument answers each request line "Q<n>\r" with "A<n>\r\n".
    port->instrument = [this](uint8_t b) {
      received.push_back(b);
      if (b != '\r') return std::vector<uint8_t>{};
      std::string request(received.begin(), received.end());
      received.clear();
      if (request.size() < 2 || request[0] != 'Q') return std::vector<uint8_t>{};
      std::string answer = "A" + request.substr(1, request.size() - 2) + "\r\n";
      return std::vector<uint8_t>(answer.begin(), answer.end());
    };
    site->line.SetDevice(12, sim::PortAdapter(54, port));
  }
  std::shared_ptr<sim::AdapterPort> port;
  std::vector<uint8_t> received;
};

TEST_F(PassThrough, WriteRequestReadAnswer) {
  ASSERT_TRUE(connection->AdapterOpen(12, 7, 0, 2, 0)) << connection->GetLastErrorText();
  EXPECT_EQ(site->line.WithDevice(12, [](sim::LineDevice& d) { return d.port->mode; }), 0x87);
  ASSERT_TRUE(connection->AdapterPurge());
  const std::string request = "Q17\r";
  ASSERT_TRUE(connection->AdapterWrite(reinterpret_cast<const uint8_t*>(request.data()),
                                       static_cast<int32_t>(request.size())))
      << connection->GetLastErrorText();
  EXPECT_EQ(port->frame_marks, (std::vector<int>{1, 0}));
  int32_t waiting = -1;
  ASSERT_TRUE(connection->AdapterGetInQueue(&waiting));
  EXPECT_EQ(waiting, 5);
  uint8_t answer[5] = {};
  ASSERT_TRUE(connection->AdapterRead(answer, 5)) << connection->GetLastErrorText();
  EXPECT_EQ(std::string(answer, answer + 5), "A17\r\n");
  EXPECT_EQ(connection->GetLastError(), 0);

  // A second request: the toggles go on alternating.
  const std::string again = "Q2\r";
  ASSERT_TRUE(connection->AdapterWrite(reinterpret_cast<const uint8_t*>(again.data()), 3));
  uint8_t back[4] = {};
  ASSERT_TRUE(connection->AdapterRead(back, 4));
  EXPECT_EQ(std::string(back, back + 4), "A2\r\n");
  EXPECT_EQ(std::string(port->written.begin(), port->written.end()), "Q17\rQ2\r");

  int32_t address = -1, baud = -1, stop = -1, parity = -1;
  ASSERT_TRUE(connection->AdapterGetSettings(&address, &baud, &stop, &parity));
  EXPECT_EQ(address, 12);
  EXPECT_EQ(baud, 7);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(parity, 2);
  EXPECT_EQ(connection->AdapterDescribe(256),
            "Скорость: 19200 Стоп бит: 1 Четность: чет [ДРБФ ADDR=12 ID=54 VER=513 (" +
                ModelName(54, 0x0201, 12) + ")]");
}

TEST_F(PassThrough, AnswerLateBeyondTheTimeoutGives37) {
  port->answer_delay_ms = 1500;
  ASSERT_TRUE(connection->AdapterOpen(12, 6, 0, 0, 0));
  const std::string request = "Q1\r";
  ASSERT_TRUE(connection->AdapterWrite(reinterpret_cast<const uint8_t*>(request.data()), 3));
  uint8_t answer[4];
  Stopwatch watch;
  EXPECT_FALSE(connection->AdapterRead(answer, 4));
  const uint64_t ms = watch.Ms();
  EXPECT_EQ(connection->GetLastError(), 37);
  EXPECT_EQ(connection->GetLastErrorText(), "ДРБФ не получил ответ по RS-232 (из внешнего устройства)");
  EXPECT_GE(ms, 500u);
  EXPECT_LT(ms, 1500u + 3000u);
  // With a longer time-out the same answer arrives.
  connection->SetTimeout(3000);
  ASSERT_TRUE(connection->AdapterRead(answer, 4)) << connection->GetLastErrorText();
  EXPECT_EQ(std::string(answer, answer + 4), "A1\r\n");
}

TEST_F(PassThrough, AdapterErrors) {
  // Mode not taken.
  site->line.WithDevice(12, [](sim::LineDevice& d) { d.port->takes_mode = false; });
  EXPECT_FALSE(connection->AdapterOpen(12, 11, 0, 1, 0));
  EXPECT_EQ(connection->GetLastError(), 41);
  EXPECT_EQ(connection->GetLastErrorText(), "Ошибка смены режима ДРБФ");
  // Output buffer full.
  site->line.WithDevice(12, [](sim::LineDevice& d) { d.port->output_full = true; });
  ASSERT_TRUE(connection->AdapterOpen(12, 64, 0, 0, 0));
  EXPECT_FALSE(connection->AdapterWriteByte('Q'));
  EXPECT_EQ(connection->GetLastError(), 40);
  EXPECT_EQ(connection->GetLastErrorText(), "Буфер ДРБФ переполнен");
  // No adapter at the address.
  ASSERT_TRUE(connection->AdapterOpen(13, 64, 0, 0, 0));
  uint8_t b;
  EXPECT_FALSE(connection->AdapterReadByte(&b));
  EXPECT_EQ(connection->GetLastError(), 36);
  EXPECT_EQ(connection->GetLastErrorText(), "ДРБФ не отвечает по РУФ-47");
  EXPECT_EQ(connection->AdapterDescribe(256), " [Ошибка чтения ID датчика! (ком.255)]");
}

}  // namespace

// ---------------------------------------------------------------------------
// Spoilt answers of the controller carrying a line command: the acknowledgement
// of block 32 or 34, the answers and status of block 33 (changed under the
// true sum, or a silent device's status turned into "answered"), block 33
// cut short once. Neither exchange gives the program or the line spy a
// spoilt answer; after the one short answer the true one comes.

TEST(LineOnPty, SpoiltAnswersOfEveryKindAreNotTaken) {
  using testsupport::LineAnswerKind;
  AskFlag quiet(0);
  for (const bool crc : {false, true}) {
    for (const LineAnswerKind kind :
         {LineAnswerKind::kData, LineAnswerKind::kError, LineAnswerKind::kAck, LineAnswerKind::kShort}) {
      SCOPED_TRACE(std::string(crc ? "CRC " : "classic ") + testsupport::LineAnswerKindName(kind));
      linebus::PtySite site(250, kLineSearchCom);
      sim::LineDevice device = sim::PlainDevice(45, 0x0304);
      if (kind == LineAnswerKind::kError) device = sim::NoReplyDevice();
      site.line.SetDevice(3, crc ? sim::SpeakingCrc(device) : device);
      ASSERT_TRUE(site.Ready()) << site.connection->GetLastErrorText();
      const bool recovers = kind == LineAnswerKind::kShort;
      testsupport::SpoilLineAnswers(site.controller, kind, recovers ? 1 : -1);
      linebus::LineSpy spy;
      uint8_t a1 = 0x11, a2 = 0x22;
      const bool ok = crc ? site.connection->LineExchangeCrc(3, 0, 255, 196, &a1, &a2, 2, 2)
                          : site.connection->LineExchange(3, 0, 255, 0, &a1, &a2, 2, 2);
      ASSERT_FALSE(spy.entries.empty());
      if (recovers) {
        EXPECT_TRUE(ok) << site.connection->GetLastErrorText();
        EXPECT_EQ(a2, 45);
        EXPECT_EQ(spy.entries.back().answer2, 45);
        continue;
      }
      EXPECT_FALSE(ok);
      // Every status read failed its check: the exchange with the controller
      // failed, not the device (which may well have answered).
      EXPECT_EQ(site.connection->GetLastError(), zvderr::kLineExchange);
      EXPECT_EQ(site.connection->GetLastErrorText(), "Ошибка обмена с ФНВ");
      EXPECT_EQ(a1, 0x11);
      EXPECT_EQ(a2, 0x22);
      for (const auto& e : spy.entries) {
        EXPECT_EQ(e.answer1, kSpyNoAnswer);
        EXPECT_EQ(e.answer2, kSpyNoAnswer);
      }
      // A line command whose acknowledgement was spoilt did not reach the line.
      if (kind == LineAnswerKind::kAck) EXPECT_TRUE(site.line.Transcript().empty());
    }
  }
}
