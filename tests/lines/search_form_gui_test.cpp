// The line search window on a simulated line of two devices: the search
// lists both and marks the one the site's table lacks, sorting, "find.csv"
// at closing and the view that reopens it, and a screenshot as an artifact.

#include "lines/ui/search_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTreeWidget>

#include <array>
#include <cstdlib>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "link/line_bus_fixture.h"
#include "platform/safe_file.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TSearchForm* OpenSearchForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<TSearchForm*>(w); form && form->isVisible()) return form;
  return nullptr;
}

void CloseAndDelete(TSearchForm* form) {
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string Cell(TSearchForm* form, int row, int column) {
  return form->ListView->topLevelItem(row)->text(column).toStdString();
}

class SearchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(site.Ready());
    site.line.SetDevice(3, sim::PlainDevice(45, 0x1234));
    sim::LineDevice movable = sim::PlainDevice(46, 200);
    movable.takes_address = true;
    site.line.SetDevice(7, movable);
    saved_connection_ = CurrentConnection;
    CurrentConnection = site.connection.get();
    saved_count_ = SiteCount;
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Name = "Дом на линии";
    SiteRecords[0].Folder = dir.path();
    SiteRecords[0].ConnectionKind = 0;
    SiteCount = 1;
    // The site's table holds the device at 3, with the kind it is detected as.
    kind3_ = static_cast<uint8_t>(site.connection->DetectDeviceType(3));
    TZVDList table(256);
    TChannelList channels(300);
    ASSERT_TRUE(table.AddDevice(kind3_, 3, 0, 0));
    ASSERT_TRUE(WriteObjectCfg(dir.File("object.cfg"), table, channels, nullptr));
  }
  void TearDown() override {
    while (TSearchForm* form = OpenSearchForm()) CloseAndDelete(form);
    CurrentConnection = saved_connection_;
    SiteCount = saved_count_;
  }

  testsupport::TempDir dir;
  linebus::MemorySite site;
  testsupport::AskFlag ask{1};
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  TZVDConnection* saved_connection_ = nullptr;
  int saved_count_ = 0;
  uint8_t kind3_ = 0;
};

// A site whose table is refused: the search and the view show the refusal
// and go on with no table rather than the previous site's, which the
// shared list held.
TEST_F(SearchWindow, ARefusedSiteTableLeavesNoOtherSitesRows) {
  {
    std::ofstream out(dir.File("object.cfg"), std::ios::binary | std::ios::trunc);
    out << "#  0,  7x,  3, 16, 21,  0, 15,  3\r\n";
  }
  for (const bool search : {true, false}) {
    SCOPED_TRACE(search ? "search" : "view");
    CurrentZvdList->Clear();
    ASSERT_TRUE(CurrentZvdList->AddDevice(kind3_, 9, 0, 0));  // the previous site's row
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Файл " + dir.File("object.cfg") + " не загружен: неверное значение в строке 1", IDOK);
      if (search)
        lines::FindLineDevices(nullptr, 0);
      else
        lines::ViewFoundDevices(nullptr, 0);
      EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    EXPECT_EQ(CurrentZvdList->count(), 0) << "the previous site's table stayed";
    while (TSearchForm* form = OpenSearchForm()) CloseAndDelete(form);
  }
}

