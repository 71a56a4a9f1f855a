// The line adapter's serial port over its UDP protocol, against the line
// adapter simulator with the controller simulator on its serial line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "link/line_adapter_port.h"
#include "link/remote_com.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_sim.h"
#include "sim/line_adapter_sim.h"
#include "support/ask_flag.h"

namespace {

using Fault = sim::LineAdapterSim::Fault;

class LineAdapterPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(adapter.ok());
    port.stop_bits = 0;
    ASSERT_TRUE(port.OpenByName());
    adapter.ClearRequests();
  }

  sim::ControllerSim controller{250};
  sim::LineAdapterSim adapter{controller};
  TRemoteVortanUdpCOM port{"127.0.0.1", adapter.Port()};
};

TEST_F(LineAdapterPort, OpenSetsTheLineUp) {
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.sequence(), 0);
  EXPECT_EQ(port.GetLastError(), 0u);
  sim::LineAdapterSim::Setup setup = adapter.LastSetup();
  EXPECT_EQ(setup.count, 1);
  ASSERT_EQ(setup.last.size(), 18u);
  EXPECT_EQ(std::vector<uint8_t>(setup.last.begin() + 11, setup.last.begin() + 17),
            (std::vector<uint8_t>{0x44, 0x01, 0xFF, 0x00, 0x00, 0xFF}));
  // Close sends nothing; the port no longer exchanges.
  EXPECT_TRUE(port.Close());
  EXPECT_FALSE(port.IsOpen());
  const uint8_t b = 1;
  EXPECT_FALSE(port.Write(&b, 1));
  EXPECT_TRUE(adapter.Requests().empty());
}

TEST_F(LineAdapterPort, WriteSplitsIntoDatagramsOf244) {
  // Command bytes the controller does not know get no answer.
  std::vector<uint8_t> data(500, 0x00);
  ASSERT_TRUE(port.Write(data.data(), 500));
  EXPECT_EQ(port.bytes_written, 500u);
  EXPECT_EQ(adapter.DataPayloads(), (std::vector<size_t>{244, 244, 12}));
  EXPECT_EQ(adapter.DataSequences(), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(port.sequence(), 3);
  // Nothing to send: nothing goes out.
  adapter.ClearRequests();
  EXPECT_TRUE(port.Write(data.data(), 0));
  EXPECT_TRUE(adapter.Requests().empty());
}

TEST_F(LineAdapterPort, ReadTakesFromTheQueueAfterAPoll) {
  // Two bytes arrive on the serial line; a read of three fails and keeps them.
  adapter.InjectSerialInput({0x31, 0x32});
  uint8_t in[3] = {};
  EXPECT_FALSE(port.Read(in, 3));
  EXPECT_EQ(port.queue_count(), 2u);
  adapter.InjectSerialInput({0x33});
  ASSERT_TRUE(port.Read(in, 3));
  EXPECT_EQ(in[0], 0x31);
  EXPECT_EQ(in[2], 0x33);
  EXPECT_EQ(port.queue_count(), 0u);
  // A null buffer discards; every read polls first.
  adapter.InjectSerialInput({1, 2, 3, 4});
  adapter.ClearRequests();
  ASSERT_TRUE(port.Read(nullptr, 3));
  EXPECT_EQ(port.queue_count(), 1u);
  EXPECT_TRUE(port.Read(in, 1));
  EXPECT_EQ(in[0], 4);
  EXPECT_EQ(adapter.DataPayloads(), (std::vector<size_t>{0, 0}));
  // GetInQueue polls too.
  adapter.InjectSerialInput({5, 6});
  EXPECT_EQ(port.GetInQueue(), 2u);
}

TEST_F(LineAdapterPort, TransactionWithTheController) {
  // Command 5 echoed by the controller, through write and one-byte reads.
  const uint8_t request[1] = {5};
  uint8_t answer[1] = {0};
  ASSERT_TRUE(port.Transaction(request, 1, answer, 1, 500, false));
  EXPECT_EQ(answer[0], 5);
}

TEST_F(LineAdapterPort, QueueOverflowLosesTheNewBytes) {
  adapter.InjectSerialInput(std::vector<uint8_t>(1020, 0x11));
  uint32_t queued = 0;
  for (int i = 0; i < 10 && queued < 1020; ++i) queued = port.GetInQueue();
  ASSERT_EQ(queued, 1020u);
  adapter.InjectSerialInput({1, 2, 3, 4, 5});
  EXPECT_EQ(port.GetInQueue(), 0u);  // the poll failed
  EXPECT_EQ(port.queue_count(), 1020u);
  // The five bytes are gone: the next poll brings nothing new.
  EXPECT_EQ(port.GetInQueue(), 1020u);
  std::vector<uint8_t> all(1020);
  ASSERT_TRUE(port.Read(all.data(), 1020));
  EXPECT_EQ(all.back(), 0x11);
}

TEST_F(LineAdapterPort, PurgeEmptiesQueueAndLine) {
  adapter.InjectSerialInput(std::vector<uint8_t>(600, 0x22));
  EXPECT_TRUE(port.Purge(PURGE_RXCLEAR));
  EXPECT_EQ(port.queue_count(), 0u);
  EXPECT_EQ(port.GetInQueue(), 0u);
}

TEST_F(LineAdapterPort, WrongSequenceSetsTheAdapterUpAgain) {
  uint8_t in[1];
  EXPECT_FALSE(port.Read(in, 1));  // sequence 0
  EXPECT_FALSE(port.Read(in, 1));  // sequence 1
  adapter.InjectSerialInput({9});
  adapter.SetFault(Fault::kWrongSequence, 1);
  EXPECT_FALSE(port.Read(in, 1));  // sequence 2 answered as 1
  EXPECT_EQ(adapter.LastSetup().count, 2);
  EXPECT_EQ(port.sequence(), 0);
  EXPECT_EQ(port.queue_count(), 0u);
  EXPECT_TRUE(port.IsOpen());
  adapter.InjectSerialInput({7});
  ASSERT_TRUE(port.Read(in, 1));
  EXPECT_EQ(in[0], 7);
  EXPECT_EQ(adapter.DataSequences(), (std::vector<uint16_t>{0, 1, 2, 0}));
}

TEST_F(LineAdapterPort, BrokenAnswersFailWithoutRetry) {
  uint8_t in[1];
  adapter.InjectSerialInput({1});
  adapter.SetFault(Fault::kBadSum, 1);
  EXPECT_FALSE(port.Read(in, 1));
  EXPECT_EQ(adapter.DataPayloads().size(), 1u);
  EXPECT_EQ(port.queue_count(), 0u);  // the byte went with the dropped answer

  // A short answer: after its second it is given up.
  adapter.SetFault(Fault::kShortAnswer, 1);
  uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.Read(in, 1));
  uint32_t elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 950u);
  EXPECT_LT(elapsed, 2500u);

  // No answer: the same second.
  adapter.SetFault(Fault::kNoReply, 1);
  start = sys::GetTickCount();
  EXPECT_EQ(port.GetInQueue(), 0u);
  elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 950u);
  EXPECT_LT(elapsed, 2500u);
  // A failed exchange sets no error code.
  EXPECT_EQ(port.GetLastError(), 0u);

  adapter.InjectSerialInput({3});
  ASSERT_TRUE(port.Read(in, 1));
  EXPECT_EQ(in[0], 3);
}

