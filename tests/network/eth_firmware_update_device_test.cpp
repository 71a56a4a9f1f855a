// Firmware update of the Ethernet blocks: the frames of each family, the
// second-half header, and whole updates against the block simulator on the
// loopback interface (restart into the loader, both halves, a block that is
// never acknowledged, Esc while the block copies, a silent block).

#include "network/eth_firmware_update.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

#include "foundation/checksums.h"
#include "foundation/udp_socket.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "sim/eth_block_sim.h"
#include "sim/netsearch_v2_sim.h"
#include "support/event_pump.h"

namespace {

using FwFault = sim::EthBlockSim::Fault;

// Builds the find record by copying a sample block's raw record bytes over the struct, then
// replaces the high byte of its flash address. That byte decides where writes go: 0x81 means the
// blocks start at 0x8100.
ZIB_FIND_INFO_DRBF FwRecord(int family, int major, int minor, uint8_t flash_high) {
  ZIB_FIND_INFO_DRBF r;
  const sim::EthBlock b = sim::SampleEthBlock(family, 7, major, minor);
  std::copy(b.record.begin(), b.record.end(), r.Bytes());
  r.FlashAdrH = flash_high;
  return r;
}

// A frame carries a checksum byte that brings the 8-bit sum of all its bytes to 0, so tests check
// a frame by expecting 0 here and make a valid one by storing the negated sum of the other bytes.
uint8_t FwSum(const uint8_t* p, size_t n) { return Sum8(std::span<const uint8_t>(p, n)); }

TEST(FirmwareFrames, EachFamilyHasItsFormAndSize) {
  struct Case {
    int family, major, minor;
    uint8_t command;
    size_t n, size, checksum_at;
  };
  // A 64-byte block makes 5 + 64 = 69 bytes in family 1 version 1.0 and 11 + 64 = 75 in its later
  // versions. Families 2 and 3 put one more checksum byte behind the data: 11 + 64 + 1 = 76.
  // Without data the same forms give 5, 11 and 12.
  const Case cases[] = {
      {1, 1, 0, 'F', 64, 69, 4}, {1, 1, 0, 'U', 0, 5, 4},   {1, 1, 1, 'F', 64, 75, 10},
      {1, 2, 0, 'U', 0, 11, 10}, {2, 4, 0, 'F', 64, 76, 75}, {3, 1, 0, 'U', 0, 12, 11},
  };
  uint8_t data[64];
  std::iota(data, data + 64, uint8_t{1});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << " v" << c.major << "." << c.minor << " " << char(c.command));
    const ZIB_FIND_INFO_DRBF r = FwRecord(c.family, c.major, c.minor, 0x81);
    uint8_t frame[network::kEthCmdBufferSize];
    const size_t size = network::BuildFirmwareFrame(frame, r, c.family, c.command, 0x8140, data, c.n);
    ASSERT_EQ(size, c.size);
    EXPECT_EQ(frame[0], c.command);
    EXPECT_EQ(FwSum(frame, size), 0) << "header and data sum to 0";
    // Counts back from the end of the frame: 69 - 64 = 5, 75 - 64 = 11, and 76 - 64 - 1 = 11 where
    // the checksum follows the data.
    const size_t data_at = c.size - c.n - (c.family == 1 ? 0 : 1);
    if (c.n) {
      EXPECT_TRUE(std::equal(data, data + 64, frame + data_at));
    }
    // The shortest form has no MAC address: the target address 0x8140 follows the command
    // directly, low byte first. The other forms carry the six MAC bytes there.
    if (c.family == 1 && c.major == 1 && c.minor == 0) {
      EXPECT_EQ(frame[1], 0x40);
      EXPECT_EQ(frame[2], 0x81);
    } else {
      EXPECT_TRUE(std::equal(r.Mac.b, r.Mac.b + 6, frame + 1));
    }
  }
  // The finishing 'R' is numbered whatever the family, with a new sequence.
  const ZIB_FIND_INFO_DRBF r = FwRecord(1, 1, 0, 0x81);
  uint8_t frame[network::kEthCmdBufferSize];
  // Read before the frame is built, because building a numbered frame advances the shared counter.
  // The cast in the check below lets the number wrap from 255 to 0.
  const uint8_t before = network::EthCmdSequence();
  EXPECT_EQ(network::BuildFirmwareFrame(frame, r, 1, 'R', 0, nullptr, 0, true), 12u);
  EXPECT_EQ(frame[7], static_cast<uint8_t>(before + 1));
}

