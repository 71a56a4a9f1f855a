// The talk-unit worker's memory, panel-list and SD card jobs on a
// pseudo-terminal against the simulated ВТИ with its stored data: 32-byte
// memory steps, byte-wise line memory, the panel list directly and over the
// line, sector reads and verified writes, the record scan with its miss
// limit, the record read and the file-system image written header last.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "intercom/vti_thread.h"
#include "link/serial_log.h"
#include "platform/safe_file.h"
#include "sim/controller_sim.h"
#include "sim/vti_sim.h"
#include "support/vti_line_test.h"

namespace {

using intercom::ThreadVti;
using intercom::VtiMemoryBlock;
using sim::VtiSim;

// The port number goes to the line fixture, the worker and AdapterOpen alike, and the worker's
// messages quote it as COM52.
constexpr int kStorageTestCom = 52;
// Sectors per record slot on the card: record n starts at sector n * 4688. The same number is the
// longest record length the worker accepts, and a file-system image of 4689 sectors is already too
// long.
constexpr uint32_t kSlot = 4688;

// Stands in for the window and records what the worker reports. Callbacks append to a vector or
// raise a counter, so a test can check the last result, the order of results or that nothing came.
// The vectors have no lock of their own.
class StorageVtiWindow final : public intercom::VtiWindow {
 public:
  // Runs the call at once on the calling thread, so a job never waits for a message loop.
  void Synchronize(const std::function<void()>& call) override { call(); }
  void PostLinkState(int) override {}
  void ShowOperation(const std::string& text) override { operations.push_back(text); }
  void ShowDetail(const std::string& text) override { details.push_back(text); }
  void AddMessage(const std::string& text) override { messages.push_back(text); }
  void ShowSetupBlock(const VtiMemoryBlock& block) override { blocks.push_back(block); }
  void OnSetupWritten() override { ++setups_written; }
  // Line reads land in the same vector as direct reads; slave_address tells which unit answered
  // last.
  void ShowSlaveSetup(uint8_t address, const VtiMemoryBlock& block) override {
    slave_address = address;
    blocks.push_back(block);
  }
  void OnPanelListWritten(uint8_t, bool ok) override { list_written.push_back(ok); }
  void OnPanelListRead(uint8_t, bool ok) override { list_read.push_back(ok); }
  // The callback carries no argument, so the record number is taken from the worker at the moment
  // of the call. The worker pointer must be set before a scan starts.
  void AddSdRecord() override { records.push_back(worker->record_index); }
  void OnSdRecordRead() override { ++record_reads; }
  void OnSectorWritten(int result) override { sector_results.push_back(result); }
  void OnFsWritten(int result) override { fs_written.push_back(result); }
  void OnFsRead(int result) override { fs_read.push_back(result); }
  // Matches a whole message, not a part of it, among those gathered since the last clear. A text
  // left by an earlier loop pass also counts.
  bool Said(const std::string& text) const {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }

