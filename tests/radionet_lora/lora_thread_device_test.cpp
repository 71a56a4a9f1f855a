// The LoRa block's polling thread against the block simulator on a
// controller line: on a serial controller (line commands only: packets byte
// by byte with 42/43, sends with 37, block commands refused without an
// exchange) and on a network controller of kind 5 (block commands 52 and
// 54): the poll step, the buffer fill, packets of 0, 64 and more bytes, the
// mailboxes and the pause handshake.

#include "radionet/lora/lora_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "link/link_settings.h"
#include "lora_site.h"
#include "support/ask_flag.h"
#include "radio/receive_path.h"

namespace {

using lora_test::kLoraAt;
using lora_test::LoraSite;
using lora_test::LoraWaitFor;
using radionet_lora::LORA_PACKET;
using radionet_lora::TThreadLora;

// What the thread reported, under a lock.
struct LoraHeard {
  std::mutex mutex;
  std::vector<std::string> errors;
  std::vector<LORA_PACKET> packets;
  std::vector<std::pair<uint16_t, uint8_t>> buffers;
  std::vector<uint8_t> noise;
  std::vector<uint16_t> crc;
  int modem = 0;

  radionet_lora::LoraEvents Events() {
    radionet_lora::LoraEvents e;
    e.error = [this](const std::string& t) {
      std::lock_guard<std::mutex> l(mutex);
      errors.push_back(t);
    };
    e.packet = [this](const LORA_PACKET& p) {
      std::lock_guard<std::mutex> l(mutex);
      packets.push_back(p);
    };
    e.buffers = [this](uint16_t r, uint8_t t) {
      std::lock_guard<std::mutex> l(mutex);
      buffers.emplace_back(r, t);
    };
    e.noise = [this](uint8_t n) {
      std::lock_guard<std::mutex> l(mutex);
      noise.push_back(n);
    };
    e.crc_errors = [this](uint16_t n) {
      std::lock_guard<std::mutex> l(mutex);
      crc.push_back(n);
    };
    e.modem = [this](uint8_t, uint8_t) {
      std::lock_guard<std::mutex> l(mutex);
      ++modem;
    };
    return e;
  }
  size_t Packets() {
    std::lock_guard<std::mutex> l(mutex);
    return packets.size();
  }
  bool HasError(const std::string& text) {
    std::lock_guard<std::mutex> l(mutex);
    return std::find(errors.begin(), errors.end(), text) != errors.end();
  }
  size_t Buffers() {
    std::lock_guard<std::mutex> l(mutex);
    return buffers.size();
  }
};

class LoraThread : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(site_.ready); }
  std::unique_ptr<TThreadLora> Make() {
    auto t = std::make_unique<TThreadLora>(kLoraAt, site_.Connection(), heard_.Events());
    t->period_ms = 5;
    t->attempts = 2;
    return t;
  }
  // Waits for `steps` more poll steps.
  bool Steps(TThreadLora& t, uint32_t steps) {
    const uint32_t target = t.steps() + steps;
    return LoraWaitFor([&] { return t.steps() >= target; });
  }
  LoraSite site_{GetParam()};
  LoraHeard heard_;
};

// A poll step: 63/0, then 38/255; a fill of 255 asks 38/2 for the exact
// count, 254 does not.
TEST_P(LoraThread, StepReadsStateThenFillAndTheExactFillOnlyAt255) {
  auto t = Make();
  for (const auto& [fill, exact] : std::vector<std::pair<uint16_t, bool>>{{254, false}, {300, true}}) {
    SCOPED_TRACE(fill);
    {
      std::lock_guard<std::mutex> l(site_.model->mutex);
      site_.model->receive_fill = fill;
    }
    site_.block->ClearTaken();
    if (!t->steps()) t->Start();
    ASSERT_TRUE(Steps(*t, 3));
    t->SetPause(true);
    ASSERT_TRUE(LoraWaitFor([&] { return t->paused(); }));
    const auto taken = site_.block->Taken();
    ASSERT_GE(taken.size(), 2u);
    // Each step begins with 63/0 and 38/255.
    auto first = std::find(taken.begin(), taken.end(), std::pair<uint8_t, uint8_t>{63, 0});
    ASSERT_NE(first, taken.end());
    ASSERT_NE(first + 1, taken.end());
    EXPECT_EQ(*(first + 1), (std::pair<uint8_t, uint8_t>{38, 255}));
    EXPECT_EQ(site_.Taken(38, 2) > 0, exact);
    {
      std::lock_guard<std::mutex> l(heard_.mutex);
      ASSERT_FALSE(heard_.buffers.empty());
      EXPECT_EQ(heard_.buffers.back().first, fill);
    }
    t->SetPause(false);
  }
  t->Terminate();
}

