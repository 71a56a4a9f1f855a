// The channel tree window: its caption and status, adds (with and without a
// channel type, numbered and chosen), counting, deleting, the name
// replacement, the modal picker, and an add that reaches the simulated
// monitoring server.

#include "channeltree/ui/ch_tree_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "channels/channel_tree.h"
#include "channels/gk_settings.h"
#include "channels/gk_thread.h"
#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "sim/monitoring_server_sim.h"
#include "support/data_folder.h"
#include "support/program_log.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"
#include "support/window_test.h"
#include "ui_ch_tree_form.h"
#include "support/event_pump.h"

namespace {

// Drives the channel tree window through its buttons and fields, with scripted answers to its
// messages, and checks the tables, the tree nodes, the files and the server behind it. The window
// tests share a fixture that sets up the lists and the exchange thread itself; the start-up tests
// go through StartChannelTree and StopChannelTree instead. Settings, lists, thread and main window
// are globals, so each test has to leave them as the next one expects. Timer ticks are made by
// hand, so a test decides when the tree is rebuilt. ScopedModalRunner lets a test act inside a
// modal window and puts the former runner back afterwards.
class ScopedModalRunner {
 public:
  // SetModalRunner returns the runner it replaces, so one call both installs the new one and saves
  // the old one for the destructor. Nested scopes unwind correctly for that reason.
  explicit ScopedModalRunner(ModalRunner runner) : previous_(foundation::SetModalRunner(std::move(runner))) {}
  ~ScopedModalRunner() { foundation::SetModalRunner(previous_); }

 private:
  ModalRunner previous_;
};

// Gives a test its own folder, settings, lists and running thread. The window is made later, on
// first use.
class ChTreeWindow : public ::testing::Test {
 protected:
  // The settings go in before the lists and the thread are made, so nothing built here starts with
  // the folder or mode of an earlier test.
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ = channels::GKSettings();
    SGKSettings s;
    s.GKConfigFromFiles = true;
    s.GKConfigPath = dir_.path();
    s.GKTimeOut = 2;
    channels::SetGKSettings(s);
    // The lists are global, so those an earlier test may have left are freed before new ones are
    // made.
    FreeChannelTreeLists();
    CreateChannelTreeLists();
    channels::ResetFirstWriteFlags();
    GKThread = new TGKThread();
    GKThread->Resume();
  }
  // Taken down from the user to the used: the window works on the lists and the thread, so it goes
  // first, then the thread, then the lists. The old settings come back last, when nothing built on
  // the test's settings is left.
  void TearDown() override {
    form_.reset();
    delete GKThread;
    GKThread = nullptr;
    FreeChannelTreeLists();
    channels::SetGKSettings(saved_);
  }
  void Fill() {
    SConfigA1 a1;
    a1.A1 = 1;
    channels::SetRecordName(a1, "Дом");
    SConfigA2 a2;
    a2.A1 = 1;
    a2.A2 = 2;
    channels::SetRecordName(a2, "Этаж 2");
    SConfigA3 a3;
    a3.A1 = 1;
    a3.A2 = 2;
    a3.A3 = 3;
    channels::SetRecordName(a3, "Подъезд");
    ASSERT_TRUE(A1List->Put(a1) && A2List->Put(a2) && A3List->Put(a3));
    for (uint16_t n : {1, 2}) {
      SConfigA4 c;
      c.A1 = 1;
      c.A2 = 2;
      c.A3 = 3;
      c.A4 = n;
      c.DTYPE = 11;
      c.subsystem = 6;
      channels::SetRecordName(c, n == 1 ? "ab-ab" : "cd");
      ASSERT_TRUE(A4List->Put(c));
    }
    // The records went straight into the lists, past the window. The mark tells its next timer
    // tick to rebuild the tree.
    MarkChannelTreeChanged();
  }
  // Creating the window on first use lets a test fill the lists or change the settings before it.
  // Later calls return the same window.
  TChTreeForm& Form() {
    if (!form_) form_ = std::make_unique<TChTreeForm>(nullptr);
    form_->Timer->stop();  // the test ticks by hand
    return *form_;
  }
  QTreeWidgetItem* Node(int level, const SData& a) {
    // FindNode keeps its place in searchCursor between calls. Clearing it makes each lookup
    // independent of the one before.
    Form().searchCursor = nullptr;
    return Form().FindNode(level, a);
  }

