// The radio map's small windows on a real map window: the find window and
// its red circle, the information window, the settings dialog, the
// polling-server connection dialog with its recent servers, the choice
// window that places a tile at the pin, the statistics fetched from a
// loopback server into the tables, and the automatic placement commands.

#include "radionet/map/ui/map_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/auto_place_map.h"
#include "radionet/map/ui/fk_stat_form.h"
#include "radionet/map/ui/map_window.h"
#include "radionet/map/ui/radio_block_tile.h"
#include "support/data_folder.h"
#include "support/key_chord.h"
#include "support/loopback_peers.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"
#include "support/event_pump.h"
#include "support/heap_in_use.h"
#include "support/thread_cpu.h"

namespace {

using testsupport::ReadFileBytes;

// A params.ini of the test's own for the windows' places and inputs.
class MapDialogsParamsIni {
 public:
  // previous_ is initialised before the body redirects the global, so it holds whatever ParamsIni
  // pointed to before this object. From here on, code that reads ParamsIni sees ini_ alone.
  explicit MapDialogsParamsIni(const std::string& path) : previous_(ParamsIni), ini_(path) { ParamsIni = &ini_; }
  // The body runs before ini_ is destroyed, so the global pointer is moved away while the file
  // object still exists.
  ~MapDialogsParamsIni() { ParamsIni = previous_; }
  TFastIniFile& ini() { return ini_; }

 private:
  TFastIniFile* previous_;
  TFastIniFile ini_;
};

// Plays the operator's part in the next modal dialog.
class MapDialogsModal {
 public:
  // SetModalRunner hands back the runner it replaces, which is kept for the destructor. The new
  // runner answers each modal dialog until this object leaves its scope, so the tests open an
  // inner block around the action that shows the dialog.
  explicit MapDialogsModal(ModalRunner runner) : previous_(foundation::SetModalRunner(std::move(runner))) {}
  ~MapDialogsModal() { foundation::SetModalRunner(previous_); }

 private:
  ModalRunner previous_;
};

// Gives each test a shown map window with default settings and a params.ini and data folder in a
// temporary directory. The window is also published through the global FormMap, which SetUp sets
// before the dialogs are installed and TearDown clears after the window is gone.
class MapDialogsGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // The settings live outside the window and outlast it, so a BlockSize or LinksVisible left by
    // one test would reach the next without this reset.
    radionet::MapSetup() = MAPSETUP{};
    form_ = std::make_unique<TFormMap>(nullptr);
    FormMap = form_.get();
    radionet_ui::InstallMapDialogs(*form_);
    form_->resize(1000, 700);
    form_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Modified is cleared first, so the window closes as an unchanged map even when the test has
    // moved tiles or changed settings.
    if (form_ && form_->isVisible()) {
      form_->Modified = false;
      form_->done(QDialog::Rejected);
    }
    form_.reset();
    FormMap = nullptr;
    // The statistics test installs a function that carries its own server's port. Removing it here
    // keeps that port from being used by a later test.
    radionet_ui::SetMapStatisticsOptionsForTests(nullptr);
  }

  // The arguments follow the printed form, year then number, while BLOCK_ID takes the number
  // first. Block(11, 1) therefore builds BLOCK_ID{1, 11}, the tile written as "11-1".
  TFrameRadioBlock* Block(uint8_t year, uint16_t number) {
    TFrameRadioBlock* t = form_->AddTile();
    t->SetDeviceType(radionet::kKindIrbas);
    t->SetBlockId(BLOCK_ID{number, year}.Value());
    return t;
  }
  // A TDV-E is known by its master index and gets no block id here, so Tdve(3) and Block(11, 3)
  // can stand on the same map with the number 3 in common.
  TFrameRadioBlock* Tdve(uint8_t number) {
    TFrameRadioBlock* t = form_->AddTile();
    t->SetDeviceType(radionet::kKindTdve);
    t->SetMasterIndex(number);
    return t;
  }

  // The order of these members matters. dir_ must exist before folder_ and params_ take paths from
  // it, and since members are destroyed in reverse, the window goes first and the directory last.
  testsupport::TempDir dir_;
  testsupport::ScopedDataFolder folder_{dir_.path()};
  MapDialogsParamsIni params_{dir_.File("params.ini")};
  std::unique_ptr<TFormMap> form_;
};