// Draining: nothing while packets are not wanted; then a packet of N = 3
// (an empty record), one of 64 bytes with its RSSI, SNR and time, and one
// of 65 bytes refused with command 40.
TEST_P(LoraThread, PacketsOfNoneSixtyFourAndSixtyFiveBytes) {
  auto t = Make();
  std::vector<uint8_t> full(64);
  for (int i = 0; i < 64; ++i) full[i] = static_cast<uint8_t>('A' + i % 26);
  site_.model->Hear({}, 80, 0);
  site_.model->Hear(full, 120, -5);
  t->Start();
  ASSERT_TRUE(Steps(*t, 3));
  EXPECT_EQ(heard_.Packets(), 0u) << "packets are read only while the window wants them";
  EXPECT_EQ(site_.Taken(42), 0);
  const double before = radio::LocalTDateTimeNow();
  t->read_packets = true;
  ASSERT_TRUE(LoraWaitFor([&] { return heard_.Packets() >= 2; }));
  {
    std::lock_guard<std::mutex> l(heard_.mutex);
    EXPECT_EQ(heard_.packets[0].Length, 0) << "N = 3: an empty record";
    const LORA_PACKET& p = heard_.packets[1];
    EXPECT_EQ(p.Length, 64);
    EXPECT_EQ(p.Rssi, 120);
    EXPECT_EQ(p.Snr, -5);
    EXPECT_TRUE(std::equal(full.begin(), full.end(), p.Data.begin()));
    EXPECT_EQ(p.Color, radionet_lora::kReceivedPacketColor);
    EXPECT_GE(p.Time, before - 1e-6);
    EXPECT_LE(p.Time, radio::LocalTDateTimeNow() + 1e-6);
  }
  if (!GetParam()) {
    // Byte by byte 42 and 43 alternate; a 65th byte is refused.
    EXPECT_GT(site_.Taken(43), 30);
    std::vector<uint8_t> long_packet(65, 'x');
    site_.model->Hear(long_packet, 100, 3);
    ASSERT_TRUE(LoraWaitFor([&] { return heard_.HasError("Неправдоподобно длинный блок..."); }));
    ASSERT_TRUE(LoraWaitFor([&] { return site_.Taken(40) >= 1; }));
    // N below 3: a length of 253 or more ends the same way.
    site_.block->ClearTaken();
    {
      std::lock_guard<std::mutex> l(site_.model->mutex);
      site_.model->next_count = 2;
    }
    site_.model->Hear(long_packet, 100, 3);
    ASSERT_TRUE(LoraWaitFor([&] { return site_.Taken(40) >= 1; }));
    EXPECT_EQ(site_.BlockFrames(52), 0);
  } else {
    EXPECT_EQ(site_.BlockFrames(52), 2) << "the data by block command 52";
  }
  t->Terminate();
  EXPECT_EQ(heard_.Packets(), 2u);
}

// Sending: with block transfers 35 and 54, else 37 per byte; then 63/1.
// A send while one is pending is dropped; a receive request replaces it.
TEST_P(LoraThread, SendLoadsTheBlockAndStartsTheTransmission) {
  auto t = Make();
  const std::vector<uint8_t> message{'M', 'E', 'S', 'S', 'A', 'G', 'E'};
  EXPECT_TRUE(t->QueueSend(message));
  EXPECT_FALSE(t->QueueSend(message)) << "one pending send at a time";
  t->Start();
  ASSERT_TRUE(LoraWaitFor([&] { return sim::LoraTransmitted(*site_.model).size() == 1; }));
  EXPECT_EQ(sim::LoraTransmitted(*site_.model)[0], message);
  EXPECT_EQ(site_.Taken(63, 1), 1);
  if (GetParam()) {
    EXPECT_EQ(site_.BlockFrames(54), 1);
    EXPECT_EQ(site_.Taken(37), 0);
  } else {
    EXPECT_EQ(site_.Taken(37), 7);
  }
  t->SetPause(true);
  ASSERT_TRUE(LoraWaitFor([&] { return t->paused(); }));
  EXPECT_TRUE(t->QueueSend(message));
  t->RequestReceive();
  t->SetCommand(41);  // not a one-shot command: dropped
  t->SetPause(false);
  ASSERT_TRUE(LoraWaitFor([&] { return t->transmit_request() == 0; }));
  ASSERT_TRUE(Steps(*t, 1));
  EXPECT_EQ(site_.Taken(63, 3), 1);
  EXPECT_EQ(sim::LoraTransmitted(*site_.model).size(), 1u) << "the receive request replaced the send";
  EXPECT_EQ(site_.Taken(41), 0);
  t->SetCommand(39);
  ASSERT_TRUE(LoraWaitFor([&] { return site_.Taken(39) == 1; }));
  t->Terminate();
}