  // The order of these two members matters: data_ takes its path from dir_, so dir_ must be built
  // before it and destroyed after it.
  testsupport::TempDir dir_;
  testsupport::ScopedDataFolder data_{dir_.path()};
  SGKSettings saved_;
  std::unique_ptr<TChTreeForm> form_;
};

TEST_F(ChTreeWindow, CaptionStatusAndTreeFromFiles) {
  Fill();
  TChTreeForm& form = Form();
  form.TimerTick();
  EXPECT_EQ(form.windowTitle(), "Каналы с диска");
  EXPECT_EQ(form.ui().ServerLabel->text(), "Подключение к серверу: ОТКЛЮЧЕН !");
  // The tick that rebuilt the tree also took the mark away, so the next one has nothing to
  // rebuild.
  EXPECT_FALSE(ChannelTreeChangedMark());
  ASSERT_EQ(form.ui().TreeView->topLevelItemCount(), 1);
  QTreeWidgetItem* channel = Node(3, SData(1, 2, 3, 1));
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->text(0), "ab-ab");
  EXPECT_EQ(TChTreeForm::NodeImage(channel), 6);
  form.ui().TreeView->setCurrentItem(channel);
  EXPECT_EQ(form.ui().ADDRLabel->text(), "1.2.3.1");
  // The full name starts at the second level: "Дом", the name of level one, is left out.
  EXPECT_EQ(form.ui().ChannelNameLabel->text(), "Этаж 2.Подъезд.ab-ab");
  // DTYPE counts from 1 and the rows of the list from 0, so type 11 is row 10. The subsystem is
  // the combo box index as it stands, 6 in both.
  EXPECT_EQ(form.ui().CListBox->currentRow(), 10);
  EXPECT_EQ(form.ui().ComboBox1->currentIndex(), 6);
  EXPECT_EQ(form.ui().CListBox->count(), 28);
  EXPECT_TRUE(form.ui().GeneratorButton->isHidden());
  form.ExpandAllClick();
  form.resize(760, 480);
  EXPECT_FALSE(testsupport::Screenshot(form, "ch_tree_form").empty());

  // Counting on a channel: none shown under it, one record (itself).
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("0 КАНАЛОВ В ОТОБРАЖАЕМОМ ДЕРЕВЕ\n1 КАНАЛОВ В РЕАЛЬНОЙ КОНФИГУРАЦИИ, ИЗ НИХ:\nПараметр: 0\n"
                 "Температура: 0\nКонтакт: 1\n",
                 IDOK);
  form.CountClick();
  form.ui().TreeView->setCurrentItem(Node(0, SData(1, 0, 0, 0)));
  // From the top node both channels count in the tree as well as in the tables. The expected text
  // may be a part of the message, so the breakdown by type is left out.
  dialogs.Expect("2 КАНАЛОВ В ОТОБРАЖАЕМОМ ДЕРЕВЕ\n2 КАНАЛОВ", IDOK);
  form.CountClick();

  // Closing saves the tables that came from files.
  form.close();
  // Two channel records of 106 bytes each; the file holds nothing besides them.
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("A4_2.DAT")).size(), 2 * 106u);
}