  ThreadVti* worker = nullptr;
  std::vector<std::string> operations, details, messages;
  std::vector<VtiMemoryBlock> blocks;
  int setups_written = 0;
  uint8_t slave_address = 0;
  std::vector<bool> list_written, list_read;
  std::vector<uint16_t> records;
  int record_reads = 0;
  std::vector<int> sector_results, fs_written, fs_read;
};

// Joins a real worker to the simulated unit through the pseudo-terminal. Tests prepare the
// simulator's state, queue a job with Run or RunCode, then compare the window's records with the
// requests and memory the simulator holds.
class VtiStorageOnPty : public testsupport::VtiLineTest<kStorageTestCom> {
 protected:
  void SetUp() override {
    // A failed ASSERT in the base only returns from the base's own SetUp. Without this wrapper the
    // worker would be built on a line that was not set up.
    ASSERT_NO_FATAL_FAILURE(VtiLineTest::SetUp());
    worker_ = std::make_unique<ThreadVti>(sim::kLoadedMachineAnswerMs, kStorageTestCom);
    worker_->connection = &connection_;
    worker_->window = &window_;
    worker_->retries = 3;
    worker_->work_dir = dir_.File("");
    window_.worker = worker_.get();
    ASSERT_TRUE(connection_.AdapterOpen(kStorageTestCom, 11, 0, 0, 0));
  }
  void TearDown() override {
    // The worker goes before the peer stops, so it cannot use a line whose other end is gone.
    worker_.reset();
    pty_.StopPeer();
  }
  // Queues one job and runs the queue from the test itself, with no worker loop started, so the
  // results can be checked on the next line.
  void Run(uint8_t code, const VtiMemoryBlock& block, uint8_t address = 0) {
    worker_->tasks.AddTaskBlock(code, block, address);
    worker_->RunTasks();
  }
  void RunCode(uint8_t code, uint8_t address = 0) {
    worker_->tasks.AddTaskAt(code, address);
    worker_->RunTasks();
  }
  // Counts requests by their first byte since the test began, not since the last job; tests that
  // run several jobs compare with a count taken before. It takes the simulator's mutex, so it must
  // not be called from inside Locked.
  size_t HeardCount(uint8_t code) {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return static_cast<size_t>(std::count_if(vti_.heard.begin(), vti_.heard.end(),
                                             [code](const auto& r) { return !r.empty() && r[0] == code; }));
  }
  // Runs f under the simulator's mutex. The plain auto return type gives the result by value, so a
  // vector returned from the simulator is a copy that stays valid after the lock is released.
  template <class F>
  auto Locked(F f) {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return f(vti_);
  }
  // Builds a 512-byte sector of one fill value, with the mark, without its terminating zero, over
  // the first bytes.
  static std::vector<uint8_t> Sector(uint8_t fill, const char* mark = nullptr) {
    std::vector<uint8_t> s(512, fill);
    if (mark) std::copy(mark, mark + std::char_traits<char>::length(mark), s.begin());
    return s;
  }