TEST(FirmwareFrames, AcknowledgementsAndSignature) {
  // Family 1 answers with three bare characters, the command's letter and then OK, without a
  // number or checksum. The letter must match the command that was sent, and a cut answer is
  // refused.
  const uint8_t fok[] = {'F', 'O', 'K'};
  EXPECT_TRUE(network::IsFirmwareAck(fok, 1, 'F'));
  EXPECT_FALSE(network::IsFirmwareAck(fok, 1, 'U'));
  EXPECT_FALSE(network::IsFirmwareAck(std::span<const uint8_t>(fok, 2), 1, 'F'));
  // The other families answer with the command, the sequence number of the last frame, a zero, OK
  // and a checksum. The number ties an answer to its request, so a late answer to an earlier frame
  // is not taken for this one.
  uint8_t ack[6] = {'U', network::EthCmdSequence(), 0, 'O', 'K', 0};
  ack[5] = static_cast<uint8_t>(-FwSum(ack, 5));
  EXPECT_TRUE(network::IsFirmwareAck(ack, 2, 'U'));
  ack[1] ^= 1;
  EXPECT_FALSE(network::IsFirmwareAck(ack, 3, 'U'));
  EXPECT_FALSE(network::IsFirmwareAck(fok, 2, 'F'));

  // The two signature bytes stand at offsets 3 and 4 of the 68-byte answer; changing the second
  // one alone is enough to have it refused.
  uint8_t answer[68] = {'M', 1, 0, 0xA5, 0x5A};
  EXPECT_TRUE(network::IsLoaderSignature(answer));
  answer[4] = 0x5B;
  EXPECT_FALSE(network::IsLoaderSignature(answer));
  EXPECT_FALSE(network::IsLoaderSignature(std::span<const uint8_t>(answer, 5)));
}

TEST(FirmwareFrames, SecondHalfHeaderOfAFullImage) {
  std::vector<uint8_t> image(network::kFwImageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  unsigned sum = 0;
  // The sum starts 64 bytes in, so the whole block that holds the header stays out of it. It
  // covers 0x8140 to 0xFFFF, 32448 bytes, and the header keeps just its low 16 bits.
  for (size_t i = 0x8100 + 64; i <= 0xFFFF; ++i) sum += image[i];
  network::WriteSecondHalfHeader(image.data(), 0x8100, 0xFFFF);
  // Header layout: the loader's signature, two zero bytes, the sum low byte first, then the last
  // image address low byte first.
  const uint8_t want[8] = {0xA5, 0x5A, 0, 0, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8), 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(want, want + 8, image.begin() + 0x8100));
}

std::vector<uint8_t> FwPatternImage() {
  std::vector<uint8_t> image(network::kFwImageSize);
  // i * 13 alone repeats every 256 bytes. Adding the page number makes equal offsets in
  // neighbouring pages differ, so data moved by 512 bytes cannot pass for data left in place.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  return image;
}

