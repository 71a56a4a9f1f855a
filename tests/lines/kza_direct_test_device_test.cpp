// The КЗА panel's direct test on the raw serial connection to the simulated
// panel on a pseudo-terminal: the status lamps and the switch to the older
// status command after a failure, signals with their change log, channel
// switching, counters and run times, the name files, the protocol's limit
// and one transaction at a time.

#include "lines/kza_direct_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "sim/kza_panel_sim.h"
#include "support/board_line_test.h"

namespace {

// The tests set registers or faults in a simulated panel, let the direct test object read or
// switch over the serial line, and then compare its texts and colours with what the simulator
// held. The fixture builds that object with a fixed clock, and Requests shows which bytes reached
// the panel. Signal and channel states are kept from one read to the next, so the order of calls
// matters: a first read fills them, and later reads are compared with them. The last test checks
// the checksum, the time text and the protocol limit without a line.
constexpr int kKzaCom = 63;
using KzaBytes = std::vector<uint8_t>;

class KzaOnPty : public testsupport::BoardLineTest<sim::KzaPanelSim, kKzaCom> {
 protected:
  std::unique_ptr<lines::KzaDirectTest> Open(int signal_count = 256) {
    lines::KzaDirectTest::Params p;
    p.names_folder = folder_.path();
    p.signal_count = signal_count;
    p.address = kKzaCom;
    p.object_name = "Дом 5";
    auto test = std::make_unique<lines::KzaDirectTest>(&connection_, p);
    test->clock = [] { return std::string("12:00:00"); };
    return test;
  }
  std::vector<KzaBytes> Requests() {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    // The list is copied while the lock is held, so callers can walk it while the simulator goes
    // on working.
    return sim_.requests;
  }
};

TEST_F(KzaOnPty, OpensAtFullSpeedAndReadsStatusSignalsChannelsAndButtons) {
  sim_.status = 0x11;
  // A cleared bit means the signal is on: FEh clears bit 0 of the first byte.
  sim_.signal_bits[0] = 0xFE;  // signal 1 on
  auto kza = Open();
  EXPECT_EQ(kza->caption(), "Прямой тест КЗА Вортан: Дом 5");
  EXPECT_EQ(kza->checked_speed(), 19200);
  EXPECT_EQ(kza->signal_names_file(), folder_.path() + "za63.txt");
  ASSERT_TRUE(kza->ReadAll());
  EXPECT_EQ(kza->shape(), lines::Colour::kLime);
  EXPECT_EQ(kza->s1().colour, lines::Colour::kRed);
  EXPECT_EQ(kza->s1().hint, "Газ !");
  EXPECT_EQ(kza->s6().colour, lines::Colour::kLime);
  EXPECT_EQ(kza->s2().colour, lines::Colour::kWhite);
  EXPECT_EQ(kza->s4().colour, lines::Colour::kWhite);
  EXPECT_EQ(kza->signal_states()[0], "ВКЛ");
  EXPECT_EQ(kza->signal_states()[1], "выкл");
  EXPECT_EQ(kza->control_states()[63], "выкл");
  EXPECT_EQ(kza->button_states()[0], "выкл");
  EXPECT_TRUE(kza->signal_changes().empty());
  // One changed bit: exactly one change row, named as the grid now names
  // the signal.
  kza->SetSignalName(10, "Насос");
  // FBh clears bit 2 of the second byte, which gives index 8 + 2 = 10. Indexes count from 0 and
  // the shown numbers from 1, hence №11.
  sim_.signal_bits[1] = 0xFB;  // signal 11 on
  ASSERT_TRUE(kza->ReadSignals());
  ASSERT_EQ(kza->signal_changes().size(), 1u);
  EXPECT_EQ(kza->signal_changes()[0].name, "№11  Насос");
  EXPECT_EQ(kza->signal_changes()[0].state, "ВКЛ");
  EXPECT_EQ(kza->signal_states()[10], "ВКЛ");
}

TEST_F(KzaOnPty, AFailedStatusSwitchesToTheOtherCommand) {
  auto kza = Open();
  sim_.fault = sim::KzaPanelSim::Fault::kWrongChecksum;
  sim_.fault_command = 0x27;
  sim_.fault_count = 1;
  EXPECT_FALSE(kza->ReadStatus());
  // A search from the end limited to position 0 can match only at the start, so this checks the
  // beginning of the line and leaves the rest open.
  EXPECT_EQ(kza->protocol().back().rfind("Ошибка контрольной суммы [", 0), 0u);
  sim_.old_status[1] = 255;
  ASSERT_TRUE(kza->ReadStatus());
  EXPECT_EQ(kza->protocol()[kza->protocol().size() - 2], "Чтение статуса КЗА, команда 14h...");
  EXPECT_EQ(kza->s1().colour, lines::Colour::kLime);
  EXPECT_EQ(kza->s1().hint, "ДА");
  ASSERT_TRUE(kza->ReadStatus());
  // A success keeps the command in use. Only a failure changes it, as the short answer to 14h
  // below does by bringing 27h back.
  EXPECT_EQ(Requests().back(), KzaBytes{0x14});
  sim_.fault = sim::KzaPanelSim::Fault::kShort;
  sim_.fault_command = 0x14;
  sim_.fault_count = 1;
  EXPECT_FALSE(kza->ReadStatus());
  ASSERT_TRUE(kza->ReadStatus());
  EXPECT_EQ(Requests().back(), KzaBytes{0x27});
}

TEST_F(KzaOnPty, SwitchesAChannelByItsShownState) {
  auto kza = Open();
  // Channels never read: a silent panel gets no switch, and the operator
  // is told.
  sim_.fault = sim::KzaPanelSim::Fault::kSilent;
  sim_.fault_command = 0x50;
  EXPECT_EQ(kza->SwitchControl(6), "Не удалось прочитать каналы управления перед записью.\nНичего не записано.");
  EXPECT_EQ(kza->control_states()[5], "?");
  // The failed read of the channels must end the switch, because the new state is worked out from
  // the old one.
  for (const KzaBytes& request : Requests()) EXPECT_NE(request.at(0), 0x51) << "a channel switched unseen";
  // The panel answers: the channels are read first, then channel 6 is
  // switched from what the panel holds (off: on).
  sim_.fault = sim::KzaPanelSim::Fault::kNone;
  EXPECT_EQ(kza->SwitchControl(6), "");
  EXPECT_EQ(kza->control_states()[5], "выкл") << "the state the switch was built on is shown";
  const std::vector<KzaBytes> sent = Requests();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], KzaBytes{0x50});
  // Channel 6 has index 5, and the top bit asks for "on": 80h + 05h = 85h, sent twice. Switching
  // off sends a plain 05h twice.
  EXPECT_EQ(Requests().back(), (KzaBytes{0x51, 0x85, 0x85}));
  // The acknowledgement alone does not change the shown state. Without this read the next switch
  // would start from "выкл" again and send 85h once more.
  ASSERT_TRUE(kza->ReadControlChannels());
  EXPECT_EQ(kza->control_states()[5], "ВКЛ");
  EXPECT_EQ(kza->SwitchControl(6), "");
  EXPECT_EQ(Requests().back(), (KzaBytes{0x51, 0x05, 0x05}));
  sim_.switch_answer = 0x15;
  EXPECT_EQ(kza->SwitchControl(1), "Ошибка контрольной суммы в ответе на команду 51h !");
  sim_.switch_answer = 0x33;
  // The code is printed in decimal: 33h is 51. It only happens to look like the command number
  // 51h, which is hexadecimal.
  EXPECT_EQ(kza->SwitchControl(1), "Неизвестная ошибка в ответе на команду 51h ! (код ошибки: 51)");
}

