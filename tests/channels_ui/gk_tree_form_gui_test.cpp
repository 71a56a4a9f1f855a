// "Датчики ФНВ": the tree of a site's devices and channels, the binding
// colours, drops from the channel tree window, unbinding, the save or the
// untouched files on closing, the ЕГЗ5 threshold sent to the simulated
// monitoring server; the small channel dialogs and the address change.

#include "channeltree/ui/gk_tree_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QKeyEvent>
#include <QTreeWidget>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "channels/channel_tree.h"
#include "channels/gk_settings.h"
#include "channels/gk_thread.h"
#include "channeltree/ui/ch_tree_form.h"
#include "channeltree/ui/channel_dialogs.h"
#include "channeltree/ui/font_record_qt.h"
#include "channeltree/ui/gk_files_command.h"
#include "editors/ui/source_table_dialogs.h"
#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"
#include "sim/monitoring_server_sim.h"
#include "site/site_list.h"
#include "site/trace_list.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/program_log.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "ui_ch_tree_form.h"
#include "ui_gk_tree_form.h"

namespace {

// Delivers the press and then the release with sendEvent, which calls the widget directly, so both
// are handled before this returns and the window needs neither focus nor a running event loop. A
// line edit inserts the event's text, not its key code, so a typed character needs both arguments
// (Key_3 with "3"), while Delete needs the code alone.
void GkPressKey(QWidget* widget, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(widget, &release);
}

// Replaces the way modal dialogs are run for the length of one scope. SetModalRunner hands back
// the runner it displaced, and the destructor puts that one back, so instances must be destroyed
// in reverse order of creation. The lambda a test passes gets the dialog, fills or checks its
// fields, and its return value takes the place of the user's answer.
class GkScopedModalRunner {
 public:
  explicit GkScopedModalRunner(ModalRunner runner) : previous_(foundation::SetModalRunner(std::move(runner))) {}
  ~GkScopedModalRunner() { foundation::SetModalRunner(previous_); }

 private:
  ModalRunner previous_;
};

// Builds one device row; the fields not set here keep the defaults of SZvdRow. LEFT and RIGHT are
// read according to the type: for the line block of type 29 they are loop masks, for the panel of
// type 17 LEFT is the number of control signals. STATE is the same for all rows, so no test can
// tell devices apart by it.
SZvdRow GkRow(uint8_t number, uint8_t addr, uint8_t type, uint8_t left, uint8_t right) {
  SZvdRow row;
  row.number = number;
  row.ADDR = addr;
  row.TYPE = type;
  row.STATE = 0x90;
  row.LEFT = left;
  row.RIGHT = right;
  return row;
}

// Gives each test a site of its own in a temporary folder. The windows, lists, settings, thread
// and site records are process-wide, so SetUp replaces them and TearDown restores or frees them; a
// new global used by a test here needs the same care on both sides.
class GkTreeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // Saved before the first change, because TearDown writes this copy back.
    saved_settings_ = channels::GKSettings();
    SGKSettings s;
    s.GKConfigFromFiles = true;
    s.GKConfigPath = dir_.path();
    s.GKTimeOut = 2;
    channels::SetGKSettings(s);
    // Freed before being created, so records left by an earlier test can't show up among the ones
    // FillTree adds.
    FreeChannelTreeLists();
    CreateChannelTreeLists();
    channels::ResetFirstWriteFlags();
    // Started once the settings name the temporary folder and file mode, so the thread begins
    // without a server to connect to.
    GKThread = new TGKThread();
    GKThread->Resume();
    saved_site_ = SiteRecords[0];
    saved_count_ = SiteCount;
    // Only slot 0 is borrowed. The blank record clears whatever fields the old site had, and a
    // count of 1 makes it the only site for the test.
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Name = "Дом";
    SiteRecords[0].Folder = dir_.path();
    SiteCount = 1;
    // An ASSERT that fails inside these helpers returns from the helper alone, but gtest skips the
    // test body after a fatal failure in SetUp, so no test runs on half a site.
    FillTree();
    WriteSite();
  }
  // The windows go first, while the lists and the thread they work with still exist. Deleting a
  // null pointer does nothing, so tests that closed a window or removed the thread need no special
  // case, provided they left the global null.
  void TearDown() override {
    if (GKTreeForm) delete GKTreeForm;
    delete ChTreeForm;
    ChTreeForm = nullptr;
    delete GKThread;
    GKThread = nullptr;
    FreeChannelTreeLists();
    channels::SetGKSettings(saved_settings_);
    SiteRecords[0] = saved_site_;
    SiteCount = saved_count_;
  }
  static void FillTree() {
    SConfigA1 a1;
    a1.A1 = 1;
    SConfigA2 a2;
    a2.A1 = 1;
    a2.A2 = 2;
    SConfigA3 a3;
    a3.A1 = 1;
    a3.A2 = 2;
    a3.A3 = 3;
    channels::SetRecordName(a3, "Подъезд");
    // The && chain puts the parents in before their children and stops at the first refusal.
    ASSERT_TRUE(A1List->Put(a1) && A2List->Put(a2) && A3List->Put(a3));
    for (uint16_t n : {1, 2, 3}) {
      SConfigA4 c;
      c.A1 = 1;
      c.A2 = 2;
      c.A3 = 3;
      c.A4 = n;
      c.DTYPE = n == 2 ? 12 : 11;
      channels::SetRecordName(c, "Канал " + std::to_string(n));
      ASSERT_TRUE(A4List->Put(c));
    }
  }
  // Row 0: a line block (two loops); row 1: a remote-control panel with
  // three control signals; row 2: an ЕГЗ5 with zone 1. Zone 1 of the ЕГЗ5
  // and loop 1 are bound into the tree, loop 2 to an address it lacks.
  void WriteSite() {
    TZVDList table(256);
    // The masks decide what the loops are: LEFT 0x03 has bits 0 and 1, RIGHT 0x02 has bit 1 only.
    // Loop 1 is thus on one side and shown as a guard channel, loop 2 on both and shown as smoke.
    ASSERT_TRUE(table.SetRow(GkRow(0, 1, 29, 0x03, 0x02)));
    ASSERT_TRUE(table.SetRow(GkRow(1, 5, 17, 3, 0)));
    ASSERT_TRUE(table.SetRow(GkRow(2, 7, 24, 0x01, 0)));
    TChannelList bindings(300);
    // The arguments are the channel's number in the device, the four address levels, the type, the
    // table row and the name. This one ties loop 1 of row 0 to 1.2.3.1.
    ASSERT_TRUE(bindings.AddChannel(1, 1, 2, 3, 1, 11, 0, "Канал 1", ""));
    ASSERT_TRUE(bindings.AddChannel(2, 9, 9, 9, 9, 13, 0, "Чужой", ""));
    ASSERT_TRUE(bindings.AddChannel(1, 1, 2, 3, 2, 12, 2, "Зона", ""));
    TLegendList legends(300);
    // Number 0 stands for the device itself, so this text names the whole node of row 0; a loop's
    // legend goes under the loop's own number.
    ASSERT_TRUE(legends.Add(0, 0, "Лестница"));
    ASSERT_TRUE(WriteObjectCfg(dir_.File("object.cfg"), table, bindings, &legends));
    ASSERT_TRUE(legends.SaveToFile(dir_.File("object.leg")));
  }
  // Opens the window for site 0 on the first call and returns the same one afterwards. A test that
  // needs other files in the folder must write them before its first call, since the nodes are
  // built from what is there at that moment.
  TGKTreeForm& Form() {
    if (!GKTreeForm) GKTreeForm = new TGKTreeForm(nullptr, 0);
    return *GKTreeForm;
  }
  // Stops the refresh timer, so the tree can't change between two steps of a test; a test that
  // wants a refresh calls TimerTick itself. The nodes are built anew on each call, so look nodes
  // up after it, not before.
  TChTreeForm& Tree() {
    if (!ChTreeForm) ChTreeForm = new TChTreeForm(nullptr);
    ChTreeForm->Timer->stop();
    ChTreeForm->BuildTree();
    return *ChTreeForm;
  }

  // Must stay above data_, whose initializer takes its path: members are constructed in the order
  // of declaration and destroyed in reverse, so the folder outlives the object that points to it.
  testsupport::TempDir dir_;
  testsupport::ScopedDataFolder data_{dir_.path()};
  SGKSettings saved_settings_;
  SObjectRecord saved_site_;
  int saved_count_ = 0;
};