TEST_F(SearchWindow, ListsBothMarksTheNewOneKeepsAndReopensTheList) {
  lines::FindLineDevices(nullptr, 0);
  EXPECT_EQ(AskOnRetryExhausted, 1);
  EXPECT_FALSE(site.connection->busy());
  TSearchForm* form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle().toStdString(), "Поиск: 2 устройств [из 1]");
  ASSERT_EQ(form->ListView->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(form, 0, 0), "0");
  EXPECT_EQ(Cell(form, 0, 1), "3");
  EXPECT_EQ(Cell(form, 0, 3), "45");
  EXPECT_EQ(Cell(form, 0, 4), "4660   (18.52)");
  EXPECT_EQ(Cell(form, 1, 0), "1 новый!");
  EXPECT_EQ(Cell(form, 1, 1), "7");
  EXPECT_EQ(Cell(form, 1, 3), "46");
  EXPECT_EQ(Cell(form, 1, 4), "200");
  SRufDevice found;
  ASSERT_TRUE(CurrentRufSearchList->FindByAddress(7, &found));
  EXPECT_EQ(Cell(form, 1, 5), GetDeviceKindName(found));
  EXPECT_EQ(Cell(form, 1, 6), GetDeviceModelName(found));
  EXPECT_EQ(Cell(form, 1, 7), FormatSerialNumber(found.serial));
  EXPECT_EQ(form->ListView->columnWidth(6), 250);
  EXPECT_TRUE(form->aCreate->isEnabled());

  // Each head and each kind and model name in full (the sweep of the
  // picture).
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form, "lines_search_form").empty());
  }

  // The first sort is descending, the next ascending. The direction is the
  // program's, left by the sorts of earlier tests: bring it to its
  // program-start value first (an ascending sort of the ascending rows).
  ASSERT_EQ(Cell(form, 0, 1), "3");
  if (TSearchForm::SortDirection() == 1) form->ListViewColumnClick(1);
  ASSERT_EQ(TSearchForm::SortDirection(), -1);
  form->ListViewColumnClick(1);
  EXPECT_EQ(Cell(form, 0, 1), "7");
  form->ListViewColumnClick(1);
  EXPECT_EQ(Cell(form, 0, 1), "3");
  form->ListViewColumnClick(1);
  ASSERT_EQ(Cell(form, 0, 1), "7");

  form->CopyToClipboard();
  const std::string copied = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(copied.rfind("№\tАдрес\tCRC\tID\tВерсия прошивки\tТип\tПримечание\tSN\r\n1 новый!\t7\t", 0), 0u) << copied;

  // Closing keeps the list in its sorted order.
  SRufDevice first;
  ASSERT_TRUE(CurrentRufSearchList->FindByAddress(3, &first));
  CloseAndDelete(form);
  EXPECT_EQ(ReadAll(dir.File("find.csv")), found.FormatLine() + "\r\n" + first.FormatLine() + "\r\n");

  // A line that is no device line refuses the list, naming its line; the
  // list shown is not taken from it.
  const std::string kept = ReadAll(dir.File("find.csv"));
  {
    std::ofstream out(dir.File("find.csv"), std::ios::binary | std::ios::app);
    out << "not;a;device\r\n";
  }
  CurrentRufSearchList->Clear();
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Файл " + dir.File("find.csv") + " не загружен: неверное значение в строке 3: not;a;device", IDOK);
    lines::ViewFoundDevices(nullptr, 0);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
  form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
  EXPECT_EQ(CurrentRufSearchList->count(), 0);
  CloseAndDelete(form);
  // The view restores the list in file order.
  {
    std::ofstream out(dir.File("find.csv"), std::ios::binary | std::ios::trunc);
    out << kept;
  }
  lines::ViewFoundDevices(nullptr, 0);
  form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle().toStdString(), "Поиск: 2 устройств");
  ASSERT_EQ(form->ListView->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(form, 0, 0), "0 новый!");
  EXPECT_EQ(Cell(form, 0, 1), "7");
  EXPECT_EQ(Cell(form, 1, 0), "1");
  EXPECT_EQ(Cell(form, 1, 4), "4660   (18.52)");
}