// The switch's acknowledgement (06h) and its refusal (15h) are single
// bytes with no sum: a damaged one is neither, and the switch is reported
// failed with the byte that came.
TEST_F(KzaOnPty, AGarbledSwitchAnswerIsNoAcknowledgement) {
  struct Case {
    uint8_t answer;
    const char* failure;
  };
  // The expected codes are the answers with all bits inverted: 255 - 6 = 249 and 255 - 21 = 234.
  const Case cases[] = {
      {0x06, "Неизвестная ошибка в ответе на команду 51h ! (код ошибки: 249)"},
      {0x15, "Неизвестная ошибка в ответе на команду 51h ! (код ошибки: 234)"},
  };
  auto kza = Open();
  ASSERT_TRUE(kza->ReadControlChannels());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    {
      std::lock_guard<std::mutex> lock(sim_.mutex);
      sim_.switch_answer = c.answer;
      sim_.fault = sim::KzaPanelSim::Fault::kGarbled;
      sim_.fault_command = 0x51;
    }
    EXPECT_EQ(kza->SwitchControl(2), c.failure);
    // This has to be a copy: the list returned by Requests is a temporary and is gone at the end
    // of the statement.
    const KzaBytes sent = Requests().back();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], 0x51);
    // The mask drops the on/off bit, so only the channel is checked: channel 2 has index 1.
    EXPECT_EQ(sent[1] & 0x7F, 1);
  }
}

