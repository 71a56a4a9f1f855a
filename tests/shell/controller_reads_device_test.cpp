// The main window's reads of a controller's links, control program, legends
// and link statistics into the site's files (the core routines the window
// calls), against the controller simulator on a pseudo-terminal:
//   - what the controller holds arrives in the site's files byte for byte
//     (the program also as its text, which compiles back to the same
//     commands; the legends give the controller's image back);
//   - a file that is replaced keeps its old contents as a roll-back copy;
//   - a read cut off half-way, by Esc or by a controller that stops
//     answering, leaves every site file as it was and makes no new one.

#include "siteio/controller_reads.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "link/exchange_spy.h"
#include "link/serial_controller_connection.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "shell/settings.h"
#include "siteio/site_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_tables.h"
#include "sim/sim_program.h"
#include "site/legend_list.h"
#include "site/link_stats_file.h"
#include "site/program_compiler.h"
#include "site/site_list.h"
#include "site/trace_list.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/progress_recorder.h"
#include "support/scripted_dialogs.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace controller_reads_device_test {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

constexpr int kCom = 59;
constexpr int kRows = 12;

using ReadFunction = SControllerReadResult (*)(TZVDConnection&, int);

// The site files the reads write, with what a site holds before.
const std::map<std::string, std::string> kOldFiles = {
    {"object.trs", "  1,  1,  2,  2, 15\r\n  0,  0,  0,  0,  0\r\n"},
    {"object.prg", std::string("\x14\x01\x05\x00\x07\x00\x00\x00\x00\x00", 10)},
    {"object.src", "MOV MEM(5), 7\r\nEND\r\n"},
    {"object.leg", "  1,  0,old\r\n"},
};

class ControllerReads : public ::testing::Test {
 protected:
  void SetUp() override {
    DataFolder = data_.path();
    ProgramLogFileName = data_.File("ormix.log");
    OperatorLogFileName = data_.File("operator.log");
    ASSERT_TRUE(controller_.pty.ok());
    controller_.sim.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
    controller_.sim.WithState([](sim::ControllerState& s) {
      sim::FillSampleRows(s, kRows);
      return 0;
    });
    held_ = sim::SampleHeldContents(kRows);
    sim::SetHeldContents(controller_.sim, held_);
  }
  void TearDown() override {
    siteio::DeleteCurrentConnection();
    TMYIniFile empty(data_.File("empty.ini"), true);
    site::LoadSiteList(empty);
  }

  void ConnectSite() {
    WriteFileBytes(data_.File("ormix.ini"),
                   cp::Utf8ToCp1251("[OBJECT1]\r\nCfgPath=site1\r\nNAME=Дом\r\nCONNECTION=0\r\nRS232=" +
                                    std::to_string(kCom) + "\r\n[PORTS]\r\nCOM" + std::to_string(kCom) + "=" +
                                    controller_.pty.SlavePath() + "\r\n"));
    shell::ReadProgramSettings();
    ASSERT_EQ(SiteCount, 1);
    const SConnectResult connected = siteio::ConnectToSite(0);
    ASSERT_TRUE(connected.ok) << connected.status;
    AnswerWithin(sim::kLoadedMachineAnswerMs);
  }

  // How long the program waits for each answer byte.
  void AnswerWithin(uint32_t ms) {
    auto* serial = dynamic_cast<TRS232Connection*>(CurrentConnection);
    ASSERT_NE(serial, nullptr);
    serial->set_byte_answer_ms(ms);
  }

  // The site folder with the old files and a statistics file of one block.
  void OldSite() {
    ASSERT_TRUE(sys::MakeFolders(data_.File("site1/")));
    for (const auto& [name, bytes] : kOldFiles) WriteFileBytes(Site(name), bytes);
    SLinkStatRecord one;
    one.row = 0;
    one.quality = 7;
    ASSERT_TRUE(site::AppendLinkStats(Site("zvd.dat"), &one, 1, one.time));
  }

