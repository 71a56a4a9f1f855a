// The TDV-E workbench window on a simulated controller line: its caption
// from the block's identification, its pages, the files it starts with, its
// settings kept, the receivers started through their seam and stopped when
// it goes, the extra receiver list and the dialogs of its commands reachable
// from its menus; and the extra receiver list window itself.

#include "radio/bench/tdve_list_rows.h"
#include "radio/frames/ui/frame_retrans.h"
#include "radio/frames/ui/retrans_tile.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <memory>
#include <string>

#include "foundation/access_password.h"
#include "radiocounters/ui/counter_dialogs.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "link/controller_connection.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "radio/bench/receiver_host.h"
#include "radio/packet_format.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiobench/ui/packet_grid_delegate.h"
#include "radiobench/ui/retrans_radio_form.h"
#include "foundation/ui/frame_graph.h"
#include "radiobench/ui/tdve_lst.h"
#include "radiobench/ui/tdve_porog.h"
#include "radio/frames/ui/workbench_tiles.h"
#include "platform/ticks.h"
#include "support/memory_keyring.h"
#include "support/idle_tdve_sender.h"
#include "support/run_program.h"
#include "support/loopback_peers.h"
#include "foundation/tcp_server.h"
#include "radio/server/radio_server.h"
#include <arpa/inet.h>
#include <thread>
#include "support/source_files.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/free_port.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "radio_bench/workbench_on_line.h"
#include "support/window_test.h"
#include "support/write_fault.h"

namespace {

// The line address of the simulated TDV-E. It goes into the fixture, comes back as the receivers'
// line_address and selects which receiver reports the window accepts. Some expected texts spell it
// out as a digit ("А=5" in the status line, "$5" and "-adr5" in the shortcut), so a change here
// must be carried into them as well.
constexpr uint8_t kGpnETdve = 5;

// The common ground of the window tests: check `ready` first, then prepare `ini`, `model`, `block`
// or the files in `dir`, and call Open() last. The order matters because the window reads its
// settings and the block's identification while it opens. A window opened from a line is declared
// after it or reset earlier, so the line outlives it.
struct GpnEOnLine : testsupport::WorkbenchOnLine {
  GpnEOnLine() : WorkbenchOnLine(kGpnETdve) {}
};

// Records what the workbench asks of its receivers.
struct GpnEReceiverLog {
  // The counters live outside the host because the window owns and destroys the host. A test can
  // therefore still read `stopped` once both are gone.
  int started = 0;
  int stopped = 0;
  int list_starts = 0;
  // A copy of what StartMain was given, callbacks included. Tests call `setup.counters`,
  // `setup.noise` and the other callbacks later to play the receiver's side, which is allowed only
  // while the window behind them is open.
  radio::MainReceiverSetup setup;
};

// A receiver that is already paused by someone else; it takes the packets
// handed to it.
class GpnEBusySender : public testsupport::IdleTdveSender {
 public:
  // This answer drives the refusals in the tests: the statistics command then shows "Нет доступа к
  // потоку...", and the threshold dialog opens with no stored item and writes nothing.
  bool IsPaused() const override { return true; }
  bool Send(std::span<const uint8_t>, uint8_t) override { return true; }
};

// Takes the place of the real receivers through SetReceiverHostMaker. It holds the log by
// reference, so a test declares its log before the window that will own the host. The derived
// hosts below keep this counting and replace just the answers their test needs.
class GpnERecordingHost : public radio::ReceiverHost {
 public:
  explicit GpnERecordingHost(GpnEReceiverLog& log) : log_(log) {}
  bool StartMain(const radio::MainReceiverSetup& setup) override {
    ++log_.started;
    // Kept by value, so that the callbacks and the ring pointer remain readable after this call
    // has returned.
    log_.setup = setup;
    return true;
  }
  void StartListPolling(const radio::TdvePollingPlan&, const std::vector<radio::RADIOCLIENT_ENTRY>&) override {
    ++log_.list_starts;
  }
  void StopAll() override { ++log_.stopped; }
  // The address is ignored: one sender answers for whichever receiver is asked for. The pointer
  // leads to a member, so it is good only as long as the host, which goes with the window.
  radio::TdveSender* FindReceiver(uint8_t) override { return &busy_; }
  radio::RadioClientSender* FindClient(std::string_view) override { return nullptr; }
  // Deliberately not a whole number: the timer test expects "87 %" in the status line, which shows
  // that the fraction is cut off and not rounded up to 88.
  float MainQuality() const override { return 87.5f; }

 private:
  GpnEReceiverLog& log_;
  GpnEBusySender busy_;
};

// Finds a menu action by its Qt object name, which makes these names part of what the tests depend
// on. An unknown name gives null, and the callers use the result directly.
QAction* GpnEAction(QWidget& w, const char* name) { return w.findChild<QAction*>(name); }

// "Выбор ретранслятора" answered with retransmitter 21-5 (zone 1); any other
// dialog is cancelled.
int GpnEChooseRetrans215(QDialog& d) {
  // The function has the form SetModalRunner takes, so it runs in place of the dialog's own event
  // loop. The fields have to be filled before Accepted is returned, because the code that opened
  // the dialog reads them afterwards. The zone is left as the dialog sets it.
  auto* choice = dynamic_cast<TSelRetrans*>(&d);
  if (!choice) return static_cast<int>(QDialog::Rejected);
  choice->FrameRetrans1->CheckBoxUseRetrans->setChecked(true);
  choice->FrameRetrans1->ComboBox1->setEditText("21-5");
  return static_cast<int>(QDialog::Accepted);
}

}  // namespace

// Opens the window on a block that answers and checks what opening alone has done: the caption,
// the files, the visible pages and the numbered grid. The second half covers its look and its size
// on the screen.
TEST(GpnEForm, OpensForTheBlockWithItsCaptionPagesAndFiles) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  // A store left from an earlier run must exist before the window opens. Opening moves it to
  // Packets.old, and Packets.dat is then absent, since no packet has arrived yet to create it.
  std::ofstream(line.dir.File("Packets.dat")) << "previous";
  auto form = line.Open();
  EXPECT_TRUE(form->windowTitle().toStdString().ends_with(" ПО v5.6 USB")) << form->windowTitle().toStdString();
  EXPECT_TRUE(form->windowTitle().startsWith(QString::fromUtf8("ТДВ-Э  (Этажный) ID=")));
  EXPECT_EQ(form->StatusBar1[1]->text().toStdString(), "Версия ПО: 5.6");
  EXPECT_EQ(testsupport::ReadFileBytes(line.dir.File("Packets.old")), "previous");
  EXPECT_FALSE(std::ifstream(line.dir.File("Packets.dat")).good());
  // The file is written in code page 1251 while the literals here are UTF-8, hence the conversion
  // before comparing. rfind with position 0 looks at the very start only, so a result of 0 means
  // "begins with".
  const std::string header = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(line.dir.File("TestRes.csv")));
  EXPECT_EQ(header.rfind("№пп;Дата ", 0), 0u);
  auto* pages = form->PageControl1;
  EXPECT_EQ(pages->currentWidget(), form->TabSheetState);
  EXPECT_TRUE(pages->isTabVisible(pages->indexOf(form->TabSheetTdve)));
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(form->TabSheetFnvPk)));
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(form->TabSheetSend)));
  form->mShowSend->trigger();
  EXPECT_TRUE(pages->isTabVisible(pages->indexOf(form->TabSheetSend)));
  // Row 0 of the grid holds the titles, so the packet rows begin at 1 and the row index equals the
  // number shown in column 0, as row 100 confirms.
  EXPECT_EQ(form->StringGrid1->item(0, 1)->text().toStdString(), "Время");
  EXPECT_EQ(form->StringGrid1->item(100, 0)->text().toStdString(), "100");
  form->show();
  // The left panel's grey gradient; the close button's caption changes
  // colour while the mouse is over it and back when it leaves.
  EXPECT_NE(dynamic_cast<foundation::TGrayGradientPanel*>(form->Panel1), nullptr);
  const QString plain = form->SpeedButtonClose->styleSheet();
  QEvent enter(QEvent::Enter);
  // sendEvent delivers the event before it returns, so the style can be compared on the next line
  // without running the event loop or moving a real mouse.
  QCoreApplication::sendEvent(form->SpeedButtonClose, &enter);
  EXPECT_NE(form->SpeedButtonClose->styleSheet(), plain);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(form->SpeedButtonClose, &leave);
  EXPECT_EQ(form->SpeedButtonClose->styleSheet(), plain);
  testsupport::Screenshot(*form, "gpne_form");
  // The hidden ФНВ-ПК-RF page takes no room: the workbench fits a screen
  // 1000 px high.
  EXPECT_LE(form->minimumSizeHint().height(), 1000);
  EXPECT_LE(form->height(), 1000);
  form.reset();
}

// A narrower window puts the retransmitters of far zones into an earlier
// column, a wider one back into the column of their zone.
TEST(GpnEForm, ResizingLaysTheRetransmitterTilesOutAgain) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->resize(2000, 700);
  form->show();
  form->PageControl1->setCurrentWidget(form->TabSheetNet);
  // Block numbers are packed with the year above the 16-bit number: 21-300 is 300 + 21 x 65536 =
  // 1376556. The same form is used for retransmitters and task addressees throughout these tests.
  form->network().Add(BLOCK_ID::FromValue(300 + (21u << 16)), 6, 60);
  form->SyncRetransTiles();
  // An empty name matches any object name, so the tile is found by type alone. The search is held
  // to direct children, where the page places its retransmitter tiles.
  TFrameRtr* tile = form->TabSheetNet->findChild<TFrameRtr*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(tile, nullptr);
  // Taken while the window is wide. The last check wants exactly this position again, so a layout
  // that drifts a little with each resizing would fail.
  const int wide_left = tile->x();
  // As narrow as the window goes.
  form->resize(800, 700);
  // The new layout follows from events after the resize call, so the position is awaited instead
  // of read at once.
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return tile->x() < wide_left; })) << tile->x();
  form->resize(2000, 700);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return tile->x() == wide_left; })) << tile->x();
}

TEST(GpnEForm, RadioVariantShowsItsOwnPageAndASilentBlockKeepsTheCaption) {
  {
    GpnEOnLine line;
    ASSERT_TRUE(line.ready);
    // The variant is set in the simulated block before the window opens, because the choice
    // between the two block pages is made from the answer read during opening.
    line.model->variant = 10;
    auto form = line.Open();
    auto* pages = form->PageControl1;
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(form->TabSheetTdve)));
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(form->TabSheetFnvPk)));
    EXPECT_EQ(form->ProgressBarInRx->maximum(), 32768);
  }
  {
    GpnEOnLine line;
    ASSERT_TRUE(line.ready);
    line.block->SetFault(sim::BlockState::Fault::kSilent);
    // One try is enough for a block that will not answer; more would only lengthen the opening.
    // The window must open all the same, with a caption that lacks the "ID=" part and the
    // firmware.
    testsupport::Setting<int32_t> tries{TestOpros, 1};
    auto form = line.Open();
    EXPECT_EQ(form->windowTitle().toStdString(), "ТДВ-Э  (Этажный)");
    EXPECT_EQ(form->StatusBar1[2]->text().toStdString(), "Качество РУФ обмена : 0 %");
  }
}