  StorageVtiWindow window_;
  std::unique_ptr<ThreadVti> worker_;
};

TEST_F(VtiStorageOnPty, SetupMemoryMovesIn32ByteStepsByLength) {
  for (int i = 0; i < 64; ++i) vti_.storage.eeprom[0x120 + i] = static_cast<uint8_t>(i + 1);
  struct Case {
    uint16_t length;
    size_t steps;
  };
  // The length is rounded up to whole 32-byte steps: 33 bytes take two requests and come back as a
  // block of 64.
  for (const Case c : {Case{32, 1}, Case{33, 2}, Case{64, 2}}) {
    SCOPED_TRACE(c.length);
    const size_t before = HeardCount(0xEE);
    VtiMemoryBlock block;
    block.address = 0x120;
    block.length = c.length;
    Run(4, block);
    EXPECT_EQ(HeardCount(0xEE) - before, c.steps);
    ASSERT_FALSE(window_.blocks.empty());
    const VtiMemoryBlock& shown = window_.blocks.back();
    EXPECT_EQ(shown.length, c.steps * 32);
    EXPECT_EQ(shown.data[0], 1);
    EXPECT_EQ(shown.data[31], 32);
    // With one step, byte 32 was never read and keeps its zero; with two it is the first byte of
    // the second step, 33.
    EXPECT_EQ(shown.data[32], c.steps == 2 ? 33 : 0);
  }
  EXPECT_TRUE(window_.Said("Успешно прочитано из EPROM..."));

  VtiMemoryBlock write;
  write.address = 0x300;
  // 40 bytes also round up to two steps, so all 64 bytes go out. Byte 63 lies past the length and
  // is still stored, which means the caller must fill the block to the end of its last step.
  write.length = 40;
  for (int i = 0; i < 64; ++i) write.data[i] = static_cast<uint8_t>(0xA0 + i);
  Run(5, write);
  EXPECT_EQ(HeardCount(0xEF), 2u);
  EXPECT_EQ(window_.setups_written, 1);
  EXPECT_EQ(Locked([](VtiSim& s) { return s.storage.eeprom[0x300 + 63]; }), 0xA0 + 63);
  EXPECT_TRUE(window_.Said("Успешно записано в EPROM..."));
}

TEST_F(VtiStorageOnPty, SetupMemoryFaultsEndTheJobWithTheirMessage) {
  struct Case {
    VtiSim::Fault fault;
    const char* text;
  };
  for (const Case c : {Case{VtiSim::Fault::kSilent, "Ошибка чтения EPROM..."},
                       Case{VtiSim::Fault::kShort, "Ошибка чтения EPROM..."},
                       Case{VtiSim::Fault::kWrongChecksum, "Ошибка чтения EPROM..."},
                       Case{VtiSim::Fault::kWrongAddress, "Ошибка чтения EPROM..."},
                       Case{VtiSim::Fault::kGarbled, "Ошибка в ответе чтения EPROM.."}}) {
    SCOPED_TRACE(c.text);
    Locked([&](VtiSim& s) {
      // The fault has to outlast the worker's tries, set to 3 in SetUp; otherwise a later good
      // answer would end the job with success.
      s.fault = c.fault;
      s.fault_count = -1;
      return 0;
    });
    // Four of the five cases expect the same text, so a message left from the previous pass would
    // hide a missing one.
    window_.messages.clear();
    window_.blocks.clear();
    VtiMemoryBlock block;
    block.address = 0;
    block.length = 64;
    Run(4, block);
    EXPECT_TRUE(window_.Said(c.text));
    EXPECT_TRUE(window_.blocks.empty());
    EXPECT_FALSE(window_.Said("Успешно прочитано из EPROM..."));
  }
}

TEST_F(VtiStorageOnPty, LineMemoryIsReadByteWiseAndOnlyChangedBytesAreWritten) {
  vti_.units[1].memory[10] = 0x11;
  vti_.units[1].memory[11] = 0x22;
  VtiMemoryBlock block;
  block.address = 10;
  block.length = 3;
  block.data[0] = 0x11;  // equal: not written
  block.data[1] = 0x77;
  block.data[2] = 0x88;
  Run(15, block, 1);
  EXPECT_TRUE(window_.Said("Успешно записано в EPROM"));
  Locked([](VtiSim& s) {
    EXPECT_EQ(s.units[1].memory[11], 0x77);
    EXPECT_EQ(s.units[1].memory[12], 0x88);
    // Byte 10 already holds 0x11, so of the three bytes just 11 and 12 cost a write request.
    size_t writes = 0;
    for (const auto& r : s.heard)
      if (r[0] == 0xF1 && r[2] == 0x65) ++writes;
    EXPECT_EQ(writes, 2u);
    return 0;
  });
  Run(14, block, 1);
  ASSERT_EQ(window_.blocks.size(), 1u);
  EXPECT_EQ(window_.slave_address, 1);
  EXPECT_EQ(window_.blocks[0].data[0], 0x11);
  EXPECT_EQ(window_.blocks[0].data[1], 0x77);
  EXPECT_EQ(window_.blocks[0].data[3], 0xFF);  // past the length
  // Line address 0 reads nothing.
  Run(14, block, 0);
  EXPECT_EQ(window_.blocks.size(), 1u);
}

TEST_F(VtiStorageOnPty, PanelListIsWrittenWithItsEndMarkAndReadBackDirectlyAndOverTheLine) {
  intercom::VTI_TRAIN_PU_LIST list;
  for (int i = 0; i < 3; ++i) {
    intercom::VTI_TRAIN_PU e;
    e.WagonPP = i + 1;
    e.Train = 1000 + i;
    e.Wagon = 40 + i;
    e.IdPu = i + 2;
    e.Year = 21;
    // Entry 0 alone is marked as ВТИ, which sets the top bit of its year byte: 21 | 0x80 = 0x95.
    e.IsVti = i == 0;
    e.Number = static_cast<uint16_t>(3456 + i);
    list.Add(e);
  }
  worker_->panel_list = &list;
  vti_.units[5].type = 8;  // a ВТИ behind the line
  for (const uint8_t address : {uint8_t{0}, uint8_t{5}}) {
    SCOPED_TRACE(address);
    RunCode(41, address);
    ASSERT_FALSE(window_.list_written.empty());
    EXPECT_TRUE(window_.list_written.back());
    // The end mark depends on the path: a direct write puts 0xFF followed by seven zeros, a write
    // over the line puts eight 0xFF.
    const std::vector<uint8_t> mark = address == 0 ? std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0, 0, 0}
                                                   : std::vector<uint8_t>(8, 0xFF);
    Locked([&](VtiSim& s) {
      const uint8_t* memory = address == 0 ? s.storage.eeprom.data() : s.storage.slave[5].data();
      // The list starts at 256 with 8 bytes per entry, so three entries fill 256 to 279 and the
      // mark takes 280 to 287.
      EXPECT_EQ(std::vector<uint8_t>(memory + 256 + 24, memory + 256 + 32), mark);
      EXPECT_EQ(memory[256 + 8], 2);                   // WagonPP of entry 1
      EXPECT_EQ(memory[256 + 5], 21 | 0x80);           // year with the ВТИ bit
      // The number is stored low byte first: 3456 = 0x0D80 gives 0x80 at offset 6 and 0x0D at
      // offset 7.
      EXPECT_EQ(memory[256 + 6] | memory[256 + 7] << 8, 3456);
      return 0;
    });
    intercom::VTI_TRAIN_PU_LIST copy;
    // The copy already has three entries before the read, so a count of 3 afterwards shows that
    // the read does not append to them.
    for (int i = 0; i < 3; ++i) copy.Add(*list.Get(i));
    worker_->panel_list = &copy;
    RunCode(42, address);
    ASSERT_FALSE(window_.list_read.empty());
    EXPECT_TRUE(window_.list_read.back());
    ASSERT_EQ(copy.Count(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*copy.Get(i), *list.Get(i));
    // The copy dies at the end of this pass, so the worker must be pointed back at the list that
    // outlives the loop.
    worker_->panel_list = &list;
  }
  // A unit that is not a ВТИ is refused.
  RunCode(41, 1);
  EXPECT_FALSE(window_.list_written.back());
  EXPECT_TRUE(window_.Said("Ошибка: устройство по адресу 1 не ВТИ !"));
  // No list: nothing is sent.
  worker_->panel_list = nullptr;
  const size_t before = HeardCount(0xDD);
  RunCode(41, 0);
  EXPECT_EQ(HeardCount(0xDD), before);
  EXPECT_TRUE(window_.Said("Не задан список ПУ..."));
}

TEST_F(VtiStorageOnPty, FiftyFourValidEntriesEndTheReadAfterTheLast) {
  // Sixty entries and no end mark: the read has to stop by its own limit. It asks once per entry,
  // 54 times, covering bytes 256 to 687, and still reports success.
  for (int i = 0; i < 60; ++i) vti_.storage.eeprom[256 + 8 * i] = 7;
  intercom::VTI_TRAIN_PU_LIST list;
  worker_->panel_list = &list;
  RunCode(42, 0);
  EXPECT_EQ(HeardCount(0xDC), 54u);
  EXPECT_EQ(list.Count(), 54u);
  EXPECT_TRUE(window_.list_read.back());
}

TEST_F(VtiStorageOnPty, ScanStopsAfterFiveMissesUnlessAllRecordsAreChecked) {
  // The 100 sectors past the twentieth slot do not make a whole slot, so slots 0 to 19 are the
  // ones to scan.
  vti_.storage.sector_count = 20 * kSlot + 100;
  // The scan starts just below the write pointer, at slot 11, and goes down.
  vti_.storage.write_pointer = 12;
  vti_.storage.PutSector(10 * kSlot, Sector(0, "AUDIORECORD"));
  vti_.storage.PutSector(3 * kSlot, Sector(0, "AUDIORECORD"));
  vti_.storage.PutSector(15 * kSlot, Sector(0, "AUDIORECORD"));
  RunCode(20);
  // Slots 11, 10 (found), then 9..5 miss: five misses end both passes.
  EXPECT_EQ(window_.records, (std::vector<uint16_t>{10}));
  // The hit in slot 10 starts the miss count anew. Had the miss in slot 11 still counted, the scan
  // would have ended at slot 6 instead of 5.
  EXPECT_EQ(Locked([](VtiSim& s) { return s.storage.reads; }),
            (std::vector<uint32_t>{11 * kSlot, 10 * kSlot, 9 * kSlot, 8 * kSlot, 7 * kSlot, 6 * kSlot, 5 * kSlot}));

  window_.records.clear();
  // Cleared so that a stop left by the first scan cannot end the second one early.
  worker_->stop_request = false;
  worker_->full_scan = true;
  RunCode(20);
  // Slots 11 down to 0 give 10 and 3, then the part from the write pointer up, 12 to 19, gives 15.
  EXPECT_EQ(window_.records, (std::vector<uint16_t>{10, 3, 15}));
  // The simulator's list of reads is not cleared between scans: 7 from the first, then one for
  // each of the 20 slots.
  EXPECT_EQ(Locked([](VtiSim& s) { return s.storage.reads.size(); }), 7u + 20u);
}

TEST_F(VtiStorageOnPty, SectorStatusStopsTheTriesAtOnceWithItsText) {
  vti_.storage.sector_count = 20 * kSlot;
  vti_.storage.write_pointer = 12;
  vti_.storage.read_status = 3;
  RunCode(20);
  EXPECT_EQ(HeardCount(0xFD), 1u);
  EXPECT_TRUE(window_.Said("Ошибка чтения сектора SD (Код 3)"));
  EXPECT_TRUE(window_.Said("SD карта занята процессом воспроизведения"));
  EXPECT_EQ(window_.details.back(), "SD карта занята процессом воспроизведения");
  EXPECT_TRUE(window_.records.empty());
}

TEST_F(VtiStorageOnPty, RecordIsReadIntoItsRawFileWhole) {
  // Sound data begins one sector after the record's header. Each sector is filled with its own
  // index, so a shifted or repeated sector would show in the file.
  for (uint32_t i = 0; i < 30; ++i) vti_.storage.PutSector(4 * kSlot + 1 + i, Sector(static_cast<uint8_t>(i)));
  vti_.storage.PutSector(4 * kSlot, Sector(0, "AUDIORECORD"));
  // The task's number packs the record index into the low 16 bits and the count of data sectors
  // into the high 16: record 4 with 30 sectors is 1966084.
  worker_->tasks.AddTaskLong(21, 4u | 30u << 16);
  worker_->RunTasks();
  EXPECT_EQ(window_.record_reads, 1);
  EXPECT_EQ(worker_->record_index, 4);
  std::string raw;
  ASSERT_TRUE(sys::ReadWholeFile(dir_.File("sdrecord.raw"), sys::kArchiveFileLimit, raw));
  // 30 sectors make 15360 bytes; the header sector is not part of the file.
  ASSERT_EQ(raw.size(), 30u * 512);
  EXPECT_EQ(static_cast<uint8_t>(raw[29 * 512]), 29);

  // A read failure half way leaves the last whole record in place.
  vti_.storage.read_status = 2;
  worker_->tasks.AddTaskLong(21, 5u | 30u << 16);
  worker_->RunTasks();
  EXPECT_EQ(window_.record_reads, 1);
  ASSERT_TRUE(sys::ReadWholeFile(dir_.File("sdrecord.raw"), sys::kArchiveFileLimit, raw));
  EXPECT_EQ(raw.size(), 30u * 512);
}

// A record length past what a card slot holds (a garbled header, or a unit
// announcing more) is refused with the unit and the count: no sector is
// asked for and the file of the last record stays as it was.
TEST_F(VtiStorageOnPty, RecordLongerThanASlotIsRefusedAndNothingWritten) {
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("sdrecord.raw"), "last record"));
  vti_.storage.PutSector(4 * kSlot, Sector(0, "AUDIORECORD"));
  // One sector above the limit, and the largest count the upper 16 bits of the task can carry.
  for (const uint32_t count : {kSlot + 1, 0xFFFFu}) {
    SCOPED_TRACE(count);
    worker_->tasks.AddTaskLong(21, 4u | count << 16);
    worker_->RunTasks();
    // The text contains the count, so the message of the first pass cannot satisfy the second.
    EXPECT_TRUE(window_.Said("ВТИ COM52, запись 4: " + std::to_string(count) +
                             " секторов - больше, чем вмещает запись SD карты (4688). Запись не прочитана"))
        << (window_.messages.empty() ? std::string() : window_.messages.back());
  }
  EXPECT_EQ(HeardCount(0xFD), 0u);
  EXPECT_EQ(window_.record_reads, 0);
  std::string raw;
  ASSERT_TRUE(sys::ReadWholeFile(dir_.File("sdrecord.raw"), sys::kArchiveFileLimit, raw));
  EXPECT_EQ(raw, "last record");
}