TEST_F(ChTreeWindow, AddsNeedATypeAndProposeTheNextNumber) {
  Fill();
  TChTreeForm& form = Form();
  form.TimerTick();
  testsupport::ScriptedDialogs dialogs;
  form.ui().TreeView->setCurrentItem(Node(2, SData(1, 2, 3, 0)));
  // Both the selection and the current row are cleared, so the form finds no type whichever of
  // them it looks at.
  form.ui().CListBox->clearSelection();
  form.ui().CListBox->setCurrentRow(-1);
  form.ui().CEdit->setText("Окно");
  dialogs.Expect("Вы не задали тип переменной !", IDOK);
  form.AddDownClick();
  EXPECT_EQ(A4List->Count(), 2);

  // Row 12 becomes DTYPE 13 in the record, by the same shift of one.
  form.ui().CListBox->setCurrentRow(12);  // "Дым"
  form.ui().AddrEdit->setText("7");
  form.AddDownClick();
  // A successful add with a typed number moves the field on by one, ready for the next channel.
  EXPECT_EQ(form.ui().AddrEdit->text(), "8");
  SConfigA4 added;
  ASSERT_TRUE(A4List->FindByAddress(SData(1, 2, 3, 7), &added));
  EXPECT_EQ(added.DTYPE, 13);
  EXPECT_EQ(channels::RecordName(added), "Окно");
  // The node is there without a timer tick: an add puts it into the tree itself.
  QTreeWidgetItem* node = Node(3, SData(1, 2, 3, 7));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "Окно");

  // 65543 is refused with the range, not added as channel 7 (its low 16
  // bits); the field keeps the text.
  dialogs.Expect("Значение «65543» не принято: введите число от 0 до 65535", IDOK);
  form.ui().AddrEdit->setText("65543");
  const int before = A4List->Count();
  form.AddDownClick();
  EXPECT_EQ(A4List->Count(), before);
  EXPECT_EQ(form.ui().AddrEdit->text(), "65543");

  // An empty number: the table chooses, the field stays empty.
  form.ui().AddrEdit->clear();
  form.AddDownClick();
  // Numbers 1, 2 and 7 are taken, so the table gives the lowest free one, 3, and not 8.
  EXPECT_TRUE(A4List->Exists(SData(1, 2, 3, 3)));
  EXPECT_TRUE(form.ui().AddrEdit->text().isEmpty());

  // Modifying a channel keeps its address and takes the fields.
  form.ui().TreeView->setCurrentItem(Node(3, SData(1, 2, 3, 7)));
  form.ui().CEdit->setText("Окно 1");
  form.ui().CListBox->setCurrentRow(9);
  form.ui().ComboBox1->setCurrentIndex(3);
  form.ModifyClick();
  ASSERT_TRUE(A4List->FindByAddress(SData(1, 2, 3, 7), &added));
  EXPECT_EQ(channels::RecordName(added), "Окно 1");
  EXPECT_EQ(added.DTYPE, 10);
  EXPECT_EQ(+added.subsystem, 3);
  // Numbers 1, 2, 3 and 7: the change replaced the record of channel 7 and did not add another.
  EXPECT_EQ(A4List->Count(), 4);

  // A group is deleted after the question, with its channels.
  form.ui().TreeView->setCurrentItem(Node(2, SData(1, 2, 3, 0)));
  // The answer IDNO comes first, to show that nothing is touched before the question is confirmed.
  dialogs.Expect("Удалить ?", IDNO);
  form.DeleteClick();
  EXPECT_EQ(A4List->Count(), 4);
  dialogs.Expect("Удалить ?", IDYES);
  form.DeleteClick();
  EXPECT_EQ(A4List->Count(), 0);
  // The group's own record goes together with its four channels, and its node disappears without a
  // timer tick.
  EXPECT_EQ(A3List->Count(), 0);
  EXPECT_EQ(Node(2, SData(1, 2, 3, 0)), nullptr);
}