// Writes a mix of usable and unusable values, opens and closes the window, and compares what was
// taken with what was put back. Values the window corrected are expected in the settings in their
// corrected form.
TEST(GpnEForm, SettingsAreReadAndWrittenBack) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  // A period of 3 is not accepted and becomes 100, on reading and in what is written back. A
  // period of 40, used by the receiver test further down, is taken as it stands.
  line.ini->WriteInteger("GpnE", "Period", 3);
  // The path names a file that does not exist, so the setting is dropped: empty while the window
  // is open and an empty string in the settings afterwards.
  line.ini->WriteString("GpnE", "Firmware", line.dir.File("gone.hex"));
  line.ini->WriteBool("GpnE", "Fr1", false);
  line.ini->WriteBool("GpnE", "Log", true);
  line.ini->WriteInteger("Name", "RadioServerPort", 3700);
  {
    auto form = line.Open();
    EXPECT_EQ(form->settings().period, 100);
    EXPECT_TRUE(form->settings().firmware.empty());
    EXPECT_TRUE(form->mFr2->isChecked());
    EXPECT_FALSE(form->mFr1->isChecked());
    // mFr1 and mFr2 exclude each other: a stored "Fr1" of false comes up as mFr2 checked, and
    // triggering mFr1 clears mFr2. Only "Fr1" is read back below, as true.
    form->mFr1->trigger();
    EXPECT_FALSE(form->mFr2->isChecked());
    EXPECT_FALSE(form->mLog->isChecked()) << "not a service copy: logging is off";
    form->reject();
  }
  EXPECT_EQ(line.ini->ReadInteger("GpnE", "Period", 0), 100);
  EXPECT_EQ(line.ini->ReadString("GpnE", "Firmware", "x"), "");
  EXPECT_TRUE(line.ini->ReadBool("GpnE", "Fr1", false));
  EXPECT_FALSE(line.ini->ReadBool("GpnE", "Log", true));
  EXPECT_EQ(line.ini->ReadInteger("Name", "RadioServerPort", 0), 3700);
  // The access password is kept in the keyring only (none runs here).
  EXPECT_EQ(line.ini->ReadString("GpnE", "Pass", "absent"), "absent");
}

// The service access check: the last entry, right or wrong, is offered the
// next time, a right one is not asked for again, and it outlives the window
// in the keyring (its "KalibPass" setting of an older version moves there).
TEST(GpnEForm, AccessCheckOffersTheLastEntryAndKeepsARightOneInTheSettings) {
  // Declared before the line and the windows, so it is still there when the last window closes and
  // can be inspected between the two openings.
  testsupport::MemoryKeyring keyring;
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  // The right answer is asked from the program instead of being written out here, so the test
  // follows it if it changes.
  const std::string code(foundation::ServiceAccessCode());
  line.ini->WriteString("GpnE", "KalibPass", "1111");
  struct Step {
    std::string typed;  // empty: no question expected
    int button;
    std::string offered;
    bool granted;
  };
  // The steps depend on each other. The stored "1111" is offered first; "2222" confirmed with OK
  // is wrong but remembered; "3333" is cancelled and forgotten, so the third question offers
  // "2222" again. After the right entry the fourth check asks nothing. Reordering the rows changes
  // the expected offers.
  const Step steps[] = {
      {"2222", IDOK, "1111", false},
      {"3333", IDCANCEL, "2222", false},
      {code, IDOK, "2222", true},
      {"", IDOK, "", true},
  };
  {
    auto form = line.Open();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.typed);
      testsupport::ScriptedDialogs dialogs;
      if (!step.typed.empty()) dialogs.Expect("Введите пароль для доступа", step.button, step.typed);
      EXPECT_EQ(form->CheckAccess(), step.granted);
      ASSERT_EQ(dialogs.Shown().size(), step.typed.empty() ? 0u : 1u);
      // The last step showed no dialog, so there is no element 0 to look at.
      if (step.typed.empty()) continue;
      EXPECT_EQ(dialogs.Shown()[0].caption, "Проверка доступа");
      EXPECT_EQ(dialogs.Shown()[0].value, step.offered);
    }
    form->reject();
  }
  // The old key is expected to be empty, not "absent": its value has moved to the keyring and an
  // empty string stays in its place.
  EXPECT_EQ(line.ini->ReadString("GpnE", "KalibPass", "absent"), "");
  EXPECT_EQ(keyring.Secrets().at(foundation::kServiceAccessName), code);
  auto again = line.Open();
  // Nothing is expected here. The new window has to grant access from the keyring without putting
  // a question.
  testsupport::ScriptedDialogs none;
  EXPECT_TRUE(again->CheckAccess());
  again->reject();
}

// The packet filter takes a block year of 0..255 and a number of 0..65535
// typed alone; anything else keeps the filter and the status line names the
// range (300 is no year 44, "12x" no 12).
TEST(GpnEForm, PacketFilterRefusesATypedBlockOutsideItsRange) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->EditFilter1->setText("21");
  // Blanks around the number are accepted: " 300 " gives 300, whereas the "12x" below is refused.
  form->EditFilter2->setText(" 300 ");
  EXPECT_EQ(form->receive_path().filter_year, 21);
  EXPECT_EQ(form->receive_path().filter_number, 300);
  // The refused texts are chosen to catch a number that is merely cut to size: 300 would leave 44
  // in eight bits, and 65836 would leave 300 in sixteen, the very number already in the filter.
  // That is why the message is checked as well as the two filter values.
  const struct {
    QLineEdit* edit;
    const char* text;
    const char* refusal;
  } cases[] = {
      {form->EditFilter1, "300", "Значение «300» не принято: введите число от 0 до 255"},
      {form->EditFilter1, "12x", "Значение «12x» не принято: введите число от 0 до 255"},
      {form->EditFilter2, "65836", "Значение «65836» не принято: введите число от 0 до 65535"},
      {form->EditFilter2, "3,5", "Значение «3,5» не принято: введите число от 0 до 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The accepted text is put back after every case, so each one starts from the filter 21-300
    // and leaves one edit wrong at a time.
    const QString before = c.edit->text();
    c.edit->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(form->StatusBar1[0]->text().toStdString(), c.refusal);
    EXPECT_EQ(form->receive_path().filter_year, 21);
    EXPECT_EQ(form->receive_path().filter_number, 300);
    c.edit->setText(before);
  }
  form->reject();
}

// Follows one host through a window's life: made and started on opening, not yet stopped while the
// window is up, stopped exactly once when it goes. Then the window is opened again with the
// earlier maker, where no receivers are connected.
TEST(GpnEForm, ReceiversStartThroughTheirSeamAndStopWithTheWindow) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  GpnEReceiverLog log;
  // The maker has to be in place before Open(), since the window asks for its host while opening.
  // The call hands back the maker it replaced, and the test puts that one back at the end so that
  // later tests do not build hosts on this log.
  const auto previous =
      radio::SetReceiverHostMaker([&log] { return std::make_unique<GpnERecordingHost>(log); });
  line.ini->WriteBool("GpnE", "OprosTdve", true);
  line.ini->WriteInteger("GpnE", "Period", 40);
  {
    auto form = line.Open();
    EXPECT_TRUE(form->HasReceivers());
    EXPECT_EQ(log.started, 1);
    EXPECT_EQ(log.setup.line_address, kGpnETdve);
    EXPECT_EQ(log.setup.poll_period_ms, 40);
    EXPECT_NE(log.setup.ring, nullptr);
    // The list polling starts because "OprosTdve" was set to true above.
    EXPECT_EQ(log.list_starts, 1);
    EXPECT_EQ(log.stopped, 0);
  }
  // Read after the scope has destroyed the window; the host is gone by now, and only the log can
  // still tell.
  EXPECT_EQ(log.stopped, 1);
  radio::SetReceiverHostMaker(previous);
  // Without receivers the window says so and refuses to send.
  auto form = line.Open();
  EXPECT_FALSE(form->HasReceivers());
  EXPECT_EQ(form->StatusBar1[3]->text().toStdString(), "Приемники радиопакетов не подключены");
}

TEST(GpnEForm, ReceivedPacketsAreStoredAndShownInTheGrid) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  // A 12-byte packet of block 21-300: byte 0 is the length, byte 1 the type, bytes 2 and 3 the
  // number with the low byte first (0x2C + 256 x 1 = 300), byte 4 the year. SetPacketCrc comes
  // last because it sums up the finished contents.
  std::vector<uint8_t> bytes(12, 0);
  bytes[0] = 12;
  bytes[1] = 'S';
  bytes[2] = 0x2C;
  bytes[3] = 0x01;
  bytes[4] = 21;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  packet.Info.Level = 100;
  // The same packet can be pushed again because the ring takes a copy; later tests change the
  // level between pushes and find every value in the graph.
  form->ring().Push(packet);
  form->ring().Push(packet);
  // Called directly so that the packets are taken now, on the test's own thread, and not at some
  // later moment of the window's timer.
  form->TakePackets();
  // The ">>" stands on the newest row only: once the second packet is in, row 1 is back to its
  // plain number.
  EXPECT_EQ(form->StringGrid1->item(2, 0)->text().toStdString(), "2>>");
  EXPECT_EQ(form->StringGrid1->item(1, 0)->text().toStdString(), "1");
  EXPECT_EQ(form->StringGrid1->item(2, 1)->text().size(), 12);
  EXPECT_EQ(form->LabelPacketCounter->text().toStdString(), "2");
  // The store keeps a record of 240 bytes per packet whatever the packet's length, so two packets
  // make 480.
  EXPECT_EQ(testsupport::ReadFileBytes(line.dir.File("Packets.dat")).size(), 480u);
  // A double-click on a packet row opens the packet in a viewer with the
  // row's time and level; the title row and an empty row open nothing.
  FormViewPacket = nullptr;
  // The grid's signal is emitted directly. Row 0 is the title row, and row 50 is still empty
  // because only rows 1 and 2 have been filled.
  emit form->StringGrid1->cellDoubleClicked(0, 1);
  emit form->StringGrid1->cellDoubleClicked(50, 1);
  EXPECT_EQ(FormViewPacket, nullptr);
  emit form->StringGrid1->cellDoubleClicked(2, 3);
  ASSERT_NE(FormViewPacket, nullptr);
  EXPECT_EQ(FormViewPacket->ListBoxHex->count(), 12);
  EXPECT_EQ(FormViewPacket->LabelTime->text(), form->StringGrid1->item(2, 1)->text());
  // The level in dB, whatever the grid's unit and level line: level byte
  // 100 is (100 - 34) x 45 / 79 - 97 = -59.4 dB.
  const std::string separator(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(FormViewPacket->LabelLevel->text().toStdString(), "-59" + separator + "4 дБ");
  delete FormViewPacket;
  // Changes both things that alter the level column, the unit and the level line. The grid then
  // shows no "дБ", while the viewer must give the same -59.4 dB as before.
  form->SetLevelMode(2);
  form->mLevelLine2->setChecked(true);
  form->RefreshLevelColumn();
  ASSERT_EQ(form->StringGrid1->item(2, 2)->text().toStdString().find("дБ"), std::string::npos);
  emit form->StringGrid1->cellDoubleClicked(2, 3);
  ASSERT_NE(FormViewPacket, nullptr);
  EXPECT_EQ(FormViewPacket->LabelLevel->text().toStdString(), "-59" + separator + "4 дБ");
  delete FormViewPacket;
  form->mLevelLine2->setChecked(false);
  form->SetLevelMode(0);
  // The one-block filter hides other blocks' packets from the grid only.
  form->EditFilter1->setText("8");
  // "000" is read as number 0. The filter is now block 8-0, and the packet pushed next comes from
  // 21-300, so it does not match.
  form->EditFilter2->setText("000");
  form->CheckBoxFilter->setChecked(true);
  form->ring().Push(packet);
  form->TakePackets();
  // The row stays at 2 while the file below grows to 720 = 3 x 240 bytes: the filter works on the
  // display, after the packet has been stored.
  EXPECT_EQ(form->receive_path().current_row(), 2);
  EXPECT_EQ(testsupport::ReadFileBytes(line.dir.File("Packets.dat")).size(), 720u);
  form->PageControl1->setCurrentWidget(form->TabSheetPackets);
  form->show();
  // The grid, filled on a hidden page, asks only for its columns' room (the
  // window not a screen wider for it).
  EXPECT_LE(form->StringGrid1->minimumWidth(),
            form->StringGrid1->horizontalHeader()->length() + 2 * form->StringGrid1->frameWidth() +
                form->StringGrid1->verticalScrollBar()->sizeHint().width());
  testsupport::Screenshot(*form, "gpne_form_packets");

  // "Экспорт" of the grid's pop-up menu writes the grid as shown: the title
  // row, then the packet rows, tab- or ';'-separated.
  QMenu* export_menu = form->StringGrid1->findChild<QMenu*>("pmExport");
  ASSERT_NE(export_menu, nullptr);
  ASSERT_TRUE(form->StringGrid1->actions().contains(export_menu->menuAction()));
  EXPECT_EQ(export_menu->title(), "Экспорт");
  struct ExportCase {
    QAction* action;
    const char* caption;
    const char* file;
    char separator;
  };
  const ExportCase exports[] = {
      {form->pmToText, "в текстовый файл", "grid.txt", '\t'},
      {form->pmToExcel, "в CSV - файл для Microsoft Excel", "grid.csv", ';'},
  };
  for (const ExportCase& c : exports) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.action->text().toStdString(), c.caption);
    // The answers are used in this order: the file name question gets the path, the report is
    // confirmed, and the offer to open the file is declined so that no outside program is started.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, line.dir.File(c.file));
    dialogs.Expect("Отчет сохранен", IDOK);
    dialogs.Expect("Открыть сохраненный файл ?", IDNO);
    c.action->trigger();
    const std::string text = testsupport::ReadFileBytes(line.dir.File(c.file));
    const std::string sep(1, c.separator);
    // The exported bytes are compared with the UTF-8 literal as they are, from position 0, so the
    // text is UTF-8 with nothing in front of the title row. This differs from TestRes.csv, which
    // needs converting from code page 1251.
    EXPECT_EQ(text.rfind(std::string("№") + sep + "Время" + sep, 0), 0u) << text.substr(0, 40);
    // The line break in front ties the match to the start of a line, and the separators after both
    // cells keep a longer cell text from matching.
    const std::string second_row = "\r\n" + form->StringGrid1->item(2, 0)->text().toStdString() + sep +
                                   form->StringGrid1->item(2, 1)->text().toStdString() + sep;
    EXPECT_NE(text.find(second_row), std::string::npos) << testing::PrintToString(text.substr(0, 300));
    EXPECT_NE(text.find(sep + form->StringGrid1->item(2, 3)->text().toStdString() + sep), std::string::npos);
  }
  EXPECT_EQ(form->pmMicrosoftEcxel->text().toStdString(), "в Microsoft Ecxel");
}