TEST_F(GkTreeWindow, CaptionDevicesAndPanelChannels) {
  TGKTreeForm& form = Form();
  EXPECT_EQ(form.windowTitle(), "Датчики ФНВ \"Дом\" [3]");
  QTreeWidget* tree = form.ui().TreeView;
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Лестница");  // the device legend
  // The line block: temperature, loop 1 (guard only), loop 2 (both: smoke).
  QTreeWidgetItem* block = tree->topLevelItem(0);
  ASSERT_EQ(block->childCount(), 3);
  // 255 is the number of the temperature node; the drop tests look up its binding by row 0 and
  // this number.
  EXPECT_EQ(TGKTreeForm::NodeChannel(block->child(0)), 255);
  EXPECT_EQ(block->child(1)->text(0), "<Канал охраны 1>");
  EXPECT_EQ(block->child(2)->text(0), "<Канал дыма 2>");
  // The panel without its "za5.txt": four states, three placeholders of the
  // control signals, then 64 control channels 1001..1064.
  QTreeWidgetItem* panel = tree->topLevelItem(1);
  // The children sit at fixed places: 0 to 3 the states, 4 to 6 the signals, 7 to 70 the control
  // channels. Control channel 1000 + n is therefore child 6 + n, so 1001 is child 7 and 1064 is
  // child 70.
  ASSERT_EQ(panel->childCount(), 4 + 3 + 64);
  EXPECT_EQ(panel->child(0)->text(0), "СТАТУС ЗА: изменение в сигналах");
  // State nodes carry negative numbers, which keeps them apart from the signals counted from 1.
  EXPECT_EQ(TGKTreeForm::NodeChannel(panel->child(3)), -7);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(panel->child(3 + k)->text(0), QString::number(k) + ". <канал контроля>");
    EXPECT_EQ(TGKTreeForm::NodeChannel(panel->child(3 + k)), k);
  }
  EXPECT_EQ(TGKTreeForm::NodeChannel(panel->child(7)), 1001);
  EXPECT_EQ(TGKTreeForm::NodeChannel(panel->child(70)), 1064);
  EXPECT_EQ(panel->child(70)->text(0), "64. <канал управления>");
  // Selecting a panel channel shows the signal group and the status line.
  tree->setCurrentItem(panel->child(4));
  // isHidden is asked rather than isVisible because the window isn't shown yet: isVisible would be
  // false for every child, while isHidden tells only whether the box itself was hidden.
  EXPECT_FALSE(form.ui().ZAGroupBox->isHidden());
  EXPECT_EQ(form.ui().StatusBar->text(), "номер: 1  канал: 1  адрес: 5  тип: " +
                                             QString::fromStdString(GetEquipmentTypeName(GkRow(1, 5, 17, 3, 0))) +
                                             "  состояние: С  О");
  tree->setCurrentItem(panel->child(7));  // a control channel: no signal group
  EXPECT_TRUE(form.ui().ZAGroupBox->isHidden());
  form.show();
  EXPECT_FALSE(testsupport::Screenshot(form, "gk_tree_form").empty());
}