TEST_F(ChTreeWindow, EmptyTreeAddsLevelOneOnlyOnTheSameLevel) {
  TChTreeForm& form = Form();
  form.TimerTick();
  form.ui().CEdit->setText("Корпус");
  form.AddDownClick();  // a level-2 name under A1 = 0: refused
  EXPECT_EQ(A1List->Count(), 0);
  EXPECT_EQ(A2List->Count(), 0);
  // On the same level an empty tree needs no selected node, since level one has no parent. The new
  // node shows at once.
  form.AddSameClick();
  EXPECT_EQ(A1List->Count(), 1);
  EXPECT_EQ(form.ui().TreeView->topLevelItemCount(), 1);
  EXPECT_EQ(form.ui().TreeView->topLevelItem(0)->text(0), "Корпус");
  // A tree with nodes and none selected: the add asks for a place.
  form.ui().TreeView->setCurrentItem(nullptr);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Укажите место в дереве от которого надо добавлять !", IDOK);
  form.AddDownClick();
}

TEST_F(ChTreeWindow, ReplacementChangesTheFirstOccurrenceInTheBranch) {
  Fill();
  TChTreeForm& form = Form();
  form.TimerTick();
  form.ui().TreeView->setCurrentItem(Node(2, SData(1, 2, 3, 0)));
  testsupport::ScriptedDialogs dialogs;
  // The third argument is what the operator types: the text to find, a line break, then the
  // replacement.
  dialogs.Expect("", IDOK, "ab\nx");
  dialogs.Expect("Произведено 1 замен в именах каналов (уровень А4).", IDOK);
  form.ReplaceClick();
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].kind, "replace");
  EXPECT_EQ(dialogs.Shown()[0].caption, "Замена текста");
  std::string name;
  A4List->GetName(SData(1, 2, 3, 1), &name);
  // "ab-ab" has two matches and the first alone is replaced. The message counts 1, and "cd" has no
  // match and stays as it was.
  EXPECT_EQ(name, "x-ab");
  A4List->GetName(SData(1, 2, 3, 2), &name);
  EXPECT_EQ(name, "cd");
  // Unlike an add, the replacement changes the table and leaves the mark; the node gets its new
  // text with the tick below.
  EXPECT_TRUE(ChannelTreeChangedMark());
  form.TimerTick();
  EXPECT_EQ(Node(3, SData(1, 2, 3, 1))->text(0), "x-ab");
}