TEST(GpnEForm, StatisticsFromTheBlockOrRefusedWhileItsReceiverIsBusy) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  // 90 + 5 + 5 make 100 packets and the box shows 95, so just five of the ten damaged or lost ones
  // count against the quality.
  line.model->good_packets = 90;
  line.model->crc_errors = 5;
  line.model->lost_packets = 5;
  {
    auto form = line.Open();
    testsupport::ScriptedDialogs boxes;
    // The user's decimal separator (a comma on a Russian desktop).
    boxes.Expect(std::string("Качество связи по радио: 95") + foundation::SystemDecimalSeparator() + "000 %", IDOK);
    GpnEAction(*form, "mStatRF")->trigger();
    EXPECT_EQ(boxes.Shown().at(0).caption, "Статистика радиоприема в блоке ТДВ-Э");
  }
  GpnEReceiverLog log;
  // From here the window has a receiver that is already paused, so the line to the block cannot be
  // taken over, and the same command ends in a message instead of figures.
  const auto previous = radio::SetReceiverHostMaker([&log] { return std::make_unique<GpnERecordingHost>(log); });
  {
    auto form = line.Open();
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Нет доступа к потоку...", IDOK);
    GpnEAction(*form, "mStatRF")->trigger();
  }
  radio::SetReceiverHostMaker(previous);
}

// Saves three packets, clears the grid, loads them back and makes sure that old packets cannot set
// off a transmission. A file of another kind must be refused with a message.
TEST(GpnEForm, PacketFilesSaveAndReplayWithoutTransmitting) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  std::vector<uint8_t> bytes(12, 0);
  bytes[0] = 12;
  bytes[1] = ';';
  bytes[2] = 0x2C;
  bytes[3] = 0x01;
  bytes[4] = 21;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  for (int i = 0; i < 3; ++i) form->ring().Push(packet);
  form->TakePackets();
  const std::string rpk = line.dir.File("saved.rpk");
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDOK, rpk);
    GpnEAction(*form, "mSaveToFile")->trigger();
  }
  // A saved file is a 16-byte header followed by the 240-byte records: 16 + 3 x 240 = 736 bytes.
  // The store Packets.dat has the records alone.
  EXPECT_EQ(testsupport::ReadFileBytes(rpk).size(), 16u + 3u * 240u);
  GpnEAction(*form, "mSGClear")->trigger();
  // Clearing takes the contents and the position but leaves the numbering: row 3 again reads "3",
  // without the ">>" of the newest packet.
  EXPECT_EQ(form->receive_path().current_row(), 0);
  EXPECT_EQ(form->StringGrid1->item(3, 0)->text().toStdString(), "3");
  // A key-fob with a pending command: the replay shows it but sends nothing.
  int sent = 0;
  // The sending function is replaced by a counter, so that an attempt to transmit is noticed even
  // though no receiver is connected.
  form->tasks().SendPacket = [&sent](const TTDVE&, std::span<uint8_t>, uint8_t, const radio::RETRANS_ADDR&) {
    ++sent;
    return true;
  };
  // The command waits for block 21-300, the sender of the saved packets. Live, such a packet would
  // be the occasion to send it, which is what makes the replay a real test.
  form->tasks().QueueKeyFobPeriod(TTDVE{}, 300 + (21u << 16), 10);
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDOK, rpk);
    GpnEAction(*form, "mOpenFile")->trigger();
  }
  EXPECT_EQ(form->receive_path().current_row(), 3);
  EXPECT_EQ(sent, 0);
  // The contents are longer than the 16-byte header, so the refusal comes from what the file holds
  // and not from its being too short.
  testsupport::WriteFileBytes(line.dir.File("bad.rpk"), "NOTPACKETS..........");
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("", IDOK, line.dir.File("bad.rpk"));
  boxes.Expect("Выбран неправильный тип файла...", IDOK);
  GpnEAction(*form, "mOpenFile")->trigger();
  // Bit 0 of the state belongs to the first of the StateBits labels.
  form->ShowTdveState(0x01);
  EXPECT_EQ(form->StateBits[0]->text().toStdString(), "Крышка блока открыта");
}

// A raw packet file opened becomes the current packet store; when it cannot
// be written there (a full disk) the operator is told and the store is kept.
TEST(GpnEForm, ARawPacketFileThatCannotBecomeTheStoreIsReported) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  std::vector<uint8_t> bytes(12, 0);
  bytes[0] = 12;
  bytes[1] = 'S';
  bytes[2] = 0x2C;
  bytes[3] = 0x01;
  bytes[4] = 21;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  form->ring().Push(packet);
  form->TakePackets();
  const std::string store = line.dir.File("Packets.dat");
  // The bytes of the store before the attempt; the last check compares the whole file with them,
  // so a store left half written would be found.
  const std::string kept = testsupport::ReadFileBytes(store);
  ASSERT_EQ(kept.size(), 240u);
  const std::string raw = line.dir.File("raw.dat");
  // Two bare records with no header are what makes this a raw file. It also differs in size from
  // the store, so a replacement that did go through would show.
  testsupport::WriteFileBytes(raw, kept + kept);
  // Put in place after the raw file has been written and just before it is opened, so that the
  // writing of the store is the step that fails.
  testsupport::ScopedWriteFault full_disk(store, 100);
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("", IDOK, raw);
  boxes.Expect("Не удалось сохранить файл " + store, IDOK);
  GpnEAction(*form, "mOpenFile")->trigger();
  EXPECT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(testsupport::ReadFileBytes(store), kept);
}

TEST(GpnEForm, SendingWaitsForThirtyTicksOffTheStatePage) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  // The test makes the ticks itself. A timer left running would add its own and spoil the count.
  form->Timer1->stop();
  // On the state page the countdown is held at 30 however many ticks pass; 40 ticks are more than
  // enough to have run it out.
  for (int i = 0; i < 40; ++i) form->Timer1Timer();
  EXPECT_EQ(form->send_path().busy_countdown, 30);
  form->PageControl1->setCurrentWidget(form->TabSheetPackets);
  std::array<uint8_t, 12> packet{12, 'S'};
  // The countdown goes 30, 29, ... 1 at the moment of each attempt, and all thirty are refused;
  // the thirtieth tick brings it to 0. The attempts themselves do not prolong the wait.
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(form->send_path().SendPacket(TTDVE{}, packet, 12, radio::ClearRetransAddr())) << i;
    form->Timer1Timer();
  }
  EXPECT_EQ(form->send_path().busy_countdown, 0);
}

TEST(GpnEForm, MenusReachTheListAndTheCommandDialogs) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  std::vector<std::string> opened;
  // Answers the dialogs and notes each one, so `opened` gives both which came up and in what
  // order. The class name is a first entry that the branches below replace by a fixed text, with
  // the window title where that matters.
  const auto previous = foundation::SetModalRunner([&opened](QDialog& d) {
    opened.push_back(d.metaObject()->className());
    if (auto* ask = dynamic_cast<TAskId*>(&d)) {
      opened.back() = "TAskId:" + ask->windowTitle().toStdString();
      ask->EditYear->setText("21");
      ask->EditNum->setText("5");
      return static_cast<int>(QDialog::Accepted);
    }
    if (auto* par = dynamic_cast<TTdvkPar*>(&d)) {
      (void)par;
      opened.back() = "TTdvkPar";
      return static_cast<int>(QDialog::Rejected);
    }
    if (auto* choice = dynamic_cast<TSelRetrans*>(&d)) {
      opened.back() = "TSelRetrans:" + choice->windowTitle().toStdString();
      choice->FrameRetrans1->CheckBoxUseRetrans->setChecked(true);
      choice->FrameRetrans1->ComboBox1->setEditText("21-5");
      choice->FrameRetrans1->UpDownZona->setValue(2);
      return static_cast<int>(QDialog::Accepted);
    }
    if (dynamic_cast<TTdveLst*>(&d)) opened.back() = "TTdveLst";
    return static_cast<int>(QDialog::Rejected);
  });
  GpnEAction(*form, "mTdveList")->trigger();
  // "Настройка радиоинтерфейса": the retransmitter is chosen, its set-up read queued.
  GpnEAction(*form, "mRtrAskRadio")->trigger();
  ASSERT_EQ(form->tasks().Count(), 1);
  const auto& task = *form->tasks().Tasks()[0];
  // The typed "21-5" has become 5 + 21 x 65536, and the task is addressed to the retransmitter
  // itself, with sending through a retransmitter enabled.
  EXPECT_EQ(task.Addressee(), 5 + (21u << 16));
  EXPECT_EQ(task.replyKind, 2);
  EXPECT_EQ(task.retrans.Enabled, 1);
  EXPECT_EQ(task.retrans.Zone, 2) << "the zone as chosen";
  // A TDV-K service packet from the packet viewer opens the settings dialog.
  std::vector<uint8_t> service(20, 0);
  // Twenty bytes of type 'S' from block 21-1. It carries no checksum because it is handed straight
  // to the window and does not pass through the ring.
  service[0] = 20;
  service[1] = 'S';
  service[2] = 1;
  service[4] = 21;
  // The result is 0 because the settings dialog was cancelled. No number is asked for, as the
  // block has one; a block still on FF-FFFF takes the other way, shown in the FTP test below.
  EXPECT_EQ(form->AddTaskFromPacket(TTDVE{}, service, radio::ClearRetransAddr()), 0);
  foundation::SetModalRunner(previous);
  EXPECT_EQ(opened, (std::vector<std::string>{"TTdveLst", "TSelRetrans:Выбор ретранслятора", "TTdvkPar"}));
}