TEST(FirmwarePreparation, HeaderEndAndBlocksUpToTheLoaderArea) {
  struct Case {
    uint32_t length;
    uint8_t flash_high;
    uint16_t image_end, first_end;
    int blocks;
  };
  // The end is rounded up to a whole 64-byte block: 1000 bytes fill 16 blocks, so the last address
  // is 1023. The first phase leaves out the first 512 bytes, hence (1023 + 1 - 512) / 64 = 8
  // blocks. An image reaching past flash address 0x8100 has its first phase cut at 0x7FFF: (0x8000
  // - 512) / 64 = 504.
  const Case cases[] = {
      {1000, 0x81, 1023, 1023, 8},            // a small image, no second half
      {0x9000, 0x81, 0x8FFF, 0x7FFF, 504},    // cut where the loader area begins
      {0x7000, 0x61, 0x6FFF, 0x5FFF, 376},    // the smaller chip's loader area
      {0x10000, 0x81, 0xFFFF, 0x7FFF, 504},   // a full image
      {1025, 0x81, 1087, 1087, 9},            // a last byte alone in its block is kept
      {0x8100, 0x81, 0x80FF, 0x80FF, 508},    // ends just below the loader area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " at " << int{c.flash_high});
    std::vector<uint8_t> image = FwPatternImage();
    // The preparation works in place, so the expected sum and the moved bytes must come from a
    // copy taken beforehand.
    const std::vector<uint8_t> before = image;
    const network::PreparedFirmware p = network::PrepareBlockFirmware(image, c.length, c.flash_high);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.image_end, c.image_end);
    EXPECT_EQ(p.first_end, c.first_end);
    EXPECT_EQ(p.blocks, c.blocks);
    // The sum wraps at 16 bits and runs over the source bytes from 516 to the end of the first
    // phase. Those bytes move down by 512 to offset 4, behind a four-byte header of sum and end
    // address, both low byte first.
    uint16_t sum = 0;
    for (size_t i = 516; i <= c.first_end; ++i) sum = static_cast<uint16_t>(sum + before[i]);
    EXPECT_EQ(image[0] | image[1] << 8, sum);
    EXPECT_EQ(image[2] | image[3] << 8, c.first_end);
    EXPECT_TRUE(std::equal(before.begin() + 516, before.begin() + c.first_end + 1, image.begin() + 4));
    // The second half is sent from its own addresses.
    EXPECT_TRUE(std::equal(before.begin() + c.first_end + 1, before.end(), image.begin() + c.first_end + 1));
  }
  // Too short, too long, or a flash location that leaves no first phase:
  // refused with the image untouched.
  for (const auto& [length, flash_high] : {std::pair<uint32_t, uint8_t>{515, 0x81}, {0x10001, 0x81}, {0x4000, 1},
                                          {0x4000, 2}, {0x4000, 0}}) {
    // 515 bytes stop just short of byte 516, where the payload begins, and 0x10001 is one more
    // than a full image. With the high byte at 2, a cut like the ones above would end the first
    // phase at 0x00FF, also before the payload.
    SCOPED_TRACE(testing::Message() << length << " at " << int{flash_high});
    std::vector<uint8_t> image = FwPatternImage();
    EXPECT_FALSE(network::PrepareBlockFirmware(image, length, flash_high).ok);
    EXPECT_EQ(image, FwPatternImage());
  }
}

// The block port and the UDP timeout are process-wide, so the fixture sets them for each test and
// restores them afterwards. A test may therefore point the port at a simulator of its own or
// shorten the timeout without undoing it.
class FirmwareUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 2000;
  }
  void TearDown() override {
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
  }

  // An update of `blocks` first-phase blocks and an image up to `last`.
  std::unique_ptr<network::TUpdateUDPThread> Start(int family, int major, int minor, uint8_t flash_high, int blocks,
                                                   uint16_t last) {
    image_.assign(network::kFwImageSize, 0);
    for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>(i ^ (i >> 8));
    auto socket = std::make_unique<TUDP>(false, false);
    EXPECT_TRUE(network::OpenBlockSocket(*socket, "127.0.0.1"));
    // The thread takes over the socket and does not run until it is resumed. A test can still
    // change its fields between Start and Finish, or resume it itself.
    auto thread = std::make_unique<network::TUpdateUDPThread>(last, image_, std::move(socket));
    thread->FindRecord = FwRecord(family, major, minor, flash_high);
    thread->FirstPhaseBlocks = blocks;
    thread->Family = family;
    thread->Name = "ЛБН-Е";
    // One-millisecond steps keep the waits after a restart or start command short; tests that must
    // catch the thread inside such a wait raise the step first.
    thread->StartStepMs = 1;
    thread->LoaderStepMs = 1;
    return thread;
  }

  // Resumes the thread and polls it up to a deadline, so a hung update becomes a test failure. It
  // may be called on a thread that is already running, as the Esc test does. A failed assertion
  // here leaves just this helper, and the calling test goes on.
  static void Finish(network::TUpdateUDPThread& thread) {
    thread.Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (!thread.Finished() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(thread.Finished());
    thread.WaitFor();
    EXPECT_EQ(thread.Progress().maximum, 0) << "the progress window is hidden at the end";
  }

  // Drops the log entries that begin with E@, so family 3 tests can compare the exact order of the
  // remaining commands.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const std::string& e : sim_.Log())
      if (e.rfind("E@", 0) != 0) out.push_back(e);
    return out;
  }

  // Port 0 lets the system choose a free port, so tests running in parallel do not meet; SetUp
  // passes the chosen one to the update code.
  sim::EthBlockSim sim_{"127.0.0.1", 0};
  std::vector<uint8_t> image_;
  int32_t saved_wait_ = 0;
};