TEST_F(ChTreeWindow, SelectModalReturnsTheChosenAddress) {
  Fill();
  TChTreeForm& form = Form();
  form.TimerTick();
  // The field works both ways: the window opens on this address and leaves the chosen one here.
  form.selectedAddress = SData(1, 2, 3, 2);
  {
    // Runs in place of the modal loop, while ShowSelectModal is still waiting. It checks the
    // preselected node, picks another, presses OK and hands back the result the button has set.
    ScopedModalRunner runner([&](QDialog& dialog) {
      EXPECT_EQ(&dialog, &form);
      EXPECT_EQ(form.NodeAddress(form.ui().TreeView->currentItem()).ToText(), "1.2.3.2");
      form.ui().TreeView->setCurrentItem(Node(3, SData(1, 2, 3, 1)));
      form.ui().OKButton->click();
      return dialog.result();
    });
    EXPECT_EQ(form.ShowSelectModal(), 1);
  }
  EXPECT_EQ(form.selectedAddress.ToText(), "1.2.3.1");
  // The flag must be down again after the picker, or a later OK in the ordinary window would be
  // taken for a choice.
  EXPECT_FALSE(form.modal);
  {
    ScopedModalRunner runner([&](QDialog& dialog) {
      form.ui().CancelButton->click();
      return dialog.result();
    });
    // Cancel gives 2, which differs from Qt's own Rejected, 0. A caller has to compare with 1 and
    // may not test for non-zero.
    EXPECT_EQ(form.ShowSelectModal(), 2);
  }
  // Shown without the picker, OK closes the window again.
  form.show();
  ASSERT_TRUE(form.isVisible());
  form.ui().OKButton->click();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ChTreeWindow, AddReachesTheMonitoringServer) {
  sim::MonitoringServerSim server;
  ASSERT_TRUE(server.ok());
  // The simulator takes records as raw bytes, so a structure is copied just as it lies in memory.
  auto bytes = [](const auto& r) {
    return sim::MonitoringServerSim::Record(reinterpret_cast<const uint8_t*>(&r),
                                            reinterpret_cast<const uint8_t*>(&r) + sizeof r);
  };
  SConfigA1 house;
  house.A1 = 4;
  SConfigA2 floor;
  floor.A1 = 4;
  floor.A2 = 4;
  SConfigA3 group;
  group.A1 = 4;
  group.A2 = 4;
  group.A3 = 4;
  // The server gets the three levels of one branch and no channel, so the group 4.4.4 starts
  // empty.
  server.AddTreeRecord(bytes(house));
  server.AddTreeRecord(bytes(floor));
  server.AddTreeRecord(bytes(group));
  SGKSettings s = channels::GKSettings();
  s.GKConfigFromFiles = false;
  s.GKHost = "127.0.0.1";
  s.GKPort = server.port();
  channels::SetGKSettings(s);
  // Told to leave the file mode after the new settings are in place, so the thread finds the
  // simulator's address and port when it connects.
  GKThread->setFromFiles(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  // The thread works on its own, so its stage is polled every 2 ms. The deadline turns a stalled
  // exchange into a failed check below instead of an endless wait.
  while (GKThread->stage() != 9 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(GKThread->stage(), 9);
  TChTreeForm& form = Form();
  form.TimerTick();
  EXPECT_EQ(form.windowTitle(), "Каналы с сервера");
  EXPECT_EQ(form.ui().ServerLabel->text(), "Подключение к серверу: ОК");
  form.ui().TreeView->setCurrentItem(Node(2, SData(4, 4, 4, 0)));
  form.ui().CListBox->setCurrentRow(5);
  form.ui().CEdit->setText("Расход");
  form.AddDownClick();
  // Checked straight after the click, without waiting, so the add has to reach the server before
  // AddDownClick returns. The group was empty, so the channel gets number 1.
  EXPECT_TRUE(server.HasChannel(4, 4, 4, 1));
  ASSERT_NE(Node(3, SData(4, 4, 4, 1)), nullptr);
  // The tables came from the server: closing writes no files.
  form.close();
  EXPECT_TRUE(testsupport::ReadFileBytes(dir_.File("A4_2.DAT")).empty());
}

TEST_F(ChTreeWindow, MenuEntryShowsTheWindowOnlyOnceTheTreeIsThere) {
  devkit::RegisterFamily("channels", &channels_ui::RegisterChannels);
  const auto& entries = devkit::MenuEntries();
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [](const devkit::MenuEntry& e) { return e.name == "aChTree"; });
  // Stops the test here if the entry is missing, since the lines below dereference the iterator.
  ASSERT_NE(entry, entries.end());
  EXPECT_EQ(entry->caption, "Каналы ...");
  // The entry creates the global window when there is none, so a window left by another test would
  // hide that step. This test does not use the fixture's own window.
  ASSERT_EQ(ChTreeForm, nullptr);
  QWidget owner;
  devkit::MenuContext context;
  context.main_window = &owner;
  // From the server, before the tree came: a message, no window.
  SGKSettings s = channels::GKSettings();
  s.GKConfigFromFiles = false;
  s.GKHost.clear();
  channels::SetGKSettings(s);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Конфигурация еще не получена с сервера, попробуйте позже...", IDOK);
    entry->run(context);
  }
  // The refused call has already created the window and merely does not show it. The second run
  // below shows this same window.
  ASSERT_NE(ChTreeForm, nullptr);
  EXPECT_FALSE(ChTreeForm->isVisible());
  // From files: shown.
  s.GKConfigFromFiles = true;
  channels::SetGKSettings(s);
  entry->run(context);
  EXPECT_TRUE(ChTreeForm->isVisible());
  delete ChTreeForm;
  // Deleting the window clears the global pointer, so later code and tests do not meet a dangling
  // one.
  EXPECT_EQ(ChTreeForm, nullptr);
  // The registration is global too; taking it back keeps the menu entries out of the tests that
  // follow.
  devkit::ForgetFamily("channels");
}