  // Every file in the site folder and its "OLD/" with its bytes.
  std::map<std::string, std::string> SiteFiles() {
    std::map<std::string, std::string> files;
    for (const char* folder : {"site1", "site1/OLD"}) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(data_.File(folder), error)) {
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFileBytes(entry.path().string());
      }
    }
    return files;
  }

  std::string Site(const std::string& name) const { return data_.File("site1/" + name); }
  std::string Log(const char* name) const { return cp::Cp1251ToUtf8(ReadFileBytes(data_.File(name))); }

  TempDir data_;
  sim::ControllerOnPty controller_{250};
  sim::HeldContents held_;
  testsupport::ScopedDataFolder saved_folders_;
};

std::string LinkLines(const std::vector<sim::Record5>& links) {
  std::string text;
  for (const sim::Record5& r : links) {
    STrace link;
    std::memcpy(link.bytes, r.data(), 5);
    text += link.Format() + "\r\n";
  }
  return text + STrace().Format() + "\r\n";
}

TEST_F(ControllerReads, LinksArriveAsTheControllerHoldsThem) {
  ASSERT_NO_FATAL_FAILURE(OldSite());
  ASSERT_NO_FATAL_FAILURE(ConnectSite());
  const SControllerReadResult result = siteio::ReadLinksOfSite(*CurrentConnection, 0);
  ASSERT_TRUE(result.ok) << result.status;
  EXPECT_EQ(result.count, 4);
  EXPECT_EQ(result.status, "ОК (4 связей)");
  EXPECT_EQ(ReadFileBytes(Site("object.trs")), LinkLines(held_.links));
  // The third link is switched off (channel 101) and stays so.
  TTraceList links(10);
  ASSERT_TRUE(links.LoadFromFile(Site("object.trs")));
  ASSERT_EQ(links.count(), 5);
  EXPECT_EQ(links.at(2).channel1, 101);
  EXPECT_EQ(links.at(3).length, 200);
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(Site("object.trs"), 1)), kOldFiles.at("object.trs"));
  EXPECT_FALSE(CurrentConnection->busy());
  EXPECT_NE(Log("operator.log").find("Чтение связей ФНВ [4]: Дом"), std::string::npos);
}

TEST_F(ControllerReads, LinksAreReadFromBehindTheProgramCapacity) {
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.capacities[2] = 40;
    return 0;
  });
  sim::SetHeldContents(controller_.sim, held_);
  ASSERT_NO_FATAL_FAILURE(ConnectSite());
  const SControllerReadResult result = siteio::ReadLinksOfSite(*CurrentConnection, 0);
  ASSERT_TRUE(result.ok) << result.status;
  EXPECT_EQ(ReadFileBytes(Site("object.trs")), LinkLines(held_.links));
}

TEST_F(ControllerReads, ProgramArrivesAsFileAndAsTextThatCompilesBack) {
  ASSERT_NO_FATAL_FAILURE(OldSite());
  ASSERT_NO_FATAL_FAILURE(ConnectSite());
  const SControllerReadResult result = siteio::ReadProgramOfSite(*CurrentConnection, 0);
  ASSERT_TRUE(result.ok) << result.status;
  EXPECT_EQ(result.count, 4);
  std::string expected;
  for (const sim::Record5& r : held_.program) expected.append(reinterpret_cast<const char*>(r.data()), 5);
  const std::string prg = ReadFileBytes(Site("object.prg"));
  EXPECT_EQ(prg, expected);
  const std::string src = ReadFileBytes(Site("object.src"));
  EXPECT_EQ(src, site::ProgramSourceFromBinary(expected));
  EXPECT_EQ(src.rfind(cp::Utf8ToCp1251(kProgramHeaderLine), 0), 0u);
  // The text compiles to the commands the controller holds.
  SProgCommand commands[kProgramCapacity] = {};
  int count = 0;
  ASSERT_TRUE(CompileObjectProgram(0, commands, &count));
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(commands), 20), expected);
  // Both old files are roll-back copies.
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(Site("object.prg"), 1)), kOldFiles.at("object.prg"));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(Site("object.src"), 1)), kOldFiles.at("object.src"));
  EXPECT_NE(Log("operator.log").find("Чтение программы автоуправления ФНВ [4]: Дом"), std::string::npos);
}