TEST_F(GkTreeWindow, PanelSignalNamesComeFromItsFile) {
  // Written before Form() builds the nodes. The 5 in the name is the panel's address, the text is
  // in code page 1251, and two lines for three signals leave the third with its placeholder.
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("za5.txt"), cp::Utf8ToCp1251("Давление\r\nУровень\r\n")));
  QTreeWidgetItem* panel = Form().ui().TreeView->topLevelItem(1);
  EXPECT_EQ(panel->child(4)->text(0), "1. Давление");
  EXPECT_EQ(panel->child(5)->text(0), "2. Уровень");
  EXPECT_EQ(panel->child(6)->text(0), "3. <канал контроля>");
}

TEST_F(GkTreeWindow, BindingColoursDropsAndUnbinding) {
  TGKTreeForm& form = Form();
  QTreeWidgetItem* block = form.ui().TreeView->topLevelItem(0);
  EXPECT_EQ(form.NodeBindingState(block->child(0)), 0);  // unbound
  EXPECT_EQ(form.NodeBindingState(block->child(1)), 1);  // in the tree: blue
  EXPECT_EQ(form.NodeBindingState(block->child(2)), 2);  // not in the tree: red
  EXPECT_EQ(block->child(1)->foreground(0).color(), QColor(Qt::blue));
  EXPECT_EQ(block->child(2)->foreground(0).color(), QColor(Qt::red));

  TChTreeForm& tree = Tree();
  QTreeWidget* source = tree.ui().TreeView;
  // A level-3 group dragged: nothing.
  tree.searchCursor = nullptr;
  source->setCurrentItem(tree.FindNode(2, SData(1, 2, 3, 0)));
  form.TreeViewDragDrop(source, block->child(0));
  EXPECT_EQ(form.NodeBindingState(block->child(0)), 0);
  // A channel dropped onto a device node: nothing.
  tree.searchCursor = nullptr;
  source->setCurrentItem(tree.FindNode(3, SData(1, 2, 3, 3)));
  form.TreeViewDragDrop(source, block);
  // The device node has number 0, so a binding made by mistake would be found under row 0, number
  // 0. With a null third argument the call only tells whether there is one.
  EXPECT_FALSE(form.bindings().FindByRowAndNumber(0, 0, nullptr));
  // From a tree that is not the channel tree: nothing.
  QTreeWidget stranger;
  form.TreeViewDragDrop(&stranger, block->child(0));
  EXPECT_EQ(form.NodeBindingState(block->child(0)), 0);
  // The channel onto the temperature node: bound, blue, named by levels 3 and 4.
  form.TreeViewDragDrop(source, block->child(0));
  SZvdChannel bound;
  ASSERT_TRUE(form.bindings().FindByRowAndNumber(0, 255, &bound));
  EXPECT_TRUE(bound.SameAddress(1, 2, 3, 3));
  EXPECT_EQ(bound.DTYPE, 11);
  EXPECT_EQ(bound.Name(), "Подъезд.Канал 3");
  EXPECT_EQ(form.NodeBindingState(block->child(0)), 1);
  // Rebinding the red loop replaces its old binding.
  form.TreeViewDragDrop(source, block->child(2));
  EXPECT_EQ(form.NodeBindingState(block->child(2)), 1);
  EXPECT_FALSE(form.bindings().FindByAddress(9, 9, 9, 9, nullptr));
  // Delete unbinds the current node.
  form.ui().TreeView->setCurrentItem(block->child(1));
  GkPressKey(form.ui().TreeView, Qt::Key_Delete);
  EXPECT_EQ(form.NodeBindingState(block->child(1)), 0);
  // The channel tree follows the selection here when "Синхронно" is ticked.
  form.ui().SyncCB->setChecked(true);
  form.ui().TreeView->setCurrentItem(block->child(2));
  ASSERT_NE(source->currentItem(), nullptr);
  EXPECT_EQ(tree.NodeAddress(source->currentItem()), SData(1, 2, 3, 3));
}