TEST_F(MapDialogsGuiTest, FindingElevenDashOneSelectsThatTileAndRingsItRed) {
  TFrameRadioBlock* block3 = Block(11, 3);
  TFrameRadioBlock* tile = Block(11, 1);
  TFrameRadioBlock* tdve3 = Tdve(3);
  form_->tbFind->trigger();
  ASSERT_NE(MapFind, nullptr);
  EXPECT_TRUE(MapFind->isVisible());
  EXPECT_EQ(MapFind->windowTitle().toStdString(), "Поиск");
  // Nothing has been stored in the fresh params.ini, so this is the text the window starts with
  // when there is no earlier search.
  EXPECT_EQ(MapFind->EditFind->text().toStdString(), "11-1");
  MapFind->ButtonFind->click();
  EXPECT_TRUE(tile->IsSelected());
  EXPECT_FALSE(block3->IsSelected());
  ASSERT_TRUE(form_->ShapeFind->isVisible());
  EXPECT_EQ(form_->ShapeFind->Tag, 3);
  // The ring is four tiles wide and high and shares the tile's centre, so its left edge is the
  // centre minus two tile widths and its top is the centre minus two tile heights.
  EXPECT_EQ(form_->ShapeFind->geometry(),
            QRect(tile->x() + tile->width() / 2 - 2 * tile->width(), tile->y() + tile->height() / 2 - 2 * tile->height(),
                  4 * tile->width(), 4 * tile->height()));
  testsupport::Screenshot(*MapFind, "radionet_map_find");
  testsupport::Screenshot(*form_, "radionet_map_found");
  // "3" is the TDV-E numbered 3, not the block numbered 3; the last find's
  // selection ends.
  MapFind->EditFind->setText("3");
  MapFind->ButtonFind->click();
  EXPECT_TRUE(tdve3->IsSelected());
  EXPECT_FALSE(block3->IsSelected());
  EXPECT_FALSE(tile->IsSelected());
  // A text that names nothing marks nothing, but unselects and hides.
  MapFind->EditFind->setText("99-99");
  MapFind->ButtonFind->click();
  EXPECT_FALSE(tdve3->IsSelected());
  EXPECT_FALSE(form_->ShapeFind->isVisible());
  // Closing keeps the text for the next time.
  MapFind->close();
  // The queue is run before the pointer is checked, so any part of the closing that is left to the
  // event loop has been done by then.
  QApplication::processEvents();
  EXPECT_EQ(MapFind, nullptr);
  EXPECT_EQ(ParamsIni->ReadString("MapFind", "Find", ""), "99-99");
}

// Ctrl+F goes through the key chord helper and opens a window that does not block. F12 and F6 are
// sent straight to the map window and open modal dialogs, which the runner answers.
TEST_F(MapDialogsGuiTest, TheMapsKeysOpenTheFindSettingsAndConnectionWindows) {
  testsupport::PressKeys(*form_, Qt::Key_F, Qt::ControlModifier);
  ASSERT_NE(MapFind, nullptr);
  EXPECT_TRUE(MapFind->isVisible());
  std::vector<std::string> seen;
  // The runner notes which dialog came up and cancels it, so neither one waits for a person. It
  // holds seen by reference, so the vector must be declared before it and outlive it.
  MapDialogsModal modal([&seen](QDialog& d) {
    seen.push_back(d.objectName().toStdString());
    return static_cast<int>(QDialog::Rejected);
  });
  for (int key : {Qt::Key_F12, Qt::Key_F6}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &press);
  }
  // The order of the names ties each key to its window: F12 opens the settings and F6 the server
  // connection.
  EXPECT_EQ(seen, (std::vector<std::string>{"MapSetupForm", "SelFeKop"}));
  EXPECT_EQ(radionet_ui::MapStatisticsThread(), nullptr) << "a cancelled connection dialog starts nothing";
}