// "Изменить серийный номер" of the workbench's menu: the retransmitter is
// chosen in "Выбор ретранслятора" first; its new number goes to its EPROM
// address 2 through itself. Cancel, or OK with no retransmitter named,
// queues nothing and asks no number.
TEST(GpnEForm, RetransmitterNumberChangeFromTheMenuChoosesTheRetransmitterFirst) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  struct Case {
    const char* what;
    int choice;
    bool through;  // "Послать через ретранслятор" ticked
    int queued;
  };
  // The cancelled case still ticks the box and names 21-5, so it proves that the dialog's result
  // decides and not what its fields hold. The one case that queues comes last, so the expected
  // counts 0, 0 and 1 need no clearing in between.
  const Case cases[] = {
      {"cancelled", QDialog::Rejected, true, 0},
      {"no retransmitter named", QDialog::Accepted, false, 0},
      {"retransmitter 21-5 in zone 3", QDialog::Accepted, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> opened;
    const auto previous = foundation::SetModalRunner([&](QDialog& d) {
      if (auto* choice = dynamic_cast<TSelRetrans*>(&d)) {
        opened.push_back(choice->windowTitle().toStdString());
        choice->FrameRetrans1->CheckBoxUseRetrans->setChecked(c.through);
        choice->FrameRetrans1->ComboBox1->setEditText(c.through ? "21-5" : "");
        choice->FrameRetrans1->UpDownZona->setValue(3);
        return c.choice;
      }
      if (auto* ask = dynamic_cast<TAskId*>(&d)) {
        // The number dialog has to come up with the retransmitter's present number, 21-5, which is
        // noted before anything is changed.
        opened.push_back(ask->windowTitle().toStdString() + "|" + ask->EditYear->text().toStdString() + "-" +
                         ask->EditNum->text().toStdString());
        // Only the number is changed; the year stays 21, so the new identity is 21-6.
        ask->EditNum->setText("6");
        return static_cast<int>(QDialog::Accepted);
      }
      return static_cast<int>(QDialog::Rejected);
    });
    GpnEAction(*form, "mRtrChgNum")->trigger();
    foundation::SetModalRunner(previous);
    EXPECT_EQ(form->tasks().Count(), c.queued);
    if (c.queued == 0) {
      EXPECT_EQ(opened, std::vector<std::string>{"Выбор ретранслятора"});
      continue;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"Выбор ретранслятора", "Новый номер ретранслятора|21-5"}));
    const radio::RF_TASK& task = *form->tasks().Tasks()[0];
    EXPECT_EQ(task.Type(), 'E');
    // The task goes to the old number, 21-5: the retransmitter answers to that one until the
    // record has been written.
    EXPECT_EQ(task.Addressee(), 5 + (21u << 16));
    EXPECT_TRUE(task.newIdWrite);
    EXPECT_EQ(task.retrans.Enabled, 1);
    EXPECT_EQ(task.retrans.Id.Value(), 5 + (21u << 16));
    EXPECT_EQ(task.retrans.Zone, 3);
    EXPECT_EQ(task.packet[10], 2) << "EPROM address 2";
    // The record is the number with the low byte first, the year, and the complement of their sum:
    // 6 + 0 + 21 = 27 (0x1B), whose complement is 0xE4.
    const std::vector<uint8_t> record(task.packet.begin() + 12, task.packet.begin() + 16);
    EXPECT_EQ(record, (std::vector<uint8_t>{6, 0, 21, static_cast<uint8_t>(~(6 + 21))}));
  }
  EXPECT_EQ(GpnEAction(*form, "mRtrChgNum")->text().toStdString(), "Изменить серийный номер");
  form->ClearTasks();
}

// Sections are counted from 0 and grid rows from 1, so TDVE_0 is shown in row 1 and RADIOCLIENT_1
// in row 2. The test goes through reading, editing, deleting and the writing back on closing.
TEST(TdveLstForm, EditsBothListsAndWritesThemBackWhenItCloses) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  // The count promises three entries, but TDVE_1 is left out. Reading ends there, so TDVE_2 is not
  // shown, and closing writes the count as 1.
  ini.WriteInteger("TDVE", "Count", 3);
  ini.WriteString("TDVE_0", "Conn", "Дом 1");
  ini.WriteString("TDVE_0", "Adr", "3,4");
  ini.WriteBool("TDVE_0", "Auto", true);
  ini.WriteString("TDVE_2", "Conn", "Дом 3");
  ini.WriteInteger("RADIOCLIENT", "Count", 3);
  for (int i = 0; i < 3; ++i) {
    const std::string s = "RADIOCLIENT_" + std::to_string(i);
    ini.WriteString(s, "Name", "srv" + std::to_string(i));
    ini.WriteString(s, "Adr", "host" + std::to_string(i) + ":3700");
  }
  TTdveLst form(nullptr, &ini);
  EXPECT_EQ(form.windowTitle().toStdString(), "Список дополнительных блоков ТДВ-Э");
  EXPECT_EQ(form.StringGrid1->item(1, 1)->text().toStdString(), "Дом 1");
  EXPECT_EQ(form.StringGrid1->item(1, 4)->text().toStdString(), "Автопоиск");
  EXPECT_EQ(form.StringGrid1->item(2, 1)->text().toStdString(), "") << "reading stops at the first missing section";
  EXPECT_EQ(form.StringGrid1->item(0, 4)->text().toStdString(), "Поиcк");
  EXPECT_TRUE(form.CheckBoxAuto->isChecked());
  EXPECT_EQ(form.EditAdr->text().toStdString(), "3,4");
  // Row 3 below an empty row has no editor.
  form.StringGrid1->setCurrentCell(3, 1);
  EXPECT_TRUE(form.PanelConn->isHidden());
  form.StringGrid1->setCurrentCell(1, 1);
  EXPECT_FALSE(form.PanelConn->isHidden());
  form.EditAdr->setText("7");
  // In Qt, setText does not raise textEdited, which reports typing by the user. The signal is
  // emitted by hand so that the form takes the new address.
  emit form.EditAdr->textEdited("7");
  // Delete server row 2 of three.
  form.PageControl1->setCurrentIndex(1);
  form.StringGrid2->setCurrentCell(2, 2);
  EXPECT_EQ(form.EditClientName->text().toStdString(), "srv1");
  form.BitBtnDelServer->click();
  // Deleting moves the rows below up by one: "srv2" goes from row 3 to row 2. Row 3 is emptied but
  // keeps its number.
  EXPECT_EQ(form.StringGrid2->item(2, 2)->text().toStdString(), "srv2");
  EXPECT_EQ(form.StringGrid2->item(3, 3)->text().toStdString(), "");
  EXPECT_EQ(form.StringGrid2->item(3, 0)->text().toStdString(), "3");
  form.show();
  testsupport::Screenshot(form, "tdve_lst_form");
  form.BitBtnClose->click();
  EXPECT_EQ(ini.ReadInteger("TDVE", "Count", 0), 1);
  EXPECT_EQ(ini.ReadString("TDVE_0", "Adr", ""), "7");
  EXPECT_TRUE(ini.ReadBool("TDVE_0", "Auto", false));
  EXPECT_EQ(ini.ReadInteger("RADIOCLIENT", "Count", 0), 2);
  // The sections are numbered anew without a gap: the former RADIOCLIENT_2 is now RADIOCLIENT_1
  // and the count is 2.
  EXPECT_EQ(ini.ReadString("RADIOCLIENT_1", "Name", ""), "srv2");
}

// The cells of both grids: titles bold on white; a row below a filled one
// (row 1 below the titles) light green, others white; a selected cell blue
// with its text in the row's colour; the server picture in grid 2's column 1
// of a row with both a name and a host.
TEST(TdveLstForm, CellsAreGreenBelowAFilledRowAndSelectedOnBlue) {
  // Rows and columns are indexed as in the grids, row 0 being the titles. The look is worked out
  // from these rows alone, so no window is needed here.
  radio::TdveListRows rows;
  rows.tdve[1][1] = "Дом 1";
  rows.servers[1][2] = "srv";
  rows.servers[1][3] = "host";
  rows.servers[2][3] = "host2";
  struct Case {
    bool servers;
    int row, column;
    bool selected;
    uint32_t background, text;
    bool bold, picture;
  };
  // Blue is in the high byte of these colours, so 0xFF0000 is the blue of a selected cell. Its
  // text takes the background the row would have unselected: light green in row 2, white in row 3.
  // Row 4 of the servers is white because row 3 above it is empty, while a host alone is enough to
  // turn row 3 green.
  const Case cases[] = {
      {false, 0, 1, false, 0xFFFFFF, 0, true, false},         // title
      {false, 3, 0, true, 0xFFFFFF, 0, true, false},          // row number
      {false, 1, 1, false, 0xC1FFC1, 0, false, false},        // below the titles
      {false, 2, 3, false, 0xC1FFC1, 0, false, false},        // below a connection
      {false, 3, 3, false, 0xFFFFFF, 0, false, false},        // below an empty row
      {false, 2, 2, true, 0xFF0000, 0xC1FFC1, false, false},  // selected
      {false, 3, 2, true, 0xFF0000, 0xFFFFFF, false, false},
      {true, 1, 1, false, 0xC1FFC1, 0, false, true},          // name and host
      {true, 2, 1, false, 0xC1FFC1, 0, false, false},         // host only
      {true, 3, 4, false, 0xC1FFC1, 0, false, false},         // below a host
      {true, 4, 4, false, 0xFFFFFF, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.servers ? "servers " : "tdve ") << c.row << "," << c.column);
    const radio::TdveListCellLook look = radio::TdveListCellLookOf(rows, c.servers, c.row, c.column, c.selected);
    EXPECT_EQ(look.background, c.background);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.server_picture, c.picture);
  }
}

TEST(TdveLstForm, ObjectsWithoutANameCannotBeChosen) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  // The site list is global to the program, so its count and the two names are kept aside and put
  // back at the end.
  const int saved = SiteCount;
  const auto saved0 = SiteRecords[0].Name;
  const auto saved1 = SiteRecords[1].Name;
  SiteCount = 2;
  SiteRecords[0].Name = "";
  SiteRecords[1].Name = "Дом 2";
  {
    TTdveLst form(nullptr, &ini);
    EXPECT_EQ(form.ListBoxConn->item(0)->text().toStdString(), "?");
    form.ListBoxConn->setCurrentRow(0);
    form.ListBoxConnDblClick();
    // A double-click on the nameless object, listed as "?", must leave the row empty.
    EXPECT_EQ(form.rows().tdve[1][1], "");
    form.ListBoxConn->setCurrentRow(1);
    form.ListBoxConnDblClick();
    EXPECT_EQ(form.rows().tdve[1][1], "Дом 2");
    // Leaving the window through reject also writes the list back: the chosen name is found in the
    // settings below.
    form.reject();
  }
  EXPECT_EQ(ini.ReadString("TDVE_0", "Conn", ""), "Дом 2");
  SiteCount = saved;
  SiteRecords[0].Name = saved0;
  SiteRecords[1].Name = saved1;
}