TEST_F(FirmwareUpdateTest, LineAdapterFramesFollowItsVersion) {
  struct Case {
    int major, minor;
    std::string f, u;
  };
  for (const Case& c : {Case{1, 0, ":69", "U:5"}, Case{1, 1, ":75", "U:11"}, Case{2, 0, ":75", "U:11"}}) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    // Each version gets a fresh simulator, so its log holds the frames of this update alone and
    // can be compared whole.
    sim::EthBlockSim adapters("127.0.0.1", 0);
    adapters.AddBlock(sim::SampleEthBlock(1, 7, c.major, c.minor));
    network::SetBlockPort(adapters.Port());
    auto thread = Start(1, c.major, c.minor, 0x81, 2, 0x7FFF);
    Finish(*thread);
    EXPECT_EQ(thread->Result(), "Перепрошивка ЛБН-Е выполнена успешно...");
    // 33024 is 0x8100 and 33088 is 0x8140: consecutive blocks lie 64 bytes apart, starting at the
    // page named by the record's high byte.
    EXPECT_EQ(adapters.Log(), (std::vector<std::string>{"F@33024" + c.f, "F@33088" + c.f, c.u}));
    const sim::EthBlock b = adapters.Block(0);
    EXPECT_TRUE(std::equal(image_.begin(), image_.begin() + 128, b.flash.begin() + 0x8100));
  }
}

TEST_F(FirmwareUpdateTest, ControllerInItsLoaderIsRestartedFirst) {
  sim::EthBlock block = sim::SampleEthBlock(2, 7, 4, 0);
  // The signature at the start of the flash area is what the block returns to the 'M' read. The
  // update then sends the '2' command before its first block, which the second part of the test
  // shows is otherwise left out.
  block.flash[0x8100 + 0] = 0xA5;
  block.flash[0x8100 + 1] = 0x5A;
  sim_.AddBlock(block);
  auto thread = Start(2, 4, 0, 0x81, 1, 0x7FFF);
  Finish(*thread);
  EXPECT_EQ(thread->Result(), "Перепрошивка ЛБН-Е выполнена успешно...");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"M@33024", "2@43605", "F@33024:76", "U:12"}));

  // Without the loader's signature the update goes straight to the blocks.
  sim::EthBlockSim plain("127.0.0.1", 0);
  plain.AddBlock(sim::SampleEthBlock(2, 7, 4, 0));
  network::SetBlockPort(plain.Port());
  auto second = Start(2, 4, 0, 0x81, 1, 0x7FFF);
  Finish(*second);
  EXPECT_EQ(plain.Log(), (std::vector<std::string>{"M@33024", "F@33024:76", "U:12"}));
}