TEST_F(MapDialogsGuiTest, InformationWindowShowsTheLinesAndClosesWithEsc) {
  // ShowInfoLines is a callable member of the map window, so the test first makes sure that
  // something has been installed in it before calling it.
  ASSERT_TRUE(form_->ShowInfoLines);
  form_->ShowInfoLines({"Связь", "От 11-1 к 11-42", "Уровень: -70,0"});
  ASSERT_NE(MapInfo, nullptr);
  EXPECT_EQ(MapInfo->windowTitle().toStdString(), "Информация");
  ASSERT_EQ(MapInfo->ListBox1->count(), 3);
  EXPECT_EQ(MapInfo->ListBox1->currentRow(), 0);
  testsupport::Screenshot(*MapInfo, "radionet_map_info");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key at once, inside this call. The pump that follows lets a close that
  // is finished through the event queue clear MapInfo before it is checked.
  QApplication::sendEvent(MapInfo, &esc);
  QApplication::processEvents();
  EXPECT_EQ(MapInfo, nullptr);
}

// The same dialog is run twice with the same button chosen, first cancelled and then accepted, so
// the difference in the results comes from the way it was closed.
TEST_F(MapDialogsGuiTest, SettingsDialogAppliesWhatChangedAndCancelChangesNothing) {
  TFrameRadioBlock* tile = Block(11, 1);
  // A value other than the default, which the dialog's user does not touch. It must still be 1
  // after the accepted run, so accepting may not reset settings nobody changed.
  radionet::MapSetup().LinksVisible = 1;
  form_->Modified = false;
  {
    MapDialogsModal modal([](QDialog& d) {
      // The cast is to a reference, so it throws if some other dialog comes up, and the checks
      // below cannot run against the wrong window.
      auto& dialog = dynamic_cast<TMapSetupForm&>(d);
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Настройки карты");
      EXPECT_EQ(dialog.RadioGroupBlockSize->checkedId(), 0);
      dialog.RadioGroupBlockSize->button(1)->setChecked(true);
      dialog.show();
      testsupport::Screenshot(dialog, "radionet_map_setup");
      return static_cast<int>(QDialog::Rejected);
    });
    form_->aSettings->trigger();
  }
  EXPECT_EQ(radionet::MapSetup().BlockSize, 0);
  EXPECT_FALSE(form_->Modified);
  // A tile's ViewMode follows BlockSize. Both stay 0 after the cancel, and both become 1 after the
  // accepted run, which shows that tiles already on the map are updated too.
  EXPECT_EQ(tile->ViewMode, 0);
  {
    MapDialogsModal modal([](QDialog& d) {
      auto& dialog = dynamic_cast<TMapSetupForm&>(d);
      dialog.RadioGroupBlockSize->button(1)->setChecked(true);
      dialog.CheckBoxPodlogka->setChecked(false);
      return static_cast<int>(QDialog::Accepted);
    });
    form_->aSettings->trigger();
  }
  EXPECT_EQ(radionet::MapSetup().BlockSize, 1);
  EXPECT_EQ(tile->ViewMode, 1);
  // Modified was false up to here, so the accepted change alone marks the map as changed.
  EXPECT_TRUE(form_->Modified);
  EXPECT_EQ(radionet::MapSetup().LinksVisible, 1);
  EXPECT_EQ(MapSetupForm, nullptr);
}