namespace {

// Waits for queued work (the tiles follow the queue through a queued call)
// however slow the machine.
template <typename Done>
bool GpnEWaitFor(Done done) {
  // The condition is looked at before the clock, so work already done returns at once. Each round
  // handles pending events for up to 50 ms, and after kHungTestMs the wait gives up with false,
  // which the callers assert on.
  const uint64_t start = sys::GetTickCount64();
  while (!done()) {
    if (sys::GetTickCount64() - start > static_cast<uint64_t>(testsupport::kHungTestMs)) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// A main receiver that gives the line up when asked.
class GpnEYieldingSender : public GpnEBusySender {
 public:
  bool IsPaused() const override { return false; }
  void SetPauseRequest(bool on) override {
    // The pause is acknowledged in the same call, so the code that asks for the line and then
    // waits for PauseAcknowledged goes straight on.
    paused_ = on;
    // Counts requests for a pause and releases alike, so taking the line once and handing it back
    // adds 2.
    ++requests;
  }
  bool PauseAcknowledged() const override { return paused_; }
  int requests = 0;

 private:
  bool paused_ = false;
};

class GpnEYieldingHost : public GpnERecordingHost {
 public:
  explicit GpnEYieldingHost(GpnEReceiverLog& log) : GpnERecordingHost(log) {}
  // Puts the yielding sender in place of the base's paused one. The sender is public so that a
  // test can look at its count and at whether the line was given back.
  radio::TdveSender* FindReceiver(uint8_t) override { return &sender; }
  GpnEYieldingSender sender;
};

}  // namespace

TEST(GpnEForm, ThresholdDialogStartsOnTheStoredItemAndWritesTheChosenOne) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  {
    // The simulated block's memory is shared with whatever serves the line, so the test holds the
    // block's mutex when it touches `memory` or `taken`.
    std::lock_guard<std::mutex> lock(line.block->mutex);
    // The stored item is kept with its complement in the next byte: 5 and 250. The dialog takes
    // the item as valid when the two agree, and starts on it.
    line.block->memory[18] = 5;
    line.block->memory[19] = static_cast<uint8_t>(~5);
  }
  auto form = line.Open();
  int shown_item = -1;
  int choose = 9;
  bool shot = false;
  // Captures by reference, so one runner serves the whole test: `choose` is changed between the
  // commands and a negative value means cancel. The screenshot is taken at the first showing only.
  const auto previous = foundation::SetModalRunner([&](QDialog& d) {
    auto* porog = dynamic_cast<TFormTdvePorog*>(&d);
    if (!porog) return static_cast<int>(QDialog::Rejected);
    shown_item = porog->ItemIndex();
    if (!shot) {
      porog->show();
      testsupport::Screenshot(*porog, "gpne_tdve_porog");
      shot = true;
    }
    if (choose < 0) return static_cast<int>(QDialog::Rejected);
    porog->SetItemIndex(choose);
    return static_cast<int>(QDialog::Accepted);
  });
  GpnEAction(*form, "mPorog")->trigger();
  EXPECT_EQ(shown_item, 5);
  EXPECT_EQ(line.model->threshold, 9);
  EXPECT_GE(line.model->threshold_writes, 1);
  {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    const auto& taken = line.block->taken;
    // Finds the write of item 9 among the bytes the block took. The next search starts from that
    // position, so the pair 255, 0 must come after the write.
    const auto write = std::find(taken.begin(), taken.end(), std::make_pair<uint8_t, uint8_t>(245, 9));
    ASSERT_NE(write, taken.end());
    EXPECT_NE(std::find(write, taken.end(), std::make_pair<uint8_t, uint8_t>(255, 0)), taken.end());
    // A stored item without its complement: the last item; cancel writes nothing.
    line.block->memory[19] = 0;
  }
  // With its second byte zeroed the stored pair no longer agrees, and the dialog falls back to
  // item 15. The number of writes is noted first, because a cancelled dialog must leave it
  // unchanged.
  const int writes = line.model->threshold_writes;
  choose = -1;
  GpnEAction(*form, "mPorog")->trigger();
  EXPECT_EQ(shown_item, 15);
  EXPECT_EQ(line.model->threshold_writes, writes);
  form.reset();

  // With a receiver the line is taken from it and handed back after the
  // reads and after the write; a receiver that will not pause gets nothing
  // written.
  GpnEReceiverLog log;
  GpnEYieldingHost* yielding = nullptr;
  auto previous_maker = radio::SetReceiverHostMaker([&] {
    auto host = std::make_unique<GpnEYieldingHost>(log);
    // The window will own the host, and this plain pointer is for looking at it. It is valid until
    // the window is reset, so the checks on it stand before that.
    yielding = host.get();
    return host;
  });
  form = line.Open();
  choose = 3;
  GpnEAction(*form, "mPorog")->trigger();
  EXPECT_EQ(line.model->threshold, 3);
  ASSERT_NE(yielding, nullptr);
  // Two rounds of taking the line and giving it back, one for the reads and one for the write: 2 x
  // 2 = 4 requests. The last one was a release, as the next check shows.
  EXPECT_EQ(yielding->sender.requests, 4);
  EXPECT_FALSE(yielding->sender.PauseAcknowledged());
  form.reset();
  radio::SetReceiverHostMaker([&log] { return std::make_unique<GpnERecordingHost>(log); });
  form = line.Open();
  const int before_busy = line.model->threshold_writes;
  choose = 7;
  GpnEAction(*form, "mPorog")->trigger();
  EXPECT_EQ(shown_item, -1) << "nothing read: no item offered as the stored one";
  // Item 7 was chosen and accepted, yet the count stands still: without the line no write reaches
  // the block.
  EXPECT_EQ(line.model->threshold_writes, before_busy);
  form.reset();
  radio::SetReceiverHostMaker(previous_maker);
  foundation::SetModalRunner(previous);
}

TEST(GpnEForm, LevelGraphTakesEachPacketsLevelAndKeepsItsLook) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  line.ini->WriteBool("GpnE", "LevelLine2", true);
  line.ini->WriteInteger("GpnE", "LevelLine2Value", 98);
  auto form = line.Open();
  form->Timer1->stop();
  // A first opening draws the graph as kind 2 on the level scale, with the
  // stored level line in red.
  EXPECT_EQ(form->Graph->Kind, 2);
  EXPECT_EQ(form->Graph->MaxValue, 127);
  EXPECT_TRUE(form->Graph->Level2On);
  EXPECT_EQ(form->Graph->Level2Value, 98);
  // Red is in the low byte of these colours, so 255 is pure red.
  EXPECT_EQ(form->Graph->Level2Color, 255u);
  ASSERT_NE(form->Graph->GetLabelText, nullptr);
  EXPECT_EQ(std::string(form->Graph->GetLabelText(98, 3)), "98");
  std::vector<uint8_t> bytes(12, 0);
  bytes[0] = 12;
  bytes[1] = 'S';
  bytes[4] = 21;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  // Three packets that differ in level only, so the graph's samples can be told apart by value and
  // by order.
  for (uint8_t level : {40, 100, 120}) {
    packet.Info.Level = level;
    form->ring().Push(packet);
  }
  form->TakePackets();
  const uint32_t newest = form->Graph->Newest;
  // Makes sure that `newest - 2` stays a valid index; the value is unsigned and would wrap round
  // below zero.
  ASSERT_GE(newest, 3u);
  EXPECT_EQ(form->Graph->Values[newest], 120);
  // A lower index is an older sample: 120 came last and is at `newest`, and the first, 40, lies
  // two before it.
  EXPECT_EQ(form->Graph->Values[newest - 2], 40);
  EXPECT_EQ(form->Graph->Colors[newest], frame_graph::kNoColor);
  // The time of the sample under the mouse; the first click sets the
  // reference, the next one tells the distance.
  form->PanelGraphMouseMove(static_cast<int>(newest));
  EXPECT_TRUE(form->StatusBar1[1]->text().startsWith(QString::fromUtf8("Время: "))) << form->StatusBar1[1]->text().toStdString();
  EXPECT_GT(form->StatusBar1[1]->text().size(), 8);
  // The mouse handlers are given a sample's index as the x position. The reference is set two
  // samples back, so the second click has a distance to tell.
  form->PanelGraphMouseDown(static_cast<int>(newest - 2));
  EXPECT_EQ(form->StatusBar1[1]->text(), QString::fromUtf8("Расстояние: "));
  form->PanelGraphMouseDown(static_cast<int>(newest));
  EXPECT_TRUE(form->StatusBar1[1]->text().endsWith(QString::fromUtf8(" cек")));
  form->PageControl1->setCurrentWidget(form->TabSheetPackets);
  form->show();
  testsupport::Screenshot(*form, "gpne_form_graph");
  // Its look goes back into "GraphGPNE" and is taken from there next time.
  form->Graph->SetKind(1);
  form->Graph->Level2Value = 90;
  // The graph's look is saved as the window goes. The next opening reads the changed kind and the
  // line at 90 back, no longer the 98 stored at the start.
  form->close();
  form.reset();
  EXPECT_TRUE(line.ini->SectionExists("GraphGPNE"));
  EXPECT_EQ(line.ini->ReadInteger("GpnE", "LevelLine2Value", 0), 90);
  form = line.Open();
  EXPECT_EQ(form->Graph->Kind, 1);
  EXPECT_EQ(form->Graph->Level2Value, 90);
}

TEST(GpnEForm, QueuedTasksShowTilesThatDeleteTheirTask) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->Timer1->stop();
  // The second timer removes finished tasks. Stopped, it cannot change the list of tasks or the
  // tiles while the test compares them.
  form->Timer2->stop();
  const auto previous = foundation::SetModalRunner(&GpnEChooseRetrans215);
  GpnEAction(*form, "mRtrAskRadio")->trigger();
  GpnEAction(*form, "mRtrAskRadio")->trigger();
  foundation::SetModalRunner(previous);
  ASSERT_EQ(form->tasks().Count(), 2);
  // The tasks are in the queue at once, but their tiles are made later through a queued call, so
  // the count is awaited.
  ASSERT_TRUE(GpnEWaitFor([&] { return form->TaskTiles().size() == 2; }));
  auto tiles = form->TaskTiles();
  for (TFrameTask* tile : tiles) {
    ASSERT_NE(tile->FindTaskOfFrame(tile), nullptr);
    EXPECT_FALSE(tile->LabelBlockId->text().isEmpty());
  }
  EXPECT_LT(tiles[0]->y(), tiles[1]->y());
  form->PageControl1->setCurrentWidget(form->TabSheetPackets);
  form->show();
  testsupport::Screenshot(*form, "gpne_form_task_tiles");
  // "Удалить задание" on the first tile: its task goes, one tile is left
  // and it shows the other task.
  radio::RF_TASK* second = tiles[1]->FindTaskOfFrame(tiles[1]);
  tiles[0]->pmDelTaskClick();
  ASSERT_EQ(form->tasks().Count(), 1);
  EXPECT_EQ(form->tasks().Tasks()[0].get(), second);
  ASSERT_TRUE(GpnEWaitFor([&] { return form->TaskTiles().size() == 1; }));
  EXPECT_EQ(form->TaskTiles()[0]->FindTaskOfFrame(form->TaskTiles()[0]), second);
  form->ClearTasks();
  EXPECT_TRUE(GpnEWaitFor([&] { return form->TaskTiles().empty(); }));
}

namespace {

// pyftpdlib serving `root` for root/secret on loopback; the port it chose.
class GpnEFtpPeer {
 public:
  explicit GpnEFtpPeer(const std::string& root) {
    // The server picks its own port and writes it to this file, so tests running side by side do
    // not compete for a fixed one.
    const std::string port_file = program_.Dir().File("port");
    program_.Start({"/usr/bin/python3", testsupport::SourceFile("tests/recorder/recorder_peers.py"), "ftp",
                    "--port-file", port_file, "--root", root});
    // While the file is missing, empty or incomplete as a number, atoi gives 0 and the wait goes
    // on. If the time runs out the port stays 0, which the test asserts against.
    program_.WaitUntil([&] { return (port_ = std::atoi(testsupport::ReadFileBytes(port_file).c_str())) != 0; },
                       testsupport::kHungTestMs);
  }
  int port() const { return port_; }

 private:
  testsupport::RunningProgram program_;
  int port_ = 0;
};

}  // namespace

