// The auto-read runner against controller simulators on pseudo-terminals:
// several sites in one job, one of them dead; the steps' files and records;
// the second run ("Дочитать") for what failed; the stop request.

#include "autoread/auto_read_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "autoread_sites.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/link_stats_file.h"

namespace {

using autoread::AutoReadRunner;
using autoread::RunOutcome;
using autoreadtest::kSimRows;
using autoreadtest::SimSites;
using testsupport::ReadFileBytes;

int RowsInFile(const std::string& path) {
  TZVDList table(256);
  TChannelList channels(300);
  return ReadObjectCfg(path, &table, &channels) ? table.count() : -1;
}

// Records the progress list; `on_line` and `on_messages` let a test act
// while the run goes on (as the operator would through the window).
class RecordingView : public autoread::RunnerView {
 public:
  void AddLine(const std::string& text) override {
    lines.push_back(text);
    if (on_line) on_line(text);
  }
  void ProcessMessages() override {
    ++message_passes;
    if (on_messages) on_messages(message_passes);
  }
  int Attempts() override { return attempts; }

  int Count(const std::string& text) const { return static_cast<int>(std::count(lines.begin(), lines.end(), text)); }
  bool Has(const std::string& text) const { return Count(text) > 0; }

  std::vector<std::string> lines;
  int attempts = 1;
  int message_passes = 0;
  std::function<void(const std::string&)> on_line;
  std::function<void(int)> on_messages;
};

class AutoReadRunnerDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    for (SZadan& job : ZadanJobs) job = SZadan();
    autoread::SiteHooks hooks;
    hooks.write_day_report = [this](int site) { day_reports_.push_back(site); };
    autoread::SetSiteHooks(hooks);
    AskOnRetryExhausted = 1;
  }
  void TearDown() override {
    autoread::SetSiteHooks({});
    for (SZadan& job : ZadanJobs) job = SZadan();
    AskOnRetryExhausted = 0;
    AvtoReadStopRequest = false;
  }

  std::vector<int> day_reports_;
};

// The main road: three sites reading the table (the device states are left
// out when the table is read), the second one dead. The dead site is tried
// as often as asked, gets its day report and stays for "Дочитать"; the
// others get a new "object.cfg" after a roll-back copy of the old one. The
// second run reads only the site left.
TEST_F(AutoReadRunnerDevice, TableJobOverSitesWithOneDeadThenRest) {
  SimSites sites(3);
  autoread::SetZadanName(ZadanJobs[0], "Таблицы");
  ZadanJobs[0].masks[0] = kStepTable | kStepDeviceStates;
  ZadanJobs[0].masks[1] = kStepTable | kStepDeviceStates;
  ZadanJobs[0].masks[2] = kStepTable;
  sites.Sim(1).SetFault(sim::Fault::kNoReply);

  RecordingView view;
  view.attempts = 3;
  AutoReadRunner runner(view);
  ASSERT_EQ(runner.RunJob(0, false), RunOutcome::kDone);

  EXPECT_EQ(view.lines.front(), "<<<<< НАЧАЛО ВЫПОЛНЕНИЯ ЗАДАНИЯ \"Таблицы\" >>>>>");
  EXPECT_EQ(view.lines.back(), "<<<<< ЗАДАНИЕ ВЫПОЛНЕНО >>>>>");
  EXPECT_EQ(view.Count("ОШИБКА подключения !"), 3);
  for (int attempt = 1; attempt <= 3; ++attempt)
    EXPECT_TRUE(view.Has("*** Считывание с \"Дом 2\" (попытка №" + std::to_string(attempt) + ") ***"));
  EXPECT_FALSE(view.Has("*** Считывание с \"Дом 1\" (попытка №2) ***"));
  EXPECT_EQ(view.Count("ОК (20 устройств)"), 2);
  EXPECT_FALSE(view.Has("Чтение состояния оборудования..."));
  for (int site : {0, 2}) {
    SCOPED_TRACE(site);
    EXPECT_EQ(RowsInFile(sites.ConfigPath(site)), kSimRows);
    EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(sites.ConfigPath(site), 1)), sites.OldConfig());
  }
  EXPECT_EQ(ReadFileBytes(sites.ConfigPath(1)), sites.OldConfig());
  EXPECT_EQ(day_reports_, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(runner.RestCount(), 1);
  EXPECT_EQ(runner.Copy().masks[0], 0u);
  EXPECT_EQ(runner.Copy().masks[1], kStepTable);
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(AskOnRetryExhausted, 1);
  EXPECT_FALSE(AvtoReadRunning);
  const std::string log = sites.Log();
  EXPECT_NE(log.find("       <<< НАЧАЛО ЗАДАНИЯ >>>"), std::string::npos);
  EXPECT_NE(log.find("*** Считывание с \"Дом 2\" завершено ***"), std::string::npos);
  EXPECT_NE(log.find("  ОК (20 устройств)"), std::string::npos);
  EXPECT_NE(log.find("      <<< ОКОНЧАНИЕ ЗАДАНИЯ >>>"), std::string::npos);

  // "Дочитать": only the dead site, now answering.
  sites.Sim(1).SetFault(sim::Fault::kNone);
  view.lines.clear();
  ASSERT_EQ(runner.RunJob(0, true), RunOutcome::kDone);
  EXPECT_EQ(view.lines.front(), "<<<<< ДОЧИТЫВАНИЕ ЗАДАНИЯ \"Таблицы\" >>>>>");
  EXPECT_FALSE(view.Has("*** Считывание с \"Дом 1\" (попытка №1) ***"));
  EXPECT_TRUE(view.Has("*** Считывание с \"Дом 2\" (попытка №1) ***"));
  EXPECT_EQ(RowsInFile(sites.ConfigPath(1)), kSimRows);
  EXPECT_EQ(runner.RestCount(), 0);
  EXPECT_NE(sites.Log().find("       <<< ДОЧИТЫВАНИЕ ЗАДАНИЯ >>>"), std::string::npos);
}