TEST_F(VtiStorageOnPty, FileSystemImageSizesAndTheHeaderWrittenLast) {
  struct Case {
    size_t size;
    int result;
    const char* text;
  };
  // Sizes are counted in whole sectors: 5119 bytes hold 9, one fewer than the 10 accepted below,
  // and 2400768 / 512 = 4689 is one more than a slot.
  for (const Case c : {Case{5119, 252, "Слишком мало секторов: 9"}, Case{2400768, 253, "Слишком много секторов: 4689"}}) {
    SCOPED_TRACE(c.size);
    const std::string file = dir_.File("small.vfs");
    ASSERT_TRUE(sys::WriteFileAtomically(file, std::string(c.size, 'x')));
    worker_->fs_file = file;
    RunCode(25);
    EXPECT_EQ(window_.fs_written.back(), c.result);
    EXPECT_TRUE(window_.Said(c.text));
    EXPECT_EQ(HeardCount(0xFE), 0u);
  }
  worker_->fs_file = dir_.File("missing.vfs");
  RunCode(25);
  EXPECT_EQ(window_.fs_written.back(), 255);

  std::string image(5120 + 100, '\0');  // the partial last sector is not written
  // Sector n is filled with n + 1, so neighbouring sectors differ.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i / 512 + 1);
  std::copy_n("Ei62", 4, image.begin());
  const std::string file = dir_.File("card.vfs");
  ASSERT_TRUE(sys::WriteFileAtomically(file, image));
  worker_->fs_file = file;
  vti_.storage.write_flips = 1;  // the first read-back differs: written again
  RunCode(25);
  EXPECT_EQ(window_.fs_written.back(), 0);
  EXPECT_TRUE(window_.Said("Прочитанный сектор не совпал..."));
  // Sector 1 appears twice because of the failed comparison. Sector 0, which holds the "Ei62"
  // mark, goes last, so a write broken off earlier has not yet put the new header on the card.
  EXPECT_EQ(Locked([](VtiSim& s) { return s.storage.written; }),
            (std::vector<uint32_t>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
}

TEST_F(VtiStorageOnPty, FileSystemImageIsReadByItsTableAndOnlyAWholeOneReplacesTheFile) {
  std::vector<uint8_t> header = Sector(0, "Ei62");
  // Table entries start at byte 4 and take 4 bytes: first sector, then count two bytes later. (1,
  // 3) and (4, 2) cover sectors 1 to 5, which with the header make a file of 6 sectors.
  header[4] = 1;  // entry (1, 3)
  header[6] = 3;
  header[8] = 4;  // entry (4, 2)
  header[10] = 2;
  vti_.storage.PutSector(0, header);
  for (uint32_t n = 1; n <= 5; ++n) vti_.storage.PutSector(n, Sector(static_cast<uint8_t>(n)));
  const std::string file = dir_.File("read.vfs");
  worker_->fs_file = file;
  RunCode(26);
  EXPECT_EQ(window_.fs_read.back(), 0);
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(file, sys::kArchiveFileLimit, bytes));
  ASSERT_EQ(bytes.size(), 6u * 512);
  EXPECT_EQ(static_cast<uint8_t>(bytes[5 * 512]), 5);

  // No file system on the card: the old file stays.
  vti_.storage.PutSector(0, Sector(0));
  RunCode(26);
  EXPECT_EQ(window_.fs_read.back(), 247);
  ASSERT_TRUE(sys::ReadWholeFile(file, sys::kArchiveFileLimit, bytes));
  EXPECT_EQ(bytes.size(), 6u * 512);
}

TEST_F(VtiStorageOnPty, SectorWriteResultCodes) {
  struct Case {
    uint8_t write_status;
    VtiSim::Fault fault;
    int result;
  };
  // A status from the unit is passed on as the result, here 5, while a unit that stays silent
  // gives 255.
  for (const Case c : {Case{5, VtiSim::Fault::kNone, 5}, Case{0, VtiSim::Fault::kSilent, 255}}) {
    Locked([&](VtiSim& s) {
      s.storage.write_status = c.write_status;
      s.fault = c.fault;
      s.fault_count = -1;
      return 0;
    });
    worker_->tasks.AddTaskLong(23, 77);
    worker_->RunTasks();
    EXPECT_EQ(window_.sector_results.back(), c.result);
  }
  // The simulator keeps its status and fault between jobs, so both must be reset before the write
  // that is to succeed.
  Locked([](VtiSim& s) {
    s.storage.write_status = 0;
    s.fault = VtiSim::Fault::kNone;
    return 0;
  });
  // The task carries just the sector number; the data is taken from this buffer, which must be
  // filled before the job runs.
  std::fill(std::begin(worker_->sector_write), std::end(worker_->sector_write), 0x42);
  worker_->tasks.AddTaskLong(23, 77);
  worker_->RunTasks();
  EXPECT_EQ(window_.sector_results.back(), 0);
  // Checking the last byte, 511, shows that the data reached the end of the sector.
  EXPECT_EQ(Locked([](VtiSim& s) { return s.storage.sectors[77][511]; }), 0x42);
}

}  // namespace