TEST(ChannelTreeStartUp, LoadsTheFilesStartsTheThreadAndStopsInOrder) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data(dir.path());
  testsupport::ScopedProgramLog log;
  const SGKSettings saved = channels::GKSettings();
  // GKConfigFromFiles is not set here, so the check of fromFiles() below relies on file mode being
  // the default.
  SGKSettings s;
  s.GKConfigPath = dir.path();
  channels::SetGKSettings(s);
  SConfigA1 house;
  house.A1 = 9;
  std::string bytes(reinterpret_cast<const char*>(&house), sizeof house);
  // The second character of the name picks A1.DAT for the one record. The other three files are
  // empty, which is a valid table without rows.
  for (const char* name : {"A1.DAT", "A2.DAT", "A3.DAT", "A4_2.DAT"})
    testsupport::WriteFileBytes(dir.File(name), name[1] == '1' ? bytes : std::string());
  // Cleared beforehand, so the mark found after the start can only come from loading the files.
  ClearChannelTreeChangedMark();
  QWidget owner;
  channels_ui::StartChannelTree(&owner);
  ASSERT_NE(GKThread, nullptr);
  ASSERT_NE(ChTreeForm, nullptr);
  EXPECT_TRUE(GKThread->fromFiles());
  EXPECT_EQ(A1List->Count(), 1);
  EXPECT_TRUE(ChannelTreeChangedMark());
  // The settings dialog's OK reads the files again.
  house.A1 = 10;
  bytes.append(reinterpret_cast<const char*>(&house), sizeof house);
  testsupport::WriteFileBytes(dir.File("A1.DAT"), bytes);
  channels_ui::ReloadChannelTreeAfterSettings();
  // The file now holds 9 and 10. A count of 2 shows that the reload did not leave the earlier 9 in
  // the table beside the new one.
  EXPECT_EQ(A1List->Count(), 2);
  // One byte is less than a record, so this level is refused while the program is running, after a
  // good start.
  testsupport::WriteFileBytes(dir.File("A2.DAT"), "x");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("A2.DAT", IDOK);
    channels_ui::ReloadChannelTreeAfterSettings();
  }
  channels_ui::StopChannelTree();
  // The file that could not be read is not replaced by an empty table.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("A2.DAT")), "x");
  EXPECT_EQ(GKThread, nullptr);
  EXPECT_EQ(ChTreeForm, nullptr);
  EXPECT_EQ(A1List, nullptr);
  // The log is read after the stop, so the line about the ending thread is in it as well.
  const std::vector<std::string> lines = log.Lines();
  auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("INFO\tЧтение дерева каналов из файлов A*.DAT..."));
  EXPECT_TRUE(has("ERROR\tНе могу прочитать дерево каналов из файлов A*.DAT !"));
  EXPECT_TRUE(has("INFO\tЗапуск потока обмена с сервером..."));
  EXPECT_TRUE(has("INFO\tЗавершение потока обмена с сервером..."));
  channels::SetGKSettings(saved);
}