// Every step but the line unit's on one site: version into the record,
// checksums, clock, journal into "zvd.jur", statistics appended to
// "zvd.dat", then the table (which replaces the device states).
TEST_F(AutoReadRunnerDevice, AllStepsStoreTheirResults) {
  SimSites sites(1);
  sites.Sim(0).WithState([](sim::ControllerState& s) {
    s.clock_offset_s = 3 * 3600;
    s.checksums = {1, 2, 3, 4, 5, 6};
    s.capacities = {10, 700, 500, 10000};
    for (uint8_t i = 0; i < 4; ++i) s.journal.push_back({200, i, 0, 0, 0x12, 0x30, i, 0x26, 0x12, 0x13});
    return 0;
  });
  ZadanJobs[2].masks[0] = 0xFF & ~kStepLineUnitVersion;
  RecordingView view;
  AutoReadRunner runner(view);
  ASSERT_EQ(runner.RunJob(2, false), RunOutcome::kDone);

  for (const char* line : {"Чтение версии ФНВ...", "Чтение контрольных сумм ФНВ...", "Запись времени ФНВ...",
                           "Чтение журнала ФНВ - 10 записей...", "ОК cчитано 4 записей журнала.",
                           "ОК сохранено в файле 4 записей журнала.",
                           "Чтение статистики по качеству связи: 20 записей...", "Чтение таблицы оборудования..."})
    EXPECT_TRUE(view.Has(line)) << line;
  EXPECT_FALSE(view.Has("Чтение состояния оборудования..."));
  EXPECT_EQ(runner.Copy().masks[0], 0u);
  const SObjectRecord& record = SiteRecords[0];
  EXPECT_EQ(static_cast<int>(record.Version.journal_records), 10);
  EXPECT_EQ(static_cast<int>(record.Version.version_number), 250);
  EXPECT_EQ(static_cast<int>(record.Checksums.checksums[2]), 3);
  const int64_t offset = sites.Sim(0).WithState([](sim::ControllerState& s) { return s.clock_offset_s; });
  EXPECT_LT(std::abs(offset), 5);
  EXPECT_EQ(ReadFileBytes(sites.SiteFile(0, "zvd.jur")).size(), 4u * sizeof(SJurRecord));
  std::vector<SLinkStatRecord> stats(kSimRows);
  double time = 0;
  EXPECT_EQ(site::ReadLastLinkStats(sites.SiteFile(0, "zvd.dat"), stats.data(), kSimRows, &time), kSimRows);
  EXPECT_EQ(RowsInFile(sites.ConfigPath(0)), kSimRows);
}

