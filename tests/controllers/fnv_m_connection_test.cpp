// FNV-M family: the line-block command frame and its answer, the stream
// operations, and the connection kinds without a wire of their own here.

#include "controllers/fnv_m_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "link/line_bus_fixture.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_bus_sim.h"
#include "support/byte_printers.h"
#include "support/fake_com.h"

namespace {

using FnvMBytes = std::vector<uint8_t>;

// Checks the FNV-M connection classes by the exact bytes they write and the error numbers they
// leave. In the command tests the connection writes to an in-memory port, whose responder passes
// each block to a controller simulator and gives back its answer. That simulator sits on a
// simulated line, keeps the frames it received and can be told to spoil its answers. Connected()
// has to succeed before a command can go out. The answer parser, the raw stream calls and the
// other connection kinds are tested without this fixture.
struct FnvMSite {
  FnvMSite() : fnvm(line) {
    auto port = std::make_unique<testsupport::FakeCom>();
    // Taken before the move below gives the port to the connection. This pointer owns nothing and
    // is good only while the connection lives.
    fake = port.get();
    fake->SetResponder([this](const FnvMBytes& block) { return fnvm.Feed(block); });
    connection = std::make_unique<TFNV_MConnection>("1", std::move(port));
  }
  bool Connected() { return connection->Open() && connection->Connect(); }
  // Stands before fnvm because members are built in declaration order and fnvm's constructor takes
  // the line.
  sim::LineBusSim line;
  sim::FnvMSim fnvm;
  testsupport::FakeCom* fake = nullptr;
  // Declared last, so it is destroyed first, while the simulators that the responder reaches
  // through this still exist.
  std::unique_ptr<TFNV_MConnection> connection;
};

// Puts the command byte in front of the data, so the answer is one byte longer than the block
// sent: 63 data bytes make a full answer of 64.
std::optional<FnvMBytes> Echo(uint8_t command, const FnvMBytes& data) {
  FnvMBytes out{command};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(FnvMConnection, LineBlockFrameIsByteExact) {
  FnvMSite site;
  site.fnvm.SetBlockDevice(0x12, [](uint8_t, const FnvMBytes&) { return FnvMBytes{0xAA, 0xBB}; });
  ASSERT_TRUE(site.Connected()) << site.connection->GetLastErrorText();
  EXPECT_EQ(site.connection->kind(), 5);
  // Drops whatever connecting wrote, so that block 0 below is the command frame.
  site.fake->ClearWritten();

  const uint8_t data[3] = {0x01, 0x02, 0x03};
  uint8_t answer[64] = {};
  int32_t length = -1;
  ASSERT_TRUE(site.connection->LineBlockCommand(0x12, 0x34, 3, data, &length, answer, 1))
      << site.connection->GetLastErrorText();
  // ESC, 4, sequence 0, address, command, length, data, sum of all after ESC.
  const FnvMBytes expected = {0x1B, 0x04, 0x00, 0x12, 0x34, 0x03, 0x01, 0x02, 0x03, 0x53};
  // The sum is 0x04 + 0x00 + 0x12 + 0x34 + 0x03 + 0x01 + 0x02 + 0x03 = 0x53. With ESC counted in
  // it would be 0x6E.
  ASSERT_EQ(site.fake->WrittenBlocks().size(), 1u);
  EXPECT_EQ(site.fake->WrittenBlocks()[0], expected);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(answer[0], 0xAA);
  EXPECT_EQ(answer[1], 0xBB);
  EXPECT_EQ(site.connection->GetLastError(), 0);

  // The sequence runs on; an empty block has length 0 and its sum.
  ASSERT_TRUE(site.connection->LongLineExchange(0x12, 0x07, 0, nullptr, &length, answer, 1));
  // Sequence 1 now enters the sum: 0x04 + 0x01 + 0x12 + 0x07 + 0x00 = 0x1E.
  EXPECT_EQ(site.fake->WrittenBlocks()[1], (FnvMBytes{0x1B, 0x04, 0x01, 0x12, 0x07, 0x00, 0x1E}));
  EXPECT_EQ(site.connection->sequence(), 2);
}

TEST(FnvMConnection, AnswerUpToSixtyFourBytes) {
  FnvMSite site;
  site.fnvm.SetBlockDevice(9, Echo);
  ASSERT_TRUE(site.Connected());
  FnvMBytes data(64);
  for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i * 3);
  uint8_t answer[64] = {};
  int32_t length = 0;
  // The echo device answers the command and 63 of the data bytes.
  ASSERT_TRUE(site.connection->DeviceBlockExchange(9, 0x52, 63, data.data(), &length, answer, 1));
  EXPECT_EQ(length, 64);
  EXPECT_EQ(answer[0], 0x52);
  // The echoed command takes index 0 and shifts the data by one, so the last answer byte is
  // data[62] = 62 * 3 = 186.
  EXPECT_EQ(answer[63], data[62]);
}

TEST(FnvMConnection, FailuresOfTheLineBlockCommand) {
  struct Case {
    const char* name;
    sim::FnvMSim::Fault fault;
    bool device;
    int32_t error;
  };
  const Case cases[] = {
      {"silent device", sim::FnvMSim::Fault::kNone, false, 39},
      {"bad sum", sim::FnvMSim::Fault::kBadSum, true, 58},
      {"wrong sequence", sim::FnvMSim::Fault::kWrongSequence, true, 35},
  };
  for (const auto& c : cases) {
    // A new site for each case keeps the fault, the sequence number and the recorded frames from
    // carrying over.
    FnvMSite site;
    if (c.device) site.fnvm.SetBlockDevice(4, Echo);
    ASSERT_TRUE(site.Connected());
    // Set only after connecting, so the fault meets the command's answer and not the connection
    // set-up.
    site.fnvm.SetFault(c.fault);
    uint8_t answer[64];
    // Starts at a value other than 0, so the check below proves that a failed command clears the
    // length.
    int32_t length = 5;
    // Zero attempts count as one.
    EXPECT_FALSE(site.connection->LineBlockCommand(4, 1, 0, nullptr, &length, answer, 0)) << c.name;
    EXPECT_EQ(length, 0) << c.name;
    EXPECT_EQ(site.connection->GetLastError(), c.error) << c.name;
    EXPECT_EQ(site.fnvm.Frames().size(), 1u) << c.name;
  }
}

TEST(FnvMConnection, ABadAnswerIsTriedAgain) {
  FnvMSite site;
  site.fnvm.SetBlockDevice(4, Echo);
  ASSERT_TRUE(site.Connected());
  // The second argument limits the fault to one answer: the first attempt fails on its sum and the
  // second gets a good answer.
  site.fnvm.SetFault(sim::FnvMSim::Fault::kBadSum, 1);
  uint8_t answer[64];
  int32_t length = 0;
  const uint8_t d = 0x5A;
  ASSERT_TRUE(site.connection->LineBlockCommand(4, 1, 1, &d, &length, answer, 3));
  EXPECT_EQ(length, 2);
  // Three attempts were allowed, but the first good answer ends the loop after two frames.
  ASSERT_EQ(site.fnvm.Frames().size(), 2u);
  EXPECT_EQ(site.fnvm.Frames()[1][2], 1);  // the second attempt's sequence
}

TEST(FnvMConnection, RefusedWithoutAFrame) {
  FnvMSite site;
  uint8_t answer[64];
  int32_t length = 3;
  // The port has not been opened yet, so the call fails with 78 and still sets the length to 0.
  EXPECT_FALSE(site.connection->LineBlockCommand(4, 1, 0, nullptr, &length, answer, 1));
  EXPECT_EQ(site.connection->GetLastError(), 78);
  EXPECT_EQ(length, 0);
  ASSERT_TRUE(site.Connected());
  site.fake->ClearWritten();
  uint8_t big[65] = {};
  // One byte more than the 64 a block may carry. This and the negative length are refused before
  // anything reaches the port.
  EXPECT_FALSE(site.connection->LineBlockCommand(4, 1, 65, big, &length, answer, 1));
  EXPECT_EQ(site.connection->GetLastError(), 62);
  EXPECT_FALSE(site.connection->LineBlockCommand(4, 1, -1, big, &length, answer, 1));
  EXPECT_TRUE(site.fake->WrittenBlocks().empty());
}

TEST(FnvMConnection, AnswerParserSkipsNoiseAndRejectsStrangeFrames) {
  uint8_t answer[64];
  int32_t length = -1;
  FnvMBytes frame = {0x00, 0x7F, 0x1B, 0x04, 0x09, 0x03, 0x21, 0x01, 0x44, 0x00};
  // The two noise bytes ahead of ESC stay out of the sum, which comes to 0x76.
  frame.back() = static_cast<uint8_t>(0x04 + 0x09 + 0x03 + 0x21 + 0x01 + 0x44);
  // Everything but the sum byte has arrived, so the parser asks for more instead of calling the
  // frame bad.
  EXPECT_EQ(fnvm::ParseLineBlockAnswer(frame.data(), frame.size() - 1, 9, 3, 0x21, answer, &length),
            fnvm::AnswerStatus::kIncomplete);
  EXPECT_EQ(fnvm::ParseLineBlockAnswer(frame.data(), frame.size(), 9, 3, 0x21, answer, &length),
            fnvm::AnswerStatus::kComplete);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(answer[0], 0x44);
  // The same bytes with address 4 expected instead of 3: a frame with a right sum is still refused
  // if it answers another request.
  EXPECT_EQ(fnvm::ParseLineBlockAnswer(frame.data(), frame.size(), 9, 4, 0x21, answer, &length),
            fnvm::AnswerStatus::kWrongFrame);
  FnvMBytes too_long = {0x1B, 0x04, 0x09, 0x03, 0x21, 65};
  // A length byte of 65 is refused at once, although no data has come; reporting it as incomplete
  // would keep a caller waiting for a frame that cannot be accepted.
  EXPECT_EQ(fnvm::ParseLineBlockAnswer(too_long.data(), too_long.size(), 9, 3, 0x21, answer, &length),
            fnvm::AnswerStatus::kWrongFrame);
  // Turns the sum from 0x76 into 0x77 and leaves the rest of the frame intact.
  frame.back() ^= 1;
  EXPECT_EQ(fnvm::ParseLineBlockAnswer(frame.data(), frame.size(), 9, 3, 0x21, answer, &length),
            fnvm::AnswerStatus::kBadSum);
}

TEST(FnvMConnection, StreamOperations) {
  auto port = std::make_unique<testsupport::FakeCom>();
  testsupport::FakeCom* fake = port.get();
  TFNV_MConnection c("1", std::move(port));
  uint8_t buffer[8] = {};
  EXPECT_FALSE(c.StreamWrite(buffer, 2));  // port not open
  ASSERT_TRUE(c.Open());
  const uint8_t out[3] = {1, 2, 3};
  ASSERT_TRUE(c.StreamWrite(out, 3));
  EXPECT_EQ(fake->Written(), (FnvMBytes{1, 2, 3}));

  // Nothing has been fed, so a time-out shows as a count of 0.
  EXPECT_EQ(c.StreamRead(buffer, 8, 20), 0);  // time-out
  fake->Feed({9, 8, 7, 6, 5});
  EXPECT_EQ(c.StreamInCount(), 5);
  // Takes only the three bytes asked for; the other two stay queued until the purge.
  EXPECT_EQ(c.StreamRead(buffer, 3, 100), 3);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(buffer[2], 7);
  EXPECT_EQ(c.StreamInCount(), 2);
  c.StreamPurge();
  EXPECT_EQ(c.StreamInCount(), 0);

  // FnvMBytes that come during the wait are read.
  fake->Feed({0x42}, 30);
  // Eight bytes are asked for and one comes, so the result is the count actually read.
  EXPECT_EQ(c.StreamRead(buffer, 8, 2000), 1);
  EXPECT_EQ(buffer[0], 0x42);
}

// The gateway kind: constructor, kind and name; every exchange 55.
TEST(FnvMConnection, GatewayKindIsNotAvailable) {
  TFNV_MOverGatewayConnection c("192.168.1.50");
  EXPECT_EQ(c.kind(), 8);
  EXPECT_EQ(c.network_text(), "192.168.1.50");
  EXPECT_FALSE(c.Open());
  EXPECT_EQ(c.GetLastError(), 55);
  EXPECT_EQ(c.GetLastErrorText(), "Данная функция не поддерживается");
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.GetLastError(), 55);
  uint8_t b[64];
  int32_t n = 7;
  // Even a kind that can exchange nothing must clear the length, here from 7 to 0, so a caller
  // never takes the old value for an answer.
  EXPECT_FALSE(c.LineBlockCommand(1, 2, 0, nullptr, &n, b, 1));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(c.GetLastError(), 55);
  EXPECT_FALSE(c.ReadBlock(5, b, 6, 1));
  EXPECT_EQ(c.GetLastError(), 55);
  EXPECT_FALSE(c.StreamWrite(b, 1));
  EXPECT_EQ(c.StreamRead(b, 1, 1), 0);
  EXPECT_FALSE(c.BeginUse());
  // Arming a device through it is no more done than any other exchange.
  EXPECT_FALSE(c.SendDeviceCommand(3, 0x90));
  EXPECT_EQ(c.GetLastError(), 55);
}

TEST(FnvMConnection, NetworkAndThresholdKinds) {
  TFNV_MEConnection me("127.0.0.1,1");
  EXPECT_EQ(me.kind(), 10);
  ASSERT_NE(me.port(), nullptr);
  // The port 2001 is not in the text given, whose second field is 1.
  EXPECT_EQ(me.port()->GetPortName(), "UDP 127.0.0.1:2001");
  // The second field is the Fast RUF flag, not a port.
  for (const char* text : {"", "127.0.0.1,4001", "127.0.0.1,1,5"}) {
    TFNV_MEConnection bad(text);
    // The constructor accepts a bad text; the error shows up at Open(), as 75.
    EXPECT_FALSE(bad.Open()) << text;
    EXPECT_EQ(bad.GetLastError(), 75) << text;
  }

  TFNV_L_4Connection l4("3", 128);
  EXPECT_EQ(l4.kind(), 9);
  EXPECT_EQ(l4.threshold(), 128);
  EXPECT_EQ(l4.port_number(), 3);
}

}  // namespace