// The kept column widths and remembered address in "position.ini": a good
// one is taken; a damaged one keeps the designed width and no remembered
// device (once "7x" gave a column 7 pixels wide, or as wide as its head,
// and focused the device at address 7, whose test a start with "-connect"
// then opened).
TEST_F(SearchWindow, DamagedKeptWidthAndAddressKeepTheWindowsDefaults) {
  testsupport::Setting<std::string> positions{PositionFileName, dir.File("position.ini")};
  lines::FindLineDevices(nullptr, 0);
  TSearchForm* form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  CloseAndDelete(form);
  auto open = [&](const char* width, const char* address) {
    {
      TMYIniFile ini(PositionFileName);
      ini.EraseSection("SearchForm");
      if (width) ini.WriteString("SearchForm", "PARAM3", width);
      if (address) ini.WriteString("SearchForm", "PARAM9", address);
    }
    lines::ViewFoundDevices(nullptr, 0);
    TSearchForm* opened = OpenSearchForm();
    EXPECT_NE(opened, nullptr);
    if (opened) EXPECT_EQ(opened->ListView->topLevelItemCount(), 2);
    return opened;
  };
  // "CRC", narrow texts: the design width without a kept one.
  form = open(nullptr, nullptr);
  ASSERT_NE(form, nullptr);
  const int designed = form->ListView->columnWidth(2);
  CloseAndDelete(form);
  ASSERT_NE(designed, 60);  // a kept 60 shows apart from it
  const struct {
    const char* width;    // PARAM3, "CRC"
    const char* address;  // PARAM9
    int shown_width;      // 0: the designed one
    bool seven_focused;
  } cases[] = {{"60", "7", 60, true},  {"7x", "7x", 0, false},       {"abc", "", 0, false},
               {"", "263", 0, false},  {"2147483648", "-1", 0, false}, {"12.5", "7.0", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " / " + c.address);
    form = open(c.width, c.address);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ListView->columnWidth(2), c.shown_width ? c.shown_width : designed);
    const QTreeWidgetItem* focused = form->ListView->currentItem();
    EXPECT_EQ(focused && focused->text(1) == "7", c.seven_focused);
    CloseAndDelete(form);
  }
}

// A site never searched has no list yet: the window shows an empty list
// with no box; "Создать" writes the table from a search.
TEST_F(SearchWindow, MissingFileIsAnEmptyListAndCreateWritesTheTable) {
  testsupport::ScriptedDialogs dialogs;
  lines::ViewFoundDevices(nullptr, 0);
  TSearchForm* form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
  EXPECT_TRUE(dialogs.Shown().empty());
  CloseAndDelete(form);

  lines::FindLineDevices(nullptr, 0);
  form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  // No: nothing changes.
  const std::string before = ReadAll(dir.File("object.cfg"));
  dialogs.Expect("Дом на линии", IDNO);
  form->aCreate->trigger();
  EXPECT_EQ(ReadAll(dir.File("object.cfg")), before);
  dialogs.Expect("все назначенные каналы GorKev будет утеряны", IDYES);
  dialogs.Expect("ОК", IDOK);
  form->aCreate->trigger();
  TZVDList table(256);
  TChannelList channels(300);
  ASSERT_TRUE(ReadObjectCfg(dir.File("object.cfg"), &table, &channels));
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.at(0).ADDR, 3);
  EXPECT_EQ(table.at(1).ADDR, 7);
}

// A disk that fills up half way through "find.csv" as the window closes:
// the previous list stays whole and the operator is told, with the file.
TEST_F(SearchWindow, FailedKeepingOfTheListAtClosingIsShownAndKeepsTheOldFile) {
  lines::FindLineDevices(nullptr, 0);
  TSearchForm* form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  CloseAndDelete(form);
  const std::string kept = ReadAll(dir.File("find.csv"));
  ASSERT_FALSE(kept.empty());

  lines::FindLineDevices(nullptr, 0);
  form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  // Another order, so another file (the sort direction alternates).
  for (int click = 0; click < 2 && Cell(form, 0, 1) != "7"; ++click) form->ListViewColumnClick(1);
  ASSERT_EQ(Cell(form, 0, 1), "7");
  const std::string path = dir.File("find.csv");
  struct HookGuard {
    ~HookGuard() { sys::SetWriteFaultHookForTests(nullptr); }
  } guard;
  sys::SetWriteFaultHookForTests([path](const std::string& written) -> long { return written == path ? 5 : -1; });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка записи файла", IDOK);
  CloseAndDelete(form);
  EXPECT_EQ(OpenSearchForm(), nullptr);
  EXPECT_EQ(ReadAll(path), kept);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_NE(dialogs.Shown()[0].text.find(path), std::string::npos);
}