// The window's routines while the thread is parked: a register, an EPROM
// byte (none written when it holds the value), the block commands (refused
// at once without block transfers).
TEST_P(LoraThread, ParkedRoutines) {
  auto t = Make();
  {
    std::lock_guard<std::mutex> l(site_.model->mutex);
    site_.model->registers[0x42] = 0x12;
  }
  t->Start();
  t->SetPause(true);
  ASSERT_TRUE(LoraWaitFor([&] { return t->paused(); }));
  site_.block->ClearTaken();
  uint8_t value = 0;
  EXPECT_TRUE(t->ReadRegister(0x42, value));
  EXPECT_EQ(value, 0x12);
  EXPECT_TRUE(t->WriteEpromByte(59, 4));
  EXPECT_EQ(site_.Taken(101), 0) << "the byte held the value";
  EXPECT_TRUE(t->WriteEpromByte(59, 6));
  EXPECT_EQ(site_.block->Memory(59), 6);
  std::vector<uint8_t> answer;
  const uint8_t spi[2] = {0x42, 0};
  const size_t frames = site_.fnvm ? site_.fnvm->Frames().size() : 0;
  EXPECT_EQ(t->SpiTransfer(spi, answer), GetParam());
  if (GetParam()) {
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[1], 0x12);
    const uint8_t too_long[65] = {};
    EXPECT_FALSE(t->BlockCommand(54, too_long, answer)) << "at most 64 request bytes";
  } else {
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(site_.Taken(16), 0) << "no exchange without block transfers";
    EXPECT_EQ(frames, 0u);
  }
  t->SetPause(false);
  t->Terminate();
}

// The noise code at most every 2 s, while asked for; the CRC counter while
// nothing waits.
TEST_P(LoraThread, NoiseAndCrcCounter) {
  auto t = Make();
  t->read_noise = true;
  t->read_crc_errors = true;
  t->read_packets = true;
  {
    std::lock_guard<std::mutex> l(site_.model->mutex);
    site_.model->crc_errors = 0x0102;
  }
  const uint64_t started = sys::GetTickCount64();
  t->Start();
  ASSERT_TRUE(LoraWaitFor([&] {
    std::lock_guard<std::mutex> l(heard_.mutex);
    return !heard_.noise.empty() && !heard_.crc.empty();
  }));
  ASSERT_TRUE(Steps(*t, 20));
  t->Terminate();
  const uint64_t elapsed = sys::GetTickCount64() - started;
  std::lock_guard<std::mutex> l(heard_.mutex);
  EXPECT_EQ(heard_.noise.front(), 60);
  EXPECT_EQ(heard_.crc.front(), 0x0102);
  EXPECT_LE(heard_.noise.size(), 1 + elapsed / 2000) << "one noise reading per 2 s";
  EXPECT_LE(heard_.crc.size(), 1 + elapsed / 1000) << "one CRC reading per second";
}