TEST_F(MapDialogsGuiTest, ConnectionDialogKeepsRecentServersAndRefusesAnEmptyAddress) {
  radionet::FendaKopRecords stored;
  stored.records = {radionet::MakeFendaKopDescription("A", "10.0.0.1", 0, 0),
                    radionet::MakeFendaKopDescription("B", "10.0.0.2", 1, 5)};
  // Makes B, the second record, the current one, so a dialog that simply took the first record
  // would show "A" below and fail.
  stored.index = 1;
  radionet::WriteFendaKopRecords(*ParamsIni, stored);
  radionet::FK_DESCRIPTION chosen;
  {
    testsupport::ScriptedDialogs boxes;
    // The one message box the dialog may show, answered with OK. It belongs to the click made
    // while the address holds only blanks.
    boxes.Expect("Не указан адрес сервера", IDOK);
    MapDialogsModal modal([](QDialog& d) {
      auto& dialog = dynamic_cast<TSelFeKop&>(d);
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Подключение к FendaKop");
      EXPECT_EQ(dialog.ListBox1->count(), 2);
      EXPECT_EQ(dialog.ListBox1->item(0)->text().toStdString(), "A (10.0.0.1)");
      // The current record fills the controls.
      EXPECT_EQ(dialog.EditName->text().toStdString(), "B");
      // Port and Thread are stored as positions in the combo boxes, not as the values shown. B's
      // Port 1 appears as "81" and its Thread 5 as "6".
      EXPECT_EQ(dialog.ComboBoxPort->currentText().toStdString(), "81");
      EXPECT_EQ(dialog.ComboBoxThread->currentText().toStdString(), "6");
      dialog.show();
      testsupport::Screenshot(dialog, "radionet_map_fendakop");
      // Every recent server deleted, an empty address refused, then one typed.
      dialog.ListBox1->setCurrentRow(0);
      dialog.DeleteSelected();
      // The rows move up after a deletion, so the remaining server is now at row 0 and the same
      // row is selected again.
      dialog.ListBox1->setCurrentRow(0);
      dialog.DeleteSelected();
      EXPECT_EQ(dialog.ListBox1->count(), 0);
      dialog.EditName->setText("C");
      // Two blanks rather than an empty text: an address of blanks alone has to be refused as
      // well.
      dialog.EditIp->setText("  ");
      dialog.ButtonOk->click();
      // The refused click leaves the dialog unaccepted, so the operator can correct the address
      // and press the same button again.
      EXPECT_NE(dialog.result(), static_cast<int>(QDialog::Accepted));
      dialog.EditIp->setText("127.0.0.1");
      dialog.ComboBoxThread->setCurrentIndex(2);
      dialog.ButtonOk->click();
      // The runner stands in for the modal loop, so it passes on the result that the second click
      // on ButtonOk left in the dialog.
      return dialog.result();
    });
    ASSERT_TRUE(radionet_ui::RunFendaKopDialog(form_.get(), chosen));
  }
  EXPECT_EQ(radionet::FendaKopName(chosen), "C");
  EXPECT_EQ(chosen.Thread, 2);
  // A second reader opens the file by its path, so these checks see what was written to disk and
  // not what ParamsIni holds in memory.
  TFastIniFile reread(dir_.File("params.ini"));
  const radionet::FendaKopRecords now = radionet::ReadFendaKopRecords(reread);
  // Both old records were deleted before "C" was typed, so C is the only record and takes position
  // 0.
  ASSERT_EQ(now.records.size(), 1u);
  EXPECT_EQ(now.index, 0);
  EXPECT_EQ(radionet::FendaKopAddress(now.records[0]), "127.0.0.1");
  EXPECT_EQ(SelFeKop, nullptr);
}

TEST_F(MapDialogsGuiTest, AConnectionListThatCannotBeSavedIsReportedAndTheOldFileStays) {
  radionet::FendaKopRecords stored;
  stored.records = {radionet::MakeFendaKopDescription("A", "10.0.0.1", 0, 0)};
  stored.index = 0;
  radionet::WriteFendaKopRecords(*ParamsIni, stored);
  // A good save first, so there is an old file whose bytes can be compared after the failed one.
  ASSERT_TRUE(ParamsIni->Save());
  const std::string before = ReadFileBytes(dir_.File("params.ini"));
  radionet::FK_DESCRIPTION chosen;
  {
    // The fault covers this path only inside the block. It is set after the good save above and
    // lifted before the file is read back below.
    testsupport::ScopedWriteFault full_disk(dir_.File("params.ini"), 10);
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Не удалось записать список серверов", IDOK);
    MapDialogsModal modal([](QDialog& d) {
      auto& dialog = dynamic_cast<TSelFeKop&>(d);
      dialog.EditName->setText("B");
      dialog.EditIp->setText("10.0.0.2");
      dialog.ButtonOk->click();
      return dialog.result();
    });
    // The failure concerns the remembered list, not the choice: the operator is told, and the
    // server just typed is still returned for the connection.
    ASSERT_TRUE(radionet_ui::RunFendaKopDialog(form_.get(), chosen));
  }
  EXPECT_EQ(radionet::FendaKopName(chosen), "B");
  // The whole file is compared, so a version cut short or partly overwritten by the failed save
  // would show up here.
  EXPECT_EQ(ReadFileBytes(dir_.File("params.ini")), before);
}