// Coming back to the window after the channel tree changed elsewhere: a
// binding whose channel was deleted turns red, one whose channel was added
// turns blue, and the selected node's address boxes are filled anew.
TEST_F(GkTreeWindow, ActivationShowsTheBindingsAsTheTreeNowHasThem) {
  TGKTreeForm& form = Form();
  QTreeWidgetItem* block = form.ui().TreeView->topLevelItem(0);
  form.ui().TreeView->setCurrentItem(block->child(1));
  ASSERT_EQ(form.NodeBindingState(block->child(1)), 1);
  ASSERT_EQ(block->child(1)->foreground(0).color(), QColor(Qt::blue));
  ASSERT_EQ(block->child(2)->foreground(0).color(), QColor(Qt::red));
  // Elsewhere: channel 1.2.3.1 deleted, 9.9.9.9 added.
  ASSERT_TRUE(A4List->Delete(SData(1, 2, 3, 1)));
  SConfigA4 added;
  added.A1 = added.A2 = added.A3 = added.A4 = 9;
  added.DTYPE = 13;
  ASSERT_TRUE(A4List->Put(added));
  // Typing in an address box rebinds the node at once, so the signals are blocked while the box is
  // emptied. Otherwise the clearing would alter the binding that the activation is expected to
  // show again.
  form.ui().A1Edit->blockSignals(true);
  form.ui().A1Edit->clear();
  form.ui().A1Edit->blockSignals(false);
  form.show();
  form.activateWindow();
  // The window becomes active only through events from the platform, so the loop is pumped until
  // it happens; without activation the rest would prove nothing.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.isActiveWindow(); }));
  // The result is left unused because the check on the next line reports the actual colour if the
  // wait runs out.
  testsupport::PumpEventsUntil([&] { return block->child(1)->foreground(0).color() == QColor(Qt::red); });
  EXPECT_EQ(block->child(1)->foreground(0).color(), QColor(Qt::red));
  EXPECT_EQ(block->child(2)->foreground(0).color(), QColor(Qt::blue));
  EXPECT_EQ(form.ui().A1Edit->text(), "1");  // the selected node's binding again
  form.close();
}

// A channel of "Датчики ФНВ" dropped on the channel tree: a new channel
// under the target's group (type from the dragged node, name its text),
// shown there and bound to the dragged channel; drops that do not fit do
// nothing.
TEST_F(GkTreeWindow, ChannelTreeTakesDropsFromTheBindingWindow) {
  TGKTreeForm& form = Form();
  TChTreeForm& tree = Tree();
  QTreeWidget* binding_view = form.ui().TreeView;
  QTreeWidget* tree_view = tree.ui().TreeView;
  EXPECT_TRUE(tree_view->viewport()->acceptDrops());
  EXPECT_TRUE(binding_view->dragEnabled());
  EXPECT_TRUE(tree.TreeViewDragOver(binding_view));
  EXPECT_FALSE(tree.TreeViewDragOver(tree_view));  // not onto itself
  QTreeWidgetItem* block = binding_view->topLevelItem(0);
  QTreeWidgetItem* smoke = block->child(2);  // "<Канал дыма 2>", DTYPE 13
  // The local name doesn't get in the way of channels::RecordName below: a name in front of :: is
  // looked up among namespaces and types only.
  auto channels = [] { return A4List->Count(); };
  const int before = channels();
  tree.searchCursor = nullptr;
  QTreeWidgetItem* group3 = tree.FindNode(2, SData(1, 2, 3, 0));
  tree.searchCursor = nullptr;
  QTreeWidgetItem* group2 = tree.FindNode(1, SData(1, 2, 0, 0));
  ASSERT_NE(group3, nullptr);
  ASSERT_NE(group2, nullptr);
  // Nothing: onto a level-2 group; a device node; from another tree.
  binding_view->setCurrentItem(smoke);
  tree.TreeViewDragDrop(binding_view, group2);
  binding_view->setCurrentItem(block);
  tree.TreeViewDragDrop(binding_view, group3);
  QTreeWidget stranger;
  stranger.setProperty("tag", 7);
  binding_view->setCurrentItem(smoke);
  tree.TreeViewDragDrop(&stranger, group3);
  // One count covers the three refused drops, as a channel made by any of them would raise it.
  EXPECT_EQ(channels(), before);

  // Onto the group: the next free number, the dragged type and name.
  tree.TreeViewDragDrop(binding_view, group3);
  ASSERT_EQ(channels(), before + 1);
  SConfigA4 made;
  // Numbers 1 to 3 are taken in group 1.2.3, so the new channel gets 4.
  ASSERT_TRUE(A4List->Find(SData(1, 2, 3, 4), &made));
  EXPECT_EQ(made.DTYPE, 13);
  EXPECT_EQ(channels::RecordName(made), "<Канал дыма 2>");
  tree.searchCursor = nullptr;
  EXPECT_NE(tree.FindNode(3, SData(1, 2, 3, 4)), nullptr);  // shown here
  SZvdChannel bound;
  ASSERT_TRUE(form.bindings().FindByRowAndNumber(0, 2, &bound));
  EXPECT_TRUE(bound.SameAddress(1, 2, 3, 4));
  EXPECT_EQ(form.NodeBindingState(smoke), 1);

  // Onto a channel: a new channel of that channel's group.
  binding_view->setCurrentItem(block->child(0));  // the temperature, DTYPE 10
  tree.searchCursor = nullptr;
  tree.TreeViewDragDrop(binding_view, tree.FindNode(3, SData(1, 2, 3, 1)));
  ASSERT_TRUE(A4List->Find(SData(1, 2, 3, 5), &made));
  EXPECT_EQ(made.DTYPE, 10);
  ASSERT_TRUE(form.bindings().FindByRowAndNumber(0, 255, &bound));
  EXPECT_TRUE(bound.SameAddress(1, 2, 3, 5));

  // A drop the server refuses: the box, no binding.
  delete GKThread;
  GKThread = nullptr;
  binding_view->setCurrentItem(block->child(1));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка добавления канала !", IDOK);
  tree.TreeViewDragDrop(binding_view, group3);
  ASSERT_TRUE(form.bindings().FindByRowAndNumber(0, 1, &bound));
  EXPECT_TRUE(bound.SameAddress(1, 2, 3, 1));  // the binding it had
}