TEST_F(KzaOnPty, ResourcesShowNoDataRunTimesAndFailures) {
  sim_.run_minutes[1] = 125;
  sim_.counters[1] = 42;
  auto kza = Open(3);
  std::vector<int> shown;
  kza->progress = [&shown](int signal) { shown.push_back(signal); };
  ASSERT_TRUE(kza->ReadResources());
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2})) << "the progress steps through the signals";
  EXPECT_EQ(kza->reading_text(), "Номер считывания: 3");
  EXPECT_EQ(kza->count_time_text(), "Время подсчета (мин): 1440");
  EXPECT_EQ(kza->counter_texts()[0], "нет");
  EXPECT_EQ(kza->run_texts()[0], "нет");
  EXPECT_EQ(kza->counter_texts()[1], "42");
  // 125 minutes are 2 hours and 5 minutes. Signals whose simulator values were left alone show
  // "нет" instead of a zero.
  EXPECT_EQ(kza->run_texts()[1], "   2 час   5 мин");
  sim_.fault = sim::KzaPanelSim::Fault::kGarbled;
  sim_.fault_command = 0x24;
  sim_.fault_count = 1;
  EXPECT_FALSE(kza->ReadResources());
  EXPECT_EQ(kza->counter_texts()[0], "Ошибка!");
  // One bad answer makes the whole read return false, but the other rows still show their values.
  EXPECT_EQ(kza->counter_texts()[1], "42");
}

TEST_F(KzaOnPty, OneTransactionAtATime) {
  auto kza = Open(2);
  int refused = 0;
  // The callback runs in the middle of the resource read and tries to start a second one. Each
  // refusal adds 1, so two signals give 2.
  kza->process_events = [&] { refused += !kza->ReadSignals(); };
  ASSERT_TRUE(kza->ReadResources());
  EXPECT_EQ(refused, 2);
  // A refused call must not put anything on the line either.
  for (const KzaBytes& r : Requests()) EXPECT_NE(r[0], 0x12);
}

TEST_F(KzaOnPty, SavingNamesKeepsTheFileLinesBeyondTheGrid) {
  {
    std::ofstream file(folder_.path() + "za63.txt", std::ios::binary);
    // The file is opened in binary mode so that the line ends stay exactly as written here on any
    // platform.
    for (int i = 1; i <= 300; ++i) file << "name" << i << "\r\n";
  }
  auto kza = Open();
  ASSERT_EQ(kza->signal_names().size(), 300u);
  std::vector<std::string> names(256);
  for (int i = 0; i < 256; ++i) names[static_cast<size_t>(i)] = "new" + std::to_string(i + 1);
  EXPECT_TRUE(kza->SaveNames(names, std::vector<std::string>(64)).empty());
  std::ifstream file(folder_.path() + "za63.txt", std::ios::binary);
  std::vector<std::string> lines;
  // A line without a carriage return is kept whole, because substr accepts npos as the length.
  for (std::string line; std::getline(file, line);) lines.push_back(line.substr(0, line.find('\r')));
  ASSERT_EQ(lines.size(), 300u);
  EXPECT_EQ(lines[255], "new256");
  EXPECT_EQ(lines[256], "name257");
  EXPECT_EQ(lines[299], "name300");
}

TEST(KzaFrames, SumRunTimeAndProtocolLimit) {
  // Four times FFh is 3FCh, and its low byte FCh equals the last byte. In the next case the sum
  // 11h does not match 12h, and an empty answer is refused too.
  EXPECT_TRUE(lines::KzaChecksumOk(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFC}));
  EXPECT_FALSE(lines::KzaChecksumOk(std::vector<uint8_t>{0x11, 0x12}));
  EXPECT_FALSE(lines::KzaChecksumOk(std::vector<uint8_t>{}));
  EXPECT_EQ(lines::KzaRunTimeText(0), "   0 час   0 мин");
  // No connection is needed, since only the protocol is used.
  lines::KzaDirectTest kza(nullptr, {});
  for (int i = 0; i < 10050; ++i) kza.Log(std::to_string(i));
  EXPECT_EQ(kza.protocol().size(), 10001u);
  EXPECT_EQ(kza.protocol().back(), "10049");
}

}  // namespace