TEST_F(LineAdapterPort, StaleShortDatagramDoesNotLockThePort) {
  ASSERT_TRUE(adapter.SendToClient({0x50, 0x00, 0x01}));
  ASSERT_TRUE(adapter.SendToClient({0x01}));
  sys::Sleep(20);
  adapter.InjectSerialInput({0x44});
  uint8_t in[1] = {};
  const uint32_t start = sys::GetTickCount();
  ASSERT_TRUE(port.Read(in, 1));
  EXPECT_LT(sys::GetTickCount() - start, 900u);
  EXPECT_EQ(in[0], 0x44);
}

TEST(LineAdapterPortOpen, UnansweredSetupGives52) {
  sim::ControllerSim controller(250);
  sim::LineAdapterSim adapter(controller);
  ASSERT_TRUE(adapter.ok());
  adapter.SetFault(Fault::kNoReply);
  TRemoteVortanUdpCOM port("127.0.0.1", adapter.Port());
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.OpenByName());
  const uint32_t elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 950u);
  EXPECT_LT(elapsed, 2500u);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.GetLastError(), 52u);
  EXPECT_EQ(port.GetErrorText(), "Ошибка установления связи с ДРБФ-Е: Ошибка обмена с контроллером по UDP");

  // Through the controller connection the same failure is error 52.
  TRS232Connection connection("1", kPortLineAdapterUdp, "127.0.0.1", adapter.Port());
  EXPECT_FALSE(connection.Open());
  EXPECT_EQ(connection.GetLastError(), zvderr::kUdpExchange);
  EXPECT_EQ(connection.link_quality(), 0);

  // Once the adapter answers the port opens and the code is cleared.
  adapter.SetFault(Fault::kNone);
  EXPECT_TRUE(port.OpenByName());
  EXPECT_EQ(port.GetErrorText(), "Ошибка установления связи с ДРБФ-Е: ОК");
}

TEST(LineAdapterPortOpen, SilentControllerGivesNoAnswerError) {
  sim::ControllerSim controller(250);
  controller.SetFault(sim::Fault::kNoReply);
  sim::LineAdapterSim adapter(controller);
  ASSERT_TRUE(adapter.ok());
  TRS232Connection connection("1", kPortLineAdapterUdp, "127.0.0.1", adapter.Port());
  testsupport::AskFlag quiet(0);
  ASSERT_TRUE(connection.Open());
  EXPECT_FALSE(connection.Connect());
  EXPECT_EQ(connection.GetLastError(), zvderr::kNoAnswer);
}

}  // namespace