TEST_F(FirmwareUpdateTest, FullImageWritesTheSecondHalfBehindItsHeader) {
  sim_.AddBlock(sim::SampleEthBlock(3, 7, 1, 0));
  auto thread = Start(3, 1, 0, 0xFF, 2, 0xFFFF);
  Finish(*thread);
  EXPECT_EQ(thread->Result(), "Прошивка записана....");
  // Two first-phase blocks and the start command, then the second half from 0xFF00 to 0xFFFF in
  // 256 / 64 = 4 blocks, then the restart. Both phases write from 0xFF00, so the flash checks
  // below see the second half's data.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"F@65280:76", "F@65344:76", "U:12", "F@65280:76", "F@65344:76",
                                                  "F@65408:76", "F@65472:76", "R"}));
  unsigned sum = 0;
  for (size_t i = 0xFF00 + 64; i <= 0xFFFF; ++i) sum += image_[i];
  const sim::EthBlock b = sim_.Block(0);
  const uint8_t header[8] = {0xA5, 0x5A, 0, 0, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8), 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(header, header + 8, b.flash.begin() + 0xFF00));
  // The header replaces the first eight bytes of the second half; from 0xFF08 on, the flash must
  // hold the image unchanged.
  EXPECT_TRUE(std::equal(image_.begin() + 0xFF08, image_.end(), b.flash.begin() + 0xFF08));
}

TEST_F(FirmwareUpdateTest, LineAdapterFinishesWithTheNumberedRestart) {
  sim::EthBlockSim adapters("127.0.0.1", 0);
  adapters.AddBlock(sim::SampleEthBlock(1, 7, 1, 0));
  network::SetBlockPort(adapters.Port());
  // No first-phase blocks, so the start command comes first. The second half runs from 0xFF00 to
  // 0xFF3F, exactly one 64-byte block.
  auto thread = Start(1, 1, 0, 0xFF, 0, 0xFF3F);
  Finish(*thread);
  EXPECT_EQ(thread->Result(), "Прошивка записана....");
  EXPECT_EQ(adapters.Log(), (std::vector<std::string>{"U:5", "F@65280:69", "R:12"}));
}