TEST(GpnEForm, ABlockWithoutASerialNumberIsOfferedTheNextOneFromTheFtpList) {
  if (!testsupport::RunProgram({"/usr/bin/python3", "-c", "import pyftpdlib"}))
    GTEST_SKIP() << "the FTP peer needs python3-pyftpdlib for /usr/bin/python3 (apt install python3-pyftpdlib)";
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  testsupport::TempDir root;
  std::filesystem::create_directories(root.path() + "/prochivki/ТДВ-К");
  const std::string list_path = root.path() + "/prochivki/ТДВ-К/ТДВ-К.txt";
  // The list has its newest entry on top, in code page 1251. The top number is 10-41, so the block
  // must be offered 10-42.
  testsupport::WriteFileBytes(list_path, cp::Utf8ToCp1251("01.12.2026 9:00:00 Петров  N 10-41 ORMIX\r\n"
                                                          "30.11.2026 9:00:00 Петров  N 10-40 ORMIX\r\n"));
  GpnEFtpPeer peer(root.path());
  ASSERT_GT(peer.port(), 0);
  line.ini->WriteString("FTP", "Host", "127.0.0.1:" + std::to_string(peer.port()));
  line.ini->WriteString("FTP", "User", "root");
  auto form = line.Open();
  uint32_t proposed = 0;
  const auto previous = foundation::SetModalRunner([&proposed](QDialog& d) {
    auto* ask = dynamic_cast<TAskId*>(&d);
    if (!ask) return static_cast<int>(QDialog::Rejected);
    // Notes the number the dialog came up with and accepts it unchanged.
    proposed = ask->GetBlockId().Value();
    return static_cast<int>(QDialog::Accepted);
  });
  // A service packet from a block still on FF-FFFF.
  std::vector<uint8_t> service(20, 0);
  service[0] = 20;
  service[1] = 'S';
  // All three identification bytes at 0xFF mean that the block has not been given a number, which
  // is what brings up the FTP question.
  service[2] = service[3] = service[4] = 0xFF;
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Получить очередной номер с FTP ?", IDYES);
    dialogs.Expect("Введите фамилию наладчика...", IDOK, "Иванов");
    dialogs.Expect("Введите пароль доступа...", IDOK, "secret");
    EXPECT_EQ(form->AddTaskFromPacket(TTDVE{}, service, radio::ClearRetransAddr()), 1);
  }
  EXPECT_EQ(proposed, (10u << 16) | 42);
  // Read from the served folder, so it shows what was really uploaded: the new entry stands on
  // top, with the surname typed above, and the older lines follow in their order.
  const std::string list = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(list_path));
  const std::string top = list.substr(0, list.find("\r\n"));
  EXPECT_TRUE(top.ends_with(" Иванов  N 10-42 ORMIX")) << top;
  EXPECT_NE(list.find("N 10-41 ORMIX\r\n30.11.2026"), std::string::npos);
  EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(line.dir.File("ТДВ-К.TXT"))), list);
  // A list without a number: nothing taken, the server's list left alone.
  const std::string numberless = cp::Utf8ToCp1251("01.12.2026 9:00:00 Петров без номера\r\n");
  testsupport::WriteFileBytes(list_path, numberless);
  {
    testsupport::ScriptedDialogs dialogs;
    // One question this time: the surname and the password given before still serve as long as
    // this window is open.
    dialogs.Expect("Получить очередной номер с FTP ?", IDYES);
    EXPECT_EQ(form->AddTaskFromPacket(TTDVE{}, service, radio::ClearRetransAddr()), 1);
  }
  // With no number to count on from, the proposal falls back to 10-0.
  EXPECT_EQ(proposed, 10u << 16);
  EXPECT_EQ(testsupport::ReadFileBytes(list_path), numberless);
  // The server gone: the FTP message, and the dialog proposes 10-0; the
  // surname was confirmed once for the program's run. The password is kept
  // only in the desktop's keyring, never in the settings: with none here it
  // is asked again.
  line.ini->WriteString("FTP", "Host", "127.0.0.1:1");
  form.reset();
  EXPECT_EQ(line.ini->ReadString("FTP", "Pass", ""), "");
  form = line.Open();
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Получить очередной номер с FTP ?", IDYES);
    dialogs.Expect("Введите пароль доступа...", IDOK, "secret");
    dialogs.Expect("Не удалось подсодиниться к FTP...", IDOK);
    EXPECT_EQ(form->AddTaskFromPacket(TTDVE{}, service, radio::ClearRetransAddr()), 1);
  }
  EXPECT_EQ(proposed, 10u << 16);
  foundation::SetModalRunner(previous);
}

namespace {

// A main receiver host that reports what the window's timer reads of it.
class GpnETimerHost : public GpnERecordingHost {
 public:
  explicit GpnETimerHost(GpnEReceiverLog& log) : GpnERecordingHost(log) {}
  bool MainTransmitting() const override { return transmitting; }
  // Together with the 75 packets pushed in the timer test this gives 75 / (75 + 25) = 75 %, the
  // figure expected in its status line.
  uint32_t MainCrcErrors() const override { return 25; }
  void SetReceiveFlag(bool on) override { receive_flag = on; }
  void RequestNoise() override { ++noise_requests; }
  bool transmitting = false;
  bool receive_flag = false;
  int noise_requests = 0;
};

// Builds a packet of block 21-300 with a chosen receive level. The level belongs to the
// accompanying information and not to the packet's bytes, so it does not enter the checksum.
BUFFER_PACKET GpnELevelPacket(uint8_t level) {
  std::vector<uint8_t> bytes(12, 0);
  bytes[0] = 12;
  bytes[1] = 'S';
  bytes[2] = 0x2C;
  bytes[3] = 0x01;
  bytes[4] = 21;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  packet.Info.Level = level;
  return packet;
}

}  // namespace

TEST(GpnEForm, TimerDrivesTheGraphTheStatusTheNoiseRequestsAndTheTaskRetries) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  line.ini->WriteInteger("GpnE", "SendPacketColor", 0x00FFFF);
  GpnEReceiverLog log;
  GpnETimerHost* host = nullptr;
  const auto previous = radio::SetReceiverHostMaker([&] {
    auto made = std::make_unique<GpnETimerHost>(log);
    host = made.get();
    return made;
  });
  auto form = line.Open();
  // Both timers are stopped and each tick is made by hand, because the checks below count ticks
  // exactly.
  form->Timer1->stop();
  form->Timer2->stop();
  ASSERT_NE(host, nullptr);
  // On the state page the receivers are told not to receive and the graph
  // gets empty samples.
  form->Timer1Timer();
  EXPECT_FALSE(host->receive_flag);
  EXPECT_EQ(form->Graph->Values[form->Graph->Newest], 0);
  // Off it: transmitting draws full-scale samples blinking in the send colour.
  form->PageControl1->setCurrentWidget(form->TabSheetPackets);
  host->transmitting = true;
  form->Timer1Timer();
  EXPECT_TRUE(host->receive_flag);
  EXPECT_EQ(form->Graph->Values[form->Graph->Newest], 127);
  EXPECT_EQ(form->Graph->Colors[form->Graph->Newest], 0x00FFFFu);
  form->Timer1Timer();
  // Every other sample has the send colour with 0x3F3F3F flipped, here 0x3FC0C0, which makes the
  // transmission stand out as blinking.
  EXPECT_EQ(form->Graph->Colors[form->Graph->Newest], 0x00FFFFu ^ 0x3F3F3Fu);
  host->transmitting = false;
  form->Timer1Timer();
  EXPECT_EQ(form->Graph->Values[form->Graph->Newest], 0);
  EXPECT_EQ(form->StatusBar1[2]->text().toStdString(), "Качество РУФ обмена: 87 %");
  // A passing message stays for 30 ticks.
  form->ShowStatus("проба");
  // After 29 ticks the message must still be there; the one tick that follows removes it.
  for (int i = 0; i < 29; ++i) form->Timer1Timer();
  EXPECT_EQ(form->StatusBar1[0]->text().toStdString(), "проба");
  form->Timer1Timer();
  EXPECT_TRUE(form->StatusBar1[0]->text().isEmpty());
  // The CRC count and the received packets' quality.
  GpnEAction(*form, "mErrorCRC")->trigger();
  form->show();
  form->Timer1Timer();
  EXPECT_EQ(form->LabelErrorCRC->text().toStdString(), "25");
  // 75 good packets against the host's 25 checksum errors. The quality is shown while the error
  // display is on; switched off, the same place gives the plain count of packets.
  for (int i = 0; i < 75; ++i) form->ring().Push(GpnELevelPacket(90));
  form->TakePackets();
  const std::string sep(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(form->StatusBar1[1]->text().toStdString(), "Качество RF: 75" + sep + "000 %");
  GpnEAction(*form, "mErrorCRC")->trigger();
  form->TakePackets();
  EXPECT_EQ(form->StatusBar1[1]->text().toStdString(), "Принято пакетов: 75");
  // The noise level is asked for on every 51st tick while it is shown.
  GpnEAction(*form, "mFonLevel")->trigger();
  // 102 ticks are two full rounds of 51, so exactly two requests are expected.
  for (int i = 0; i < 102; ++i) form->Timer1Timer();
  EXPECT_EQ(host->noise_requests, 2);
  // A retransmitter's read whose answer is overdue goes out again on the tick.
  const auto runner = foundation::SetModalRunner(&GpnEChooseRetrans215);
  GpnEAction(*form, "mRtrAskRadio")->trigger();
  foundation::SetModalRunner(runner);
  ASSERT_EQ(form->tasks().Count(), 1);
  radio::RF_TASK& task = *form->tasks().Tasks()[0];
  // The task has already been sent when it is queued, so the count starts at 1 or more. The first
  // tick below comes before the answer is due and must not add to it.
  const uint32_t tries = task.tries;
  ASSERT_GE(tries, 1u);
  form->Timer1Timer();
  EXPECT_EQ(task.tries, tries);
  // Moves the last sending into the past by more than the time allowed for an answer, which spares
  // the test the real wait.
  task.lastSendTick -= task.answerTimeout + 1000;
  form->Timer1Timer();
  EXPECT_GT(task.tries, tries);
  form.reset();
  radio::SetReceiverHostMaker(previous);
}

TEST(GpnEForm, ReceiverReportsReachTheStatePageStatusAndGraph) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  GpnEReceiverLog log;
  const auto previous = radio::SetReceiverHostMaker([&] { return std::make_unique<GpnETimerHost>(log); });
  auto form = line.Open();
  form->Timer1->stop();
  ASSERT_EQ(log.started, 1);
  // The reports come on the receiver's thread and are taken on the window's.
  std::thread([&] {
    // Each report names a line and an address, and the window takes those of its own receiver:
    // here 120 and 7 for the two input labels.
    log.setup.counters(0, kGpnETdve, 0x48, 120, 7);
    log.setup.counters(3, 9, 0x00, 200, 200);  // another receiver: ignored
    log.setup.no_answer(0, kGpnETdve, 33);
    log.setup.noise(0, kGpnETdve, 100);        // below 128: nothing
    // Noise is reported multiplied by 128, so this is code 98. By the level formula it is (98 -
    // 34) x 45 / 79 - 97 = -60.5, shown as -61 dB.
    log.setup.noise(0, kGpnETdve, 98 * 128);
  }).join();
  // Waits for the text made by the last report of the thread; once it is there, the earlier
  // reports have been handled too and can be checked without waiting.
  ASSERT_TRUE(GpnEWaitFor([&] { return !form->StatusBar1[3]->text().isEmpty(); }));
  EXPECT_EQ(form->LabelInRx->text().toStdString(), "120");
  EXPECT_EQ(form->LabelInTx->text().toStdString(), "7");
  EXPECT_EQ(form->ProgressBarInRx->value(), 120);
  EXPECT_EQ(form->StatusBar1[0]->text().toStdString(), "Нет ответа на команду 33 (А=5)");
  EXPECT_EQ(form->StatusBar1[3]->text().toStdString(), "Уровень фона: -61 дБ  (Код=98, U=0" +
                                                          std::string(1, foundation::SystemDecimalSeparator()) +
                                                          "96 B)");
  // A code above 255 keeps its value (300: 54.5 dB).
  form->OnReceiverNoise(0, kGpnETdve, 300 * 128);
  // The voltage grows in step with the code: 0.96 for 98 and 2.93 for 300. The level is rounded,
  // 54.5 to 55.
  EXPECT_EQ(form->StatusBar1[3]->text().toStdString(), "Уровень фона: 55 дБ  (Код=300, U=2" +
                                                          std::string(1, foundation::SystemDecimalSeparator()) +
                                                          "93 B)");
  std::thread([&] { log.setup.error(0, kGpnETdve, "Ошибка приемника"); }).join();
  ASSERT_TRUE(GpnEWaitFor([&] { return form->StatusBar1[0]->text() == QString::fromUtf8("Ошибка приемника"); }));
  form.reset();
  radio::SetReceiverHostMaker(previous);
}