// The line commands the line saw: (address, data, command).
std::vector<std::array<int, 3>> SearchFormLineCommands(sim::LineBusSim& line) {
  std::vector<std::array<int, 3>> out;
  for (const auto& r : line.Transcript()) out.push_back({r.address, r.data, r.command});
  return out;
}

// The same with repeats of one command folded: (address, data, command, times).
std::vector<std::array<int, 4>> CommandRuns(sim::LineBusSim& line) {
  std::vector<std::array<int, 4>> runs;
  for (const auto& c : SearchFormLineCommands(line)) {
    if (!runs.empty() && runs.back()[0] == c[0] && runs.back()[1] == c[1] && runs.back()[2] == c[2])
      ++runs.back()[3];
    else
      runs.push_back({c[0], c[1], c[2], 1});
  }
  return runs;
}

TSearchForm* SearchAndFocus(int row) {
  lines::FindLineDevices(nullptr, 0);
  TSearchForm* form = OpenSearchForm();
  if (form) form->ListView->setCurrentItem(form->ListView->topLevelItem(row));
  return form;
}

TEST_F(SearchWindow, ReaddressingSendsTheSequenceAndMovesTheDevice) {
  TSearchForm* form = SearchAndFocus(1);  // the device at 7
  ASSERT_NE(form, nullptr);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "9");
  site.line.ClearTranscript();
  form->aAddr->trigger();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Установить новый адрес");
  EXPECT_EQ(dialogs.Shown()[0].value, "1");  // 1 and 2 are free; 3 and 7 are taken
  EXPECT_EQ(dialogs.Shown()[0].max_length, 3);  // an address of at most three digits
  EXPECT_TRUE(dialogs.Shown()[0].digits_only);
  // Probe (10 attempts each), address and confirmation, probe again.
  const std::vector<std::array<int, 4>> expected = {
      {9, 0, 255, 10}, {9, 0, 2, 10}, {7, 9, 6, 1}, {7, 9, 254, 1}, {9, 0, 255, 1}};
  EXPECT_EQ(CommandRuns(site.line), expected);
  EXPECT_EQ(Cell(form, 1, 1), "9");
  EXPECT_EQ(Cell(form, 1, 0), "1 новый!");
  SRufDevice moved;
  EXPECT_TRUE(CurrentRufSearchList->FindByAddress(9, &moved));
  EXPECT_FALSE(CurrentRufSearchList->FindByAddress(7, &moved));
  EXPECT_EQ(AskOnRetryExhausted, 1);
  EXPECT_FALSE(site.connection->busy());
}

TEST_F(SearchWindow, TakenAddressIsRefusedAndNothingIsSent) {
  // A device without an ID that answers command 2 at 12.
  site.line.SetDevice(12, sim::DeviceWithoutId({{2, [](uint8_t) {
                                                  sim::LineReply r;
                                                  r.answered = true;
                                                  return r;
                                                }}}));
  TSearchForm* form = SearchAndFocus(1);
  ASSERT_NE(form, nullptr);
  for (const char* taken : {"3", "12"}) {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, taken);
    dialogs.Expect(std::string("Выбранный адрес ") + taken + " занят !", IDOK);
    site.line.ClearTranscript();
    form->aAddr->trigger();
    EXPECT_EQ(dialogs.Shown().size(), 2u) << taken;
    for (const auto& c : SearchFormLineCommands(site.line)) EXPECT_EQ(c[0], std::stoi(taken)) << "sent to " << c[0];
  }
  EXPECT_EQ(Cell(form, 1, 1), "7");
  // Not one number of 0..255: refused with the range, nothing is sent (300
  // was once sent as its low byte, 44).
  for (const char* typed : {"1x", "300", "24,7"}) {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 255", IDOK);
    site.line.ClearTranscript();
    form->aAddr->trigger();
    EXPECT_EQ(dialogs.Shown().size(), 2u) << typed;
    EXPECT_TRUE(SearchFormLineCommands(site.line).empty()) << typed;
  }
}