// A datagram another sender left on the port (a late one to a port the
// simulator reused) stays out of the block's log; garbage from a sender the
// block has taken a frame from is still the program's bad frame.
TEST_F(FirmwareUpdateTest, StrayDatagramStaysOutOfTheLogAndAPeersGarbageIsABadFrame) {
  sim::EthBlockSim adapters("127.0.0.1", 0);
  adapters.AddBlock(sim::SampleEthBlock(1, 7, 1, 0));
  const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(raw, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(adapters.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto send = [&](std::vector<uint8_t> datagram) {
    ASSERT_EQ(::sendto(raw, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
  };
  const auto wait_for = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  };
  send(std::vector<uint8_t>(131, 0xEE));
  // Waiting here makes sure the simulator has handled the datagram before the update starts, so it
  // cannot arrive in the middle of the exchange.
  EXPECT_TRUE(wait_for([&] { return adapters.Strays() == 1; }));

  network::SetBlockPort(adapters.Port());
  auto thread = Start(1, 1, 0, 0xFF, 0, 0xFF3F);
  Finish(*thread);
  EXPECT_EQ(thread->Result(), "Прошивка записана....");
  EXPECT_EQ(adapters.Log(), (std::vector<std::string>{"U:5", "F@65280:69", "R:12"}));

  adapters.ClearLog();
  // A valid five-byte frame: 'U' is 0x55 and the checksum 0xAB, together 0x100, which is 0 in
  // eight bits. It makes this socket a known sender, so the same garbage that was a stray before
  // is now logged as a bad frame.
  send({'U', 0, 0, 0, static_cast<uint8_t>(0x100 - 'U')});
  send(std::vector<uint8_t>(131, 0xEE));
  EXPECT_TRUE(wait_for([&] { return adapters.Log().size() == 2; }));
  EXPECT_EQ(adapters.Log(), (std::vector<std::string>{"U:5", "bad frame"}));
  EXPECT_EQ(adapters.Strays(), 1);
  ::close(raw);
}

// A simulator on a port the system chose keeps it to itself: a socket that
// asks to share it (as another simulator did in a parallel test run, taking
// some of this one's datagrams) is refused.
TEST(EthBlockSimPort, NoOtherSocketSharesAPortTheSystemChose) {
  sim::EthBlockSim blocks("127.0.0.1", 0);
  sim::NetSearchV2Sim search("127.0.0.1", 0);
  for (const uint16_t port : {blocks.Port(), search.Port()}) {
    SCOPED_TRACE(port);
    ASSERT_NE(port, 0);
    const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(other, 0);
    const int on = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On Linux two UDP sockets can share a port when both set SO_REUSEADDR. This one does, so the
    // bind fails as long as the simulator's socket has not set it.
    EXPECT_NE(::bind(other, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ::close(other);
  }
}

TEST_F(FirmwareUpdateTest, NeverAcknowledgedBlockIsSentTwoHundredTimes) {
  // Short enough for two hundred silent repeats, long enough that the blocks
  // before the dropped one are acknowledged in time on a loaded machine.
  TimeOutUdp = 80;
  sim_.AddBlock(sim::SampleEthBlock(3, 7, 1, 0));
  // 0x8140 is the second of the three blocks. The first is acknowledged, the second is repeated
  // until the update gives up, and neither the third, at 33152, nor the start command may appear.
  sim_.DropWritesAt(0x8140);
  auto thread = Start(3, 1, 0, 0x81, 3, 0x7FFF);
  Finish(*thread);
  EXPECT_EQ(thread->Result(), "Не удалось выполнить перепрошивку ЛБН-Е...Не получен UDP ответ...");
  // The last repeats may still wait in the block's socket when the thread
  // ends: the block's log is taken once it has them all (or the wait ends).
  const auto repeats = [this] {
    const std::vector<std::string> log = Commands();
    return std::count(log.begin(), log.end(), "F@33088:76");
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (repeats() < 200 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<std::string> log = Commands();
  EXPECT_EQ(std::count(log.begin(), log.end(), "F@33088:76"), 200);
  EXPECT_EQ(std::count(log.begin(), log.end(), "F@33152:76"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "U:12"), 0);
}

TEST_F(FirmwareUpdateTest, EscWhileTheBlockCopiesEndsTheUpdate) {
  sim_.AddBlock(sim::SampleEthBlock(3, 7, 1, 0));
  auto thread = Start(3, 1, 0, 0x81, 1, 0xFFFF);
  // The thread must still be waiting after the start command when the test looks; with the
  // one-millisecond step the wait could pass between two polls.
  thread->StartStepMs = 100;
  thread->Resume();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (thread->Progress().caption.rfind("Ожидание завершения перепрошивки", 0) != 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(thread->Progress().maximum, 100);
  // The image reaches 0xFFFF, so a second half would follow the wait. The log checked below ends
  // at the start command, which shows that cancelling kept it from being sent.
  thread->Cancel = true;
  Finish(*thread);
  EXPECT_EQ(thread->Result(), network::kFwCancelledText);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"F@33024:76", "U:12"}));
}

TEST_F(FirmwareUpdateTest, SilentBlockGivesTheStepsText) {
  // Long enough that the answered block is never late on a loaded machine;
  // each silent step costs one such wait.
  TimeOutUdp = 1000;
  sim_.AddBlock(sim::SampleEthBlock(3, 7, 1, 0));
  sim_.SetFault(FwFault::kSilent, -1, 1);  // the first block answered, 'U' not
  auto thread = Start(3, 1, 0, 0x81, 1, 0x7FFF);
  Finish(*thread);
  EXPECT_EQ(thread->Result(), "Не удалось выполнить команду запуска перепрошивки ЛБН-Е...");

  sim::EthBlockSim silent("127.0.0.1", 0);
  silent.AddBlock(sim::SampleEthBlock(2, 7, 4, 0));
  // A controller is first asked with 'M' whether it is in its loader. Silence at that step ends
  // the update with a text of its own and with no block sent.
  silent.SetFault(FwFault::kSilent);
  network::SetBlockPort(silent.Port());
  auto controller = Start(2, 4, 0, 0x81, 1, 0x7FFF);
  Finish(*controller);
  EXPECT_EQ(controller->Result(), "Нет UDP ответа...");
  EXPECT_EQ(controller->BlocksSent(), 0);
}

TEST_F(FirmwareUpdateTest, DeletingARunningUpdateStopsIt) {
  sim_.AddBlock(sim::SampleEthBlock(3, 7, 1, 0));
  auto thread = Start(3, 1, 0, 0x81, 1, 0x7FFF);
  // Makes the wait after the start command long, so the thread is surely inside it when deleted.
  // The five-second limit leaves room for a one-second step to end but not for the whole wait.
  thread->StartStepMs = 1000;
  thread->Resume();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (thread->Progress().maximum != 100 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto before = std::chrono::steady_clock::now();
  thread.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST_F(FirmwareUpdateTest, ImageBeyondTheLoaderAreaGoesInTwoPhases) {
  sim_.AddBlock(sim::SampleEthBlock(3, 7, 1, 0));
  // 0x6200 bytes for a block whose loader area starts at 0x6100: 376 blocks
  // before the start command, then the 256 bytes from 0x6100 behind their
  // header.
  const std::vector<uint8_t> file = FwPatternImage();
  std::vector<uint8_t> image(file.begin(), file.begin() + 0x6200);
  // The bytes behind the 0x6200 of the file are filled with 0xFF up to the full image size.
  image.resize(network::kFwImageSize, 0xFF);
  const network::PreparedFirmware p = network::PrepareBlockFirmware(image, 0x6200, 0x61);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.blocks, 376);
  auto socket = std::make_unique<TUDP>(false, false);
  ASSERT_TRUE(network::OpenBlockSocket(*socket, "127.0.0.1"));
  auto thread = std::make_unique<network::TUpdateUDPThread>(p.image_end, image, std::move(socket));
  thread->FindRecord = FwRecord(3, 1, 0, 0x61);
  thread->FirstPhaseBlocks = p.blocks;
  thread->Family = 3;
  thread->Name = "ЗДТ2-Е";
  thread->StartStepMs = 1;
  Finish(*thread);
  EXPECT_EQ(thread->Result(), "Прошивка записана....");
  const std::vector<std::string> log = Commands();
  // 376 first-phase blocks, the start command, 256 / 64 = 4 blocks of the second half and the
  // restart: 382 entries.
  ASSERT_EQ(log.size(), 376u + 1 + 4 + 1);
  // The last first-phase block goes to 0x6100 + 375 * 64 = 48832. Its image offset 24000 is file
  // offset 24000 + 512 = 0x5FC0, because preparation moved the payload down by 512.
  EXPECT_EQ(log[375], "F@48832:76");
  EXPECT_EQ(log[376], "U:12");
  EXPECT_EQ(log[377], "F@24832:76");
  EXPECT_EQ(log.back(), "R");
  const sim::EthBlock b = sim_.Block(0);
  // The first phase's last block ends at 0x5FFF of the file.
  EXPECT_TRUE(std::equal(file.begin() + 0x5FC0, file.begin() + 0x6000, b.flash.begin() + 0x6100 + 375 * 64));
  // The second half: its header, then the file's bytes from 0x6108 on.
  unsigned sum = 0;
  // The second half ends at 0x61FF, so the sum covers 192 bytes from 0x6140, and the header's last
  // two bytes are 0xFF and 0x61.
  for (size_t i = 0x6100 + 64; i <= 0x61FF; ++i) sum += file[i];
  const uint8_t header[8] = {0xA5, 0x5A, 0, 0, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8), 0xFF, 0x61};
  EXPECT_TRUE(std::equal(header, header + 8, b.flash.begin() + 0x6100));
  EXPECT_TRUE(std::equal(file.begin() + 0x6108, file.begin() + 0x6200, b.flash.begin() + 0x6108));
}

}  // namespace