TEST(GpnEForm, LevelUnitsAndTheLevelLineRewriteTheLevelColumn) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->Timer1->stop();
  form->ring().Push(GpnELevelPacket(113));
  form->TakePackets();
  // Level byte 113 is (113 - 34) x 45 / 79 - 97 = -52 dB, a whole number, which keeps the later
  // difference exact.
  EXPECT_EQ(form->StringGrid1->item(1, 2)->text().toStdString(), "-52");
  GpnEAction(*form, "mLevelMode3")->trigger();
  EXPECT_EQ(form->StringGrid1->item(0, 2)->text().toStdString(), " Уровень, ед");
  EXPECT_EQ(form->StringGrid1->item(1, 2)->text().toStdString(), "113");
  EXPECT_TRUE(GpnEAction(*form, "mLevelMode3")->isChecked());
  EXPECT_FALSE(GpnEAction(*form, "mLevelMode0")->isChecked());
  // The level line typed in dB: -60 is code 98; the column adds the difference.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите значение в децибелах (-100...-50)", IDOK, "-97");
    GpnEAction(*form, "mLevelLine2")->trigger();
  }
  EXPECT_TRUE(GpnEAction(*form, "mLevelLine2")->isChecked());
  EXPECT_TRUE(form->Graph->Level2On);
  // -97 dB is the zero point of the formula, code 34. The packet's -52 dB is then 45.0 above the
  // line, as the column shows below.
  EXPECT_EQ(form->Graph->Level2Value, 34);
  // The difference is written with the system's decimal separator.
  EXPECT_EQ(form->StringGrid1->item(1, 2)->text().toStdString(),
            std::string("113  / +45") + foundation::SystemDecimalSeparator() + "0");
  // Its keys move it within 30..128.
  form->FormKeyPress('-');
  // Eleven presses in all, starting from 34 with 30 as the lower limit: the line has to stop there
  // and not run below it.
  for (int i = 0; i < 10; ++i) form->FormKeyPress('-');
  EXPECT_EQ(form->Graph->Level2Value, 30);
  form->FormKeyPress('/');
  EXPECT_EQ(form->Graph->Level2Value, 81);
  EXPECT_EQ(form->StatusBar1[0]->text().left(13), QString::fromUtf8("Линия уровня="));
  // A value of -45 dB or more is ignored; a second click takes the line away.
  GpnEAction(*form, "mLevelLine2")->trigger();
  EXPECT_FALSE(GpnEAction(*form, "mLevelLine2")->isChecked());
  EXPECT_FALSE(form->Graph->Level2On);
  EXPECT_EQ(form->StringGrid1->item(1, 2)->text().toStdString(), "113");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите значение в децибелах (-100...-50)", IDOK, "-40");
    dialogs.Expect("Значение «-40» не принято: введите число от -100 до -50", IDOK);
    GpnEAction(*form, "mLevelLine2")->trigger();
    // "-60 дБ" is no level of -60.
    dialogs.Expect("Введите значение в децибелах (-100...-50)", IDOK, "-60 дБ");
    dialogs.Expect("Значение «-60 дБ» не принято: введите число от -100 до -50", IDOK);
    GpnEAction(*form, "mLevelLine2")->trigger();
  }
  EXPECT_FALSE(GpnEAction(*form, "mLevelLine2")->isChecked());
  form->FormKeyPress('*');
  // With the line switched off its keys do nothing: the value stays at the 81 that '/' had set.
  EXPECT_EQ(form->Graph->Level2Value, 81);
  // The unit is kept.
  form.reset();
  EXPECT_EQ(line.ini->ReadInteger("GpnE", "ShowLevel", 0), 3);
}

namespace {

// Reads from the client while the window's events run, until `text` came.
std::string GpnEReadUntil(testsupport::LoopbackTcpClient& client, const std::string& text) {
  // Gives back whatever has arrived, even if the time ran out, so the caller has to look for the
  // text itself.
  std::string got;
  const uint64_t start = sys::GetTickCount64();
  while (got.find(text) == std::string::npos && sys::GetTickCount64() - start < static_cast<uint64_t>(testsupport::kHungTestMs)) {
    const auto bytes = client.Read(1, 20);
    // Code page 1251 has one byte per character, so the pieces can be converted separately
    // wherever the stream happens to be cut.
    got += cp::Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return got;
}

}  // namespace

TEST(GpnEForm, BuiltInServerStartsFromItsSettingsForwardsPacketsAndStopsFromTheMenu) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  line.ini->WriteInteger("Name", "RadioServerEnabled", 1);
  // The window starts its server on the port of its settings; one that
  // another process took meanwhile is given up for a new one.
  decltype(line.Open()) form;
  const uint16_t port = testsupport::StartOnFreePort([&](uint16_t p) {
    line.ini->WriteInteger("Name", "RadioServerPort", p);
    form = line.Open();
    // The port counts as taken over only when the window has a server and it listens on the very
    // port that was tried. Otherwise the window is closed before the next attempt, so that two are
    // not open at once.
    if (form->RadioServer() != nullptr && form->RadioServer()->ListeningPort() == p) return testsupport::PeerStart::kUp;
    form.reset();
    return testsupport::PeerStart::kPortTaken;
  });
  ASSERT_NE(port, 0);
  ASSERT_NE(form->RadioServer(), nullptr);
  EXPECT_TRUE(form->RadioServer()->Running());
  EXPECT_TRUE(form->mPacketsServer->isChecked());
  EXPECT_EQ(form->pmServerStartStop->text().toStdString(), "Остановить север радиопакетов");
  // The task panel's server button shows the lit globe while it runs.
  ASSERT_NE(form->SpeedButtonRadioServer, nullptr);
  EXPECT_EQ(form->SpeedButtonRadioServer->icon().pixmap(16, 16).toImage(), form->ImageGlobe16.toImage());
  EXPECT_NE(form->ImageGlobe16.toImage(), form->ImageGlobe16Gray.toImage());
  testsupport::LoopbackTcpClient client;
  ASSERT_TRUE(client.Connect(port, 5000));
  ASSERT_NE(GpnEReadUntil(client, "Login:").find("Login:"), std::string::npos);
  // The one line, in the server's code page, answers both the name and the password prompt.
  const std::string login = cp::Utf8ToCp1251("tavi\r\n");
  client.Send(testsupport::Bytes(login.begin(), login.end()));
  ASSERT_NE(GpnEReadUntil(client, "Password:").find("Password:"), std::string::npos);
  client.Send(testsupport::Bytes(login.begin(), login.end()));
  GpnEReadUntil(client, "\r\n");
  // The client has to be logged in before the packet is pushed; a packet taken earlier would find
  // nobody to go to.
  ASSERT_TRUE(GpnEWaitFor([&] { return form->RadioServer()->ClientCount() == 1; }));
  form->ring().Push(GpnELevelPacket(100));
  form->TakePackets();
  // Read in two stages, since a line end may also belong to something sent before the packet. The
  // second call gathers the rest of the packet's own line.
  std::string got = GpnEReadUntil(client, "PACKET=");
  got += GpnEReadUntil(client, "\r\n");
  EXPECT_NE(got.find(",RSSI="), std::string::npos) << got;
  // The packet's first five bytes in hexadecimal: length 12, type 'S', number 300 with the low
  // byte first, year 21.
  EXPECT_NE(got.find("PACKET=0C532C0115"), std::string::npos) << got;
  // "Остановить север радиопакетов": the server stops and is kept off.
  form->pmServerStartStop->trigger();
  EXPECT_FALSE(form->RadioServer()->Running());
  EXPECT_FALSE(form->mPacketsServer->isChecked());
  EXPECT_EQ(form->SpeedButtonRadioServer->icon().pixmap(16, 16).toImage(), form->ImageGlobe16Gray.toImage());
  form.reset();
  EXPECT_EQ(line.ini->ReadInteger("Name", "RadioServerEnabled", 1), 0);
}

TEST(GpnEForm, ColouredGridDrawsLevelBarsAndItsLineIsDraggedInTheLevelColumn) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  line.ini->WriteBool("GpnE", "LevelLine2", true);
  line.ini->WriteInteger("GpnE", "LevelLine2Value", 64);
  auto form = line.Open();
  form->Timer1->stop();
  for (uint8_t level : {40, 80, 120}) form->ring().Push(GpnELevelPacket(level));
  form->TakePackets();
  EXPECT_TRUE(GpnEAction(*form, "mUseColor")->isChecked());
  form->PageControl1->setCurrentWidget(form->TabSheetPackets);
  form->show();
  // At this width a pixel in the level column corresponds to one level code: the line of 64 is
  // drawn 64 pixels in, and a drop 104 pixels in gives 104.
  form->StringGrid1->setColumnWidth(2, 136);
  // A painting draws the line in the level column.
  (void)form->StringGrid1->viewport()->grab();
  // The position is set while the grid is drawn, hence the painting forced just before; without it
  // there would be no current value to read.
  const int line_x = form->GridPainter->DrawnReferenceX();
  const int column_x = form->StringGrid1->columnViewportPosition(2);
  // (the cell is the column less its grid line)
  EXPECT_NEAR(line_x, column_x + 64, 1);
  // The wider level column: the window widens to keep every column in view.
  QTableWidget* grid = form->StringGrid1;
  form->resize(form->width() + std::max(0, grid->horizontalHeader()->length() - grid->viewport()->width()), form->height());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return grid->horizontalHeader()->length() <= grid->viewport()->width(); }));
  EXPECT_EQ(grid->columnWidth(2), 136);
  testsupport::Screenshot(*form, "gpne_form_coloured_grid");
  // Pressing on the line and moving drags it: the graph's line code follows.
  QWidget* view = form->StringGrid1->viewport();
  const int y = form->StringGrid1->rowViewportPosition(1) + 5;
  // Builds mouse events for the grid's viewport at a fixed height within row 1. `button` is the
  // one that changed and `buttons` those held down, so a move while dragging has none in the first
  // and the left one in the second.
  auto mouse = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(x, y), view->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  // Three pixels beside the line still count as being on it. The press 74 pixels away, further
  // down, does not.
  mouse(QEvent::MouseButtonPress, line_x + 3, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, column_x + 8 + 96, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, column_x + 8 + 96, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form->Graph->Level2Value, (8 + 96) * 128 / 128);
  EXPECT_EQ(form->StatusBar1[3]->text().left(9), QString::fromUtf8("Уровень: "));
  // After the release, moving no longer drags.
  mouse(QEvent::MouseMove, column_x + 20, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form->Graph->Level2Value, 104);
  // A press away from the line does not move it.
  mouse(QEvent::MouseButtonPress, column_x + 30, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, column_x + 30, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form->Graph->Level2Value, 104);
  // "В фильтр": the selected row's block becomes the filter.
  form->StringGrid1->setCurrentCell(2, 3);
  // Row 2 holds a packet of block 21-300. The command fills both edits from it and switches the
  // filter on.
  GpnEAction(*form, "pmToFilter")->trigger();
  EXPECT_EQ(form->EditFilter1->text().toStdString(), "21");
  EXPECT_EQ(form->EditFilter2->text().toStdString(), "300");
  EXPECT_TRUE(form->CheckBoxFilter->isChecked());
  // Uncoloured, the grid draws itself.
  GpnEAction(*form, "mUseColor")->trigger();
  EXPECT_FALSE(GpnEAction(*form, "mUseColor")->isChecked());
  form.reset();
  EXPECT_FALSE(line.ini->ReadBool("GpnE", "UseColor", true));
}

TEST(GpnEForm, ARetransmittersRestartCountArrivingThroughItIsShown) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->Timer1->stop();
  const uint32_t retrans_id = 300 + (21u << 16);
  radio::RF_TASK* task =
      form->tasks().QueueRetransRestartsRequest(TTDVE{}, radio::MakeRetransAddr(retrans_id, 1));
  ASSERT_NE(task, nullptr);
  // The task is marked as sent at least once, because no receiver is connected here and an answer
  // belongs to a request that has gone out.
  if (task->tries == 0) task->tries = 1;
  // The retransmitter's 'O' answer wrapped in its 'R' packet to the master.
  std::vector<uint8_t> inner{11, 'O', 0x2C, 0x01, 21, 0, 33, 2, 7, 0, 0};
  // The inner packet answers for address 33 with two data bytes, 7 and 0: the count 7, low byte
  // first. Its checksum must be in place before the bytes are copied into the outer packet.
  radio::SetPacketCrc(inner);
  std::vector<uint8_t> outer(11, 0);
  outer[1] = 'R';
  outer[6] = 0x2C;
  outer[7] = 0x01;
  outer[8] = 21;
  outer[9] = 1;
  outer.insert(outer.end(), inner.begin(), inner.end());
  outer.push_back(0);
  // The length can be set only now: 11 bytes of heading, 11 of the inner packet and one for the
  // checksum make 23. The outer checksum comes after that, as it covers the length.
  outer[0] = static_cast<uint8_t>(outer.size());
  radio::SetPacketCrc(outer);
  BUFFER_PACKET packet;
  packet.SetPacket(outer);
  packet.Info.Level = 90;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Количество перезапуcков: 7", IDOK);
  form->ring().Push(packet);
  form->TakePackets();
  EXPECT_EQ(task->state, radio::RF_TASK::kDone);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Сообщение");
  EXPECT_TRUE(task->tile->hint.ends_with("\nКоличество перезапуcков: 7"));
}