TEST_F(GkTreeWindow, AddressBoxesRebindAndCancelWithNoKeepsFiles) {
  // Read before the window opens, so the comparison at the end also catches a write made while
  // opening or editing.
  const std::string cfg = testsupport::ReadFileBytes(dir_.File("object.cfg"));
  const std::string leg = testsupport::ReadFileBytes(dir_.File("object.leg"));
  TGKTreeForm& form = Form();
  QTreeWidgetItem* loop = form.ui().TreeView->topLevelItem(0)->child(1);
  form.ui().TreeView->setCurrentItem(loop);
  EXPECT_EQ(form.ui().A4Edit->text(), "1");
  form.ui().A4Edit->setText("3");
  SZvdChannel moved;
  ASSERT_TRUE(form.bindings().FindByRowAndNumber(0, 1, &moved));
  EXPECT_TRUE(moved.SameAddress(1, 2, 3, 3));
  loop->setText(0, "Окно");  // a new legend
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Конфигурация объекта \"Дом\" изменилась, сохранить ее ?", IDNO);
  form.ui().CancelButton->click();
  // The closed window is deleted later through a posted event, which a test without a running
  // event loop must send out explicitly. Only then can the global be expected to be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GKTreeForm, nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("object.cfg")), cfg);
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("object.leg")), leg);
}

TEST_F(GkTreeWindow, OkSavesBindingsAndLegendsWithRollBackCopies) {
  TGKTreeForm& form = Form();
  QTreeWidgetItem* loop = form.ui().TreeView->topLevelItem(0)->child(1);
  form.ui().TreeView->setCurrentItem(loop);
  // Loop 1 is unbound and renamed in the same session: the binding goes, while its legend must
  // still be saved, as the two are kept separately.
  form.UnlinkButtonClick();
  loop->setText(0, "Окно");
  form.ui().OKButton->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TZVDList table(256);
  TChannelList bindings(300);
  ASSERT_TRUE(ReadObjectCfg(dir_.File("object.cfg"), &table, &bindings));
  EXPECT_EQ(table.count(), 3);
  // Three bindings came from WriteSite and one was removed, while the table of three devices is
  // left as it was.
  EXPECT_EQ(bindings.count(), 2);
  EXPECT_FALSE(bindings.FindByRowAndNumber(0, 1, nullptr));
  TLegendList legends(300);
  ASSERT_TRUE(legends.LoadFromFile(dir_.File("object.leg")));
  EXPECT_EQ(legends.GetText(0, 1), "Окно");
  EXPECT_EQ(legends.GetText(0, 0), "Лестница");
  EXPECT_FALSE(testsupport::ReadFileBytes(services::RollBackCopyPath(dir_.File("object.cfg"), 1)).empty());
}

