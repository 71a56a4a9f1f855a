// The statistics simulator program (tests/sim/radio_map_sim) read by the
// map's own statistics reader: the sample site's values arrive in the
// tables and tiles, and each fault word makes the read fail with what the
// map shows for it (its status panel text, or the page reader's box),
// the next request of a "WORD:1" being read whole again.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "radio/block_id.h"
#include "radionet/map/fk_stat_page.h"
#include "radionet/map/fk_stat_thread.h"
#include "support/data_folder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace radionet {
namespace {

using testsupport::ReadFileBytes;

// Generous for a loaded two-core machine.
constexpr int kRmsWaitMs = 20000;

std::string RmsProgram() {
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  return std::string(binary_dir ? binary_dir : ".") + "/tests/sim/radio_map_sim";
}

// The program on a free port, stopped with the object.
class RadioMapSimProgram {
 public:
  explicit RadioMapSimProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {RmsProgram(), "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    program_.Start(argv, program_.Dir().File("sim.out"));
    const std::string head = "radio map statistics page on 127.0.0.1:";
    program_.WaitForOutput(
        [&](const std::string& out) {
          const size_t at = out.find(head);
          if (at == std::string::npos || out.find('\n', at) == std::string::npos) return false;
          port_ = static_cast<uint16_t>(std::atoi(out.c_str() + at + head.size()));
          return port_ != 0;
        },
        testsupport::kHungTestMs);
  }
  uint16_t port() const { return port_; }
  std::string Output() const { return program_.Output(); }
  // Waits until the program has printed `text`.
  bool WaitPrinted(const std::string& text) { return program_.WaitForOutput(text, testsupport::kHungTestMs); }

 private:
  testsupport::RunningProgram program_;
  uint16_t port_ = 0;
};

// One statistics read of thread 3 as the map runs it: the thread's end,
// the status panel text and, for a page taken whole, the page read.
struct RmsRead {
  int32_t state = -1;
  std::string panel;
  bool parsed = false;
  DoutRecordMap map;
  MapTables tables;
  uint32_t bytes = 0;
  int64_t elapsed_ms = 0;
};

void ReadStatistics(uint16_t port, uint32_t idle_limit_ms, RmsRead& read) {
  std::unique_ptr<TFendaKopStatThread> thread;
  TFendaKopStatThread::Options options;
  options.port_override = port;
  options.idle_limit_ms = idle_limit_ms;
  const auto started = std::chrono::steady_clock::now();
  StartFendaKopStatistics(thread, MakeFendaKopDescription("ФНВ-ПК RF", "127.0.0.1", 1, 2), options);
  testsupport::WaitUntil([&] { return !thread->Running(); }, testsupport::kHungTestMs + static_cast<int>(idle_limit_ms));
  ASSERT_FALSE(thread->Running());
  read.elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  read.state = thread->state();
  read.bytes = thread->bytes_written();
  const FendaKopTickResult tick = FendaKopTick(thread.get());
  read.panel = tick.panel;
  ResetTables(read.tables);
  if (tick.parse) read.parsed = ParseDout(FendaKopPagePath(), read.map, read.tables).applied;
}

const RadioBlockRecord* RmsTile(DoutRecordMap& map, uint16_t number) {
  const int tile = map.FindTileById(BLOCK_ID{number, 11});
  return tile < 0 ? nullptr : &map.Tile(tile);
}

// The sample site of two blocks, as the map takes it.
void ExpectSampleSite(RmsRead& read) {
  ASSERT_EQ(read.state, kFkReceived) << ReadFileBytes(FendaKopLogPath());
  EXPECT_EQ(read.panel, "Данные получены");
  ASSERT_TRUE(read.parsed);
  EXPECT_TRUE(read.map.boxes.empty()) << read.map.boxes.front();
  const MapTable& blocks = read.tables[kTableBlocks];
  ASSERT_EQ(blocks.row_counter, 2);
  EXPECT_EQ(blocks.Cell(1, 1), "GPNR:4");
  EXPECT_EQ(blocks.Cell(2, 1), "1100001");
  EXPECT_EQ(blocks.Cell(4, 1), "-62/-64/-66/-65");
  EXPECT_EQ(blocks.Cell(6, 1), "12.5");
  EXPECT_EQ(blocks.Cell(2, 2), "1100002");
  EXPECT_EQ(blocks.Cell(5, 2), "1&1<-1100099");
  EXPECT_EQ(blocks.Cell(6, 2), "11.0");
  EXPECT_EQ(read.tables[kTableTdve].Cell(2, 1), "3");
  EXPECT_EQ(read.tables[kTableRetransmitters].Cell(2, 1), "1100099");

  const RadioBlockRecord* first = RmsTile(read.map, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->MasterIndex, 1);
  EXPECT_FLOAT_EQ(first->Snr, 12.5f);
  // Block 11-2 is heard by the TDV-E and through the retransmitter.
  const RadioBlockRecord* second = RmsTile(read.map, 2);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->Receivers.Count(), 2);
  EXPECT_EQ(second->Receivers.Get(0)->MasterIndex, 1);
  EXPECT_EQ(second->Receivers.Get(0)->LevelText, "-64/-66/-68/-67");
  EXPECT_EQ(second->Receivers.Get(1)->Retransmitter.Value(), BLOCK_ID({99, 11}).Value());
  EXPECT_EQ(second->Receivers.Get(1)->LevelText, "-72/-73/-74/-75");
  EXPECT_EQ(second->Receivers.Get(1)->Packets, 12u);
  const RadioBlockRecord* rtr = RmsTile(read.map, 99);
  ASSERT_NE(rtr, nullptr);
  EXPECT_EQ(rtr->DeviceType, kKindRetransmitter);
  EXPECT_EQ(rtr->RtrStatus, "Активен");
  ASSERT_EQ(rtr->RtrTable.Count(), 1);
  EXPECT_EQ(rtr->RtrTable.Get(0)->Id.Value(), BLOCK_ID({2, 11}).Value());
  EXPECT_FLOAT_EQ(rtr->RtrTable.Get(0)->Level, -72.0f);
  const int tdve = read.map.FindTdveTile(1);
  ASSERT_GE(tdve, 0);
  EXPECT_EQ(read.map.Tile(tdve).Adr, 3);
}