namespace {

// A main receiver that takes periodic transmissions and reports them.
class GpnEPeriodicSender : public GpnEYieldingSender {
 public:
  bool StartPeriodic(std::span<const uint8_t> packet, uint8_t, uint16_t period, uint16_t) override {
    // The bytes are copied, since the span points to memory of the caller that need not last
    // beyond this call.
    packets.emplace_back(packet.begin(), packet.end());
    periods.push_back(period);
    return true;
  }
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint16_t> periods;
};

class GpnEPeriodicHost : public GpnERecordingHost {
 public:
  explicit GpnEPeriodicHost(GpnEReceiverLog& log) : GpnERecordingHost(log) {}
  radio::TdveSender* FindReceiver(uint8_t) override { return &sender; }
  bool MainTransmitting() const override { return transmitting; }
  GpnEPeriodicSender sender;
  // Starts as true, so the reading cycle stays in its transmitting phase until the test ends it.
  bool transmitting = true;
};

}  // namespace

TEST(GpnEForm, AutomaticReadingSendsTheWakeUpTransmissionThenListens) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  GpnEReceiverLog log;
  GpnEPeriodicHost* host = nullptr;
  const auto previous = radio::SetReceiverHostMaker([&] {
    auto made = std::make_unique<GpnEPeriodicHost>(log);
    host = made.get();
    return made;
  });
  auto form = line.Open();
  form->Timer1->stop();
  ASSERT_NE(host, nullptr);
  // Offered only once the start-up wait is over.
  form->Timer1Timer();
  EXPECT_FALSE(GpnEAction(*form, "mAutoRead")->isEnabled());
  form->PageControl1->setCurrentWidget(form->TabSheetPackets);
  // Thirty ticks run the start-up wait down and one more follows, so that the command's state is
  // renewed with the wait at zero.
  for (int i = 0; i < 31; ++i) form->Timer1Timer();
  EXPECT_TRUE(GpnEAction(*form, "mAutoRead")->isEnabled());
  GpnEAction(*form, "mAutoRead")->trigger();
  // Triggering the command only switches the reading on; the transmission goes out with the next
  // tick.
  form->Timer1Timer();
  ASSERT_EQ(host->sender.packets.size(), 1u);
  EXPECT_EQ(host->sender.packets[0], std::vector<uint8_t>{255});
  EXPECT_EQ(host->sender.periods[0], 0xE000 + 320) << "the USB model (firmware 5)";
  EXPECT_EQ(form->auto_read().state(), 1);
  form->Timer1Timer();
  EXPECT_TRUE(form->StatusBar1[1]->text().startsWith(QString::fromUtf8("Считывание (Передача)...")));
  host->transmitting = false;
  // The cycle moves from state 1 to 2 on the first tick that finds the transmission ended, and the
  // status line changes with the tick after.
  form->Timer1Timer();
  EXPECT_EQ(form->auto_read().state(), 2);
  form->Timer1Timer();
  EXPECT_TRUE(form->StatusBar1[1]->text().startsWith(QString::fromUtf8("Считывание (Прием)...")));
  // Switched off, the cycle returns to its start.
  GpnEAction(*form, "mAutoRead")->trigger();
  form->Timer1Timer();
  EXPECT_EQ(form->auto_read().state(), 0);
  // Still the one transmission: switching off returns the cycle to state 0 without starting
  // another.
  EXPECT_EQ(host->sender.packets.size(), 1u);
  form.reset();
  radio::SetReceiverHostMaker(previous);
}

namespace {

// The EPROM answer of retransmitter 21-300 wrapped in its 'R' packet.
BUFFER_PACKET GpnERetransEpromAnswer(uint8_t address, const std::vector<uint8_t>& data) {
  // Heading of the answer: length, type, the sender 21-300, then the address and the number of
  // data bytes. The length is filled in once the data is there: ten bytes of data give 8 + 10 + 1
  // = 19, and 11 + 19 + 1 = 31 for the outer packet.
  std::vector<uint8_t> inner{0, 'O', 0x2C, 0x01, 21, 0, address, static_cast<uint8_t>(data.size())};
  inner.insert(inner.end(), data.begin(), data.end());
  inner.push_back(0);
  inner[0] = static_cast<uint8_t>(inner.size());
  radio::SetPacketCrc(inner);
  std::vector<uint8_t> outer(11, 0);
  outer[1] = 'R';
  outer[6] = 0x2C;
  outer[7] = 0x01;
  outer[8] = 21;
  outer[9] = 1;
  outer.insert(outer.end(), inner.begin(), inner.end());
  outer.push_back(0);
  outer[0] = static_cast<uint8_t>(outer.size());
  radio::SetPacketCrc(outer);
  BUFFER_PACKET packet;
  packet.SetPacket(outer);
  packet.Info.Level = 90;
  return packet;
}

}  // namespace

TEST(GpnEForm, AnOlderRetransmittersRadioSettingsAreEditedAndWrittenBackThroughIt) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->Timer1->stop();
  // The finished reads stay in the list for the test to look at: the
  // window's second timer takes done tasks off, on a loaded machine between
  // two looks of the test.
  form->Timer2->stop();
  const uint32_t retrans_id = 300 + (21u << 16);
  radio::RF_TASK* read = form->tasks().QueueRetransParamsRequest(TTDVE{}, radio::MakeRetransAddr(retrans_id, 1));
  ASSERT_NE(read, nullptr);
  if (read->tries == 0) read->tries = 1;
  std::string title;
  int shown_power = -1, shown_divider = -1;
  bool power_lit = false, receiver_lit = true;
  // Plays the operator: notes what the dialog shows, then sets the power to 2 and accepts. The two
  // labels are judged by colour, green marking a setting found stored.
  const auto previous = foundation::SetModalRunner([&](QDialog& d) {
    auto* setup = dynamic_cast<TRadioSetup*>(&d);
    if (!setup) return static_cast<int>(QDialog::Rejected);
    title = setup->windowTitle().toStdString();
    shown_power = setup->TrackBarPower->value();
    shown_divider = setup->UpDownF->value();
    power_lit = setup->LabelTrans->palette().color(QPalette::Window) == QColor(0, 255, 0);
    receiver_lit = setup->LabelRec->palette().color(QPalette::Window) == QColor(0, 255, 0);
    setup->show();
    testsupport::Screenshot(*setup, "gpne_retrans_radio_setup");
    setup->TrackBarPower->setValue(2);
    return static_cast<int>(QDialog::Accepted);
  });
  // Power and deviation stored (power 5), divider 3600 stored, the receiver pair unset.
  form->ring().Push(GpnERetransEpromAnswer(6, {0x32, 0xCD, 0x10, 0xEF, 0x0E, 0xF1, 0x00, 0x00, 0x44, 0x99}));
  // Each value is followed by its complement: 0x32 with 0xCD, and 0x10 and 0x0E with 0xEF and
  // 0xF1, which make 0x0E10 = 3600. The pair of zeros does not agree, so the receiver counts as
  // unset. The data begins at address 6, so 0x44 is byte 14.
  form->TakePackets();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(read->state, radio::RF_TASK::kDone);
  EXPECT_EQ(title, "Настройка приемопередатчика ретр. 21-300");
  EXPECT_EQ(shown_power, 5);
  EXPECT_EQ(shown_divider, 3600);
  EXPECT_TRUE(power_lit);
  EXPECT_FALSE(receiver_lit);
  // Nothing is written before the settings are read again just before it.
  ASSERT_EQ(form->tasks().Count(), 2);
  radio::RF_TASK& again = *form->tasks().Tasks()[1];
  EXPECT_EQ(again.Type(), 'e');
  // Accepting the dialog has queued another read and no write. It is a new task with its own
  // state, so it too is marked as sent before its answer is given.
  EXPECT_TRUE(again.readBeforeWrite);
  if (again.tries == 0) again.tries = 1;
  form->ring().Push(GpnERetransEpromAnswer(6, {0x32, 0xCD, 0x10, 0xEF, 0x0E, 0xF1, 0x00, 0x00, 0x44, 0x99}));
  form->TakePackets();
  EXPECT_EQ(again.state, radio::RF_TASK::kDone);
  // The write is queued from the event loop and not within TakePackets, so it has to be awaited.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->tasks().Count() == 3; }));
  const radio::RF_TASK& write = *form->tasks().Tasks()[2];
  EXPECT_EQ(write.Type(), 'E');
  EXPECT_EQ(write.Addressee(), retrans_id);
  EXPECT_TRUE(write.retrans.Enabled);
  EXPECT_EQ(write.retrans.Zone, 0);
  EXPECT_EQ(write.answerTimeout, 20000u);
  EXPECT_TRUE(write.text.starts_with("Запись настроек радиоинтерфейса")) << write.text;
  // The written settings: power 2 with deviation 3, the divider kept, the
  // receiver's default, byte 14 as it was.
  const auto expected = radio::EncodeRetransRadio([] {
    radio::RetransRadioSettings s = radio::DecodeRetransRadio(
        std::vector<uint8_t>{0x32, 0xCD, 0x10, 0xEF, 0x0E, 0xF1, 0x00, 0x00, 0x44, 0x99});
    s.power = 2;
    return s;
  }());
  // The high half keeps the deviation 3; the low half fits 7 minus the power, 2 for power 5 before
  // and 5 for power 2 now. So 0x32 becomes 0x35.
  EXPECT_EQ(expected[0], 0x35);
  EXPECT_EQ(expected[8], 0x44);
  // Byte 0 is the packet's length, and the copy stops there, so the search cannot find the
  // settings in unused room behind the packet.
  const std::vector<uint8_t> packet(write.packet.begin(), write.packet.begin() + write.packet[0]);
  EXPECT_NE(std::search(packet.begin(), packet.end(), expected.begin(), expected.end()), packet.end());
}

TEST(GpnEForm, DesktopShortcutOpensThisBlockOfTheChosenSiteAgain) {
  GpnEOnLine line;
  ASSERT_TRUE(line.ready);
  const int saved_count = SiteCount;
  const std::string saved_name = SiteRecords[0].Name;
  // The shortcut goes into a folder of the test's own through `shortcut_folder`, not onto the
  // desktop of whoever runs it.
  testsupport::TempDir desktop;
  {
    // With an empty site list there is nothing the shortcut could connect to: the window says so
    // and the folder stays empty.
    SiteCount = 0;
    auto form = line.Open();
    form->shortcut_folder = desktop.path();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не выбран объект подключения в основном окне...", IDOK);
    EXPECT_FALSE(form->CreateObjectShortcut("ТДВ-Э", ""));
    EXPECT_TRUE(std::filesystem::is_empty(desktop.path()));
  }
  SiteCount = 1;
  SiteRecords[0].Name = "Дом";
  {
    auto form = line.Open();
    form->shortcut_folder = desktop.path();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("успешно создан", IDOK);
    GpnEAction(*form, "mShortCut")->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, "Ярлык \"ТДВ-Э Дом$5\" успешно создан");
  }
  // Gathers file names and contents together, so the test does not depend on how the shortcut file
  // is called or built, as long as its name and command line are there.
  std::string written;
  for (const auto& entry : std::filesystem::directory_iterator(desktop.path()))
    written += entry.path().filename().string() + "\n" + testsupport::ReadFileBytes(entry.path().string());
  EXPECT_NE(written.find("ТДВ-Э Дом$5"), std::string::npos) << written;
  // The command line counts sites from 1: the record at index 0 is "obj1". With the address it
  // leads back to the same block.
  EXPECT_NE(written.find("obj1 -connect -adr5"), std::string::npos) << written;
  SiteCount = saved_count;
  SiteRecords[0].Name = saved_name;
}