TEST_F(GkTreeWindow, Egz5ThresholdGoesToTheServer) {
  TGKTreeForm& form = Form();
  QTreeWidgetItem* zone = form.ui().TreeView->topLevelItem(2)->child(0);
  form.ui().TreeView->setCurrentItem(zone);
  {
    testsupport::ScriptedDialogs dialogs;
    // The fixture starts in file mode, so this click finds no server and stops at the message; no
    // threshold dialog opens, and none is scripted.
    dialogs.Expect("Вы не подключены к серверу GorKev !", IDOK);
    form.SetupButtonClick();
  }
  sim::MonitoringServerSim server;
  ASSERT_TRUE(server.ok());
  SGKSettings s = channels::GKSettings();
  s.GKConfigFromFiles = false;
  s.GKHost = "127.0.0.1";
  s.GKPort = server.port();
  // The new host and port are set before the thread leaves file mode, so that it connects to the
  // simulator. A client number of 0 or more shows that the connection is up, which the clicks
  // below depend on.
  channels::SetGKSettings(s);
  GKThread->setFromFiles(false);
  ASSERT_TRUE(server.WaitUntil([] { return GKThread->clientID() >= 0; }));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Неправильный порог: 0 !", IDOK);
    // The runner fills in the dialog and returns 1 as if OK were pressed, so the check of the
    // value runs afterwards, as it would for a user. The cast assumes that the threshold dialog is
    // the only one run in this scope.
    GkScopedModalRunner runner([](QDialog& d) {
      static_cast<TEgz5PorogForm&>(d).PorogEdit->setText("0");
      return 1;
    });
    form.SetupButtonClick();
  }
  // 65536 is refused with the range, not sent as 0; "40x" is no 40.
  for (const char* typed : {"65536", "40x"}) {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 1 до 65535", IDOK);
    GkScopedModalRunner runner([typed](QDialog& d) {
      static_cast<TEgz5PorogForm&>(d).PorogEdit->setText(typed);
      return 1;
    });
    form.SetupButtonClick();
  }
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Порог 40 установлен.", IDOK);
    GkScopedModalRunner runner([](QDialog& d) {
      auto& dialog = static_cast<TEgz5PorogForm&>(d);
      EXPECT_EQ(dialog.windowTitle(), "Установить порог ");
      EXPECT_EQ(dialog.PorogEdit->text(), "100");
      EXPECT_FALSE(testsupport::Screenshot(dialog, "egz5_porog_form").empty());
      dialog.PorogEdit->setText("40");
      return 1;
    });
    form.SetupButtonClick();
  }
  // The message arrives on the server's side some time after the click, so wait for one whose
  // first byte is 21 before looking into it.
  ASSERT_TRUE(server.WaitUntil([&] {
    for (const auto& r : server.Received())
      if (!r.empty() && r[0] == 21) return true;
    return false;
  }));
  for (const auto& r : server.Received()) {
    // Other messages of the session are passed over; each one with code 21 is checked in full.
    if (r.empty() || r[0] != 21) continue;
    ASSERT_EQ(r.size(), 39u);
    int32_t id = 0;
    std::memcpy(&id, r.data() + 1, 4);
    EXPECT_EQ(id, GKThread->clientID());
    // Two-byte numbers come low byte first: the threshold 40 is byte 24 = 40 and byte 25 = 0. The
    // client number takes bytes 1 to 4 and the time, a double, bytes 5 to 12; these two are copied
    // out with memcpy because they don't start on an aligned address.
    EXPECT_EQ(r[13] | (r[14] << 8), 1);
    EXPECT_EQ(r[19] | (r[20] << 8), 2);
    EXPECT_EQ(r[24] | (r[25] << 8), 40);
    double when = 0;
    std::memcpy(&when, r.data() + 5, 8);
    EXPECT_GT(when, 40000.0);  // after 2009 in days since 1899-12-30
  }
  // A channel that is not an ЕГЗ5 zone.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Настроить можно только канал охранного извещателя ЕГЗ5 !", IDOK);
  form.ui().TreeView->setCurrentItem(form.ui().TreeView->topLevelItem(0)->child(1));
  form.SetupButtonClick();
}

TEST_F(GkTreeWindow, MenuEntriesOpenTheWindowForTheSelectedSite) {
  // Registered before the entries are read and forgotten at the end, since the register outlives
  // the test. The iterator found below must not be used after that.
  devkit::RegisterFamily("channels", &channels_ui::RegisterChannels);
  const auto& entries = devkit::MenuEntries();
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [](const devkit::MenuEntry& e) { return e.name == "aGKTree"; });
  ASSERT_NE(entry, entries.end());
  EXPECT_EQ(entry->caption, "Датчики ФНВ ...");
  devkit::MenuContext at;
  // An index of -1 means that no site is selected, and the entry must then do nothing instead of
  // reading a record at that index.
  at.site_index = -1;
  entry->run(at);
  EXPECT_EQ(GKTreeForm, nullptr);
  at.site_index = 0;
  entry->run(at);
  ASSERT_NE(GKTreeForm, nullptr);
  TGKTreeForm* first = GKTreeForm;
  entry->run(at);
  EXPECT_EQ(GKTreeForm, first);  // one instance
  devkit::ForgetFamily("channels");
}

TEST_F(GkTreeWindow, AddChannelsDialogAddsOnlyMissingChannels) {
  TAddChannelsForm form(nullptr);
  SConfigA4 known;
  known.A1 = 1;
  known.A2 = 2;
  known.A3 = 3;
  known.A4 = 1;
  known.DTYPE = 11;
  channels::SetRecordName(known, "Есть");
  SConfigA4Old fresh;
  fresh.A1 = 1;
  fresh.A2 = 5;
  fresh.A3 = 6;
  fresh.A4 = 7;
  fresh.DTYPE = 9;
  std::strcpy(fresh.name, "Flow");
  // Only the first byte is 99 and the rest are zero. The list gets bare bytes, so a record it
  // can't recognise must still take a row, with "?" instead of data.
  const uint8_t unknown[106] = {99};
  form.ToList(0, reinterpret_cast<const uint8_t*>(&known));
  form.ToList(1, reinterpret_cast<const uint8_t*>(&fresh));
  form.ToList(2, unknown);
  ASSERT_EQ(form.rowCount(), 3);
  EXPECT_EQ(form.Grid->item(0, 4)->text(), "ЕСТЬ");
  EXPECT_EQ(form.Grid->item(1, 1)->text(), "1.5.6.7");
  EXPECT_EQ(form.Grid->item(1, 4)->text(), "нет");
  EXPECT_EQ(form.Grid->item(2, 0)->text(), "3");
  EXPECT_EQ(form.Grid->item(2, 3)->text(), "?");
  EXPECT_FALSE(testsupport::Screenshot(form, "add_channels_form").empty());
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Добавить в дерево каналов каналы, которых там еще нет ?", IDNO);
    form.ToTreeClick(true);
  }
  EXPECT_FALSE(A4List->Exists(SData(1, 5, 6, 7)));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Добавить в дерево каналов каналы, которых там еще нет ?", IDYES);
  dialogs.Expect("В дерево добавлено 1 каналов", IDOK);
  form.ToTreeClick(true);
  EXPECT_EQ(form.Grid->item(1, 4)->text(), "ЕСТЬ");
  SConfigA4 added;
  ASSERT_TRUE(A4List->Find(SData(1, 5, 6, 7), &added));
  EXPECT_EQ(added.DTYPE, 9);
  EXPECT_TRUE(A2List->Exists(SData(1, 5, 0, 0)));  // the missing groups were made
  std::string name;
  ASSERT_TRUE(A3List->GetName(SData(1, 5, 6, 0), &name));
  // A group made on the way has no name to take over, so it is called by its own number at that
  // level: 6 for 1.5.6.
  EXPECT_EQ(name, "6");
}

