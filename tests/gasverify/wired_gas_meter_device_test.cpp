// The wired gas meter's exchange on a raw serial line (300 baud, 8N2) to a
// pseudo-terminal served by the meter simulator.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "gasverify/wired_gas_meter.h"
#include "gasverify/wired_gas_meter_link.h"
#include "link/raw_serial_connection.h"
#include "sim/controller_sim.h"
#include "sim/wired_gas_meter_sim.h"
#include "support/pty_pair.h"

namespace gasverify {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWiredCom = 77;
// The serial is packed into 32 bits with the part before the dash in the high word: 12 * 65536 +
// 12345 = 798777, written "12-12345".
constexpr uint32_t kWiredSerial = 12345 + 12 * 65536;

class WiredGasMeterOnPty : public ::testing::Test {
 protected:
  // The COM number must be mapped here, because Start opens the port by that number.
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kWiredCom);
    sim_.AddMeter(12, 12345);
  }
  // A test sets up the simulator first and then calls this, since requests are answered from here
  // on. After it, sim_ and pending_ are shared with the responder and need mutex_.
  void Start() {
    pty_.StartResponder([this](const Bytes& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A chunk need not be a whole request, so the bytes gather in pending_ across calls.
      pending_.append(chunk.begin(), chunk.end());
      return sim_.Take(pending_);
    });
    // Speed index 1 (300 baud), two stop bits, no parity, no handshake.
    ASSERT_TRUE(connection_.AdapterOpen(kWiredCom, 1, 2, 0, 0));
    link_.set_timeout_ms(static_cast<int>(sim::kLoadedMachineAnswerMs));
  }
  // Copies under the lock, so a test can compare the bytes afterwards without holding it. The
  // range must lie inside the EPROM; an unknown serial makes at() throw.
  Bytes Eprom(int from, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& e = sim_.meters.at(kWiredSerial).eprom;
    return Bytes(e.begin() + from, e.begin() + from + count);
  }

  testsupport::PtyPair pty_;
  TRawRS232Connection connection_;
  std::mutex mutex_;
  sim::WiredGasMeter sim_;
  std::string pending_;
  // Keeps a pointer to connection_ and is therefore declared after it: members are destroyed in
  // reverse order, so the link goes first.
  GazLink link_{&connection_};
};

TEST_F(WiredGasMeterOnPty, CurrentDataAndSerialFillTheRows) {
  Start();
  const auto request = BuildGazRequest(GazCommand::Current, kWiredSerial);
  ASSERT_TRUE(link_.Exchange(request, 27, 3)) << link_.error();
  // The first byte is the length, 7. The serial follows low byte first: 12345 = 0x3039 gives 39
  // 30, and 12 gives 0C 00. The last byte brings the sum to a multiple of 256: the first six add
  // up to 0xCF, and 0xCF + 0x31 = 0x100.
  EXPECT_EQ(pty_.Received(), (Bytes{0x07, 0x53, 0x39, 0x30, 0x0C, 0x00, 0x31}));
  ASSERT_TRUE(CheckGazAnswer(link_.answer(), GazCommand::Current, kWiredSerial, 27));
  // The separator passed here reaches the battery and correction texts; the reading and the
  // temperature keep their point.
  const auto rows = GazRowsOf(*ReadGazCurrent(link_.answer()), ',');
  EXPECT_EQ(rows.reading, "001234.5678");
  EXPECT_EQ(rows.temperature, "21.5");
  EXPECT_EQ(rows.battery, "3,6 В");
  EXPECT_EQ(rows.run_time, "10000 час");
  EXPECT_EQ(rows.version, "7");
  EXPECT_EQ(rows.correction, "мин=0,00 %   ср=0,00 %  макс=0,00 %");

  ASSERT_TRUE(link_.Exchange(BuildGazRequest(GazCommand::Serial, kWiredSerial), 12, 3)) << link_.error();
  ASSERT_TRUE(CheckGazAnswer(link_.answer(), GazCommand::Serial, kWiredSerial, 12));
  EXPECT_EQ(GazSerialText(*ReadGazSerial(link_.answer())), "12-12345");
}

TEST_F(WiredGasMeterOnPty, AnEchoingInterfaceDeliversRequestAndAnswerTogether) {
  sim_.echo = true;
  Start();
  ASSERT_TRUE(link_.Exchange(BuildGazRequest(GazCommand::Current, kWiredSerial), 27, 3)) << link_.error();
  // The 7 echoed request bytes must be gone from the answer, or it would hold 34.
  EXPECT_EQ(link_.answer().size(), 27u);
  EXPECT_TRUE(CheckGazAnswer(link_.answer(), GazCommand::Current, kWiredSerial, 27));
}

