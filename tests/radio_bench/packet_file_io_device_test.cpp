// The packet files on disk (saved through the safe write, read back, refused
// when damaged) and the reception statistics read from a simulated TDV-E.

#include "radio/bench/packet_file_io.h"

#include <gtest/gtest.h>

#include <memory>

#include "link/controller_connection.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "radio/bench/tdve_workbench.h"
#include "radio/receive_path.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/ask_flag.h"
#include "support/temp_dir.h"

// Goes through the store's states in order, absent, empty, then holding two packets, because each
// save result depends on what the earlier steps left on disk.
TEST(RadioPacketFileIo, SavedFileReadsBackAndAnEmptyStoreLeavesNoFile) {
  testsupport::TempDir dir;
  const std::string store = dir.File("Packets.dat");
  // Nothing has created the store yet, so the save reports kNoStore; the zero-byte file written
  // next gives kEmpty instead.
  EXPECT_EQ(radio::SavePacketFile(store, dir.File("a.rpk")), radio::PacketSaveResult::kNoStore);
  testsupport::WriteFileBytes(store, "");
  EXPECT_EQ(radio::SavePacketFile(store, dir.File("a.rpk")), radio::PacketSaveResult::kEmpty);
  // Neither refused save may leave a target file behind.
  EXPECT_FALSE(sys::FileExists(dir.File("a.rpk")));
  BUFFER_PACKET p;
  p.Packet[0] = 12;
  p.Packet[1] = 'S';
  // The two records carry the same packet and differ only in time, so the time alone tells them
  // apart after reading back.
  ASSERT_TRUE(radio::AppendSavedPacket(store, p, 46000.5));
  ASSERT_TRUE(radio::AppendSavedPacket(store, p, 46000.75));
  int records = 0;
  // The upper-case extension must still give a file that opens with rpk set.
  ASSERT_EQ(radio::SavePacketFile(store, dir.File("a.RPK"), &records), radio::PacketSaveResult::kSaved);
  EXPECT_EQ(records, 2);
  radio::OpenedPacketFile opened;
  ASSERT_EQ(radio::OpenPacketFile(dir.File("a.RPK"), opened), radio::PacketOpenResult::kOpened);
  EXPECT_TRUE(opened.rpk);
  ASSERT_EQ(opened.packets.size(), 2u);
  // Index 1 is the second append, so this checks the order as well as the fraction; .75 is exact
  // in binary.
  EXPECT_DOUBLE_EQ(opened.packets[1].time, 46000.75);
  // A raw store is taken without a check.
  ASSERT_EQ(radio::OpenPacketFile(store, opened), radio::PacketOpenResult::kOpened);
  // The same object held the .RPK result, so opening must reset the flag and replace the packets:
  // 2 again, not 4.
  EXPECT_FALSE(opened.rpk);
  EXPECT_EQ(opened.packets.size(), 2u);
  testsupport::WriteFileBytes(dir.File("bad.rpk"), "NOTPACKETS..............");
  // A file that exists but has foreign content is told apart from one that cannot be opened, as
  // next.
  EXPECT_EQ(radio::OpenPacketFile(dir.File("bad.rpk"), opened), radio::PacketOpenResult::kWrongType);
  EXPECT_EQ(radio::OpenPacketFile(dir.File("none.rpk"), opened), radio::PacketOpenResult::kOpenFailed);
  EXPECT_EQ(radio::PacketOpenErrorText(radio::PacketOpenResult::kOpenFailed), "Не удается открыть файл...");
  // Saving over a folder fails as a whole.
  EXPECT_EQ(radio::SavePacketFile(store, dir.File("no/such/folder/x.rpk")), radio::PacketSaveResult::kCreateFailed);
}

TEST(RadioPacketFileIo, StatisticsFromTheBlock) {
  auto model = std::make_shared<sim::TdveModel>();
  model->good_packets = 90;
  model->crc_errors = 5;
  model->lost_packets = 5;
  // Kept in a variable because the fault is set on this block later, when it is already on the
  // line.
  auto block = sim::TdveBlock(5, model);
  linebus::MemorySite site;
  site.line.SetDevice(5, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  radio::TdveWorkbench bench(site.connection.get(), 5);
  const auto stats = radio::ReadRadioStatistics(bench);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->good, 90);
  EXPECT_EQ(stats->bad_crc, 5);
  EXPECT_EQ(stats->lost, 5);
  // The same bench has just read good values, so a silent block must yield no value, not the
  // earlier 90, 5 and 5.
  block->SetFault(sim::BlockState::Fault::kSilent);
  // One try, so the unanswered read gives up without repeats.
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  EXPECT_FALSE(radio::ReadRadioStatistics(bench).has_value());
}