TEST_F(MapDialogsGuiTest, ChoiceWindowListsTilesAsTextAndPlacesTheChosenOneAtThePin) {
  Tdve(2);
  Tdve(10);
  TFrameRadioBlock* tile = Block(11, 1);
  // The place command takes its target from PopupPoint, so the point is set by hand in place of a
  // right click at (300, 200).
  form_->PopupPoint = QPoint(300, 200);
  form_->pmPlaceHere->trigger();
  ASSERT_NE(SelRadioBlock, nullptr);
  EXPECT_TRUE(form_->ImagePin->isVisible());
  EXPECT_EQ(SelRadioBlock->windowTitle().toStdString(), "Выбор");
  std::vector<std::string> lines;
  for (int i = 0; i < SelRadioBlock->ListBox1->count(); ++i)
    lines.push_back(SelRadioBlock->ListBox1->item(i)->text().toStdString());
  // The lines are ordered as text, not as numbers: "10" comes before "11-1", and "2" comes last
  // because its first character is greater.
  EXPECT_EQ(lines, (std::vector<std::string>{"10", "11-1", "2"}));
  // Type 3 keeps the TDV-E tiles alone, which leaves "10" and "2".
  SelRadioBlock->ComboBoxType->setCurrentIndex(3);
  EXPECT_EQ(SelRadioBlock->ListBox1->count(), 2);
  testsupport::Screenshot(*SelRadioBlock, "radionet_map_choice");
  // The list now shows TDV-E tiles only, yet the typed text still names the block 11-1. The text
  // is looked up among the tiles and not among the lines in view.
  SelRadioBlock->EditFind->setText("11-1");
  form_->Modified = false;
  SelRadioBlock->ButtonOk->click();
  QApplication::processEvents();
  EXPECT_EQ(SelRadioBlock, nullptr);
  EXPECT_FALSE(form_->ImagePin->isVisible());
  // The pin marks the tile's centre, not its corner. A tile 50 wide would stand at x 275, since
  // 275 + 25 is 300.
  EXPECT_EQ(tile->x() + tile->width() / 2, 300);
  EXPECT_EQ(tile->y() + tile->height() / 2, 200);
  EXPECT_FALSE(form_->Modified) << "placing through the choice window leaves the map unmodified";
  // The chosen type is remembered for the next time. The default of -1 tells a key that was never
  // written from a stored position.
  EXPECT_EQ(ParamsIni->ReadInteger("SelRadioBlock", "Type", -1), 3);
}