// The same thread on a pseudo-terminal, the controller simulator answering
// at its end: a packet drained byte by byte, a text sent with 37, and the
// block's silence reported without stopping the thread.
TEST(LoraThreadPty, DrainsSendsAndOutlivesASilentBlock) {
  linebus::PtySite site(240, 61);
  auto model = std::make_shared<sim::LoraModel>();
  auto block = sim::LoraBlock(kLoraAt, model);
  site.line.SetDevice(kLoraAt, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  LoraHeard heard;
  TThreadLora t(kLoraAt, site.connection.get(), heard.Events());
  t.period_ms = 5;
  t.attempts = 1;
  t.read_packets = true;
  model->Hear({'P', 'T', 'Y'}, 90, 4);
  t.QueueSend(std::vector<uint8_t>{'O', 'K'});
  t.Start();
  ASSERT_TRUE(LoraWaitFor([&] { return heard.Packets() == 1; }));
  ASSERT_TRUE(LoraWaitFor([&] { return sim::LoraTransmitted(*model).size() == 1; }));
  EXPECT_EQ(sim::LoraTransmitted(*model)[0], (std::vector<uint8_t>{'O', 'K'}));
  {
    std::lock_guard<std::mutex> l(heard.mutex);
    EXPECT_EQ(radionet_lora::PacketDataText(heard.packets[0]), "PTY");
    EXPECT_EQ(heard.packets[0].Snr, 4);
  }
  block->SetFault(sim::BlockState::Fault::kSilent);
  model->Hear({'L', 'O', 'S', 'T'}, 90, 4);
  const size_t buffers = heard.Buffers();
  sys::Sleep(300);
  EXPECT_LE(heard.Buffers(), buffers + 1) << "a silent block reports nothing";
  block->SetFault(sim::BlockState::Fault::kNone);
  ASSERT_TRUE(LoraWaitFor([&] { return heard.Packets() == 2; })) << "polling goes on once the block answers";
  t.Terminate();
}

// The controller's answers to the block's line commands spoilt on the
// pseudo-terminal (a wrong sum, a wrong echo, a byte dropped):
// no packet is pieced from them. With the line whole again the next packet
// heard arrives whole.
TEST(LoraThreadPty, SpoiltLineAnswersGiveNoPacket) {
  for (const sim::Fault fault : {sim::Fault::kBadSum, sim::Fault::kWrongEcho, sim::Fault::kDroppedByte}) {
    SCOPED_TRACE(static_cast<int>(fault));
    testsupport::AskFlag no_question(0);  // the retries run out without asking the operator
    linebus::PtySite site(240, 61);
    auto model = std::make_shared<sim::LoraModel>();
    auto block = sim::LoraBlock(kLoraAt, model);
    site.line.SetDevice(kLoraAt, sim::BlockDevice(block));
    ASSERT_TRUE(site.Ready());
    LoraHeard heard;
    TThreadLora t(kLoraAt, site.connection.get(), heard.Events());
    t.period_ms = 5;
    t.attempts = 1;
    t.read_packets = true;
    model->Hear({'B', 'A', 'D'}, 90, 4);
    site.controller.SetFault(fault);
    t.Start();
    const uint32_t steps = t.steps();
    ASSERT_TRUE(LoraWaitFor([&] { return t.steps() >= steps + 3; }));
    EXPECT_EQ(heard.Packets(), 0u);
    site.controller.SetFault(sim::Fault::kNone);
    model->Hear({'G', 'O', 'O', 'D'}, 90, 4);
    ASSERT_TRUE(LoraWaitFor([&] { return heard.Packets() >= 1; }));
    t.Terminate();
    std::lock_guard<std::mutex> l(heard.mutex);
    for (const LORA_PACKET& p : heard.packets) {
      const std::string text = radionet_lora::PacketDataText(p);
      EXPECT_TRUE(text == "BAD" || text == "GOOD") << "a packet pieced from spoilt answers: " << text;
    }
  }
}

// The load of the transmitter on a pseudo-terminal whose acknowledgements
// (the status reads that carry the answer of command 37) come spoilt: a
// wrong sum, a wrong echo of the block command, cut short. A spoilt
// acknowledgement is no acknowledgement: the thread ends the load as when
// the block does not answer it, with the same report, and never starts the
// transmission (63 with data 1); the poll steps go on.
struct LoraLoadAnswer {
  const char* name;
  sim::Fault fault;  // kNone: the block does not answer the load at all
  friend void PrintTo(const LoraLoadAnswer& a, std::ostream* os) { *os << a.name; }
};

class LoraSpoiltLoadAnswer : public ::testing::TestWithParam<LoraLoadAnswer> {};

TEST_P(LoraSpoiltLoadAnswer, IsTakenAsNoAnswerAndNothingIsSent) {
  testsupport::AskFlag no_question(0);
  linebus::PtySite site(240, 61);
  auto model = std::make_shared<sim::LoraModel>();
  auto block = sim::LoraBlock(kLoraAt, model);
  site.line.SetDevice(kLoraAt, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  LoraHeard heard;
  TThreadLora t(kLoraAt, site.connection.get(), heard.Events());
  t.period_ms = 5;
  t.attempts = 1;
  if (GetParam().fault == sim::Fault::kNone) {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(37);
  } else {
    site.line.KeepFaultToAnswersOf(site.controller, 37);
    site.controller.SetFault(GetParam().fault);
  }
  t.Start();
  ASSERT_TRUE(LoraWaitFor([&] { return t.steps() >= 1; }));
  ASSERT_TRUE(t.QueueSend(std::vector<uint8_t>{'L', 'O', 'S', 'T'}));
  ASSERT_TRUE(LoraWaitFor([&] { return heard.HasError("37:Не удалось записать в буфер передатчика..."); }));
  // The steps after the failed load poll the block and start nothing.
  const uint32_t steps = t.steps();
  ASSERT_TRUE(LoraWaitFor([&] { return t.steps() >= steps + 2; }));
  t.Terminate();
  EXPECT_EQ(t.transmit_request(), 0);
  int loads = 0, starts = 0;
  for (const auto& [command, data] : block->Taken()) {
    loads += command == radionet_lora::kLoraAppendByte;
    starts += command == radionet_lora::kLoraModem && data == 1;
  }
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(loads, 1) << "the load goes on past an unacknowledged byte";
  EXPECT_TRUE(sim::LoraTransmitted(*model).empty());
  std::lock_guard<std::mutex> lock(heard.mutex);
  for (const std::string& text : heard.errors) EXPECT_NE(text, "37:Ошибка записи в буфер передатчика...");
}

INSTANTIATE_TEST_SUITE_P(Faults, LoraSpoiltLoadAnswer,
                         ::testing::Values(LoraLoadAnswer{"NoAnswer", sim::Fault::kNone},
                                           LoraLoadAnswer{"WrongSum", sim::Fault::kBadSum},
                                           LoraLoadAnswer{"WrongCommand", sim::Fault::kWrongEcho},
                                           LoraLoadAnswer{"Cut", sim::Fault::kDroppedByte}),
                         [](const ::testing::TestParamInfo<LoraLoadAnswer>& info) { return info.param.name; });

// On a network controller the load is one block command 54; its answer
// frame spoilt (a wrong check byte, another request's sequence number) is
// no acknowledgement either: the thread reports the failed load and starts
// no transmission.
TEST(LoraThreadKind5, SpoiltLoadAnswerFrameStartsNoTransmission) {
  for (const sim::FnvMSim::Fault fault : {sim::FnvMSim::Fault::kBadSum, sim::FnvMSim::Fault::kWrongSequence}) {
    SCOPED_TRACE(static_cast<int>(fault));
    LoraSite site(true);
    ASSERT_TRUE(site.ready);
    site.fnvm->SetFaultCommands({radionet_lora::kLoraBlockLoad});
    site.fnvm->SetFault(fault);
    LoraHeard heard;
    TThreadLora t(kLoraAt, site.Connection(), heard.Events());
    t.period_ms = 5;
    t.attempts = 1;
    t.Start();
    ASSERT_TRUE(LoraWaitFor([&] { return t.steps() >= 1; }));
    ASSERT_TRUE(t.QueueSend(std::vector<uint8_t>{'L', 'O', 'S', 'T'}));
    ASSERT_TRUE(LoraWaitFor([&] { return heard.HasError("54:Не удается послать пакет блочной командой 54..."); }));
    const uint32_t steps = t.steps();
    ASSERT_TRUE(LoraWaitFor([&] { return t.steps() >= steps + 2; }));
    t.Terminate();
    EXPECT_EQ(site.BlockFrames(radionet_lora::kLoraBlockLoad), 1);
    EXPECT_EQ(site.Taken(radionet_lora::kLoraModem, 1), 0);
    EXPECT_TRUE(sim::LoraTransmitted(*site.model).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(SerialAndNetwork, LoraThread, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Kind5" : "Serial"; });

}  // namespace