// A stored version below 240 has no checksums: the site is connected and
// disconnected without a step and is done. A job without sites says so.
TEST_F(AutoReadRunnerDevice, OldVersionSkipsChecksumsAndEmptyJobSaysSo) {
  SimSites sites(1);
  SiteRecords[0].Version.version_number = 230;
  ZadanJobs[4].masks[0] = kStepChecksums;
  RecordingView view;
  AutoReadRunner runner(view);
  ASSERT_EQ(runner.RunJob(4, false), RunOutcome::kDone);
  EXPECT_TRUE(view.Has("Подключение к ФНВ..."));
  EXPECT_TRUE(view.Has("*** Считывание с \"Дом 1\" завершено ***"));
  EXPECT_FALSE(view.Has("Чтение контрольных сумм ФНВ..."));
  EXPECT_EQ(runner.Copy().masks[0], 0u);
  EXPECT_EQ(CurrentConnection, nullptr);

  view.lines.clear();
  ASSERT_EQ(runner.RunJob(5, false), RunOutcome::kDone);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"<<<<< НАЧАЛО ВЫПОЛНЕНИЯ ЗАДАНИЯ \"\" >>>>>",
                                                  "В указанном задании ни один объект не выделен !",
                                                  "<<<<< ЗАДАНИЕ ВЫПОЛНЕНО >>>>>"}));
}

// The clock fails in attempt 1 (the controller ignores the command) and
// works in attempt 2, which does not read the version again.
TEST_F(AutoReadRunnerDevice, LaterAttemptRedoesOnlyFailedSteps) {
  SimSites sites(1);
  sim::ControllerSim& controller = sites.Sim(0);
  controller.RemoveCommand(9);
  ZadanJobs[0].masks[0] = kStepControllerVersion | kStepClock;
  RecordingView view;
  view.attempts = 2;
  view.on_messages = [&](int pass) {
    if (pass == 2) sim::InstallClassicCommands(controller);
  };
  AutoReadRunner runner(view);
  ASSERT_EQ(runner.RunJob(0, false), RunOutcome::kDone);
  EXPECT_EQ(view.Count("Чтение версии ФНВ..."), 1);
  EXPECT_EQ(view.Count("Запись времени ФНВ..."), 2);
  EXPECT_EQ(view.Count("Ошибка записи времени !"), 1);
  EXPECT_EQ(runner.Copy().masks[0], 0u);
  EXPECT_EQ(runner.RestCount(), 0);
}

// The stop button pressed while the table is read: the running step ends,
// then the job is stopped before the next step; the exchange-failure
// question is on again and the connection is gone.
TEST_F(AutoReadRunnerDevice, StopDuringTableReadEndsJobAfterTheStep) {
  SimSites sites(2);
  autoread::SiteHooks hooks;
  hooks.read_line_unit_version = [](SOmvrVersion*) { return true; };
  autoread::SetSiteHooks(hooks);
  ZadanJobs[0].masks[0] = kStepTable | kStepLineUnitVersion;
  ZadanJobs[0].masks[1] = kStepTable;
  RecordingView view;
  view.on_line = [](const std::string& text) {
    if (text == "Чтение кол-ва устройств...") AvtoReadStopRequest = true;
  };
  AutoReadRunner runner(view);
  ASSERT_EQ(runner.RunJob(0, false), RunOutcome::kAborted);
  EXPECT_EQ(view.lines.back(), "<<<<< ЗАДАНИЕ ПРЕРВАНО ! >>>>>");
  EXPECT_TRUE(view.Has("ОК (20 устройств)"));
  EXPECT_FALSE(view.Has("Чтение версии ОМВР..."));
  EXPECT_EQ(RowsInFile(sites.ConfigPath(0)), kSimRows);
  EXPECT_EQ(runner.Copy().masks[0], kStepLineUnitVersion);
  EXPECT_EQ(runner.Copy().masks[1], kStepTable);
  EXPECT_EQ(runner.RestCount(), 2);
  EXPECT_EQ(AskOnRetryExhausted, 1);
  EXPECT_FALSE(AvtoReadStopRequest);
  EXPECT_FALSE(AvtoReadRunning);
  EXPECT_EQ(CurrentConnection, nullptr);
}

}  // namespace
