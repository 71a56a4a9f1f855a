// The report files of the line search's device actions on a full disk: the
// previous report stays whole until a new one can be written, nothing is
// sent when the first line cannot be, and a report cut short later is told
// to the operator.

#include <gtest/gtest.h>

#include <string>

#include "foundation/program_globals.h"
#include "lines/device_memory_actions.h"
#include "link/line_bus_fixture.h"
#include "platform/codepage.h"
#include "site/found_device_list.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

constexpr uint8_t kReportGpn2Address = 10;

class ReportOnAFullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::LineDevice gpn2 = sim::PlainDevice(92, 0x0105);
    for (uint8_t command : {30, 31, 32, 33, 34})
      gpn2.commands[command] = [](uint8_t data) { return sim::Answer(data, 0); };
    site.line.SetDevice(kReportGpn2Address, gpn2);
    ASSERT_TRUE(site.Ready());
    SRufDevice d;
    d.address = kReportGpn2Address;
    d.id = 92;
    d.version = 0x0105;
    ASSERT_TRUE(list.Add(d));
    testsupport::WriteFileBytes(report, "previous report\r\n");
  }
  size_t Sent() { return site.line.Transcript().size(); }

  testsupport::TempDir dir;
  testsupport::ScopedDataFolder folder{dir.path()};  // ends with its "/"
  const std::string report = dir.File("report.txt");
  linebus::MemorySite site;
  testsupport::AskFlag ask{0};
  TRUFSearchList list{8};
};

TEST_F(ReportOnAFullDisk, AReportThatCannotBeStartedSendsNothingAndKeepsThePreviousOne) {
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не удается записать файл отчета \"" + report + "\"", IDOK);
  testsupport::ScopedWriteFault fault(report, 5);
  std::string path;
  EXPECT_FALSE(lines::ClearGpn2Channels(*site.connection, list, {kReportGpn2Address}, &path));
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(Sent(), 0u);
  EXPECT_EQ(testsupport::ReadFileBytes(report), "previous report\r\n");
}

TEST_F(ReportOnAFullDisk, AReportCutShortIsToldAndHoldsItsLastWholeState) {
  const std::string head = cp::Utf8ToCp1251("Обнуление 1 устройств:\r\n\r\n");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не удается записать файл отчета \"" + report + "\", отчет неполон", IDOK);
  {
    // The disk fills after the first line.
    int writes = 0;
    sys::SetWriteFaultHookForTests([&](const std::string& target) {
      return target == report && ++writes > 1 ? 0L : -1L;
    });
    std::string path;
    EXPECT_TRUE(lines::ClearGpn2Channels(*site.connection, list, {kReportGpn2Address}, &path));
    sys::SetWriteFaultHookForTests(nullptr);
  }
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_GT(Sent(), 0u);  // the clearing itself went on
  EXPECT_EQ(testsupport::ReadFileBytes(report), head);
}

TEST(ReportFile, EveryTextReplacesTheFileWithTheWholeReportSoFar) {
  testsupport::TempDir dir;
  const std::string path = dir.File("procha.txt");
  testsupport::WriteFileBytes(path, "old");
  lines::ReportFile report;
  ASSERT_TRUE(report.Create(path));
  EXPECT_EQ(testsupport::ReadFileBytes(path), "old");  // untouched until a text comes
  report.Write("Прошивка\r\n");
  report.Print("адрес %d\r\n", 7);
  EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(path)), "Прошивка\r\nадрес 7\r\n");
  {
    testsupport::ScopedWriteFault fault(path, 3);
    report.Write("ОК\r\n");
  }
  EXPECT_FALSE(report.ok());
  report.Write("more\r\n");  // kept in memory only
  EXPECT_FALSE(report.Close());
  EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(path)), "Прошивка\r\nадрес 7\r\n");
}

}  // namespace