TEST_F(ControllerReads, LegendsGiveTheControllersImageBack) {
  ASSERT_NO_FATAL_FAILURE(OldSite());
  ASSERT_NO_FATAL_FAILURE(ConnectSite());
  const SControllerReadResult result = siteio::ReadLegendsOfSite(*CurrentConnection, 0);
  ASSERT_TRUE(result.ok) << result.status;
  EXPECT_EQ(result.count, 3);
  TLegendList legends(10);
  ASSERT_TRUE(legends.LoadFromFile(Site("object.leg")));
  ASSERT_EQ(legends.count(), 3);
  EXPECT_EQ(legends.GetText(1, 0), "Вход");
  EXPECT_EQ(legends.GetText(2, 3), "Насос");
  EXPECT_EQ(legends.GetText(10, 5), "Z");
  std::vector<uint8_t> block(200, 0);
  const int size = legends.SaveToBlock(block.data(), 200, true);
  block.resize(static_cast<size_t>(size));
  EXPECT_EQ(block, held_.legends);
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(Site("object.leg"), 1)), kOldFiles.at("object.leg"));
}

TEST_F(ControllerReads, LegendsOfAnRControllerAreReadRowByRow) {
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.version_number = 65050;
    return 0;
  });
  ASSERT_NO_FATAL_FAILURE(ConnectSite());
  ASSERT_EQ(CurrentConnection->GetModel(), 2);
  const SControllerReadResult result = siteio::ReadLegendsOfSite(*CurrentConnection, 0);
  ASSERT_TRUE(result.ok) << result.status;
  // Rows without text are not kept.
  EXPECT_EQ(result.count, 3);
  TLegendList legends(10);
  ASSERT_TRUE(legends.LoadFromFile(Site("object.leg")));
  ASSERT_EQ(legends.count(), 3);
  EXPECT_EQ(legends.GetText(0, 0), "Row 0");
  EXPECT_EQ(legends.GetText(3, 0), "Вход");
  EXPECT_EQ(legends.GetText(7, 0), "Pump 7");
}

TEST_F(ControllerReads, LinkStatisticsAreAppendedAsOneBlock) {
  ASSERT_NO_FATAL_FAILURE(OldSite());
  const std::string before = ReadFileBytes(Site("zvd.dat"));
  ASSERT_NO_FATAL_FAILURE(ConnectSite());
  const SControllerReadResult result = siteio::ReadLinkStatsOfSite(*CurrentConnection, 0);
  ASSERT_TRUE(result.ok) << result.status;
  EXPECT_EQ(result.count, kRows);
  const std::string after = ReadFileBytes(Site("zvd.dat"));
  ASSERT_EQ(after.size(), before.size() + (kRows + 1) * 12);
  EXPECT_EQ(after.substr(0, before.size()), before);
  SLinkStatRecord records[255];
  double time = 0;
  ASSERT_EQ(site::ReadLastLinkStats(Site("zvd.dat"), records, 255, &time), kRows);
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    const auto& held = held_.link_stats[static_cast<size_t>(row)];
    EXPECT_EQ(records[row].row, row);
    EXPECT_EQ(records[row].quality, held[0]);
    EXPECT_EQ(records[row].failures, held[1] | held[2] << 8);
  }
  EXPECT_GT(time, 0);
}

// The progress window of a read whose controller falls silent once the
// first record, row or block has come whole: from then on the program gives
// each try up after a short wait. Every byte the program sends is counted,
// so that the test knows when the controller has seen the last of them.
struct SilentAfterFirstItem : testsupport::ProgressRecorder, ControllerSpySink {
  SilentAfterFirstItem() { previous_sink = spy::SetControllerSpySink(this); }
  ~SilentAfterFirstItem() override { spy::SetControllerSpySink(previous_sink); }