class RadioMapSimTest : public ::testing::Test {
 protected:
  testsupport::TempDir data_;
  testsupport::ScopedDataFolder folder_{data_.path()};
};

TEST_F(RadioMapSimTest, TheSampleSiteArrivesInTheMapsTablesAndTiles) {
  RadioMapSimProgram program({"--blocks", "2"});
  ASSERT_NE(program.port(), 0) << program.Output();
  RmsRead read;
  ASSERT_NO_FATAL_FAILURE(ReadStatistics(program.port(), 60000, read));
  ExpectSampleSite(read);
  // The page was stored whole, and the program says what it served.
  EXPECT_TRUE(program.WaitPrinted("\"GET /dout?thr=3\": page of " + std::to_string(read.bytes) + " bytes\n"))
      << program.Output();
}

TEST_F(RadioMapSimTest, EachFaultFailsTheReadWithWhatTheMapShowsAndTheNextRequestIsServed) {
  const struct {
    const char* word;
    uint32_t idle_limit_ms;  // the reader's wait for data
    int32_t state;
    const char* panel;
    const char* box_head;  // the page reader's box, for a page taken whole
  } cases[] = {
      // Nothing comes: the reader gives up after its idle limit.
      {"silent:1", 2000, kFkNoAnswer, "Нет ответа от сервера", nullptr},
      // Half a page, then the server closes: never taken for a whole one.
      {"short:1", 60000, kFkFinished, "Завершено", nullptr},
      // A page that ends as a whole one does but is no XML.
      {"garbled:1", 60000, kFkReceived, "Данные получены", "Ошибка чтения файла "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    RadioMapSimProgram program({"--blocks", "2", "--fault", c.word});
    ASSERT_NE(program.port(), 0) << program.Output();
    RmsRead failed;
    ASSERT_NO_FATAL_FAILURE(ReadStatistics(program.port(), c.idle_limit_ms, failed));
    EXPECT_EQ(failed.state, c.state) << ReadFileBytes(FendaKopLogPath());
    EXPECT_EQ(failed.panel, c.panel);
    EXPECT_FALSE(failed.parsed);
    EXPECT_EQ(RmsTile(failed.map, 1), nullptr);
    if (c.box_head) {
      ASSERT_EQ(failed.map.boxes.size(), 1u);
      EXPECT_EQ(failed.map.boxes[0].rfind(c.box_head + FendaKopPagePath() + ": ", 0), 0u) << failed.map.boxes[0];
    } else {
      EXPECT_TRUE(failed.map.boxes.empty());
    }

    RmsRead again;
    ASSERT_NO_FATAL_FAILURE(ReadStatistics(program.port(), 60000, again));
    ExpectSampleSite(again);
    // What the program printed for the spoilt request, and the whole page
    // after it.
    const std::string page = std::to_string(again.bytes) + " bytes\n";
    const std::string word(c.word);
    std::string printed = "\"GET /dout?thr=3\": not answered\n";
    if (word == "short:1") {
      EXPECT_EQ(failed.bytes, again.bytes / 2);
      printed = "\"GET /dout?thr=3\": " + std::to_string(again.bytes / 2) + " of " + page;
    } else if (word == "garbled:1") {
      EXPECT_EQ(failed.bytes, again.bytes);
      printed = "\"GET /dout?thr=3\": garbled page of " + page;
    }
    EXPECT_TRUE(program.WaitPrinted(printed + "\"GET /dout?thr=3\": page of " + page)) << program.Output();
  }
}

TEST_F(RadioMapSimTest, ALatePageArrivesAfterTheDelay) {
  RadioMapSimProgram program({"--blocks", "2", "--fault", "late", "--late-ms", "600"});
  ASSERT_NE(program.port(), 0) << program.Output();
  RmsRead read;
  ASSERT_NO_FATAL_FAILURE(ReadStatistics(program.port(), 60000, read));
  ExpectSampleSite(read);
  EXPECT_GE(read.elapsed_ms, 600);
}

TEST(RadioMapSimProgramTest, RefusesTheFaultsAPageCannotHave) {
  testsupport::TempDir dir;
  for (const std::string word : {"wrong-checksum", "wrong-address", "no-such"}) {
    SCOPED_TRACE(word);
    const std::string out = dir.File(word + ".out");
    const pid_t pid = testsupport::SpawnProgram({RmsProgram(), "--fault", word}, out);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(ReadFileBytes(out).find("[--fault silent|late|short|garbled[:COUNT]]"), std::string::npos)
        << ReadFileBytes(out);
  }
}

}  // namespace
}  // namespace radionet