TEST_F(SearchWindow, KindTwoIsReaddressedWithCommandEight) {
  site.line.WithDevice(7, [](sim::LineDevice& d) { d.address_command = 8; });
  TSearchForm* form = SearchAndFocus(1);
  ASSERT_NE(form, nullptr);
  for (int i = 0; i < CurrentRufSearchList->count(); ++i)
    if ((*CurrentRufSearchList)[i].address == 7) (*CurrentRufSearchList)[i].kind = 2;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "20");
  site.line.ClearTranscript();
  form->aAddr->trigger();
  const auto runs = CommandRuns(site.line);
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[2], (std::array<int, 4>{7, 20, 8, 1}));
  EXPECT_EQ(Cell(form, 1, 1), "20");
}

// A controller above version 242 searches the line twice (block 34 with the
// CRC protocol, then the classic one): a device that answers both is
// listed once per pass. Each row keeps its own record, so "find.csv" holds
// both, in the rows' order, and the device is selected once.
TEST(SearchWindowBothPasses, EachRowKeepsItsRecordAndTheDeviceIsSelectedOnce) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  linebus::MemorySite site{250};
  site.line.SetDevice(3, sim::SpeakingCrc(sim::PlainDevice(45, 0x1234), true));
  site.line.SetDevice(7, sim::PlainDevice(46, 200));
  ASSERT_TRUE(site.Ready());
  testsupport::AskFlag ask{1};
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  testsupport::Setting<TZVDConnection*> connection{CurrentConnection, site.connection.get()};
  testsupport::Setting<int> count{SiteCount, 1};
  SiteRecords[0] = SObjectRecord();
  SiteRecords[0].Folder = dir.path();
  {
    TZVDList table(256);
    TChannelList channels(300);
    ASSERT_TRUE(WriteObjectCfg(dir.File("object.cfg"), table, channels, nullptr));
  }

  lines::FindLineDevices(nullptr, 0);
  TSearchForm* form = OpenSearchForm();
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->ListView->topLevelItemCount(), 3);
  ASSERT_EQ(CurrentRufSearchList->count(), 3);
  const SRufDevice crc = (*CurrentRufSearchList)[0], classic = (*CurrentRufSearchList)[1];
  ASSERT_EQ(crc.address, 3);
  ASSERT_EQ(crc.search_mode, 1);
  ASSERT_EQ(classic.address, 3);
  ASSERT_EQ(classic.search_mode, 0);
  EXPECT_EQ(Cell(form, 0, 2), "Да");
  EXPECT_EQ(Cell(form, 1, 2), "");

  for (int row = 0; row < 3; ++row) form->ListView->topLevelItem(row)->setSelected(true);
  EXPECT_EQ(form->SelectedAddresses(), (std::vector<uint8_t>{3, 7}));

  // Sorted by "CRC" with the classic rows first (the direction is the
  // program's, left by earlier sorts): the file follows the rows.
  form->ListViewColumnClick(2);
  if (Cell(form, 2, 2) != "Да") form->ListViewColumnClick(2);
  ASSERT_EQ(Cell(form, 2, 2), "Да");
  std::string expected;
  for (int row = 0; row < 3; ++row) {
    SRufDevice d = Cell(form, row, 2) == "Да" ? crc : Cell(form, row, 1) == "3" ? classic : (*CurrentRufSearchList)[2];
    expected += d.FormatLine() + "\r\n";
  }
  CloseAndDelete(form);
  EXPECT_EQ(ReadAll(dir.File("find.csv")), expected);
  EXPECT_NE(expected.find(classic.FormatLine()), std::string::npos);
  EXPECT_NE(expected.find(crc.FormatLine()), std::string::npos);
}

}  // namespace