TEST_F(MapDialogsGuiTest, StatisticsFromAServerFillTheTablesAndTilesOnce) {
  const std::string page =
      "<dout dnr=\"0\"><devices><d type=\"GPNR\" addr=\"4\"><sdevices>"
      "<sdevice descr=\"Информация радиоблоков\"><row><value>1100001</value><value>Ирбас-УВ</value>"
      "<value>-70/-71/-72/-73</value><value>1</value><value>2.5</value></row></sdevice>"
      "</sdevices></d></devices></dout>\n";
  testsupport::LoopbackTcpServer server([&](size_t, const testsupport::Bytes& received) {
    // The reply waits for the blank line that ends an HTTP request's headers. Until it is among
    // the received bytes an empty list is returned and nothing is sent.
    if (std::string(received.begin(), received.end()).find("\r\n\r\n") == std::string::npos)
      return std::vector<testsupport::Bytes>{};
    return std::vector<testsupport::Bytes>{testsupport::Bytes(page.begin(), page.end())};
  });
  const uint16_t port = server.port();
  // The port is captured by value because the function stays installed until TearDown, after this
  // test's local variables are gone.
  radionet_ui::SetMapStatisticsOptionsForTests([port] {
    radionet::TFendaKopStatThread::Options options;
    // Sends the thread to the loopback server's port in place of the one picked in the dialog.
    options.port_override = port;
    return options;
  });
  {
    MapDialogsModal modal([](QDialog& d) {
      auto& dialog = dynamic_cast<TSelFeKop&>(d);
      dialog.EditIp->setText("127.0.0.1");
      dialog.ButtonOk->click();
      return dialog.result();
    });
    form_->aStatistics->trigger();
  }
  radionet::TFendaKopStatThread* thread = radionet_ui::MapStatisticsThread();
  // An accepted connection dialog starts the thread; the cancelled one in the keys test leaves
  // this pointer null.
  ASSERT_NE(thread, nullptr);
  // The state is read only after the thread has stopped, so it is the final one. If it is not the
  // expected state, the log of the exchange is printed with the failure.
  testsupport::WaitUntil([&] { return !thread->Running(); });
  ASSERT_EQ(thread->state(), radionet::kFkReceived) << ReadFileBytes(radionet::FendaKopLogPath());
  // The tick is called directly, so the moment at which the received page is picked up is known to
  // the checks that follow.
  radionet_ui::MapStatisticsTick(*form_);
  EXPECT_EQ(form_->StatusPanels[2]->text().toStdString(), "Данные получены");
  // The page is read on a worker and applied by a queued call: the tick
  // returns before the page is in the tables.
  const QTableWidgetItem* cell = form_->StringGrid1->item(1, 2);
  // No events have been run since the tick, so a queued call cannot have filled the cell yet. A
  // cell that was never set has no item, hence the null check.
  EXPECT_TRUE(cell == nullptr || cell->text().isEmpty()) << "the page was read on the window's thread";
  testsupport::PumpEventsUntil([] { return !radionet_ui::MapPageReading(); });
  ASSERT_FALSE(radionet_ui::MapPageReading());
  EXPECT_EQ(form_->StringGrid1->item(1, 2)->text().toStdString(), "1100001");
  EXPECT_EQ(form_->RowColor(TFormMap::kBlockTable, 1), radionet::kLowSnrRowColor);
  // The page's 1100001 stands for year 11 and number 1. The test added no tiles itself, so this
  // block and the TDV-E below were both made from the one row of the page.
  ASSERT_NE(form_->FindTileById(BLOCK_ID{1, 11}), nullptr);
  EXPECT_NE(form_->FindTdveTile(1), nullptr);
  // Tiles that come from statistics do not count as an edit of the map.
  EXPECT_FALSE(form_->Modified);
  const int tiles = static_cast<int>(form_->TileList.size());
  radionet_ui::MapStatisticsTick(*form_);
  EXPECT_EQ(static_cast<int>(form_->TileList.size()), tiles) << "the page is parsed once";
  form_->PageControl->setCurrentIndex(2);
  testsupport::Screenshot(*form_, "radionet_map_statistics");
}