// One stray byte in A2.DAT: the operator is told which file and why; an edit
// of that level asks first; the 40 names in the file are not replaced by the
// one name added after the level was started anew: they are kept in "old/"
// (made for them).
TEST(ChannelTreeStartUp, ARefusedFileIsShownReadOnlyAndKeptWhenStartedAnew) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data(dir.path());
  testsupport::ScopedProgramLog log;
  const SGKSettings saved = channels::GKSettings();
  SGKSettings s;
  s.GKConfigPath = dir.path();
  channels::SetGKSettings(s);
  SConfigA1 house;
  house.A1 = 1;
  channels::SetRecordName(house, "Дом");
  testsupport::WriteFileBytes(dir.File("A1.DAT"), std::string(reinterpret_cast<const char*>(&house), sizeof house));
  std::string floors;
  for (uint16_t n = 1; n <= 40; ++n) {
    SConfigA2 floor;
    floor.A1 = 1;
    floor.A2 = n;
    channels::SetRecordName(floor, "Этаж " + std::to_string(n));
    floors.append(reinterpret_cast<const char*>(&floor), sizeof floor);
  }
  // 40 records of 55 bytes are 2200. The extra byte makes 2201, no longer a multiple of 55, so the
  // whole file is refused although its 40 records are intact.
  floors.push_back('\x01');
  testsupport::WriteFileBytes(dir.File("A2.DAT"), floors);
  testsupport::WriteFileBytes(dir.File("A3.DAT"), "");
  testsupport::WriteFileBytes(dir.File("A4_2.DAT"), "");
  QWidget owner;
  testsupport::ScriptedDialogs dialogs;
  struct StopAtEnd {
    SGKSettings saved;
    // Runs on each way out, a failed ASSERT included. Being declared last, it goes before the
    // dialogs, the log and the folder, which the stop may still need. When the test gets to its
    // end, StopChannelTree has already been called, so it must bear a second call.
    ~StopAtEnd() {
      channels_ui::StopChannelTree();
      channels::SetGKSettings(saved);
    }
  } stop{saved};
  // Set before the start, because the message comes up inside StartChannelTree.
  dialogs.Expect("A2.DAT", IDOK);
  channels_ui::StartChannelTree(&owner);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  // An EXPECT does not end the test, so the list is checked again before its first element is
  // used.
  if (!dialogs.Shown().empty())
    EXPECT_NE(dialogs.Shown()[0].text.find("размер 2201 байт не кратен длине записи 55 байт"), std::string::npos)
        << dialogs.Shown()[0].text;
  ASSERT_NE(ChTreeForm, nullptr);
  TChTreeForm& form = *ChTreeForm;
  form.Timer->stop();
  form.BuildTree();
  QTreeWidgetItem* home = form.FindNode(0, SData(1, 0, 0, 0));
  ASSERT_NE(home, nullptr);

  // Declined: nothing is added, and closing the window writes nothing.
  form.ui().TreeView->setCurrentItem(home);
  form.ui().CEdit->setText("Чердак");
  dialogs.Expect("A2.DAT", IDNO);
  form.AddDownClick();
  EXPECT_EQ(A2List->Count(), 0);
  form.close();
  // Compared with the stray byte included: an unread level may not be written back, not even as an
  // empty table.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("A2.DAT")), floors);

  // Started anew: the name is added and saved, the refused file kept.
  form.ui().TreeView->setCurrentItem(home);
  dialogs.Expect("A2.DAT", IDYES);
  form.AddDownClick();
  EXPECT_EQ(A2List->Count(), 1);
  channels_ui::StopChannelTree();
  // One record of 55 bytes: the new file has just the added name, and the 40 old ones are not
  // merged into it.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("A2.DAT")).size(), sizeof(SConfigA2));
  std::vector<std::string> kept;
  std::error_code no_folder;
  // With the error code passed, a missing folder gives an empty loop and not an exception, and the
  // count below then reports the failure.
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("old"), no_folder))
    kept.push_back(testsupport::ReadFileBytes(entry.path().string()));
  ASSERT_EQ(kept.size(), 1u);
  // The kept copy is compared by content, stray byte and all; its file name is left open.
  EXPECT_EQ(kept[0], floors);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find("ERROR\tФайл " + dir.File("A2.DAT") + " не прочитан: размер 2201 байт") != std::string::npos;
  }));
}