  bool SetProgress(int position) override {
    if (positions.empty() && fall_silent) {
      fall_silent();
      sent_since_silent = 0;
      silent = true;
    }
    return ProgressRecorder::SetProgress(position);
  }
  void AddBytes(const uint8_t*, int32_t, const uint8_t*, int32_t) override {}
  void AddByte(uint8_t, uint16_t) override { ++sent_since_silent; }
  void AddText(const std::string&) override {}

  std::function<void()> fall_silent;
  bool silent = false;
  size_t sent_since_silent = 0;
  ControllerSpySink* previous_sink = nullptr;
};

// Each read cut off half-way: Esc at the second position of the progress
// window, or a controller that stops answering after the first record, row
// or block. While the controller answers, the program and the controller
// have the loaded machine's answer times; the cut is made by the read's own
// progress, never by a timeout.
TEST_F(ControllerReads, AReadCutOffHalfWayLeavesTheSiteFilesAsTheyWere) {
  struct Read {
    const char* name;
    ReadFunction read;
  };
  const Read reads[] = {{"links", siteio::ReadLinksOfSite},
                        {"program", siteio::ReadProgramOfSite},
                        {"legends", siteio::ReadLegendsOfSite},
                        {"link statistics", siteio::ReadLinkStatsOfSite}};
  ASSERT_NO_FATAL_FAILURE(OldSite());
  ASSERT_NO_FATAL_FAILURE(ConnectSite());
  const std::map<std::string, std::string> before = SiteFiles();
  for (const Read& r : reads) {
    for (const bool escape : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (escape ? ", Esc" : ", silent controller"));
      SilentAfterFirstItem progress;
      testsupport::ScriptedDialogs dialogs;
      if (escape) {
        progress.cancel_at_call = 2;
      } else {
        progress.fall_silent = [this] {
          controller_.sim.ClearTranscript();
          controller_.sim.SetFault(sim::Fault::kNoReply);
          AnswerWithin(100);
        };
        // The operator does not go on when the tries are used up.
        dialogs.Expect("попыток обмена истекло, продолжить ?", IDNO);
      }
      const SControllerReadResult result = r.read(*CurrentConnection, 0);
      if (!escape) {
        EXPECT_TRUE(progress.silent);
        // The controller answers again only once it has taken every byte
        // sent into its silence: a late one would open a block that the
        // next read runs into.
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] { return controller_.sim.Transcript().size() >= progress.sent_since_silent; }));
      }
      controller_.sim.SetFault(sim::Fault::kNone);
      controller_.sim.Resync();
      AnswerWithin(sim::kLoadedMachineAnswerMs);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.status.rfind("Ошибка при чтении ", 0), 0u) << result.status;
      EXPECT_FALSE(CurrentConnection->busy());
      EXPECT_EQ(SiteFiles(), before);
      if (escape) EXPECT_FALSE(progress.shows.empty());
    }
  }
  EXPECT_NE(Log("ormix.log").find("ERROR\tОшибка при чтении программы автоуправления: Дом"), std::string::npos);
}

// The text of the program cannot be written: the program file goes back to
// what it was, and the operator learns that the conversion failed.
TEST_F(ControllerReads, ProgramWhoseTextCannotBeWrittenLeavesTheOldPair) {
  ASSERT_NO_FATAL_FAILURE(OldSite());
  ASSERT_NO_FATAL_FAILURE(ConnectSite());
  const std::string src = Site("object.src");
  sys::SetRenameHookForTests([src](const char* from, const char* to) {
    if (src == to) {
      errno = EACCES;
      return -1;
    }
    return std::rename(from, to);
  });
  const SControllerReadResult result = siteio::ReadProgramOfSite(*CurrentConnection, 0);
  sys::SetRenameHookForTests(nullptr);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, "Ошибка декомпиляции программы \"" + src + "\" !");
  EXPECT_EQ(ReadFileBytes(Site("object.prg")), kOldFiles.at("object.prg"));
  EXPECT_EQ(ReadFileBytes(src), kOldFiles.at("object.src"));
  EXPECT_NE(Log("ormix.log").find("ERROR\tОшибка декомпиляции программы"), std::string::npos);
}

}  // namespace controller_reads_device_test