// Each fault of the line either fails the exchange with its text after all
// tries or yields an answer that its check refuses.
TEST_F(WiredGasMeterOnPty, FaultsOfTheLine) {
  using Fault = sim::WiredGasMeter::Fault;
  struct Case {
    Fault fault;
    const char* error;  // nullptr: the exchange passes and the check refuses
  } cases[] = {
      {Fault::kSilent, "Счетчик газа не отвечает..."},
      {Fault::kShort, "Получено байтов меньше чем ожидалось..."},
      {Fault::kWrongChecksum, nullptr},
      {Fault::kGarbled, nullptr},
      {Fault::kWrongAddress, nullptr},
  };
  Start();
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sim_.fault = c.fault;
      // The fault has to outlast all three tries, as a good answer to a repeat would let the
      // exchange pass.
      sim_.fault_count = -1;
    }
    // A silent line waits out the full limit on every try, so 300 ms keeps that case near a
    // second. The cases that do get an answer need the generous limit.
    link_.set_timeout_ms(c.error ? 300 : static_cast<int>(sim::kLoadedMachineAnswerMs));
    const bool passed = link_.Exchange(BuildGazRequest(GazCommand::Current, kWiredSerial), 27, 3);
    if (c.error) {
      EXPECT_FALSE(passed) << c.error;
      EXPECT_EQ(link_.error(), c.error);
      EXPECT_EQ(link_.tries_sent(), 3) << c.error;
    } else {
      ASSERT_TRUE(passed) << static_cast<int>(c.fault) << link_.error();
      // Exchange accepts these answers, so a caller must run the check before reading any value
      // from them.
      EXPECT_FALSE(CheckGazAnswer(link_.answer(), GazCommand::Current, kWiredSerial, 27)) << static_cast<int>(c.fault);
    }
  }
}

TEST_F(WiredGasMeterOnPty, ASilentProbeIsTriedOnceAndTheFoundAreListed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sim_.meters.clear();
    sim_.AddMeter(0, 3);
    sim_.AddMeter(0, 17);
  }
  Start();
  std::vector<uint8_t> found;
  bool first = true;
  for (uint8_t a : {2, 3, 4, 17}) {
    link_.set_timeout_ms(first ? kGazFirstProbeTimeoutMs : kGazProbeTimeoutMs);
    first = false;
    // Emptied before each probe, so that a repeated probe would show up as extra bytes below.
    pty_.ClearReceived();
    const auto probe = BuildGazProbe(a);
    if (link_.Exchange(probe, 1, GazTries(GazCommand::Probe))) found.push_back(a);
    EXPECT_EQ(link_.tries_sent(), 1);
    EXPECT_EQ(pty_.Received(), Bytes(probe.begin(), probe.end())) << "one probe, no retry";
  }
  EXPECT_EQ(GazSearchResultText(found), "Найдены счетчики: 3,17");
}

TEST_F(WiredGasMeterOnPty, NewAddressAndCorrectionReachTheEprom) {
  Start();
  const auto writes = GazAddressWrites("12-12345");
  ASSERT_TRUE(writes);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& e = sim_.meters.at(kWiredSerial).eprom;
    for (int i = 36; i <= 50; ++i) e[i] = 0xEE;  // forget what was there before
  }
  for (const auto& w : *writes) ASSERT_TRUE(link_.WriteEpromByte(kWiredSerial, w.address, w.value)) << link_.error();
  // The serial low byte first, then a byte that completes the sum to 256: 0x39 + 0x30 + 0x0C =
  // 0x75, and 0x75 + 0x8B = 0x100. The same five bytes belong at 36, 41 and 46.
  const Bytes copy{0x39, 0x30, 12, 0, 0x8B};
  EXPECT_EQ(Eprom(36, 5), copy);
  EXPECT_EQ(Eprom(41, 5), copy);
  EXPECT_EQ(Eprom(46, 5), copy);

  const auto correction = PercentToGazCorrection(-0.5);
  ASSERT_TRUE(correction);
  for (const auto& w : GazCorrectionWrites({*correction, 0, 0}))
    ASSERT_TRUE(link_.WriteEpromByte(kWiredSerial, w.address, w.value)) << link_.error();
  // -0.5 % becomes -7 steps, which is F9 as a signed byte; the next byte is its bitwise
  // complement, 06.
  EXPECT_EQ(Eprom(20, 2), (Bytes{0xF9, 0x06}));
}

}  // namespace
}  // namespace gasverify