// A1.DAT cannot be written, first on a full disk when the window closes,
// then refused by the file system when the program ends: each time the
// operator is shown the file and the reason, the log has them, and the file
// keeps its contents.
TEST(ChannelTreeStartUp, AFailedSaveIsShownWithTheFileAndTheReason) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data(dir.path());
  testsupport::ScopedProgramLog log;
  const SGKSettings saved = channels::GKSettings();
  SGKSettings s;
  s.GKConfigPath = dir.path();
  channels::SetGKSettings(s);
  channels::ResetFirstWriteFlags();
  SConfigA1 house;
  house.A1 = 1;
  channels::SetRecordName(house, "Дом");
  const std::string a1(reinterpret_cast<const char*>(&house), sizeof house);
  testsupport::WriteFileBytes(dir.File("A1.DAT"), a1);
  for (const char* name : {"A2.DAT", "A3.DAT", "A4_2.DAT"}) testsupport::WriteFileBytes(dir.File(name), "");
  // With the folder already there, a failed save below cannot come from making it.
  ASSERT_EQ(::mkdir(dir.File("old").c_str(), 0755), 0);
  QWidget owner;
  testsupport::ScriptedDialogs dialogs;
  struct StopAtEnd {
    SGKSettings saved;
    ~StopAtEnd() {
      // The hook is global and has to go first: the stop may save once more, and later tests need
      // the ordinary rename.
      sys::SetRenameHookForTests(nullptr);
      channels_ui::StopChannelTree();
      channels::SetGKSettings(saved);
    }
  } stop{saved};
  channels_ui::StartChannelTree(&owner);
  ASSERT_NE(ChTreeForm, nullptr);
  ChTreeForm->Timer->stop();
  SConfigA1 yard;
  yard.A1 = 2;
  channels::SetRecordName(yard, "Двор");
  // The table now differs from the file by a record, so a save that got through would show in the
  // comparisons with a1.
  ASSERT_TRUE(A1List->Put(yard));

  // Gives an empty text when nothing was shown, so a failed check prints its message without
  // touching an empty list.
  const auto shown_last = [&] { return dialogs.Shown().empty() ? std::string() : dialogs.Shown().back().text; };
  {
    // The fault lasts for this block alone. The window's save runs into it, while the save at the
    // end of the program meets the rename hook instead.
    testsupport::ScopedWriteFault full(dir.File("A1.DAT"), 10);
    dialogs.Expect(dir.File("A1.DAT"), IDOK);
    ChTreeForm->close();
  }
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  // The reason is taken from strerror, so the check follows the wording of the system it runs on.
  EXPECT_NE(shown_last().find(std::string("ошибка записи: ") + std::strerror(ENOSPC)), std::string::npos)
      << shown_last();
  // The flags also carry the choice of buttons, so the icon bits are masked out before comparing.
  EXPECT_EQ(dialogs.Shown().back().flags & MB_ICONERROR, MB_ICONERROR);
  // The broken write may not show in the file itself: the old record is there whole, without the
  // second one.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("A1.DAT")), a1);

  // Refuses the one rename that would replace A1.DAT and passes the others on to the system. errno
  // is set because the reason shown to the operator is taken from it.
  sys::SetRenameHookForTests([target = dir.File("A1.DAT")](const char* from, const char* to) {
    if (target == to) {
      errno = EACCES;
      return -1;
    }
    return ::rename(from, to);
  });
  dialogs.Expect(dir.File("A1.DAT"), IDOK);
  channels_ui::StopChannelTree();
  // One message more than before: the stop reports the failed save once.
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_NE(shown_last().find(std::strerror(EACCES)), std::string::npos) << shown_last();
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("A1.DAT")), a1);
  // A failed save does not hold up the ending; the window is gone all the same.
  EXPECT_EQ(ChTreeForm, nullptr);
  const std::vector<std::string> lines = log.Lines();
  // One log line for each of the two failed saves, so neither went unlogged nor was logged twice.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) {
                            return l.find("ERROR\tФайл " + dir.File("A1.DAT") + " не сохранен: ") != std::string::npos;
                          }),
            2);
}

}  // namespace