// A page of lines alone, a few megabytes of devices of another type (two
// lines each), applied to the map window: the message list takes what a
// person reads and one line that counts the rest, and the window's thread
// and heap spend little on it. (A page near the 16 MiB bound once added
// 1.6 million lines, held the window 8.5 s and took 703 MB.)
TEST_F(MapDialogsGuiTest, AHugePageOfLinesAddsWhatAPersonReads) {
  constexpr int kDevices = 200000;
  std::string page = "<dout dnr=\"0\"><devices>";
  for (int i = 0; i < kDevices; ++i) page += "<m type=\"x\"/>";
  page += "</devices></dout>\n";
  // Each device takes 13 bytes, so the page is about 2.6 MB, large but still within the limit on a
  // page's size.
  ASSERT_LT(page.size(), radionet::kDoutPageLimit);
  // The page is parsed before the counters are read, so the figures below cover only the work of
  // applying it to the window.
  const std::shared_ptr<radionet::DoutPage> read = radionet::ReadDoutPageBytes(page, "Dout.xml");
  const int before = form_->ListBox1->count();
  const size_t heap_before = testsupport::HeapInUseBytes();
  const double cpu_before = testsupport::ThreadCpuMs();
  radionet_ui::MapApplyDout(*form_, *read);
  QApplication::processEvents();
  const double cpu_ms = testsupport::ThreadCpuMs() - cpu_before;
  const double heap_mb = static_cast<double>(testsupport::HeapInUseBytes() - heap_before) / 1e6;
  std::printf("a page of %zu bytes: the window's thread %.0f ms, heap +%.1f MB, %d lines\n", page.size(), cpu_ms,
              heap_mb, form_->ListBox1->count() - before);
  // Four lines before the devices, "Узлов в devices:" and two per device.
  const int64_t lines = 4 + 1 + 2 * int64_t{kDevices};
  // The page yields 4 + 1 + 400000 = 400005 lines. The list grows by the shown lines and one more,
  // whose text gives how many of the 400005 were left out.
  ASSERT_EQ(form_->ListBox1->count() - before, radionet::kDoutShownLines + 1);
  EXPECT_EQ(form_->ListBox1->item(form_->ListBox1->count() - 1)->text().toStdString(),
            radionet::DoutLinesLeftOutText(lines - radionet::kDoutShownLines));
  EXPECT_LT(cpu_ms, 5000.0);
  EXPECT_LT(heap_mb, 64.0);
  // The lines of the last few pages stay; older ones go first.
  for (int page_count = 0; page_count < 5; ++page_count) radionet_ui::MapApplyDout(*form_, *read);
  // Six pages in all would add six times the shown lines and six counting lines, but the list
  // stops at four times the shown lines. The last line is still the newest page's count, so the
  // trimming is done from the front.
  EXPECT_EQ(form_->ListBox1->count(), 4 * radionet::kDoutShownLines);
  EXPECT_EQ(form_->ListBox1->item(form_->ListBox1->count() - 1)->text().toStdString(),
            radionet::DoutLinesLeftOutText(lines - radionet::kDoutShownLines));
}

TEST_F(MapDialogsGuiTest, AutomaticPlacementMovesTilesOntoTheGrid) {
  TFrameRadioBlock* tdve = Tdve(1);
  TFrameRadioBlock* block = Block(11, 1);
  // The text "1&1" is split at the ampersand into two receiver entries, as the count below
  // confirms. Both name TDV-E 1, which ties the block to the tile placed first.
  block->SetReceivers("1&1", "-70", "", "");
  ASSERT_EQ(block->Receivers.Count(), 2);
  form_->Modified = false;
  radionet::PlacementRandom random(3);
  const radionet::PlacementResult rtr = radionet_ui::MapAutoPlaceRetransmitters(*form_, random);
  ASSERT_TRUE(rtr.ran);
  EXPECT_TRUE(form_->Modified);
  // The position is taken between the two commands: the first one places the TDV-E, and the second
  // must leave it there and move only the block.
  const QPoint tdve_at = tdve->pos();
  const QPoint block_before = block->pos();
  const radionet::PlacementResult blocks = radionet_ui::MapAutoPlaceBlocks(*form_);
  ASSERT_TRUE(blocks.ran);
  EXPECT_EQ(tdve->pos(), tdve_at);
  EXPECT_NE(block->pos(), block_before);
  // The block stands on a node next to the TDV-E's.
  const int step_x = blocks.area_width / blocks.nodes_x;
  const int step_y = blocks.area_height / blocks.nodes_y;
  EXPECT_LE(std::abs(block->x() - tdve->x()), step_x + 1);
  EXPECT_LE(std::abs(block->y() - tdve->y()), step_y + 1);
  // The placement also reports to the message list, which was empty when the window was created.
  EXPECT_GT(form_->ListBox1->count(), 0);
  testsupport::Screenshot(*form_, "radionet_map_auto_placed");
}

}  // namespace