TEST_F(GkTreeWindow, AddressChangeRenumbersTheTreeFromFiles) {
  GKThread->setFromFiles(true);
  GkScopedModalRunner runner([](QDialog& d) {
    auto& dialog = static_cast<TCfgChangeForm&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Смена адресов каналов");
    EXPECT_EQ(dialog.M1Edit->text(), "0");
    // The box is emptied and then typed into key by key, because the filter on letters has to see
    // key events; setText would bypass typing altogether.
    dialog.M3Edit->clear();
    GkPressKey(dialog.M3Edit, Qt::Key_3, "3");
    GkPressKey(dialog.M3Edit, Qt::Key_X, "x");  // letters are dropped
    EXPECT_EQ(dialog.M3Edit->text(), "3");
    dialog.A3Edit->setText("8");
    EXPECT_FALSE(testsupport::Screenshot(dialog, "cfg_change_form").empty());
    return 1;
  });
  channels_ui::ChangeChannelAddresses(nullptr);
  EXPECT_TRUE(A3List->Exists(SData(1, 2, 8, 0)));
  EXPECT_FALSE(A3List->Exists(SData(1, 2, 3, 0)));
  EXPECT_TRUE(A4List->Exists(SData(1, 2, 8, 2)));
  EXPECT_FALSE(A4List->Exists(SData(1, 2, 3, 2)));
  EXPECT_FALSE(testsupport::ReadFileBytes(dir_.File("A4_2.DAT")).empty());
}

TEST_F(GkTreeWindow, GorKevFilesCommandRewritesTheSiteFiles) {
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Ошибка при чтении файла", IDOK);
    // There is no "object.txt" yet, so the command reports the read error and returns false before
    // any dialog is run.
    EXPECT_FALSE(channels_ui::CreateGorKevFiles(nullptr, 0, true, false));
  }
  auto row = [](const std::string& name, int address, const std::string& type) {
    std::vector<std::string> cells = {"", "1", "5", name, std::to_string(address), type, "1"};
    // Pads the line to 14 columns with empty cells. The separator goes before every cell but the
    // first, giving 13 tabs.
    cells.resize(14);
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
    return line + "\r\n";
  };
  const std::string text = "КОЛЛЕКТОР: Корпус 2\r\nПОРОГ = 40\r\nБорт\tТип\r\n" + row("Холл", 1, "Е1") +
                           row("Подвал", 2, "ЛБН-С");
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("object.txt"), cp::Utf8ToCp1251(text)));
  TChTreeForm& tree = Tree();
  GkScopedModalRunner runner([](QDialog& d) {
    auto& dialog = static_cast<TTreskGorKevForm&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Создать файлы .tr, .map и каналы для объекта \"Дом\"");
    dialog.A1Edit->setText("1");
    dialog.A2Edit->setText("2");
    dialog.AccurateNumerateCB->setChecked(true);
    return static_cast<int>(QDialog::Accepted);
  });
  testsupport::ScriptedDialogs dialogs;
  // The summary counts the devices by kind; of the two source rows only "Холл" is an ЕГЗ1.
  dialogs.Expect("ЕГЗ1: 1", IDOK);
  ASSERT_TRUE(channels_ui::CreateGorKevFiles(nullptr, 0, true, false));
  TZVDList table(256);
  TChannelList bindings(300);
  ASSERT_TRUE(ReadObjectCfg(dir_.File("object.cfg"), &table, &bindings));
  // The table is made from the source rows alone: the three devices of WriteSite are gone, and
  // "Е1" and "ЛБН-С" have become types 1 and 29.
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.at(0).TYPE, 1);
  EXPECT_EQ(table.at(1).TYPE, 29);
  EXPECT_TRUE(A4List->Exists(SData(1, 2, 1, 1)));
  // Tree() stopped the timer, so the refresh that would show the new channels is triggered by
  // hand.
  tree.TimerTick();
  tree.searchCursor = nullptr;
  EXPECT_NE(tree.FindNode(3, SData(1, 2, 1, 1)), nullptr);  // shown in the channel tree window
  EXPECT_EQ(SiteRecords[0].GKPCQual, SData(1, 2, 5, 1));
  EXPECT_EQ(SiteRecords[0].GKDevQual, SData(1, 2, 5, 2));
  EXPECT_FALSE(testsupport::ReadFileBytes(dir_.File("GorKev.map")).empty());
  EXPECT_FALSE(testsupport::ReadFileBytes(services::RollBackCopyPath(dir_.File("object.cfg"), 1)).empty());
}

// The generator's site files include the links of the channels that share
// a link id ("object.trs"); without the channels and the map (the source
// table editor's "No") nothing reaches the channel tree, "GorKev.map" and
// the site's link channels stay, and the controller's files are made.
TEST_F(GkTreeWindow, GorKevFilesWriteTheLinksAndCanLeaveTheServerAlone) {
  auto row = [](const std::string& name, int address, const std::string& links) {
    std::vector<std::string> cells = {"", "1", "5", name, std::to_string(address), "Е1", "1"};
    cells.resize(14);
    // Column 10 holds the link ids; "Холл" and "Лестница" share 7, "Подвал" has none.
    cells[10] = links;
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
    return line + "\r\n";
  };
  const std::string text = "КОЛЛЕКТОР: Корпус 2\r\nПОРОГ = 40\r\nБорт\tТип\r\n" + row("Холл", 1, "7") +
                           row("Лестница", 2, "7") + row("Подвал", 3, "");
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("object.txt"), cp::Utf8ToCp1251(text)));
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("GorKev.map"), "old map"));
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("object.trs"), "  9,  1,  9,  2, 15\r\n"));
  SiteRecords[0].GKPCQual = SData(4, 4, 4, 4);
  const int channels_before = A4List->Count();
  GkScopedModalRunner runner([](QDialog& d) {
    auto& dialog = static_cast<TTreskGorKevForm&>(d);
    dialog.A1Edit->setText("1");
    dialog.A2Edit->setText("2");
    return static_cast<int>(QDialog::Accepted);
  });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("ЕГЗ1: 3", IDOK);
  ASSERT_TRUE(channels_ui::CreateGorKevFiles(nullptr, 0, false, false));
  TZVDList table(256);
  TChannelList bindings(300);
  ASSERT_TRUE(ReadObjectCfg(dir_.File("object.cfg"), &table, &bindings));
  EXPECT_EQ(table.count(), 3);
  EXPECT_EQ(A4List->Count(), channels_before);  // nothing for the server
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("GorKev.map")), "old map");
  EXPECT_EQ(SiteRecords[0].GKPCQual, SData(4, 4, 4, 4));
  // One link between the two motion channels that share id 7, as the
  // links file holds it; the old file is the roll-back copy.
  TTraceList links(300);
  ASSERT_TRUE(links.LoadFromFile(dir_.File("object.trs")));
  ASSERT_EQ(links.count(), 1);
  const STrace& link = links.at(0);
  EXPECT_EQ(link.length, 15);
  EXPECT_NE(link.device1, link.device2);
  // Compared before the second run below, which writes the links file again.
  EXPECT_EQ(testsupport::ReadFileBytes(services::RollBackCopyPath(dir_.File("object.trs"), 1)),
            "  9,  1,  9,  2, 15\r\n");

  // With the channels and the map: the server's channels and a new map.
  dialogs.Expect("ЕГЗ1: 3", IDOK);
  // The runner and the script are still in force, so the second run gets the same answers and
  // differs only in the third argument.
  ASSERT_TRUE(channels_ui::CreateGorKevFiles(nullptr, 0, true, false));
  EXPECT_GT(A4List->Count(), channels_before);
  EXPECT_NE(testsupport::ReadFileBytes(dir_.File("GorKev.map")), "old map");
  EXPECT_NE(SiteRecords[0].GKPCQual, SData(4, 4, 4, 4));
  ASSERT_TRUE(links.LoadFromFile(dir_.File("object.trs")));
  // Still one link: the file is written anew, not added to.
  EXPECT_EQ(links.count(), 1);
}

TEST(FontRecordQt, StoreAndApplyKeepFaceStyleAndColour) {
  testsupport::EnsureApp();
  QFont font("DejaVu Sans", 11);
  font.setBold(true);
  font.setStrikeOut(true);
  SFontRec rec;
  StoreFontRec(rec, font, QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(FontRecFaceName(rec), "DejaVu Sans");
  // The unary plus makes a temporary of the field's value, so the macro doesn't bind a reference
  // to the field itself, and a small integer is compared and printed as a number.
  EXPECT_EQ(+rec.size, 11);
  EXPECT_EQ(+rec.style, kFontBold | kFontStrikeOut);
  // The colour is stored with red in the lowest byte: 0x12 + (0x34 << 8) + (0x56 << 16) =
  // 0x563412.
  EXPECT_EQ(+rec.color, 0x563412);
  QFont applied;
  QColor color;
  // Cleared to show that applying a record also writes to it: a resolution of 0 is replaced by
  // 120.
  rec.pixelsPerInch = 0;
  ApplyFontRec(rec, applied, color);
  EXPECT_EQ(+rec.pixelsPerInch, 120);
  EXPECT_EQ(applied.family(), "DejaVu Sans");
  EXPECT_EQ(applied.pointSize(), 11);
  EXPECT_TRUE(applied.bold() && applied.strikeOut() && !applied.italic());
  EXPECT_EQ(color, QColor(0x12, 0x34, 0x56));
}

}  // namespace
